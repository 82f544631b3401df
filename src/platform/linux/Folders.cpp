// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Folders.h"

#include "platform/ProgramPath.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvel {
namespace {

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The program's folder under the user's configuration folder, or empty without a home.
QString ConfigFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty() || !QDir::isAbsolutePath(home))
            return {};
        base = home + QStringLiteral("/.config");
    }
    return WithSlash(base) + QStringLiteral("Quarvel");
}

// The first folder that may hold the program's data and holds any of it, or empty.
QString FoundDataFolder(const QString& programFolder)
{
    static const QStringList kData = {QStringLiteral("skins"), QStringLiteral("Sounds"),
                                      QStringLiteral("Calendars"), QStringLiteral("TimeZones.ini")};
    for (const QString& candidate : ProgramDataCandidates(programFolder)) {
        for (const QString& name : kData) {
            if (QFileInfo::exists(candidate + QLatin1Char('/') + name))
                return candidate;
        }
    }
    return {};
}

// A folder under a device file: nothing can be read from it or made in it.
const QString kNowhere = QStringLiteral("/dev/null/");

} // namespace

bool OthersMayChange(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return true;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return true;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return false;
    return !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0);
}

QString ProgramFolder()
{
    return QFileInfo(ExecutablePath()).absolutePath();
}

QString DataFolder()
{
    return DataFolder(ProgramFolder());
}

QString DataFolder(const QString& programFolder)
{
    const QString own = ConfigFolder();
    if (!own.isEmpty() && (QFileInfo(own).isDir() || QDir().mkpath(own)) && QFileInfo(own).isDir())
        return WithSlash(own);
    // Files another user may put there could arm alarms that start programs or power the
    // computer off, so a shared program folder holds none of the user's.
    const QString folder = WithSlash(programFolder);
    for (const QString& path :
         {folder, folder + QStringLiteral("alarms.ini"), folder + QStringLiteral("Quarvel.ini")}) {
        if ((path == folder || QFileInfo::exists(path)) && OthersMayChange(path))
            return kNowhere;
    }
    return folder;
}

QString DataFolderProblem()
{
    return DataFolderProblem(ProgramFolder());
}

QString DataFolderProblem(const QString& programFolder)
{
    const QString folder = DataFolder(programFolder);
    if (folder == kNowhere) {
        const QString shared =
            QStringLiteral("папку программы \"%1\" могут изменять другие пользователи, и "
                           "хранить в ней свои файлы небезопасно. Будильники и настройки не будут "
                           "сохранены.")
                .arg(programFolder);
        const QString own = ConfigFolder();
        if (own.isEmpty())
            return QStringLiteral("Домашняя папка не задана, а ") + shared;
        return QStringLiteral("Не удаётся создать папку данных \"%1\", а ").arg(own) + shared;
    }
    // access() asks the kernel itself, so a read-only mount counts as well as the permissions.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
        return {};
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    const QString own = ConfigFolder();
    if (WithSlash(own) == folder || own.isEmpty())
        return QStringLiteral("Не удаётся писать в папку данных \"%1\": %2. Будильники и "
                              "настройки не будут сохранены.")
            .arg(folder, reason);
    return QStringLiteral("Не удаётся создать папку данных \"%1\", а в папку программы \"%2\" "
                          "нельзя писать: %3. Будильники и настройки не будут сохранены.")
        .arg(own, folder, reason);
}

QStringList ProgramDataCandidates(const QString& programFolder)
{
    // The installed layout is fixed at build time relative to the private folder, so an
    // installation under any prefix, or unpacked anywhere, finds its data.
    return {programFolder, QDir::cleanPath(programFolder + QLatin1Char('/') +
                                           QStringLiteral(QUARVEL_DATA_FROM_PROGRAM))};
}

QString ProgramDataFolder(const QString& programFolder)
{
    const QString found = FoundDataFolder(programFolder);
    return found.isEmpty() ? programFolder : found;
}

QString ProgramDataProblem(const QString& programFolder)
{
    if (!FoundDataFolder(programFolder).isEmpty())
        return {};
    const QStringList looked = ProgramDataCandidates(programFolder);
    return QStringLiteral("Скины, звуки и календари программы не найдены ни рядом с программой "
                          "(«%1»), ни в «%2». Часы будут без скина, календарь не откроется, "
                          "звуков у будильников не будет; переустановите программу или "
                          "скопируйте её папку целиком.")
        .arg(looked[0], looked[1]);
}

ProgramPaths ProgramPaths::From(const QString& programFolder)
{
    ProgramPaths p;
    p.folder = programFolder;
    p.root = ProgramDataFolder(programFolder) + QLatin1Char('/');
    p.skins = p.root + QStringLiteral("skins/");
    p.calendars = p.root + QStringLiteral("Calendars/");
    p.chime = p.root + QStringLiteral("Sounds/Chime.wav");
    p.soundLibrary = programFolder + QStringLiteral("/libSound.so");
    p.wakeHelper = programFolder + QStringLiteral("/quarvel-wake");
    return p;
}

} // namespace quarvel
