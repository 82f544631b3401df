/*
 * Makes TfrmOnAlarm an empty top-level window with the same title as the alarm editor.
 */
#include "alarmwin/onAlarm.h"

namespace quarvel {

TfrmOnAlarm::TfrmOnAlarm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Кварвел"));
}

} // namespace quarvel
