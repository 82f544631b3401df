#pragma once

#include <QString>

namespace quarvel {

// The executable's folder, "/" separated, without a trailing "/".
QString ProgramFolder();

// The per-user folder of alarms.ini and Quarvel.ini, worked out afresh at each call, ending in
// "/": $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; the program folder when
// that is no existing folder.
QString DataFolder();

// Paths formed once at start-up from the program folder.
struct ProgramPaths
{
    QString folder;      // the program folder
    QString root;        // folder + "/": TimeZones.ini, Backup/
    QString skins;       // folder + "/skins/"
    QString calendars;   // folder + "/Calendars/"
    QString chime;       // folder + "/Sounds/Chime.wav"

    static ProgramPaths From(const QString& programFolder);
};

} // namespace quarvel
