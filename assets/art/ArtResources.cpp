// SPDX-License-Identifier: GPL-3.0-or-later
#include "art/ArtResources.h"

namespace quarvel {

QString alarmIconResource(int number)
{
    if (number < 0 || number >= alarmIconCount)
        number = 0;
    // Zero-pads to two digits: 7 gives alarm_07.png, and an out-of-range 40 gives alarm_00.png.
    return QString(":/art/icons/alarm_%1.png").arg(number, 2, 10, QChar('0'));
}

} // namespace quarvel
