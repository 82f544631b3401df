// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace quarvel {

namespace {

const QString kEntry = QStringLiteral("Vellamor.desktop");
const QString kOldEntry = QStringLiteral("VellamorLite.desktop");

bool RemoveIfThere(const QString& path)
{
    return !QFile::exists(path) || QFile::remove(path);
}

// Every option change saves the settings and with them this entry: an entry that already says
// the same is left alone, so the disk is not flushed each time.
bool WriteIfChanged(const QString& path, const QByteArray& content)
{
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.size() == content.size() &&
        current.readAll() == content)
        return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

// Installed, the session starts the `quarvel` command, which names the program whatever the
// packaging does to its private folder; a build folder or a copied program folder starts its
// own executable.
QString ProgramToStart(const QString& programFolder)
{
    const QString own = programFolder + QStringLiteral("/Quarvel");
    const QFileInfo command(QDir::cleanPath(programFolder + QLatin1Char('/') +
                                            QStringLiteral(QUARVEL_COMMAND_FROM_PROGRAM)));
    if (command.exists() && command.canonicalFilePath() == QFileInfo(own).canonicalFilePath())
        return command.absoluteFilePath();
    return own;
}

// A plain string value of a desktop entry: the escapes every value takes. (A leading blank
// would need one more; the program's path is absolute.)
QString StringValue(const QString& text)
{
    QString value;
    for (const QChar c : text) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

} // namespace

QString XdgAutostart::DefaultFolder()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = !config.isEmpty() && QDir::isAbsolutePath(config)
                             ? config
                             : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString XdgAutostart::ExecValue(const QString& program)
{
    // Each argument is quoted for Exec: inside double quotes, ", `, $ and \ take a backslash.
    const auto quote = [](const QString& argument) {
        QString quoted = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        return quoted + u'"';
    };
    // GLib (GNOME, Xfce, Cinnamon, ...) looks the program up before it turns "%%" back into
    // "%", so a program path with a percent sign would not be found. Such a path is handed to
    // sh as $0 instead: sh runs exactly that file and never reads the path as a command.
    const QString line = program.contains(u'%')
                             ? QStringLiteral("/bin/sh -c ") +
                                   quote(QStringLiteral("exec \"$0\"")) + u' ' + quote(program)
                             : quote(program);

    // Then the whole value gets the string escapes of every desktop entry value, and % becomes
    // %% so that no field code can appear.
    return StringValue(line).replace(u'%', QStringLiteral("%%"));
}

XdgAutostart::XdgAutostart(QString folder) : m_folder(std::move(folder)) {}

bool XdgAutostart::Enable(const QString& programFolder)
{
    if (!QDir().mkpath(m_folder))
        return false;
    // The session skips an entry whose TryExec is gone: the removed program's entry stays in
    // the user's folder, which no package removal touches.
    const QString program = ProgramToStart(programFolder);
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Кварвел\n"
                                        "Comment=Будильник и часы\n"
                                        "Exec=%1\n"
                                        "TryExec=%2\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(ExecValue(program), StringValue(program));
    if (!WriteIfChanged(QDir(m_folder).filePath(kEntry), text.toUtf8()))
        return false;
    RemoveIfThere(QDir(m_folder).filePath(kOldEntry));
    return true;
}

bool XdgAutostart::Disable()
{
    return RemoveIfThere(QDir(m_folder).filePath(kEntry));
}

} // namespace quarvel
