#include "platform/Folders.h"

#include "platform/ProgramPath.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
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

} // namespace

QString ProgramFolder()
{
    return QFileInfo(ExecutablePath()).absolutePath();
}

QString DataFolder()
{
    const QString own = ConfigFolder();
    if (!own.isEmpty() && (QFileInfo(own).isDir() || QDir().mkpath(own)) && QFileInfo(own).isDir())
        return WithSlash(own);
    return WithSlash(ProgramFolder());
}

QString DataFolderProblem()
{
    const QString folder = DataFolder();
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

ProgramPaths ProgramPaths::From(const QString& programFolder)
{
    ProgramPaths p;
    p.folder = programFolder;
    p.root = programFolder + QLatin1Char('/');
    p.skins = p.root + QStringLiteral("skins/");
    p.calendars = p.root + QStringLiteral("Calendars/");
    p.chime = p.root + QStringLiteral("Sounds/Chime.wav");
    p.soundLibrary = p.root + QStringLiteral("libSound.so");
    p.wakeHelper = p.root + QStringLiteral("quarvel-wake");
    return p;
}

} // namespace quarvel
