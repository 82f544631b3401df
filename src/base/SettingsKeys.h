// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLatin1StringView>

// The settings file Quarvel.ini, its one section and the names of its keys. The program and the
// clock module both read the file, so both spell every name from here.
namespace quarvel::settingskey {

// Inline constexpr views give one definition shared by every file that includes this header, with
// no string built at run time.
inline constexpr QLatin1StringView kFileName{"Quarvel.ini"};
// The one group that holds every key below.
inline constexpr QLatin1StringView kSection{"Options"};

// The desktop clock's display and place.
inline constexpr QLatin1StringView kShowSeconds{"ShowSeconds"};
inline constexpr QLatin1StringView kShowDate{"ShowDate"};
inline constexpr QLatin1StringView kBigDate{"BigDate"};
inline constexpr QLatin1StringView kWeekShow{"WeekShow"};
inline constexpr QLatin1StringView kNameWeek{"NameWeek"};
inline constexpr QLatin1StringView kEnglishTime{"EnglishTime"};
inline constexpr QLatin1StringView kShowZero{"ShowZero"};
inline constexpr QLatin1StringView kBlink{"Blink"};
inline constexpr QLatin1StringView kMode{"Mode"};
inline constexpr QLatin1StringView kClick{"Click"};
inline constexpr QLatin1StringView kTrayClock{"TrayClock"};
inline constexpr QLatin1StringView kLClockStyle{"LClockStyle"};
inline constexpr QLatin1StringView kLayeredTray{"LayeredTray"};
inline constexpr QLatin1StringView kBeginColor{"BeginColor"};
inline constexpr QLatin1StringView kEndColor{"EndColor"};
inline constexpr QLatin1StringView kIsFirstMonth{"IsFirstMonth"};
inline constexpr QLatin1StringView kClockX{"ClockX"};
inline constexpr QLatin1StringView kClockY{"ClockY"};
// Each window has its own on-top key: this one, kCalendarOnTop and kOnTop are separate entries.
inline constexpr QLatin1StringView kClockOnTop{"ClockOnTop"};

// The skin.
inline constexpr QLatin1StringView kSkinName{"SkinName"};
inline constexpr QLatin1StringView kTransparentClock{"TransparentClock"};
inline constexpr QLatin1StringView kGradientClock{"GradientClock"};
inline constexpr QLatin1StringView kGradientHoriz{"GradientHoriz"};
inline constexpr QLatin1StringView kColor1{"Color1"};
inline constexpr QLatin1StringView kColor2{"Color2"};
inline constexpr QLatin1StringView kBorderClock{"BorderClock"};
inline constexpr QLatin1StringView kLowBorder{"LowBorder"};

// The second time zone.
inline constexpr QLatin1StringView kShowZone{"ShowZone"};
inline constexpr QLatin1StringView kShowZDate{"ShowZDate"};
inline constexpr QLatin1StringView kPrefix{"Prefix"};
inline constexpr QLatin1StringView kItemZone{"ItemZone"};
// The stored text is upper-case "GMT", unlike the constant's name.
inline constexpr QLatin1StringView kGmt{"GMT"};

// Time synchronisation.
inline constexpr QLatin1StringView kServer{"Server"};
inline constexpr QLatin1StringView kEvery{"Every"};
inline constexpr QLatin1StringView kNextSync{"NextSync"};
inline constexpr QLatin1StringView kLastSync{"LastSync"};

// The alarm list.
inline constexpr QLatin1StringView kEnAlarms{"EnAlarms"};
// Two separate keys, so each sort direction is stored on its own.
inline constexpr QLatin1StringView kIsSortUp1{"IsSortUp1"};
inline constexpr QLatin1StringView kIsSortUp2{"IsSortUp2"};
inline constexpr QLatin1StringView kAColumn{"AColumn"};

// The calendar window.
inline constexpr QLatin1StringView kIsMonFirst{"IsMonFirst"};
// Unlike its neighbours this key starts with a lower-case letter. The file holds the text, not the
// constant's name, so changing the spelling makes the program look under a different key.
inline constexpr QLatin1StringView kFirstSunday{"firstSunday"};
inline constexpr QLatin1StringView kCalendarOnTop{"CalendarOnTop"};
inline constexpr QLatin1StringView kCalendarX{"CalendarX"};
inline constexpr QLatin1StringView kCalendarY{"CalendarY"};
inline constexpr QLatin1StringView kCalendarSkin{"CalendarSkin"};
inline constexpr QLatin1StringView kCalendarTr{"CalendarTr"};
inline constexpr QLatin1StringView kCalendarStyle{"CalendarStyle"};

// The main window.
inline constexpr QLatin1StringView kActivePage{"ActivePage"};
inline constexpr QLatin1StringView kOnTop{"OnTop"};
inline constexpr QLatin1StringView kStartup{"Startup"};
inline constexpr QLatin1StringView kAllUser{"AllUser"};

} // namespace quarvel::settingskey
