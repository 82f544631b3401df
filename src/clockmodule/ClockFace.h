#pragma once

#include "clockmodule/ClockSettings.h"
#include "clockmodule/ClockSkin.h"

#include <QDateTime>
#include <QImage>
#include <QString>

namespace quarvel {

// The moment the clock shows: the local time, the same instant in UTC (for the second zone)
// and the computer's uptime in seconds (for the uptime mode).
struct ClockMoment
{
    QDateTime local;
    QDateTime utc;
    qint64 uptimeSeconds = 0;
};

// The texts of the clock, each empty when not shown.
struct ClockTexts
{
    QString time;       // the time or the uptime; ':' separates its parts
    QString dayHalf;    // "AM" or "PM" in 12-hour time
    bool separatorsHidden = false; // the blinking separator's dark half-second
    QString date;
    QString week;
    QString zone;       // caption, the zone's time and perhaps its date
};

ClockTexts ComposeClock(const ClockSettings& settings, const ClockMoment& moment);

// The whole clock as a picture of its own size: background, border and texts. Everything the
// picture depends on is in the arguments.
QImage DrawClock(const ClockSettings& settings, const ClockSkin& skin, const ClockMoment& moment);

} // namespace quarvel
