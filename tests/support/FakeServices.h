// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own wiring (core/WireWindows.h) over fakes of what no test may use for real.
#pragma once

#include "core/WireWindows.h"
#include "base/IniFile.h"
#include "platform/ClockChangeNotice.h"
#include "platform/linux/XdgAutostart.h"
#include "taskbar/ClockModule.h"
#include "timesync/SntpClient.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeDocuments.h"
#include "fakes/FakeMasterMute.h"
#include "fakes/FakeMediaPlayer.h"
#include "fakes/FakePower.h"
#include "fakes/FakeScreen.h"
#include "fakes/FakeSystemClockSetter.h"
#include "fakes/FakeTrayIcon.h"
#include "fakes/FakeWakeTimer.h"

#include <QTemporaryDir>

#include <memory>

namespace quarvel {

// The fakes, with the program's and the user's files in a folder of their own, and the windows
// as WireWindows builds them over those.
class FakeServices
{
protected:
    explicit FakeServices(double now) : clock(now) {}

    // Builds the windows; until then the windows' pointers are null.
    void Wire()
    {
        windows =
            WireWindows({programFolder, file, clock, module, dialogs, documents, autostart, sntp,
                         clockSetter, player, mute, power, tray, screen, wakeTimer, clockChange});
        frmClock = windows->frmClock.get();
        frmAlarm = windows->frmAlarm.get();
        frmOnAlarm = windows->frmOnAlarm.get();
    }

    void CloseWindows()
    {
        frmOnAlarm->close();
        frmAlarm->close();
    }

    AlarmEngine& Alarms() { return windows->alarms; }
    AlarmSound& Sound() { return windows->dispatcher.Sound(); }

    QTemporaryDir dir;
    // Set before Wire for a program folder of its own (a zone table, sounds).
    QString programFolder = dir.path();
    IniFile file{dir.filePath(QStringLiteral("alarms.ini"))};
    FakeClock clock;
    FakeMediaPlayer player;
    FakeMasterMute mute;
    FakeDialogs dialogs;
    FakePower power;
    FakeDocuments documents;
    XdgAutostart autostart{dir.filePath(QStringLiteral("autostart"))};
    SntpClient sntp;
    FakeSystemClockSetter clockSetter;
    FakeTrayIcon tray;
    FakeScreen screen;
    FakeWakeTimer wakeTimer;
    ClockChangeNotice clockChange;
    ClockModule module{dir.path(), dir.filePath(QStringLiteral("Quarvel.ini"))};
    std::unique_ptr<WiredWindows> windows;
    MainWindow* frmClock = nullptr;
    AlarmEditor* frmAlarm = nullptr;
    NotificationWindow* frmOnAlarm = nullptr;
};

} // namespace quarvel
