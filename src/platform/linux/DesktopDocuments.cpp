#include "platform/linux/DesktopDocuments.h"

#include "platform/Dialogs.h"
#include "platform/ShellWords.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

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

// The program to start for `file`, or empty when it is not an executable program.
QString ExecutableFor(const QString& file)
{
    const QFileInfo info(file);
    if (!file.contains(u'/'))
        return QStandardPaths::findExecutable(file);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

bool StartPanel(const SettingsPanel& panel)
{
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(panel.program));
    if (program.isEmpty())
        return false;
    QStringList arguments;
    if (panel.argument != nullptr)
        arguments.append(QString::fromLatin1(panel.argument));
    return QProcess::startDetached(program, arguments);
}

} // namespace

DesktopDocuments::DesktopDocuments(Dialogs& dialogs) : m_dialogs(dialogs) {}

bool DesktopDocuments::Open(const QString& file, const QString& parameters,
                            const QString& workingFolder, int /*showCommand*/)
{
    // The show command is not passed on: an X11 program chooses its own first window state and
    // neither QProcess nor xdg-open has a way to ask for one.
    if (file.isEmpty() || (QDir::isAbsolutePath(file) && !QFileInfo::exists(file)))
        return false;
    const QString program = ExecutableFor(file);
    if (program.isEmpty())
        return OpenAddress(file);
    const std::optional<QStringList> arguments = SplitShellWords(parameters);
    if (!arguments)
        return false;
    return QProcess::startDetached(program, *arguments, workingFolder);
}

bool DesktopDocuments::OpenAddress(const QString& address)
{
    const QUrl url = QFileInfo::exists(address) ? QUrl::fromLocalFile(address)
                                                : QUrl::fromUserInput(address);
    return url.isValid() && QDesktopServices::openUrl(url);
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
