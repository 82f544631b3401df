// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace quarvel {

// Tells, on the UI thread, that local time jumped: the system clock was set by a second or more
// (by anyone, this program included) or the system time zone changed. Waking from suspend is
// neither, and is told apart.
class ClockChangeNotice : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClockChangeNotice() override = default;

signals:
    // Local time jumped: the clock was set or the zone changed, once for each such change.
    void ClockChanged();
    // The wall clock ran on while timers stood still: the system woke from suspend (or the clock
    // was nudged by less than a set). Timers that wait for a moment of the wall clock are late.
    void Resumed();
};

} // namespace quarvel
