// Start-up and end of the program, in a fixed order.
#include "alarmwin/PowerActions.h"
#include "alarmwin/AlarmEditor.h"
#include "alarmwin/NotificationWindow.h"
#include "alarms/WakeSchedule.h"
#include "base/ErrorReport.h"
#include "base/IniFile.h"
#include "base/SettingsKeys.h"
#include "calendar/CalendarWindow.h"
#include "core/Application.h"
#include "core/ErrorReportBoxes.h"
#include "core/QtTranslation.h"
#include "core/Scripting.h"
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
#include "platform/linux/XdgAutostart.h"
#include "scripting/CommandLine.h"
#include "taskbar/ClockModule.h"
#include "timesync/SntpClient.h"
#include "timesync/SyncPage.h"
#include "timesync/TimeSync.h"

#include <QIcon>
#include <QTimer>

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

} // namespace

int main(int argc, char* argv[])
{
    // A verb (quarvel --list, ...) is a request to the running copy, not a start. It ends on
    // Ctrl+C or SIGTERM as any command does: the signals are left as they came.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (CommandLine::HasVerb(arguments)) {
        const SystemClock clock;
        return CommandLine::Main(argc, argv, clock);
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

    // Both outlive the main window, which takes its icon away when it closes.
    QtTrayIcon trayIcon;
    X11Screen screen;
    auto frmClock = std::make_unique<MainWindow>(*alarmFile, clock, *module);
    frmClock->SetDesktop(trayIcon, screen);
    SoundLibraryPlayer player(ProgramPaths::From(programFolder).soundLibrary);
    AlsaMasterMute masterMute;
    // The editor blocks the main window it is opened from, and nothing else.
    auto frmAlarm = std::make_unique<AlarmEditor>(player, masterMute, clock, dialogs,
                                                  ProgramDataFolder(programFolder), frmClock.get());
    auto frmOnAlarm = std::make_unique<NotificationWindow>(frmAlarm->Sound(), dialogs, *frmAlarm);
    const QString calendars = ProgramPaths::From(programFolder).calendars;
    auto frmCalendar2 = std::make_unique<CalendarWindow>(screen, dialogs, clock, calendars);
    frmCalendar2->SetMainWindowVisible([&] { return frmClock->isVisible(); });
    QObject::connect(frmClock.get(), &MainWindow::CalendarRequested, frmCalendar2.get(),
                     &CalendarWindow::ShowCalendar);
    frmClock->SetCalendar(*frmCalendar2);

    // What a fired alarm does beyond its window: the desktop's launcher and logind's power.
    LogindPower power;
    PowerActions reboot(power);
    frmClock->SetAlarmEffects({*frmOnAlarm, frmAlarm->Sound(), reboot, documents});
    // What the settings dialog works through. The engine the time-set flag belongs to is made
    // by FirstInit, before any synchronisation can run.
    XdgAutostart autostart;
    SntpClient sntp;
    TimedatedClockSetter clockSetter;
    TimeSync timeSync(sntp, clockSetter,
                      {[&] { frmClock->Alarms().RaiseTimeSetFlag(); },
                       [&] { frmClock->Alarms().LowerTimeSetFlag(); }});
    frmClock->SetServices({dialogs, documents, autostart, timeSync});
    frmClock->SetAlarmEditing(
        {[&] { frmAlarm->EditAlarm(true, 0); }, [&](int id) { frmAlarm->EditAlarm(false, id); }});
    frmClock->FirstInit(programFolder);
    frmAlarm->AttachEngine(frmClock->Alarms());
    // The helper that may wake the computer is asked at once whether it can, so the editor and
    // the options page know; it then follows the alarms marked for waking.
    HelperWakeTimer wakeTimer(ProgramPaths::From(programFolder).wakeHelper);
    frmAlarm->AttachWakeTimer(wakeTimer);
    frmClock->SetWakeTimer(wakeTimer);
    WakeSchedule wakeSchedule(frmClock->Alarms(), wakeTimer);
    auto scripting =
        StartScripting(*frmClock, *frmAlarm, *frmOnAlarm, QDBusConnection::sessionBus());
    QObject::connect(frmOnAlarm.get(), &NotificationWindow::EditRequested, frmAlarm.get(),
                     [&](int id) { Guarded([&] { frmAlarm->EditAlarm(false, id); }); });

    TimerFdClockChangeNotice clockChange;
    QObject::connect(&clockChange, &ClockChangeNotice::ClockChanged, frmClock.get(),
                     [&] { Guarded([&] { frmClock->Alarms().ClockChanged(); }); });
    QObject::connect(&clockChange, &ClockChangeNotice::Resumed, frmClock.get(),
                     [&] { Guarded([&] { frmClock->Alarms().Resumed(); }); });
    // After a clock step or a sleep the synchronisation timer counts from a stale reading.
    for (const auto notice : {&ClockChangeNotice::ClockChanged, &ClockChangeNotice::Resumed})
        QObject::connect(&clockChange, notice, &frmClock->Sync(), &SyncPage::ClockChanged);
    QObject::connect(&termination, &TerminationSignals::Requested, frmClock.get(),
                     [&] { Guarded([&] { frmClock->ExitCommand(); }); });
    // The end of the desktop session goes the exit command's way, which saves the settings.
    const auto exitOnce = [&] {
        if (!frmClock->Exiting())
            frmClock->ExitCommand();
    };
    app.SetSessionEnd([&] { frmClock->SaveSettings(); }, exitOnce);

    // The settings go into the windows before the desktop clock starts and before any tick:
    // the global alarm switch among them.
    Guarded([&] { frmClock->LoadSettings(); });
    InstanceChannel channel(instanceFolder, QStringLiteral("Halcymoor"));
    QObject::connect(&channel, &InstanceChannel::ShowRequested, frmClock.get(),
                     [&] { Guarded([&] { frmClock->ShowMainWindow(); }); });

    Guarded([&] { frmClock->SecondInit(); });
    frmCalendar2->ScanCalendarSkins(calendars);
    frmCalendar2->CheckSkinMenuItem(frmCalendar2->CurrentSettings().skin);
    frmClock->StartClockTimer();
    // The clock's timer stood still while the computer slept, as after a step it counts wrong.
    for (const auto notice : {&ClockChangeNotice::ClockChanged, &ClockChangeNotice::Resumed})
        QObject::connect(&clockChange, notice, frmClock.get(),
                         [&] { Guarded([&] { frmClock->ClockChanged(); }); });

    // Panels and task switchers show the icon with the main window; reading its pictures waits
    // until the desktop clock is up.
    QTimer::singleShot(0, frmClock.get(),
                       [] { Guarded([] { Application::setWindowIcon(ProgramIcon()); }); });

    // The exit command may have run already, from a loop nested in start-up; the main loop would
    // not see it.
    const int code = frmClock->Exiting() ? 0 : Application::exec();
    app.SetSessionEnd({}, {}); // the windows go now

    // The clock module goes first, then the windows, the main window last with the engine it
    // owns, and the alarm file the engine works on after them.
    module.reset();
    scripting.reset();
    frmCalendar2.reset();
    frmOnAlarm.reset();
    frmAlarm.reset();
    frmClock.reset();
    alarmFile.reset();
    return code;
}
