// Start-up and end of the program, in a fixed order.
#include "alarmwin/alarms.h"
#include "alarmwin/onAlarm.h"
#include "base/ErrorReport.h"
#include "base/IniFile.h"
#include "calendar/Calendar2.h"
#include "core/Application.h"
#include "mainwin/main.h"
#include "platform/ChildEnvironment.h"
#include "platform/Folders.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "platform/linux/AlsaMasterMute.h"
#include "platform/linux/QtDialogs.h"
#include "platform/linux/SdlMediaPlayer.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/TimerFdClockChangeNotice.h"
#include "taskbar/ClockModule.h"


#include <memory>

using namespace quarvel;

int main(int argc, char* argv[])
{
    // The alarm file object comes first and lives until after the message loop.
    auto alarmFile = std::make_unique<IniFile>(DataFolder() + QStringLiteral("alarms.ini"));

    SingleInstance instance(SingleInstance::DefaultFolder(), QStringLiteral("Halcymoor"));
    if (!instance.TryAcquire())
        return 255; // another copy runs: leave it alone, show nothing

    // The program places its windows and keeps them on top, which only X11 allows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        SetForThisProgramOnly("QT_QPA_PLATFORM", "xcb"); // not for the programs it starts

    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Кварвел"));
    Application::setApplicationDisplayName(QStringLiteral("Кварвел"));
    Application::setQuitOnLastWindowClosed(false);

    QtDialogs dialogs;
    InstallErrorReport(dialogs);
    SystemClock clock;
    const QString programFolder = ProgramFolder();
    auto module = std::make_unique<ClockModule>(programFolder,
                                                DataFolder() + QStringLiteral("Quarvel.ini"));

    auto frmClock = std::make_unique<TfrmClock>(*alarmFile, clock, *module);
    SdlMediaPlayer player;
    AlsaMasterMute masterMute;
    auto frmAlarm = std::make_unique<TfrmAlarm>(player, masterMute, clock);
    auto frmOnAlarm = std::make_unique<TfrmOnAlarm>();
    auto frmCalendar2 = std::make_unique<TfrmCalendar2>();

    frmClock->FirstInit(programFolder);

    TimerFdClockChangeNotice clockChange;
    QObject::connect(&clockChange, &ClockChangeNotice::ClockChanged, frmClock.get(),
                     [&] { frmClock->Alarms().ClockChanged(); });
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::Requested, frmClock.get(),
                     [&] { frmClock->ExitCommand(); });

    Guarded([&] { frmClock->SecondInit(); });
    frmClock->StartClockTimer();

    const int code = Application::exec();

    // The clock module goes first, then the alarm file, then the windows and the engine.
    module.reset();
    frmCalendar2.reset();
    frmOnAlarm.reset();
    frmAlarm.reset();
    frmClock.reset();
    alarmFile.reset();
    return code;
}
