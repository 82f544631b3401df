// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "base/SettingsKeys.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The settings file Quarvel.ini (its names are in base/SettingsKeys.h): the values written when
// a key is missing, the values read when it is still missing or unreadable, and the backup files
// that join the alarm file and the settings file.
namespace quarvel {

// Every value of the settings file the program reads, as the program holds it while it runs.
// A default-made value holds the read fallbacks: a key whose value is unset here reads as unset
// when it is missing or unreadable.
struct SettingsValues
{
    // The desktop clock's display.
    bool ShowSeconds = true;
    bool ShowDate = true;
    bool BigDate = true;
    bool WeekShow = true;
    bool NameWeek = true;
    bool EnglishTime = false;
    bool ShowZero = false;
    bool Blink = true;
    int Mode = 0;
    int Click = 0; // the selected click action; -1: none
    bool TrayClock = true;
    bool LClockStyle = false;
    // The desktop clock's place (its corner toward the nearest corner of its screen) and layer,
    // set by dragging it and from its own menu. Each is written only once it is set, so that a
    // missing key keeps the clock's own default (the corner above the panel, on top).
    std::optional<int> ClockX;
    std::optional<int> ClockY;
    std::optional<bool> ClockOnTop;

    // The skin.
    QString SkinName = QStringLiteral("Gold");
    bool TransparentClock = false;
    bool GradientClock = false;
    bool GradientHoriz = true;
    int Color1 = 0;
    int Color2 = 0xFFFFFF;
    bool BorderClock = true;
    bool LowBorder = true;

    // The second time zone. Reading always gives ItemZone; saving writes ItemZone and GMT only
    // when it is set (a zone is selected), else both keys keep their stored values.
    bool ShowZone = false;
    bool ShowZDate = true;
    QString Prefix = QStringLiteral("unknown");
    std::optional<int> ItemZone = 0;
    double GMT = 0;

    // Time synchronisation: the selected list entries (-1: none) and the schedule's times,
    // which only the synchronisation writes.
    int Server = 0;
    int Every = 0;
    double NextSync = 0;
    double LastSync = 0;

    // The alarm list.
    bool EnAlarms = true;
    bool IsSortUp1 = true;
    bool IsSortUp2 = true;
    int AColumn = 0;

    // The calendar window. CalendarTr is set only for a transparency item (0-4): another value
    // leaves the items, and a save without one leaves the key.
    bool IsMonFirst = false;
    bool CalendarOnTop = false;
    int CalendarX = 200;
    int CalendarY = 200;
    QString CalendarSkin = QStringLiteral("Vista2");
    std::optional<int> CalendarTr = 0;

    // The main window. A save without a highlighted page (the about page) leaves ActivePage.
    std::optional<int> ActivePage = 1;
    bool OnTop = true;
    bool Startup = true;
    bool AllUser = false;
};

// The values the settings of a newly made file start from: the holders' state before any
// load (the variables that keep the alarm list's sort order and the calendar's flags).
SettingsValues InitialSettings();

// The 12-hour default: the locale's morning designator is "am", or its afternoon one "pm".
bool LocaleUsesTwelveHours(const LocaleInfo& locale);
// True unless the short date format begins with the day.
bool LocaleMonthFirst(const LocaleInfo& locale);

// Adds every missing key with its default, in the order of a newly made file, and rewrites
// IsFirstMonth, in one replacement of the file. The "variable's value" defaults (sort order,
// calendar flags) come from `current`. A file that cannot be written is left as it is: the
// load then goes on with the read fallbacks.
void WriteDefaultSettings(IniFile& file, const SettingsValues& current, const LocaleInfo& locale);

// Reads every key the program reads; missing or unreadable values give the read fallbacks.
SettingsValues ReadSettings(IniFile& file, const LocaleInfo& locale);

// The keys a settings save writes, in the order of the file, as one group. Never SkinName,
// NextSync, LastSync, LayeredTray, BeginColor, EndColor, CalendarStyle or IsFirstMonth.
IniBatch SettingsSaveBatch(const SettingsValues& values, const LocaleInfo& locale);

// ---- Backups ----------------------------------------------------------------------------------

// The marker that begins the settings part of a backup.
inline const QString kBackupMarker = QStringLiteral("[**]");

// The lines of one of the program's text files (Windows-1251, or UTF-8 behind its mark).
// Throws FileError naming the file when it cannot be read.
QStringList ReadFileLines(const QString& path);
// The whole text of such a file. Throws FileError naming the file when it cannot be read.
QString ReadFileText(const QString& path);
// Replaces `path` as a whole with `text` (Windows-1251 when every character fits, else UTF-8
// with its mark): either the new file or the old one, never half of one. Throws FileError.
void ReplaceFileText(const QString& path, const QString& text);
// Replaces several such files, all or none: each text is first written beside its target, then
// the new files are renamed over the targets; when a step fails, every target keeps, or gets
// back, what it held. The old contents are kept under second names made by `link` (link(2)
// when empty), or as copies where it fails. Throws FileError naming the file that failed.
using LinkFunction = std::function<int(const char* from, const char* to)>;
void ReplaceFilesText(const std::vector<std::pair<QString, QString>>& files,
                      const LinkFunction& link = {});

// The backup text: every line of the alarm file, then "[**]" immediately followed by the
// first line of the settings file, then its other lines; every line ends in CR LF.
QString BackupText(const QStringList& alarmLines, const QStringList& settingsLines);

struct BackupParts
{
    QString alarms;
    QString settings;
};
// The two files of a backup's text (lines joined with CR LF), split at the first "[**]";
// nothing when the marker is missing. Each part ends in CR LF unless it is empty.
std::optional<BackupParts> SplitBackup(const QString& text);

// The proposed backup name for a day: "d_mmm_yyyy.bak" with the locale's short month name.
QString BackupFileName(double today, const LocaleInfo& locale);

} // namespace quarvel
