// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and end of the program, in a fixed order.
#include "base/ErrorReport.h"
#include "base/IniFile.h"
#include "base/SettingsKeys.h"
#include "calendar/CalendarWindow.h"
#include "core/Application.h"
#include "core/ErrorReportBoxes.h"
#include "core/QtTranslation.h"
#include "core/Scripting.h"
#include "core/WireWindows.h"
#include "mainwin/MainWindow.h"
#include "platform/ChildEnvironment.h"
#include "platform/Folders.h"
#include "platform/InstanceChannel.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "platform/linux/AlsaMasterMute.h"
#include "platform/linux/DesktopDocuments.h"
#include "platform/linux/FontWarmUp.h"
#include "platform/linux/HelperWakeTimer.h"
#include "platform/linux/LogindPower.h"
#include "platform/linux/QtDialogs.h"
#include "platform/linux/QtTrayIcon.h"
#include "platform/linux/SoundLibraryPlayer.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/TimedatedClockSetter.h"
#include "platform/linux/TimerFdClockChangeNotice.h"
#include "platform/linux/X11Screen.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XdgAutostart.h"
#include "scripting/CommandLine.h"
#include "taskbar/ClockModule.h"
#include "timesync/SntpClient.h"

#include <QCoreApplication>
#include <QIcon>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace quarvel;

namespace {

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/art/app/quarvel_%1.png").arg(size), QSize(size, size));
    return icon;
}

// The exit code of a start without a display to show the windows on.
constexpr int kNoDisplay = 254;

// Whether Qt would find the display it is about to open: without one it aborts with an English
// message. Only an X display is checked; another platform plugin says for itself.
bool DisplayAnswers()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool x11 = platform.isEmpty() ? !qEnvironmentVariableIsEmpty("DISPLAY") ||
                                              qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                        : platform.startsWith("xcb");
    return !x11 || XcbConnection(QByteArray()).IsOpen();
}

} // namespace

int main(int argc, char* argv[])
{
    // A verb (quarvel --list, ...) is a request to the running copy, not a start. It ends on
    // Ctrl+C or SIGTERM as any command does: the signals are left as they came.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The launcher's start: the main window shows at once. Not a verb; a second start shows the
    // running copy's window with or without it.
    const bool showMainWindow = arguments.removeAll(QStringLiteral("--show")) > 0;
    if (CommandLine::HasVerb(arguments)) {
        int code = CommandLine::kFailed;
        {
            QCoreApplication app(argc, argv);
            // Qt's own texts the command prints (a file's system error) in Russian too.
            InstallQtTranslation(app);
            const SystemClock clock;
            code = CommandLine::Main(clock);
        }
        // Qt's bus thread may still be handling the bus's last message while the static
        // destructors run, and complains on standard error, which scripts read: the command
        // ends without them. Its output is written and its calls are answered by now.
        std::fflush(nullptr);
        std::_Exit(code);
    }

    // A request to end that comes while the program starts is handled once it can be.
    TerminationSignals::HoldUntilHandled();

    // The alarm file object comes first and lives until after the message loop.
    auto alarmFile = std::make_unique<IniFile>(DataFolder() + QStringLiteral("alarms.ini"));

    const QString instanceFolder = SingleInstance::DefaultFolder();
    SingleInstance instance(instanceFolder, QStringLiteral("Halcymoor"));
    if (!instance.TryAcquire()) {
        // Another copy runs; with the clock and the icon off, its main window is the only way
        // back to it.
        InstanceChannel::AskToShow(instanceFolder, QStringLiteral("Halcymoor"));
        return 255;
    }

    if (!DisplayAnswers()) {
        QTextStream(stderr) << QStringLiteral(
            "Кварвел не запущен: нет графического экрана (переменная DISPLAY не задана или "
            "X-сервер не отвечает). Запустите Кварвел в графическом сеансе.\n");
        return kNoDisplay;
    }

    // The program places its windows and keeps them on top, which only X11 allows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        SetForThisProgramOnly("QT_QPA_PLATFORM", "xcb"); // not for the programs it starts
    // The desktop clock's small picture goes to the X server through the socket. Through shared
    // memory, each repaint first waits for the server to be done with the last one: a round trip
    // every second that nearly doubled the program's wake-ups while it idles.
    SetForThisProgramOnly("QT_XCB_NO_MITSHM", "1");

    // Meanwhile the windows are built; the desktop clock's first drawing needs the fonts. After
    // the last change to the environment, which the other thread reads.
    const FontWarmUp fonts;

    // The main window's menu is part of its fixed layout: a desktop's global menu bar would take
    // it away and leave a gap, and asking the session bus for one holds up every start.
    Application::setAttribute(Qt::AA_DontUseNativeMenuBar);
    Application app(argc, argv);
    // No display name: Qt would append it to every window title, and a title is its caption.
    Application::setApplicationName(QStringLiteral("Кварвел"));
    InstallQtTranslation(app);
    // The desktop entry and icon of an installed copy, for desktops that match windows by it.
    Application::setDesktopFileName(QStringLiteral("example.quarvel.Quarvel"));
    Application::setQuitOnLastWindowClosed(false);

    TerminationSignals termination;
    QtDialogs dialogs;
    ErrorReportBoxes report(dialogs);
    if (const QString problem = DataFolderProblem(); !problem.isEmpty())
        ReportError(problem);
    SystemClock clock;
    const QString programFolder = ProgramFolder();
    if (const QString problem = ProgramDataProblem(programFolder); !problem.isEmpty())
        ReportError(problem);
    auto module =
        std::make_unique<ClockModule>(programFolder, DataFolder() + settingskey::kFileName);
    DesktopDocuments documents(dialogs);
    module->SetOpenDateTimeSettings([&documents] { documents.OpenDateTimeSettings(); });

    // The services the windows are wired to; all outlive them. The tray icon and the screen
    // outlive the main window, which takes its icon away when it closes.
    QtTrayIcon trayIcon;
    X11Screen screen;
    SoundLibraryPlayer player(ProgramPaths::From(programFolder).soundLibrary);
    AlsaMasterMute masterMute;
    LogindPower power;
    XdgAutostart autostart;
    SntpClient sntp;
    TimedatedClockSetter clockSetter;
    // The helper that may wake the computer is asked at once whether it can, so the editor and
    // the options page know; it then follows the alarms marked for waking.
    HelperWakeTimer wakeTimer(ProgramPaths::From(programFolder).wakeHelper);
    TimerFdClockChangeNotice clockChange;
    auto windows = WireWindows({programFolder, *alarmFile, clock, *module, dialogs, documents,
                                autostart, sntp, clockSetter, player, masterMute, power, trayIcon,
                                screen, wakeTimer, clockChange});
    MainWindow& frmClock = *windows->frmClock;
    CalendarWindow& frmCalendar2 = *windows->frmCalendar2;
    auto scripting = StartScripting(*windows, QDBusConnection::sessionBus());

    QObject::connect(&termination, &TerminationSignals::Requested, &frmClock,
                     [&] { Guarded([&] { frmClock.ExitCommand(); }); });
    // The end of the desktop session goes the exit command's way, which saves the settings.
    const auto exitOnce = [&] {
        if (!frmClock.Exiting())
            frmClock.ExitCommand();
    };
    app.SetSessionEnd([&] { frmClock.SaveSettings(); }, exitOnce);

    // The settings go into the windows before the desktop clock starts and before any tick:
    // the global alarm switch among them.
    Guarded([&] { frmClock.LoadSettings(); });
    InstanceChannel channel(instanceFolder, QStringLiteral("Halcymoor"));
    QObject::connect(&channel, &InstanceChannel::ShowRequested, &frmClock,
                     [&] { Guarded([&] { frmClock.ShowMainWindow(); }); });

    Guarded([&] {
        frmClock.StartTaskbarClock();
        windows->StartAlarms();
    });
    const QString calendars = ProgramPaths::From(programFolder).calendars;
    frmCalendar2.ScanCalendarSkins(calendars);
    frmCalendar2.CheckSkinMenuItem(frmCalendar2.CurrentSettings().skin);
    frmClock.StartClockTimer();
    if (showMainWindow)
        Guarded([&] { frmClock.ShowMainWindow(); });

    // Panels and task switchers show the icon with the main window; reading its pictures waits
    // until the desktop clock is up.
    QTimer::singleShot(0, &frmClock,
                       [] { Guarded([] { Application::setWindowIcon(ProgramIcon()); }); });

    // The exit command may have run already, from a loop nested in start-up; the main loop would
    // not see it.
    const int code = frmClock.Exiting() ? 0 : Application::exec();
    app.SetSessionEnd({}, {}); // the windows go now

    // The clock module goes first, then the scripting interface, the windows with the engine
    // behind them, and the alarm file the engine works on after them.
    module.reset();
    scripting.reset();
    windows.reset();
    alarmFile.reset();
    return code;
}
