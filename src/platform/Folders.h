// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace quarvel {

// The executable's folder, "/" separated, without a trailing "/".
QString ProgramFolder();

// The per-user folder of alarms.ini and Quarvel.ini, worked out afresh at each call, ending in
// "/": the program's own folder "Quarvel" in $XDG_CONFIG_HOME when that is an absolute path,
// else in $HOME/.config, made with its parents when missing; the program folder only when that
// folder cannot be made, and only when no other user may change it (OthersMayChange); else a
// folder where nothing can be read or made, so the program runs on without saving.
QString DataFolder();
// The same with `programFolder` as the program folder.
QString DataFolder(const QString& programFolder);

// Why the user's files cannot be written in `DataFolder()`, or empty when they can.
QString DataFolderProblem();
QString DataFolderProblem(const QString& programFolder);

// Whether a user other than this one and root may change what `path` holds, or may put another
// file in its place: it is another user's, or its group or other write bit is set, except on a
// folder with the sticky bit, where others cannot remove or rename what is not theirs. A path
// that cannot be looked at counts as changeable.
bool OthersMayChange(const QString& path);

// The folders that may hold the program's shipped data (skins/, Sounds/, Calendars/,
// TimeZones.ini, Readme.txt), in the order they are looked in: the program folder itself (the
// build folder, a copied program folder), then the installed data folder, share/quarvel beside
// the installed program's private folder.
QStringList ProgramDataCandidates(const QString& programFolder);

// The first of the candidates that holds any of the data, without a trailing "/"; the program
// folder when none does.
QString ProgramDataFolder(const QString& programFolder);

// Which folders were looked in when none holds the program's data, or empty when one does.
QString ProgramDataProblem(const QString& programFolder);

// Paths formed once at start-up from the program folder.
struct ProgramPaths
{
    QString folder;       // the program folder: the executable and its modules
    QString root;         // ProgramDataFolder(folder) + "/": TimeZones.ini, Readme.txt
    QString skins;        // root + "skins/"
    QString calendars;    // root + "Calendars/"
    QString chime;        // root + "Sounds/Chime.wav"
    QString soundLibrary; // folder + "/libSound.so"
    QString wakeHelper;   // folder + "/quarvel-wake"

    static ProgramPaths From(const QString& programFolder);
};

} // namespace quarvel
