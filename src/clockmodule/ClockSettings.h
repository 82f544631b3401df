// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPoint>
#include <QString>

#include <optional>

namespace quarvel {

// What the clock shows and does, as read from the program's settings file (its names are in
// base/SettingsKeys.h). A missing or unreadable key gives the program's own fallback for it.
struct ClockSettings
{
    bool showSeconds = true;
    bool showDate = true;
    bool bigDate = true;
    bool weekShow = true;
    bool nameWeek = true;                         // the weekday's name, else the ISO week number
    bool englishTime = false;                     // 12-hour time
    bool showZero = false;                        // leading zero of the hour
    bool blink = true;                            // the separator blinks
    int mode = 0;                                 // 1: the computer's uptime instead of the time
    int click = 0;                                // item of the click action list, 0-7
    bool lClockStyle = false;                     // Longhorn layout
    bool layeredTray = false;                     // the whole clock slightly see-through
    QColor beginColor = QColor(0x01, 0x45, 0x05); // the Longhorn divider, top
    QColor endColor = QColor(0x35, 0x79, 0x01);   // the Longhorn divider, bottom
    bool isFirstMonth = false;                    // dates as month/day/year, else day.month.year
    QString skinName = QStringLiteral("Gold");
    bool transparentClock = false;
    bool gradientClock = false;
    bool gradientHoriz = true;
    QColor color1 = QColor(0, 0, 0);
    QColor color2 = QColor(255, 255, 255);
    bool borderClock = true;
    bool lowBorder = true;
    bool showZone = false;
    bool showZDate = true;
    QString prefix = QStringLiteral("unknown");
    double gmt = 0; // hours east of UTC, fractions included
    // Where the user left the clock: the corner of it toward the nearest corner of its screen
    // (its top-left in the screen's top-left quarter, its bottom-right in the bottom-right one).
    // None: the bottom-right corner of the desktop's free area. Taken only when both keys read.
    std::optional<QPoint> place;
    bool onTop = true; // else below every window

    // Reads `settingsPath` with one look at the file.
    static ClockSettings Read(const QString& settingsPath);

    bool operator==(const ClockSettings&) const = default;
};

// A stored colour 0x00BBGGRR (red in the low byte) as a colour.
QColor ColorFromBgr(int value);

// An offset in hours written with a decimal point or comma; nothing for anything else,
// including offsets beyond a day either way.
std::optional<double> ParseZoneOffset(const QString& text);

// The message a left click posts to the program for click action `item`. Nothing for item 1
// (the date and time settings, opened through the host's own callback) and for unknown items.
std::optional<unsigned> ClickMessage(int item);

// Click action item 1: the date and time settings.
constexpr int kDateTimeClickItem = 1;

} // namespace quarvel
