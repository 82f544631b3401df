// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/DesktopDocuments.h"

#include "platform/ChildEnvironment.h"
#include "platform/Dialogs.h"
#include "platform/ShellWords.h"

#include "base/ErrorReport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <array>

namespace quarvel {

namespace {

struct SettingsPanel
{
    const char* desktop; // as named in $XDG_CURRENT_DESKTOP
    const char* program;
    const char* argument;
};

// The date and time panels of the common desktops; the running desktop's own comes first.
constexpr std::array kDateTimePanels{
    SettingsPanel{"GNOME", "gnome-control-center", "datetime"},
    SettingsPanel{"X-Cinnamon", "cinnamon-settings", "calendar"},
    SettingsPanel{"KDE", "systemsettings", "kcm_clock"},
    SettingsPanel{"KDE", "kcmshell5", "clock"},
    SettingsPanel{"LXQt", "lxqt-admin-time", nullptr},
    SettingsPanel{"XFCE", "time-admin", nullptr},
    SettingsPanel{"MATE", "time-admin", nullptr},
};

// How long the desktop's handler may take to say that it found nothing to open a file with.
constexpr qint64 kHandlerAnswerMs = 15000;

// Addresses that go to the desktop's handler as they are. Only a text with one of these schemes
// is an address: "notes.txt" is a file name, never a web host. "file:" addresses are local paths.
constexpr std::array kAddressSchemes{"http:", "https:", "mailto:"};

bool IsAddress(const QString& text)
{
    return std::any_of(kAddressSchemes.begin(), kAddressSchemes.end(), [&](const char* scheme) {
        return text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive);
    });
}

// A "file:" address as a local path; any other text unchanged.
QString LocalPath(const QString& text)
{
    return text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(text).toLocalFile()
                                                                        : text;
}

// A file the kernel would run: the execute bit and an ELF or "#!" start. The bit alone proves
// nothing, since every file on an NTFS, exFAT or CIFS mount carries it.
bool IsProgram(const QFileInfo& info)
{
    if (!info.isFile() || !info.isExecutable())
        return false;
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return true; // execute-only: a binary, since a script must be read to run
    const QByteArray start = file.read(4);
    return start.startsWith("\x7f"
                            "ELF") ||
           start.startsWith("#!");
}

bool IsDesktopEntry(const QFileInfo& info)
{
    return info.isFile() && info.suffix().compare(u"desktop", Qt::CaseInsensitive) == 0;
}

// The local file `file` names: a bare name is first a program on PATH, else a file in the
// current folder, like any relative path.
QFileInfo Locate(const QString& file)
{
    if (!file.contains(u'/')) {
        const QFileInfo onPath(QStandardPaths::findExecutable(file));
        if (IsProgram(onPath))
            return onPath;
    }
    return QFileInfo(file);
}

// Starts `program` on its own, with the user's environment rather than this program's.
bool StartDetached(const QString& program, const QStringList& arguments,
                   const QString& workingFolder)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setProcessEnvironment(ChildEnvironment());
    return process.startDetached();
}

// Starts one of the desktop's tools found on PATH; false when it is not installed.
bool StartTool(const QString& tool, const QStringList& arguments, const QString& workingFolder)
{
    const QString program = QStandardPaths::findExecutable(tool);
    return !program.isEmpty() && StartDetached(program, arguments, workingFolder);
}

bool OpenWithHandler(const QString& target, const QString& workingFolder)
{
    return StartTool(QStringLiteral("xdg-open"), {target}, workingFolder);
}

bool StartPanel(const SettingsPanel& panel)
{
    QStringList arguments;
    if (panel.argument != nullptr)
        arguments.append(QString::fromLatin1(panel.argument));
    return StartTool(QString::fromLatin1(panel.program), arguments, QString());
}

} // namespace

DesktopDocuments::DesktopDocuments(Dialogs& dialogs) : m_dialogs(dialogs) {}

// A handler still running has started its viewer and waits for it; the viewer stays.
DesktopDocuments::~DesktopDocuments()
{
    for (QProcess* handler : m_handlers.findChildren<QProcess*>()) {
        handler->disconnect();
        handler->kill();
        handler->waitForFinished(1000);
    }
}

// xdg-open tells only by its exit code that it found nothing to open `target` with: mostly at
// once (the openers of GNOME, KDE and Xfce return once the viewer runs), on a bare window manager
// when the viewer it waited for ends. An answer that late is the viewer's, not the handler's.
bool DesktopDocuments::OpenWatched(const QString& target, const QString& shown)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        CannotOpen(shown);
        return false;
    }
    auto* handler = new QProcess(&m_handlers);
    handler->setProgram(program);
    handler->setArguments({target});
    handler->setProcessEnvironment(ChildEnvironment());
    handler->setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer running;
    running.start();
    QObject::connect(handler, &QProcess::finished, &m_handlers,
                     [this, handler, shown, running](int code, QProcess::ExitStatus status) {
                         Guarded([&] {
                             if ((status != QProcess::NormalExit || code != 0) &&
                                 running.elapsed() < kHandlerAnswerMs)
                                 CannotOpen(shown);
                         });
                         handler->deleteLater();
                     });
    QObject::connect(handler, &QProcess::errorOccurred, &m_handlers,
                     [this, handler, shown](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         Guarded([&] { CannotOpen(shown); });
                         handler->deleteLater();
                     });
    handler->start();
    return true;
}

void DesktopDocuments::CannotOpen(const QString& shown)
{
    m_dialogs.ShowMessage(
        QStringLiteral("Кварвел"),
        QStringLiteral("Не удалось открыть «%1»: на этом компьютере не нашлось программы, "
                       "которая его открывает.")
            .arg(shown),
        Dialogs::Icon::Warning, {});
}

bool DesktopDocuments::Open(const QString& file, const QString& parameters,
                            const QString& workingFolder, int /*showCommand*/)
{
    // The show command is not passed on: an X11 program chooses its own first window state and
    // neither QProcess nor xdg-open has a way to ask for one.
    if (file.isEmpty())
        return false;
    if (IsAddress(file))
        return OpenWithHandler(file, QString()); // an address has no folder part to start in
    const QFileInfo info = Locate(LocalPath(file));
    if (!info.exists())
        return false;
    const QString folder = LocalPath(workingFolder);
    const bool desktopEntry = IsDesktopEntry(info);
    if (!desktopEntry && !IsProgram(info))
        return OpenWithHandler(info.absoluteFilePath(), folder);
    const QStringList words = SplitShellWords(parameters);
    if (desktopEntry)
        return StartTool(QStringLiteral("gio"),
                         QStringList{QStringLiteral("launch"), info.absoluteFilePath()} + words,
                         folder);
    return StartDetached(info.absoluteFilePath(), words, folder);
}

bool DesktopDocuments::OpenAddress(const QString& address)
{
    if (IsAddress(address))
        return OpenWatched(address, address);
    const QFileInfo info(LocalPath(address));
    return !address.isEmpty() && info.exists() &&
           OpenWatched(info.absoluteFilePath(), info.fileName());
}

bool DesktopDocuments::OpenDateTimeSettings()
{
    const QString desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    const auto ofThisDesktop = [&](const SettingsPanel& panel) {
        return desktops.split(u':').contains(QString::fromLatin1(panel.desktop),
                                             Qt::CaseInsensitive);
    };
    for (const SettingsPanel& panel : kDateTimePanels) {
        if (ofThisDesktop(panel) && StartPanel(panel))
            return true;
    }
    for (const SettingsPanel& panel : kDateTimePanels) {
        if (!ofThisDesktop(panel) && StartPanel(panel))
            return true;
    }
    m_dialogs.Message(nullptr, QStringLiteral("Кварвел"),
                      QStringLiteral("Не найдена программа настройки даты и времени."),
                      Dialogs::Icon::Information, Dialogs::Buttons::Ok);
    return false;
}

} // namespace quarvel
