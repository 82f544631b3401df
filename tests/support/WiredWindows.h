#pragma once

#include "alarmwin/PowerActions.h"
#include "alarmwin/AlarmEditor.h"
#include "alarmwin/NotificationWindow.h"
#include "base/ErrorReport.h"
#include "base/IniFile.h"
#include "mainwin/MainWindow.h"
#include "platform/linux/XdgAutostart.h"
#include "taskbar/ClockModule.h"
#include "timesync/SntpClient.h"
#include "timesync/TimeSync.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeDocuments.h"
#include "fakes/FakeMasterMute.h"
#include "fakes/FakeMediaPlayer.h"
#include "fakes/FakePower.h"
#include "fakes/FakeSystemClockSetter.h"

#include <QTemporaryDir>

#include <memory>

namespace quarvel {

// The main window, the alarm editor and the notification window wired as start-up wires them,
// over fakes of what no test may use for real, with their files in a folder of their own.
class WiredWindows
{
protected:
    explicit WiredWindows(double now) : clock(now) {}

    // Makes the editor and the notification window and wires the three.
    void Wire()
    {
        frmAlarm =
            std::make_unique<AlarmEditor>(player, mute, clock, dialogs, dir.path(), &frmClock);
        frmOnAlarm = std::make_unique<NotificationWindow>(frmAlarm->Sound(), dialogs, *frmAlarm);
        frmClock.SetAlarmEffects({*frmOnAlarm, frmAlarm->Sound(), reboot, documents});
        frmClock.SetServices({dialogs, documents, autostart, timeSync});
        frmClock.SetAlarmEditing({[this] { frmAlarm->EditAlarm(true, 0); },
                                  [this](int id) { frmAlarm->EditAlarm(false, id); }});
        frmClock.FirstInit(dir.path());
        frmAlarm->AttachEngine(frmClock.Alarms());
        QObject::connect(frmOnAlarm.get(), &NotificationWindow::EditRequested, frmAlarm.get(),
                         [this](int id) { Guarded([&] { frmAlarm->EditAlarm(false, id); }); });
    }

    void CloseWindows()
    {
        frmOnAlarm->close();
        frmAlarm->close();
    }

    QTemporaryDir dir;
    IniFile file{dir.filePath(QStringLiteral("alarms.ini"))};
    FakeClock clock;
    FakeMediaPlayer player;
    FakeMasterMute mute;
    FakeDialogs dialogs;
    FakePower power;
    FakeDocuments documents;
    PowerActions reboot{power};
    XdgAutostart autostart{dir.filePath(QStringLiteral("autostart"))};
    SntpClient sntp;
    FakeSystemClockSetter clockSetter;
    TimeSync timeSync{sntp, clockSetter, {[] {}, [] {}}};
    ClockModule module{dir.path(), dir.filePath(QStringLiteral("Quarvel.ini"))};
    MainWindow frmClock{file, clock, module};
    std::unique_ptr<AlarmEditor> frmAlarm;
    std::unique_ptr<NotificationWindow> frmOnAlarm;
};

} // namespace quarvel
