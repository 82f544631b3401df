#include "alarmwin/alarms.h"

namespace quarvel {

TfrmAlarm::TfrmAlarm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Кварвел"));
}

} // namespace quarvel
