#pragma once

#include <QString>

#include <optional>

namespace quarvel {

// What the clock shows and does, as read from Quarvel.ini.
struct ClockSettings
{
    bool showSeconds = true;
    int click = 0; // item of the click action list, 0-7

    // Reads section "Options" of `settingsPath`; missing or broken values give the defaults.
    static ClockSettings Read(const QString& settingsPath);
};

// The message a left click posts to the program for click action `item`. Nothing for item 1
// (the date and time settings, opened without the program's help) and for unknown items.
std::optional<unsigned> ClickMessage(int item);

// The message a right click posts: the fast menu at the cursor.
constexpr unsigned kFastMenuMessage = 0x0470;

} // namespace quarvel
