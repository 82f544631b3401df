/*
 * Sets up the calendar as its own top-level window with a fixed title.
 */
#include "calendar/Calendar2.h"

namespace quarvel {

TfrmCalendar2::TfrmCalendar2(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Кварвел"));
}

} // namespace quarvel
