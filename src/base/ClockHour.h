// SPDX-License-Identifier: GPL-3.0-or-later
// The hour as the desktop clock writes it. The face draws it and the clock's control sizes the
// clock by it, so both take it from here: a second copy of the rule would size the clock for
// another text than the one drawn.
#pragma once

#include <QString>

namespace quarvel {

// The hour of the day (0 to 23) as the clock shows it: 1 to 12 in 12-hour time, midnight and
// noon being 12.
constexpr int DisplayHour(int hour, bool twelveHour)
{
    if (!twelveHour)
        return hour;
    const int h = hour % 12;
    return h == 0 ? 12 : h;
}

// A shown hour's text: always two digits with the leading zero, else as few as it takes.
inline QString HourText(int shownHour, bool leadingZero)
{
    return leadingZero ? QStringLiteral("%1").arg(shownHour, 2, 10, QLatin1Char('0'))
                       : QString::number(shownHour);
}

} // namespace quarvel
