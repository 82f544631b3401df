#include "platform/Folders.h"

#include "platform/ProgramPath.h"

#include <QDir>
#include <QFileInfo>

namespace quarvel {

QString ProgramFolder()
{
    return QFileInfo(ExecutablePath()).absolutePath();
}

QString DataFolder()
{
    QString candidate = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (candidate.isEmpty() || !QDir::isAbsolutePath(candidate))
        candidate = qEnvironmentVariable("HOME") + QStringLiteral("/.config");
    if (!QFileInfo(candidate).isDir())
        candidate = ProgramFolder();
    return candidate.endsWith(QLatin1Char('/')) ? candidate : candidate + QLatin1Char('/');
}

ProgramPaths ProgramPaths::From(const QString& programFolder)
{
    ProgramPaths p;
    p.folder = programFolder;
    p.root = programFolder + QLatin1Char('/');
    p.skins = p.root + QStringLiteral("skins/");
    p.calendars = p.root + QStringLiteral("Calendars/");
    p.chime = p.root + QStringLiteral("Sounds/Chime.wav");
    return p;
}

} // namespace quarvel
