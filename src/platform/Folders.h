#pragma once

#include <QString>

namespace quarvel {

// The executable's folder, "/" separated, without a trailing "/".
QString ProgramFolder();

// The per-user folder of alarms.ini and Quarvel.ini, worked out afresh at each call, ending in
// "/": the program's own folder "Quarvel" in $XDG_CONFIG_HOME when that is an absolute path,
// else in $HOME/.config, made with its parents when missing; the program folder only when that
// folder cannot be made.
QString DataFolder();

// Why the user's files cannot be written in `DataFolder()`, or empty when they can.
QString DataFolderProblem();

// Paths formed once at start-up from the program folder.
struct ProgramPaths
{
    QString folder;       // the program folder
    QString root;         // folder + "/": TimeZones.ini, Backup/
    QString skins;        // folder + "/skins/"
    QString calendars;    // folder + "/Calendars/"
    QString chime;        // folder + "/Sounds/Chime.wav"
    QString soundLibrary; // folder + "/libSound.so"
    QString wakeHelper;   // folder + "/quarvel-wake"

    static ProgramPaths From(const QString& programFolder);
};

} // namespace quarvel
