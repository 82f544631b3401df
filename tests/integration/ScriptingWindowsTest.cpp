// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms on a private session bus as start-up wires them to the real windows: the fired
// alarm's notification window, the alarm editor and the main window; only the wall clock, the
// sound card, power, documents and dialogs are fakes.
#include "core/Scripting.h"

#include "alarmwin/AlarmSound.h"
#include "alarmwin/PowerActions.h"
#include "alarmwin/AlarmEditor.h"
#include "alarmwin/NotificationWindow.h"
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "base/ValueText.h"
#include "mainwin/MainWindow.h"
#include "platform/linux/XdgAutostart.h"
#include "taskbar/ClockModule.h"
#include "timesync/SntpClient.h"
#include "timesync/TimeSync.h"
#include "widgets/XiButton.h"

#include "PrintTo.h"
#include "ScriptingSessionBus.h"
#include "FakeServices.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeDocuments.h"
#include "fakes/FakeMasterMute.h"
#include "fakes/FakeMediaPlayer.h"
#include "fakes/FakePower.h"
#include "fakes/FakeSystemClockSetter.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quarvel {
namespace {

// The fake clock's starting time, 06:00 on a fixed day. An alarm at "06:01" fires once the clock
// moves on 62 seconds, and one at "09:00" is still due later the same day.
const double kNow = EncodeDate(2026, 12, 14) + EncodeTime(6, 0, 0);

// The members used below but not declared here, such as clock, file, dir, windows and the frm
// windows, come from the bases. Because bases are built before members, dir already exists when
// tone is initialised.
class ScriptingWindowsTest : public ::testing::Test, protected SessionBus, protected FakeServices
{
protected:
    ScriptingWindowsTest() : FakeServices(kNow) {}

    // Made in SetUp and reset first in TearDown. It was given the windows, so it must go before
    // they close.
    std::unique_ptr<AlarmService> service;
    QString tone = dir.filePath(QStringLiteral("tone.wav"));

    void SetUp() override
    {
        SetCurrentLocale(LocaleInfo::UsEnglish());
        // An ASSERT inside Start only returns from Start. This wrapper stops SetUp as well when
        // the daemon did not come up.
        ASSERT_NO_FATAL_FAILURE(Start());
        // The four bytes need only exist at the path the alarm names; they are not a playable WAV.
        WriteFile(tone, "RIFF");
        Wire();
        // The service gets a connection of its own named "program", so every call from the named
        // clients really crosses the bus.
        service = StartScripting(*windows, Connect(QStringLiteral("program")));
        ASSERT_NE(service, nullptr);
        // Registering the name is not instant. Each Owned call asks through the "probe" connection
        // while events run.
        ASSERT_TRUE(RunEventsUntil([&] { return Owned(); })) << "the name was never owned";
    }

    void TearDown() override
    {
        service.reset();
        CloseWindows();
    }

    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The new alarm's id is the reply's first argument. A reply with no arguments gives 0.
    int Add(const QVariantMap& fields)
    {
        const QDBusMessage reply = Ask(Call("Add", {fields}));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).toInt();
    }

    // Returns whether the call succeeded, so a test can stop with ASSERT_TRUE when it did not.
    bool Done(const QDBusMessage& call)
    {
        const QDBusMessage reply = Ask(call);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // Reads the snooze time stored under key RDateTime in section "Alarm<id>", with "0" as the
    // default text when the key is absent.
    double Snoozed(int id)
    {
        return ParseDateTime(file.ReadString(QStringLiteral("Alarm%1").arg(id),
                                             QStringLiteral("RDateTime"), QStringLiteral("0")));
    }

    // Looks the child up by its objectName. A miss is reported with that name.
    template <typename T> T* Child(QWidget& window, const char* name)
    {
        T* child = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
};

TEST_F(ScriptingWindowsTest, TheFiredAlarmsWindowIsSnoozedSilencedAndConfirmed)
{
    Heard heard;
    // Listening starts before Add, so no signal from the firing is missed.
    ASSERT_NO_FATAL_FAILURE(Listen(QStringLiteral("listener"), heard));
    const int id = Add({{QStringLiteral("DateTime"), QStringLiteral("06:01")},
                        {QStringLiteral("Message"), QStringLiteral("Чай")},
                        {QStringLiteral("SoundEn"), true},
                        {QStringLiteral("SoundFile"), tone},
                        {QStringLiteral("SoundLoop"), true}});
    // 06:01:02 is past the alarm's minute, so the next check fires it.
    clock.Set(kNow + EncodeTime(0, 1, 2));
    Alarms().CheckAlarms();
    ASSERT_TRUE(frmOnAlarm->isVisible());
    ASSERT_EQ(frmOnAlarm->Tag(), id);
    ASSERT_TRUE(RunEventsUntil([&] { return !heard.raised.isEmpty(); })) << "no AlarmRaised";
    EXPECT_EQ(heard.raised[0], (QVariantList{id, QStringLiteral("Чай"), false}));
    EXPECT_TRUE(Sound().SequencerActive());

    // 10u is unsigned, so Qt sends it as a D-Bus uint32.
    ASSERT_TRUE(Done(Call("Snooze", {10u})));
    // Each snooze counts from the fake clock's now, and a second snooze replaces the first (7
    // minutes after 10).
    EXPECT_NEAR(Snoozed(id), clock.Now() + 10 * kMinute, kSecond);
    EXPECT_EQ(Child<XiButton>(*frmOnAlarm, "bRemind")->text(),
              QStringLiteral("Напомнить снова через 10 мин."));
    EXPECT_EQ(Child<QPushButton>(*frmOnAlarm, "bOK")->text(), QStringLiteral("Отложить"));
    ASSERT_TRUE(Done(Call("Snooze", {7u})));
    EXPECT_NEAR(Snoozed(id), clock.Now() + 7 * kMinute, kSecond);
    EXPECT_EQ(Child<XiButton>(*frmOnAlarm, "bRemind")->text(),
              QStringLiteral("Напомнить снова через 7 мин."));

    ASSERT_TRUE(Done(Call("StopSound")));
    EXPECT_FALSE(Sound().SequencerActive());
    EXPECT_TRUE(frmOnAlarm->isVisible()) << "the sound stops, the window stays";
    ASSERT_TRUE(Done(Call("Dismiss")));
    EXPECT_FALSE(frmOnAlarm->isVisible());
    // Closing the window by Dismiss leaves the snooze time stored.
    EXPECT_NE(Snoozed(id), 0) << "OK keeps the snooze";
    // With the window gone, a further snooze is refused.
    EXPECT_EQ(Refusal(Call("Snooze", {5u})), QStringLiteral("Окно будильника не открыто."));
}

TEST_F(ScriptingWindowsTest, TheAlarmTheEditorHoldsIsLeftAlone)
{
    const int id = Add({{QStringLiteral("DateTime"), QStringLiteral("09:00")}});
    // Opens the editor on this alarm. Every call that changes or removes it must now be refused
    // with the same text.
    frmAlarm->EditAlarm(false, id);
    ASSERT_TRUE(frmAlarm->isVisible());
    const QString close = QStringLiteral("Пожалуйста, закройте окно установки будильника.");
    const QVariantMap change{{QStringLiteral("Message"), QStringLiteral("Звонок")}};
    EXPECT_EQ(Refusal(Call("Change", {id, change})), close);
    EXPECT_EQ(Refusal(Call("Remove", {id})), close);
    EXPECT_EQ(Refusal(Call("SetEnabled", {id, false})), close);
    // Everything else goes on while the editor is open.
    const int other = Add({{QStringLiteral("DateTime"), QStringLiteral("10:00")}});
    EXPECT_TRUE(Done(Call("Remove", {other})));
    EXPECT_EQ(Ask(Call("List")).type(), QDBusMessage::ReplyMessage);

    // Closing the editor frees the alarm, and the same change then goes through.
    frmAlarm->reject();
    EXPECT_TRUE(Done(Call("Change", {id, change})));
    EXPECT_EQ(Alarms().ReadAlarm(id).Message, QStringLiteral("Звонок"));
}

TEST_F(ScriptingWindowsTest, TheMainWindowAndItsGlobalSwitch)
{
    Heard heard;
    ASSERT_NO_FATAL_FAILURE(Listen(QStringLiteral("listener"), heard));
    Add({{QStringLiteral("DateTime"), QStringLiteral("09:00")}});
    // Waits out the AlarmsChanged from Add and clears the count, so the next count comes only from
    // the switch.
    ASSERT_TRUE(RunEventsUntil([&] { return heard.changed > 0; }));
    heard.changed = 0;

    ASSERT_TRUE(Done(Call("ShowMainWindow")));
    EXPECT_TRUE(frmClock->isVisible());
    ASSERT_TRUE(Done(Call("SetGlobalSwitch", {false})));
    EXPECT_FALSE(Child<QCheckBox>(*frmClock, "chbEnAlarms")->isChecked());
    EXPECT_TRUE(RunEventsUntil([&] { return heard.changed > 0; })) << "no AlarmsChanged";
    // With the switch off nothing is due: 0 and an empty time.
    EXPECT_EQ(Ask(Call("NextDue")).arguments(), (QVariantList{0, QString()}));
    ASSERT_TRUE(Done(Call("SetGlobalSwitch", {true})));
    // Switched back on, the 09:00 alarm is due again on the same day as kNow.
    EXPECT_EQ(Ask(Call("NextDue")).arguments(),
              (QVariantList{1, QStringLiteral("2026-12-14T09:00:00")}));
    frmClock->hide();
}

} // namespace
} // namespace quarvel
