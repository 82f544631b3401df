// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader finds in the painted calendar: the month as the window's name, its days
// as cells, and the picture's buttons with their actions.
#pragma once

#include <QString>

namespace quarvel {

struct MonthPage;

// Installs the reader's view of the calendar window and its button areas (once per program).
void InstallCalendarAccessible();

// The name of the calendar as a reader hears it: "Календарь: Декабрь 2026".
QString CalendarAccessibleName(const MonthPage& page);
// A day's cell as a reader hears it: "13 декабря 2026, воскресенье, сегодня".
QString DayAccessibleName(const MonthPage& page, int day);

} // namespace quarvel
