// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm editor and the notification window wired as start-up wires them, before anything
// has needed their controls. Most runs never open the editor, so its controls, menus and icons
// wait for their first use; an alarm that fires before then must still sound, show its window
// and lead to the editor.
#include "alarmwin/PowerActions.h"
#include "alarmwin/AlarmEditor.h"
#include "alarmwin/NotificationWindow.h"
#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "mainwin/MainWindow.h"
#include "platform/linux/XdgAutostart.h"
#include "taskbar/ClockModule.h"
#include "timesync/TimeSync.h"
#include "widgets/GradientPanel.h"

#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeDocuments.h"
#include "fakes/FakeMasterMute.h"
#include "fakes/FakeMediaPlayer.h"
#include "fakes/FakePower.h"
#include "fakes/FakeSystemClockSetter.h"

#include "alarms/WakeSchedule.h"
#include "PrintTo.h"
#include "FakeServices.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace quarvel;

namespace {

const double kNow = EncodeDate(2026, 12, 13) + EncodeTime(8, 0, 0);

class StartUpWindowsTest : public ::testing::Test, protected FakeServices
{
protected:
    StartUpWindowsTest() : FakeServices(kNow) {}

    QString tone = dir.filePath(QStringLiteral("tone.wav"));
    QStringList reports;

    void SetUp() override
    {
        SetCurrentLocale(LocaleInfo::UsEnglish());
        SetErrorSink([this](const QString& text) { reports.append(text); });
        QFile wav(tone);
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        wav.write("RIFF");
        wav.close();
        Wire();
    }
    void TearDown() override
    {
        frmOnAlarm->close();
        SetErrorSink({});
        EXPECT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
    }

    // Stores a one-shot alarm due two seconds ago that shows `message` and plays the tone, and
    // lets the engine fire it; returns its id.
    int Fire(const QString& message)
    {
        AlarmRecord rec;
        rec.Type = QStringLiteral("Once");
        rec.DateTime = clock.Now() - 2 * kSecond;
        rec.Message = message;
        rec.MessageEn = true;
        rec.SoundEn = true;
        rec.SoundFile = tone;
        rec.SoundTimes = 1;
        rec.SoundPause = 1;
        rec.Icon = 7;
        rec.Enabled = true;
        Alarms().AddAlarm(rec);
        const int id = Alarms().Schedule().back().id;
        Alarms().CheckAlarms();
        return id;
    }

    template <typename T = QWidget> static T* Control(const QWidget& window, const char* name)
    {
        return window.findChild<T*>(QLatin1String(name));
    }
};

TEST_F(StartUpWindowsTest, BeforeFirstUseTheWindowsKeepTheirNamesTitlesAndSizes)
{
    struct Case
    {
        const QWidget* window;
        const char* name;
        QString title;
        QSize size;
        const char* control;
    };
    const Case cases[] = {
        {frmAlarm, "AlarmEditor", QStringLiteral("Будильник"), QSize(529, 329), "PageControl1"},
        {frmOnAlarm, "frmOnAlarm", QStringLiteral("Сообщение будильника"), QSize(363, 251),
         "mmMessage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.window->objectName(), QLatin1String(c.name));
        EXPECT_EQ(c.window->windowTitle(), c.title);
        EXPECT_EQ(c.window->size(), c.size);
        EXPECT_FALSE(c.window->isVisible());
        EXPECT_EQ(Control(*c.window, c.control), nullptr) << "built at start-up";
    }
}

TEST_F(StartUpWindowsTest, AlarmFiredBeforeAnyWindowWasOpenedShowsItsMessageAndPlays)
{
    const int id = Fire(QStringLiteral("Kettle"));
    ASSERT_TRUE(frmOnAlarm->isVisible());
    EXPECT_EQ(frmOnAlarm->Tag(), id);
    auto* memo = Control<QPlainTextEdit>(*frmOnAlarm, "mmMessage");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Kettle"));
    auto* caption = Control<GradientPanel>(*frmOnAlarm, "grpnMessage");
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(
        caption->Caption().startsWith(QStringLiteral("Будильник Sunday, December 13, 2026")))
        << caption->Caption().toStdString();
    EXPECT_FALSE(Control<QLabel>(*frmOnAlarm, "imgIco")->pixmap().isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.played == QStringList{tone}; }, 2000))
        << player.played.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(Control(*frmAlarm, "PageControl1"), nullptr) << "the sound needs no editor";

    Control<QPushButton>(*frmOnAlarm, "bOK")->click();
    EXPECT_FALSE(frmOnAlarm->isVisible());
    EXPECT_EQ(player.CurrentMode(), MediaPlayer::Mode::Idle) << "OK stops the sound";
    EXPECT_FALSE(Sound().SequencerActive());
}

TEST_F(StartUpWindowsTest, EditFromTheFirstAlarmWindowOpensTheEditorOnThatAlarm)
{
    Fire(QStringLiteral("Kettle"));
    ASSERT_TRUE(frmOnAlarm->isVisible());
    bool inspected = false;
    // Runs inside the editor's own loop, which the queued Edit request starts.
    QTimer::singleShot(100, frmAlarm, [&] {
        inspected = true;
        EXPECT_TRUE(frmAlarm->isVisible());
        EXPECT_EQ(frmAlarm->windowTitle(), QStringLiteral("Будильник"));
        auto* message = Control<QPlainTextEdit>(*frmAlarm, "mmMessage");
        EXPECT_TRUE(message != nullptr && message->toPlainText() == QStringLiteral("Kettle"))
            << "the fired alarm's message";
        auto* weekdays = Control<QComboBox>(*frmAlarm, "cbWeekly");
        auto* months = Control<QComboBox>(*frmAlarm, "cbAnnualy");
        EXPECT_TRUE(weekdays != nullptr && weekdays->count() == 7) << "weekday names filled";
        EXPECT_TRUE(months != nullptr && months->count() == 12) << "month names filled";
        EXPECT_EQ(frmAlarm->ImageList().size(), 33);
        frmAlarm->reject();
    });
    QTest::mouseClick(Control<QLabel>(*frmOnAlarm, "imgEdit"), Qt::LeftButton);
    EXPECT_FALSE(frmOnAlarm->isVisible()) << "Edit closes the alarm's window";
    EXPECT_TRUE(QTest::qWaitFor([&] { return inspected; }, 3000)) << "the editor did not open";
    EXPECT_FALSE(frmAlarm->isVisible());
}

} // namespace

namespace {

// A change of the system clock reaches the engine through the program's wiring, and the wake
// timer follows the schedule the engine rebuilds: the lead before a wake-up alarm while there is
// time for it, the alarm's own moment once the lead has passed.
TEST_F(StartUpWindowsTest, AClockChangeReArmsTheWakeTimer)
{
    const double at = kNow + kHour;
    AlarmRecord rec;
    rec.Type = QStringLiteral("Once");
    rec.DateTime = at;
    rec.Enabled = true;
    rec.WakeUp = true;
    Alarms().AddAlarm(rec);
    const auto due = static_cast<std::int64_t>(std::floor(RealFromLocal(at)));
    ASSERT_FALSE(wakeTimer.requests.empty());
    EXPECT_EQ(wakeTimer.requests.back(), due - WakeSchedule::kLeadSeconds);

    struct Case
    {
        const char* what;
        double now;
        std::int64_t wakeAt;
    };
    const Case cases[] = {
        {"set half an hour on", at - 30 * kMinute, due - WakeSchedule::kLeadSeconds},
        {"set into the lead", at - 30 * kSecond, due},
        {"set back an hour", at - 2 * kHour, due - WakeSchedule::kLeadSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wakeTimer.requests.clear();
        clock.Set(c.now);
        emit clockChange.ClockChanged();
        ASSERT_FALSE(wakeTimer.requests.empty()) << "the wake timer was not armed again";
        EXPECT_EQ(wakeTimer.requests.back(), c.wakeAt);
    }
}

// The wiring readies the next alarm's sound a few seconds ahead, also when the clock was set into
// that lead or the computer woke inside it: the preload's own timer counted a clock that stood.
TEST_F(StartUpWindowsTest, TheNextAlarmsSoundIsReadiedAfterAClockChangeOrAResume)
{
    AlarmRecord rec;
    rec.Type = QStringLiteral("Once");
    rec.DateTime = kNow + kHour;
    rec.Enabled = true;
    rec.SoundEn = true;
    rec.SoundFile = tone;
    rec.SoundTimes = 1;
    Alarms().AddAlarm(rec);
    EXPECT_FALSE(player.OutputOpen()) << "an hour ahead, nothing is readied";

    const struct
    {
        const char* what;
        void (ClockChangeNotice::*notice)();
    } cases[] = {
        {"the clock was set", &ClockChangeNotice::ClockChanged},
        {"the computer woke", &ClockChangeNotice::Resumed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clock.Set(kNow);
        emit clockChange.ClockChanged();
        EXPECT_FALSE(player.OutputOpen());
        clock.Set(rec.DateTime - 2 * kSecond);
        (clockChange.*c.notice)();
        EXPECT_TRUE(player.OutputHeld());
        EXPECT_EQ(player.OpenFile(), tone);
    }
}

} // namespace
