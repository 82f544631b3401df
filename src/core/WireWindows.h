// SPDX-License-Identifier: GPL-3.0-or-later
// The one wiring of the engine, the fired-alarm dispatcher and the services to the windows, for
// the program and its tests alike.
#pragma once

#include "alarms/AlarmEngine.h"
#include "alarms/WakeSchedule.h"
#include "alarmwin/AlarmDispatcher.h"
#include "alarmwin/AlarmEditor.h"
#include "alarmwin/NotificationWindow.h"
#include "alarmwin/SoundPreload.h"
#include "calendar/CalendarWindow.h"
#include "core/MenuServices.h"
#include "mainwin/MainWindow.h"
#include "timesync/TimeSync.h"

#include <QString>

#include <memory>

namespace quarvel {

class Autostart;
class Clock;
class ClockChangeNotice;
class ClockModule;
class Dialogs;
class Documents;
class IniFile;
class MasterMute;
class MediaPlayer;
class Power;
class Screen;
class SntpClient;
class SystemClockSetter;
class TrayIcon;
class WakeTimer;

// What the windows are wired to: the operating system's services, real in the program and fakes
// in tests. All outlive the wiring.
struct WindowServices
{
    // The program folder (ProgramPaths::From): data, skins, calendars, chime.
    QString programFolder;
    // alarms.ini; Quarvel.ini lies beside it.
    IniFile& alarmFile;
    const Clock& clock;
    ClockModule& module;
    Dialogs& dialogs;
    Documents& documents;
    Autostart& autostart;
    SntpClient& sntp;
    SystemClockSetter& clockSetter;
    MediaPlayer& player;
    MasterMute& mute;
    Power& power;
    TrayIcon& tray;
    const Screen& screen;
    WakeTimer& wakeTimer;
    ClockChangeNotice& clockChange;
};

// The engine with what acts on its alarms, the menu services and the windows, connected. The
// members go in the reverse of their order: the windows before the services they use, the engine
// last.
struct WiredWindows
{
    explicit WiredWindows(const WindowServices& services);
    ~WiredWindows();
    WiredWindows(const WiredWindows&) = delete;
    WiredWindows& operator=(const WiredWindows&) = delete;

    // Adds the hourly chime on the first run (no alarm file yet, a data folder that can be
    // written, the chime's sound there), then loads the alarms.
    void StartAlarms();

    const WindowServices services;
    AlarmEngine alarms;
    AlarmDispatcher dispatcher;
    TimeSync timeSync;
    SettingsBackup backup;
    CalendarFiles calendarFiles;
    HelpFile help;
    std::unique_ptr<CalendarWindow> frmCalendar2;
    std::unique_ptr<MainWindow> frmClock;
    // A child of the main window, which it blocks and nothing else: it goes first.
    std::unique_ptr<AlarmEditor> frmAlarm;
    std::unique_ptr<NotificationWindow> frmOnAlarm;
    WakeSchedule wakeSchedule;
    // The sound of the next alarm is readied a few seconds before it.
    SoundPreload soundPreload;
};

// Builds and connects the windows over `services`.
std::unique_ptr<WiredWindows> WireWindows(const WindowServices& services);

} // namespace quarvel
