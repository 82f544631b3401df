// SPDX-License-Identifier: GPL-3.0-or-later
// The one wiring of the engine, the fired-alarm dispatcher and the services to the windows.
#include "core/WireWindows.h"

#include "base/ErrorReport.h"
#include "base/IniFile.h"
#include "base/SettingsKeys.h"
#include "platform/Clock.h"
#include "platform/ClockChangeNotice.h"
#include "platform/Folders.h"
#include "timesync/SyncPage.h"

#include <QFileInfo>

namespace quarvel {
namespace {

QString SettingsPathBeside(const IniFile& alarmFile)
{
    // The alarm file's absolute folder joined with the settings file name: a path ending in
    // /d/alarms.ini gives /d/ followed by kFileName.
    return QFileInfo(alarmFile.Path()).absolutePath() + QLatin1Char('/') + settingskey::kFileName;
}

// An hourly chime for the first run.
void CreateDefaultChime(AlarmEngine& alarms, const Clock& clock, const QString& chime)
{
    AlarmRecord rec;
    rec.Type = QStringLiteral("Hourly");
    rec.Min = 0;
    // The moment is set just behind now, so NextOccurrence below has a past moment to move on
    // from.
    rec.DateTime = clock.Now() - 1;
    rec.Message = QStringLiteral("Chimes");
    // Message off, sound on: the chime only plays its sound once.
    rec.MessageEn = false;
    rec.SoundEn = true;
    rec.SoundFile = chime;
    rec.Icon = 5;
    rec.Enabled = true;
    rec.SoundPause = 1;
    rec.SoundTimes = 1;
    rec.AfterTime = kDefaultAfterTime;
    rec.BeforeTime = kDefaultBeforeTime;
    rec.ActiveTime = false;
    // The moved-on record when NextOccurrence gives one, otherwise the record exactly as built.
    alarms.AddAlarm(alarms.NextOccurrence(rec).value_or(rec));
}

} // namespace

// Members are built in their declaration order, not the order written here. The two are the same,
// so `alarms` exists before the dispatcher, the services and the windows that take it. The
// MainWindowParts lambdas dereference frmAlarm, frmOnAlarm and `services` only when called, after
// construction has finished.
WiredWindows::WiredWindows(const WindowServices& s)
    : services(s), alarms(s.alarmFile, s.clock),
      dispatcher(s.player, s.mute, s.clock, s.power, s.documents),
      timeSync(s.sntp, s.clockSetter,
               {[this] { alarms.RaiseTimeSetFlag(); }, [this] { alarms.LowerTimeSetFlag(); }}),
      backup(alarms, s.alarmFile.Path(), SettingsPathBeside(s.alarmFile), s.clock, s.dialogs),
      calendarFiles(alarms, s.dialogs), help(ProgramPaths::From(s.programFolder).root, s.documents),
      frmCalendar2(std::make_unique<CalendarWindow>(s.screen, s.dialogs, s.clock,
                                                    ProgramPaths::From(s.programFolder).calendars)),
      frmClock(std::make_unique<MainWindow>(MainWindowParts{
          alarms,
          s.clock,
          s.module,
          s.programFolder,
          SettingsPathBeside(s.alarmFile),
          s.dialogs,
          s.documents,
          s.autostart,
          timeSync,
          s.tray,
          s.screen,
          s.wakeTimer,
          backup,
          calendarFiles,
          help,
          {[this] { frmAlarm->EditAlarm(true, 0); },
           [this](int id) { frmAlarm->EditAlarm(false, id); }},
          // A test shows, sounds and opens, but never switches the computer off.
          {[this](const AlarmRecord& rec) { frmOnAlarm->ShowTest(rec); },
           [this] { dispatcher.Sound().ForgetSavedVolume(); },
           [this](const AlarmRecord& rec) { dispatcher.Sound().PlayAlarmSound(rec); },
           [this](const AlarmRecord& rec) {
               // Reads the member copy `services` through `this`, not the constructor argument.
               RunDocument(services.documents, rec.OpenFile, rec.ParamFile, rec.WindowStyle);
           }},
          frmCalendar2.get(),
      })),
      frmAlarm(std::make_unique<AlarmEditor>(alarms, dispatcher.Sound(), s.clock, s.dialogs,
                                             s.wakeTimer, ProgramDataFolder(s.programFolder),
                                             frmClock.get())),
      frmOnAlarm(
          std::make_unique<NotificationWindow>(alarms, dispatcher.Sound(), s.dialogs, *frmAlarm)),
      // The helper follows the alarms marked for waking from now on.
      wakeSchedule(alarms, s.wakeTimer), soundPreload(alarms, dispatcher.Sound())
{
    // Set in the body, where frmOnAlarm already exists; each fired alarm goes to the dispatcher
    // together with the notification window.
    alarms.OnAlarm = [this](AlarmEngine& sender, const AlarmRecord& rec) {
        dispatcher.Dispatch(sender, rec, *frmOnAlarm);
    };
    // A postponed alarm is passed on to the notification window.
    alarms.OnPostponed = [this] { frmOnAlarm->Postponed(); };

    // The calendar asks whether the main window is visible through this callback, holding no
    // pointer of its own.
    frmCalendar2->SetMainWindowVisible([this] { return frmClock->isVisible(); });
    QObject::connect(frmClock.get(), &MainWindow::CalendarRequested, frmCalendar2.get(),
                     &CalendarWindow::ShowCalendar);
    // Runs inside Guarded, as every slot wired here does.
    QObject::connect(frmOnAlarm.get(), &NotificationWindow::EditRequested, frmAlarm.get(),
                     [this](int id) { Guarded([&] { frmAlarm->EditAlarm(false, id); }); });

    // Local time jumped or the computer woke: the engine's timers, the synchronisation's and the
    // desktop clock's count from a stale reading.
    ClockChangeNotice& change = s.clockChange;
    // frmClock is the context object, so Qt drops the connection once the main window is
    // destroyed.
    QObject::connect(&change, &ClockChangeNotice::ClockChanged, frmClock.get(),
                     [this] { Guarded([this] { alarms.ClockChanged(); }); });
    QObject::connect(&change, &ClockChangeNotice::Resumed, frmClock.get(), [this] {
        Guarded([this] {
            // The engine resumes first, then the sound readied for the next alarm is worked out
            // again.
            alarms.Resumed();
            soundPreload.Update();
        });
    });
    // Both notices go to the synchronisation page and to the main window alike.
    for (const auto notice : {&ClockChangeNotice::ClockChanged, &ClockChangeNotice::Resumed}) {
        QObject::connect(&change, notice, &frmClock->Sync(), &SyncPage::ClockChanged);
        QObject::connect(&change, notice, frmClock.get(),
                         [this] { Guarded([this] { frmClock->ClockChanged(); }); });
    }
}

// Defined here, where every member type is complete. Members go in reverse order, soundPreload
// first and `alarms` just before `services`.
WiredWindows::~WiredWindows() = default;

void WiredWindows::StartAlarms()
{
    // Where nothing can be written the chime would only fail; that is reported once at start-up.
    const QString chime = ProgramPaths::From(services.programFolder).chime;
    // The chime is added only when no alarm file exists yet, DataFolderProblem reports nothing and
    // the chime's sound file is present.
    if (!QFileInfo::exists(services.alarmFile.Path()) && DataFolderProblem().isEmpty() &&
        QFileInfo::exists(chime))
        CreateDefaultChime(alarms, services.clock, chime);
    // Runs in every case, after any chime has been added.
    alarms.LoadAlarms();
}

std::unique_ptr<WiredWindows> WireWindows(const WindowServices& services)
{
    // The object is built once and stays at a fixed address, which the `this` captures above
    // depend on; copying is deleted.
    return std::make_unique<WiredWindows>(services);
}

} // namespace quarvel
