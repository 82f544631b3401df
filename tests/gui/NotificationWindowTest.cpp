// SPDX-License-Identifier: GPL-3.0-or-later
// The notification window and the main window's alarm handler, driven through the real engine
// on a real alarms.ini; only the wall clock, the sound card, power, documents and dialogs are
// fakes.
#include "mainwin/AlarmListPage.h"
#include "alarmwin/AlarmSound.h"
#include "alarmwin/AlarmEditor.h"
#include "alarmwin/PowerActions.h"
#include "alarmwin/NotificationWindow.h"
#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/IniFile.h"
#include "base/ValueText.h"
#include "mainwin/MainWindow.h"
#include "platform/linux/XdgAutostart.h"
#include "taskbar/ClockModule.h"
#include "timesync/TimeSync.h"
#include "widgets/ColumnMenu.h"
#include "widgets/GradientPanel.h"
#include "widgets/XiButton.h"

#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeDocuments.h"
#include "fakes/FakeMasterMute.h"
#include "fakes/FakeMediaPlayer.h"
#include "fakes/FakePower.h"
#include "fakes/FakeSystemClockSetter.h"

#include "PrintTo.h"
#include "EngineTimers.h"
#include "FakeServices.h"
#include "RunEvents.h"

#include <QKeySequence>
#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace quarvel;

namespace {

// The fake clock starts here; times are in days, so kMinute and kSecond are fractions of a day and
// sums like `kNow + 5 * kMinute` are plain arithmetic on this value.
const double kNow = EncodeDate(2026, 12, 13) + EncodeTime(8, 0, 0);
// The US English caption text for an alarm due a minute before kNow, which is what OneShot
// describes, hence 7:59 rather than 8:00.
const QString kDateText = QStringLiteral("Sunday, December 13, 2026 7:59 AM");

// The wired windows, made before the test's own members, which name them.
class Wired : protected FakeServices
{
protected:
    // Wire runs inside a base-class constructor, so it has finished before any member initializer
    // of NotificationWindowTest reads frmOnAlarm, frmAlarm or windows; the locale is set first so
    // the windows Wire builds take US English.
    Wired() : FakeServices(kNow)
    {
        SetCurrentLocale(LocaleInfo::UsEnglish());
        Wire();
    }
};

// Bases are built left to right and all before members, which is what lets the reference members
// below bind to wired windows.
class NotificationWindowTest : public ::testing::Test, protected Wired
{
protected:
    NotificationWindow& window = *frmOnAlarm;
    AlarmSound& sound = Sound();
    // The dispatcher's power actions, read after firing to check that ForceFlag and PowerOffFlag
    // are clear again.
    const PowerActions& reboot = windows->dispatcher.Actions();
    // What blocks Edit while it is shown.
    AlarmEditor& editor = *frmAlarm;
    // Lives in the fixture's temporary directory; SetUp creates it so alarms with sound have an
    // existing file to name.
    QString soundFile = dir.filePath(QStringLiteral("tone.wav"));

    void SetUp() override
    {
        // Set again here as well as in the constructor, so each test starts from US English before
        // any test switches to Russian.
        SetCurrentLocale(LocaleInfo::UsEnglish());
        QFile tone(soundFile);
        // ASSERT in SetUp stops the test before its body runs if the file cannot be created.
        ASSERT_TRUE(tone.open(QIODevice::WriteOnly));
        // Only a four-byte header, not a playable wave; the sound card is faked, so the file only
        // has to exist.
        tone.write("RIFF");
    }
    // Closing the windows here keeps a shown notification or menu from outliving the fixture.
    void TearDown() override { CloseWindows(); }

    AlarmEngine& engine() { return Alarms(); }

    // A one-shot alarm due a minute before now (late by `lateSeconds` more), stored in the file.
    static AlarmRecord OneShot(const QString& message, bool messageEn = true)
    {
        // DateTime is only a default: Fire overwrites it relative to the fake clock's current
        // time.
        AlarmRecord rec;
        rec.Type = QStringLiteral("Once");
        rec.DateTime = kNow - kMinute;
        rec.Message = message;
        rec.MessageEn = messageEn;
        // AutoDelete true means OK on a used showing deletes the record, which several tests check
        // through Stored.
        rec.AutoDelete = true;
        rec.Enabled = true;
        // A non-zero icon, so FirstMessageFillsCaptionIconAndMemo can tell the drawn icon from
        // alarm_00.
        rec.Icon = 5;
        return rec;
    }

    // A kept one-shot that does everything: sound, a program and a power action.
    AlarmRecord DoingEverything(const QString& message) const
    {
        AlarmRecord rec = OneShot(message);
        // Kept after OK, so tests of its side effects are not disturbed by the record vanishing.
        rec.AutoDelete = false;
        rec.SoundEn = true;
        rec.SoundFile = soundFile;
        rec.OpenfileEn = true;
        rec.OpenFile = QStringLiteral("/usr/bin/true");
        rec.ShutdownEn = true;
        rec.ShutDown = QStringLiteral("shutdown");
        return rec;
    }

    // Stores `rec` due `late` days ago and lets the engine fire it; returns its id.
    int Fire(AlarmRecord rec, double late = 2 * kSecond)
    {
        // Relative to clock.Now(), not kNow, so Fire still works after clock.Set or clock.Advance.
        // In these tests two seconds late counts as on time and a minute late as missed.
        rec.DateTime = clock.Now() - late;
        engine().AddAlarm(rec);
        // The id is read from the last schedule entry, so this relies on AddAlarm appending the
        // new record.
        const int id = engine().Schedule().back().id;
        // CheckAlarms runs the alarm handler synchronously, so the window, sound and file can be
        // inspected as soon as Fire returns.
        engine().CheckAlarms();
        return id;
    }

    // Looks in alarms.ini itself rather than the engine's memory, so a deletion must have reached
    // the file.
    bool Stored(int id) { return file.SectionExists(QStringLiteral("Alarm%1").arg(id)); }
    double Snoozed(int id)
    {
        // A missing RDateTime key falls back to "0", which parses to 0.0; tests use 0.0 to mean
        // "not snoozed".
        return ParseDateTime(file.ReadString(QStringLiteral("Alarm%1").arg(id),
                                             QStringLiteral("RDateTime"), QStringLiteral("0")));
    }

    // Looking at a control needs the controls, which the window makes when first needed.
    template <typename T = QWidget> T* Child(const char* name)
    {
        // Called on every lookup, so controls exist even when no alarm has shown the window yet,
        // as in WindowHasItsNamesSizeAndLook.
        window.BuildControls();
        T* child = window.findChild<T*>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, since ASSERT cannot return a value; a missing control fails
        // the test and yields null.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QPlainTextEdit* memo() { return Child<QPlainTextEdit>("mmMessage"); }
    QPushButton* bOK() { return Child<QPushButton>("bOK"); }
    XiButton* bRemind() { return Child<XiButton>("bRemind"); }
    QString caption() { return Child<GradientPanel>("grpnMessage")->Caption(); }
    QAction* Item(const char* name)
    {
        // Searches the snooze menu's actions by object name and returns null without failing;
        // callers that need the action assert on it.
        return window.pmReminder().findChild<QAction*>(QString::fromLatin1(name));
    }
    // Delivers the click straight to the label, unlike EditorOpenTest::Click, which goes through
    // the window so modal blocking applies.
    void ClickImage(const char* name) { QTest::mouseClick(Child<QLabel>(name), Qt::LeftButton); }
};

// ---- the window itself ----------------------------------------------------------------------

TEST_F(NotificationWindowTest, WindowHasItsNamesSizeAndLook)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("frmOnAlarm")) << "scripts look for it";
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Сообщение будильника"))
        << "people read the title";
    // The window's fixed size; the geometry checks below are placed against these 363 by 251
    // pixels.
    EXPECT_EQ(window.size(), QSize(363, 251));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.parentWidget(), nullptr) << "shown apart from the hidden main window";
    // Each Child call fails the test through its EXPECT_NE when the named control is missing.
    for (const char* name : {"grpnMessage", "imgEdit", "Image2", "Shape1", "Shape2", "Shape3",
                             "shpMessage", "imgIco", "mmMessage", "bOK", "bRemind", "pnGradDown"})
        Child(name);
    EXPECT_EQ(Child("grpnMessage")->geometry(), QRect(0, 0, 363, 25));
    EXPECT_EQ(Child("mmMessage")->size(), QSize(279, 145));
    EXPECT_EQ(Child("imgIco")->size(), QSize(32, 32));
    // QRect::right() is x + width - 1, so 362 puts the image's last column on the window's last
    // column of 363.
    EXPECT_EQ(Child("Image2")->geometry().right(), 362) << "at the right end of the caption";
    // A three-pixel strip on rows 248 to 250, the bottom of the 251-pixel window.
    EXPECT_EQ(Child("pnGradDown")->geometry(), QRect(0, 248, 363, 3));
    // The placeholder text the memo holds before any alarm has filled it.
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("Don't forget about"));
    EXPECT_TRUE(memo()->isReadOnly());
    EXPECT_EQ(window.font().pointSize(), 8);
    EXPECT_EQ(Child<QLabel>("imgEdit")->toolTip(), QStringLiteral("Изменить будильник"));
    EXPECT_EQ(Child<QLabel>("Image2")->toolTip(), QStringLiteral("Закрыть"));
    // Colours are stored blue-green-red: 0x986416 is a dark blue.
    auto* panel = Child<GradientPanel>("grpnMessage");
    EXPECT_EQ(panel->BeginColor(), QColor(0x16, 0x64, 0x98));
    EXPECT_EQ(panel->EndColor(), QColor(0xB1, 0xE2, 0xED));
    EXPECT_EQ(bRemind()->ColorsOf(XiButton::State::Normal).text, QColor(0x1C, 0x50, 0x6C));
    EXPECT_EQ(bRemind()->ColorsOf(XiButton::State::Normal).face, QColor(0x51, 0xA5, 0xD2));
}

// One row per snooze item: its object name, its Russian caption, the minutes held in the action's
// data and its column in the ColumnMenu.
struct SnoozeCase
{
    const char* name;
    const char* caption;
    int minutes;
    int column;
};

// Under a Russian desktop the caption shows the date as Qt's ru_RU data gives it, and the whole
// of the time stays left of the edit image.
TEST_F(NotificationWindowTest, RussianCaptionShowsTheWholeTimeBeforeTheEditImage)
{
    // Switched after Wire; the caption uses the locale current when the alarm fires.
    SetCurrentLocale(LocaleInfo::FromQLocale(QLocale(QLocale::Russian, QLocale::Russia)));
    // The clock reads 15:43 and Fire makes the alarm a minute late, so the caption names 15:42.
    clock.Set(EncodeDate(2026, 12, 13) + EncodeTime(15, 43, 0));
    Fire(OneShot(QStringLiteral("Позвонить маме")), kMinute);
    EXPECT_EQ(caption(), QStringLiteral("Будильник 13 декабря 2026 г. 15:42"));
    auto* bar = Child<GradientPanel>("grpnMessage");
    // The left inset assumed for the caption text; the check is that inset plus the text's width
    // does not run past imgEdit's left edge.
    const int captionLeft = 4;
    EXPECT_LE(captionLeft + QFontMetrics(bar->font()).horizontalAdvance(caption()),
              Child("imgEdit")->x());
}

TEST_F(NotificationWindowTest, SnoozeMenuHoldsEveryChoiceInTwoColumns)
{
    // Column 0 holds "none" plus 11 minute items, 12 rows; column 1 holds 12 hour items. The equal
    // row counts are what SnoozeIsChosenWithArrowsAndReturn relies on when Right keeps the row.
    const SnoozeCase cases[] = {
        {"pmi1m", "1 мин.", 1, 0},      {"pmi2m", "2 мин.", 2, 0},
        {"pmi3m", "3 мин.", 3, 0},      {"pmi4m", "4 мин.", 4, 0},
        {"pmi5m", "5 мин.", 5, 0},      {"pmi10m", "10 мин.", 10, 0},
        {"pmi15m", "15 мин.", 15, 0},   {"pmi20m", "20 мин.", 20, 0},
        {"pmi30m", "30 мин.", 30, 0},   {"pmi40m", "40 мин.", 40, 0},
        {"pmi50m", "50 мин.", 50, 0},   {"pmi1h", "1 час", 60, 1},
        {"pmi2h", "2 часа", 120, 1},    {"pmi3h", "3 часа", 180, 1},
        {"pmi4h", "4 часа", 240, 1},    {"pmi5h", "5 часов", 300, 1},
        {"pmi6h", "6 часов", 360, 1},   {"pmi7h", "7 часов", 420, 1},
        {"pmi8h", "8 часов", 480, 1},   {"pmi9h", "9 часов", 540, 1},
        {"pmi10h", "10 часов", 600, 1}, {"pmi11h", "11 часов", 660, 1},
        {"pmi12h", "12 часов", 720, 1},
    };
    ColumnMenu& menu = window.pmReminder();
    EXPECT_EQ(menu.objectName(), QStringLiteral("pmReminder"));
    QAction* none = Item("pmiNONE");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), QStringLiteral("none"));
    // "none" is the default action and is drawn bold, which marks it in the menu.
    EXPECT_EQ(menu.defaultAction(), none);
    EXPECT_EQ(menu.ColumnOf(none), 0);
    EXPECT_TRUE(menu.ItemButton(none)->font().bold());
    for (const SnoozeCase& c : cases) {
        QAction* item = Item(c.name);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->text(), QString::fromUtf8(c.caption)) << c.name;
        EXPECT_EQ(item->data().toInt(), c.minutes) << c.name;
        EXPECT_EQ(menu.ColumnOf(item), c.column) << c.name;
    }
    // The break shows: "1 час" stands to the right of "50 мин.", level with "none".
    QWidget* panel = menu.ItemButton(none)->parentWidget();
    // Activating the layout and sizing the panel gives the buttons real geometry without showing
    // the menu.
    panel->layout()->activate();
    panel->adjustSize();
    const QRect last = menu.ItemButton(Item("pmi50m"))->geometry();
    const QRect hour = menu.ItemButton(Item("pmi1h"))->geometry();
    // The hour column starts at or past the minute column's right edge, and "1 час" sits in the
    // top row beside "none".
    EXPECT_GE(hour.left(), last.right());
    EXPECT_EQ(hour.top(), menu.ItemButton(none)->geometry().top());
}

// ---- the alarm handler ----------------------------------------------------------------------

struct AutoDeleteCase
{
    // One case: whether the alarm shows a message, whether it fires a minute late, and whether its
    // record is still in the file right after firing.
    const char* what;
    bool messageEn;
    bool missed;
    bool keptAfterFiring;
};

TEST_F(NotificationWindowTest, UsedOneShotAlarmWithoutMessageGoesAtOnceOneWithMessageStaysForOk)
{
    // Every case is an auto-delete one-shot with sound; only the message flag and lateness differ.
    const AutoDeleteCase cases[] = {
        {"no message", false, false, false},
        {"no message, missed", false, true, false},
        {"message", true, false, true},
        {"message, missed", true, true, true},
    };
    for (const AutoDeleteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case hidden; a case without a message would otherwise leave whatever the
        // previous case showed.
        window.close();
        AlarmRecord rec = OneShot(QStringLiteral("Tea"), c.messageEn);
        rec.SoundEn = true;
        rec.SoundFile = soundFile;
        // A minute late makes the alarm missed, two seconds keeps it on time; missing does not
        // change whether the record is deleted.
        const int id = Fire(rec, c.missed ? kMinute : 2 * kSecond);
        // Without a message nothing waits for OK, so the used record is deleted while firing; with
        // one, deletion waits for OK.
        EXPECT_EQ(Stored(id), c.keptAfterFiring);
        EXPECT_EQ(window.isVisible(), c.messageEn);
        EXPECT_TRUE(sound.SequencerActive()) << "its sound plays all the same";
        if (c.messageEn) {
            EXPECT_EQ(window.Tag(), id);
            bOK()->click();
            EXPECT_FALSE(window.isVisible());
            EXPECT_FALSE(Stored(id)) << "OK deletes it";
            EXPECT_FALSE(sound.SequencerActive()) << "OK stops the sound";
        }
    }
}

TEST_F(NotificationWindowTest, OkKeepsWhatIsNotAUsedAutoDeleteOneShotAndCloseKeepsEverything)
{
    struct Case
    {
        const char* what;
        const char* type;
        bool autoDelete;
        bool byOk;
        bool kept;
    };
    // Only the first case loses its record: an auto-delete one-shot confirmed by OK. The close
    // image never deletes, a kept one-shot stays, and a daily alarm is never used up.
    const Case cases[] = {
        {"once, auto-delete, OK", "Once", true, true, false},
        {"once, auto-delete, close", "Once", true, false, true},
        {"once, kept, OK", "Once", false, true, true},
        {"daily, auto-delete, OK", "Daily", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlarmRecord rec = OneShot(QStringLiteral("Tea"));
        rec.Type = QString::fromLatin1(c.type);
        // All seven days are set in every case; it matters for the Daily case, which must have a
        // next occurrence.
        rec.Weeks = QStringLiteral("1111111");
        rec.AutoDelete = c.autoDelete;
        const int id = Fire(rec);
        ASSERT_TRUE(window.isVisible());
        if (c.byOk)
            bOK()->click();
        else
            ClickImage("Image2");
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(Stored(id), c.kept);
    }
}

TEST_F(NotificationWindowTest, SnoozedOneShotSurvivesOkAndGoesAtOkOfItsSecondShowing)
{
    const int id = Fire(OneShot(QStringLiteral("Tea")));
    ASSERT_EQ(window.Tag(), id);
    // Snoozing relabels both buttons, bOK to "Отложить", and writes RDateTime five minutes past
    // the fake clock's now.
    Item("pmi5m")->trigger();
    EXPECT_EQ(bRemind()->text(), QStringLiteral("Напомнить снова через 5 мин."));
    EXPECT_EQ(bOK()->text(), QStringLiteral("Отложить"));
    // A tolerance of 1e-9 days is under a tenth of a millisecond, so the snooze time must be
    // exact.
    EXPECT_NEAR(Snoozed(id), kNow + 5 * kMinute, 1e-9);
    bOK()->click();
    EXPECT_TRUE(Stored(id)) << "a snoozed alarm is not used up";

    // Two seconds past the snooze time, so the reminder fires on time rather than as missed.
    clock.Advance(5 * kMinute + 2 * kSecond);
    engine().CheckAlarms();
    ASSERT_TRUE(window.isVisible()) << "the snooze fired";
    EXPECT_EQ(window.Tag(), id);
    EXPECT_EQ(bOK()->text(), QStringLiteral("OK"));
    EXPECT_EQ(bRemind()->text(), QStringLiteral("Напомнить снова через ---"));
    // The second showing clears RDateTime and resets the button captions, so this OK uses the
    // alarm up.
    EXPECT_EQ(Snoozed(id), 0.0);
    bOK()->click();
    EXPECT_FALSE(Stored(id));
}

// The caption names the moment the alarm rang for, though its DateTime has moved on by then.
TEST_F(NotificationWindowTest, CaptionNamesTheOccurrenceOrTheSnoozeThatRang)
{
    AlarmRecord rec = OneShot(QStringLiteral("Tea"));
    rec.Type = QStringLiteral("Daily");
    rec.Weeks = QStringLiteral("1111111");
    // Kept and daily, so firing moves DateTime on by a day instead of deleting the record.
    rec.AutoDelete = false;
    const int id = Fire(rec, kSecond);
    ASSERT_TRUE(window.isVisible());
    // The caption names today's 7:59 occurrence even though the record already points to tomorrow.
    EXPECT_EQ(caption(), QStringLiteral("Будильник ") + kDateText) << "today's, not tomorrow's";
    // One day added to the moment it was due: kNow - kSecond + 1, within a tenth of a second.
    EXPECT_NEAR(engine().ReadAlarm(id).DateTime, kNow - kSecond + 1, kSecond / 10)
        << "already moved to tomorrow";

    Item("pmi5m")->trigger();
    bOK()->click();
    clock.Advance(5 * kMinute + 2 * kSecond);
    engine().CheckAlarms();
    ASSERT_TRUE(window.isVisible()) << "the snooze fired";
    // The snooze was set at 8:00 for five minutes, so the caption names 8:05, the snooze time, not
    // the daily occurrence.
    EXPECT_EQ(caption(), QStringLiteral("Будильник Sunday, December 13, 2026 8:05 AM"));
}

TEST_F(NotificationWindowTest, SnoozeThenNoneLeavesTheAlarmUnsnoozed)
{
    const int id = Fire(OneShot(QStringLiteral("Tea")));
    Item("pmi2h")->trigger();
    EXPECT_EQ(bRemind()->text(), QStringLiteral("Напомнить снова через 2 часа"));
    EXPECT_NEAR(Snoozed(id), kNow + 2 * kHour, 1e-9);
    // Choosing "none" after a snooze writes RDateTime back to 0 and restores the unsnoozed
    // captions.
    Item("pmiNONE")->trigger();
    EXPECT_EQ(Snoozed(id), 0.0);
    EXPECT_EQ(bRemind()->text(), QStringLiteral("Напомнить снова через ---"));
    EXPECT_EQ(bOK()->text(), QStringLiteral("OK"));
    bOK()->click();
    EXPECT_FALSE(Stored(id)) << "unsnoozed, so OK uses it up";
}

TEST_F(NotificationWindowTest, MissedAlarmTellsAndPlaysButNeitherOpensNorSwitchesOff)
{
    AlarmRecord rec = DoingEverything(QStringLiteral("Tea\r\nwith milk"));
    // A minute late makes it missed: the memo gets a missed-alarm first line, CR LF becomes a line
    // break, and the sound still starts while the program and the shutdown are skipped.
    Fire(rec, kMinute);
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("Пропущенный будильник!\nTea\nwith milk"));
    EXPECT_TRUE(sound.SequencerActive());
    EXPECT_TRUE(documents.opened.isEmpty());
    EXPECT_TRUE(power.requests.isEmpty());
    EXPECT_EQ(power.monitorOffCount, 0);
}

TEST_F(NotificationWindowTest, SecondMessageWhileOpenIsAppendedAndDetachesTheWindow)
{
    // The first alarm fires at 8:00 and is snoozed for 15 minutes; the clock then moves one minute
    // so the second one's time differs.
    const int first = Fire(OneShot(QStringLiteral("Tea\r\nwith milk")));
    Item("pmi15m")->trigger();
    const double firstSnooze = Snoozed(first);
    clock.Advance(kMinute);
    AlarmRecord second = OneShot(QStringLiteral("Call Anna"));
    second.Icon = 8;
    // Fired two seconds before 8:01, so its time reads 8:00 AM in the appended block and the
    // caption.
    const int secondId = Fire(second);

    const QString hyphens(45, QLatin1Char('-'));
    // The second message is appended after two blank lines, a row of 45 hyphens and its own time,
    // beneath the first message.
    EXPECT_EQ(memo()->toPlainText(),
              QStringLiteral("Tea\nwith milk\n\n\n") + hyphens +
                  QStringLiteral("\nSunday, December 13, 2026 8:00 AM\nCall Anna"));
    EXPECT_EQ(caption(), QStringLiteral("Будильник Sunday, December 13, 2026 8:00 AM"));
    // Tag 0 detaches the window from both alarms, so snooze and OK no longer touch either record.
    EXPECT_EQ(window.Tag(), 0);
    EXPECT_EQ(bRemind()->text(), QStringLiteral("Напомнить снова через 15 мин."))
        << "the window was already shown: the snooze caption stays";
    Item("pmi30m")->trigger();
    // With no alarm attached the 30-minute choice writes nothing: the first alarm keeps its
    // 15-minute snooze and the second gets none.
    EXPECT_EQ(Snoozed(first), firstSnooze) << "with no alarm attached a snooze changes nothing";
    EXPECT_EQ(Snoozed(secondId), 0.0);
    bOK()->click();
    EXPECT_TRUE(Stored(first));
    // Both are auto-delete one-shots, yet a detached OK deletes neither.
    EXPECT_TRUE(Stored(secondId)) << "OK deletes neither";
}

TEST_F(NotificationWindowTest, FirstMessageFillsCaptionIconAndMemo)
{
    // "#13" in the stored message becomes a line break in the memo, as CR LF does elsewhere.
    AlarmRecord rec = OneShot(QStringLiteral("Tea#13time"));
    const int id = Fire(rec, kSecond);
    EXPECT_EQ(caption(), QStringLiteral("Будильник ") + kDateText);
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("Tea\ntime"));
    EXPECT_EQ(window.Tag(), id);
    // The icon is drawn from rec.Icon at 32 by 32 over a white background, so its top-left pixel
    // is white and it differs from icon 00.
    const QImage icon = Child<QLabel>("imgIco")->pixmap().toImage();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(QColor(icon.pixel(0, 0)), QColor(Qt::white)) << "drawn over white";
    EXPECT_NE(icon, QPixmap(QStringLiteral(":/art/icons/alarm_00.png")).toImage());
    // OK gets the focus when the window shows, so Return acts as OK once the key guard has passed.
    EXPECT_EQ(window.focusWidget(), bOK()) << "Enter means OK";
}

TEST_F(NotificationWindowTest, AlarmWithoutMessageLeavesTheWindowAloneButStillActs)
{
    // With the message off the window is neither shown nor refilled: caption and memo keep their
    // placeholders while the program and the power action still run.
    AlarmRecord rec = OneShot(QStringLiteral("Backup"), false);
    rec.AutoDelete = false;
    rec.OpenfileEn = true;
    rec.OpenFile = QStringLiteral("/opt/backup/run.sh");
    rec.ParamFile = QStringLiteral("--all");
    rec.ShutdownEn = true;
    rec.ShutDown = QStringLiteral("standby");
    Fire(rec);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(caption(), QStringLiteral("Сообщение будильника"));
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("Don't forget about"));
    ASSERT_EQ(documents.opened.size(), 1);
    EXPECT_EQ(documents.opened[0].file, QStringLiteral("/opt/backup/run.sh"));
    EXPECT_EQ(documents.opened[0].parameters, QStringLiteral("--all"));
    // "standby" maps to a single Suspend request.
    EXPECT_EQ(power.requests, QList<Power::Request>{Power::Request::Suspend});
}

TEST_F(NotificationWindowTest, EachPowerNameMakesItsOwnRequest)
{
    struct Case
    {
        const char* name;
        std::optional<Power::Request> request;
        int monitorOff;
    };
    // Each name maps to at most one request; "monitor" switches the screen off without a request,
    // and the capitalised "Shutdown" matches nothing at all.
    const Case cases[] = {
        {"logon", Power::Request::LogOff, 0},
        {"restart", Power::Request::Reboot, 0},
        {"shutdown", Power::Request::PowerOff, 0},
        {"standby", Power::Request::Suspend, 0},
        {"hibernate", Power::Request::Hibernate, 0},
        {"monitor", std::nullopt, 1},
        {"Shutdown", std::nullopt, 0}, // names match case-sensitively
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        power.requests.clear();
        power.monitorOffCount = 0;
        // No message, so the window stays hidden and only the power step is observed.
        AlarmRecord rec = OneShot(QString(), false);
        rec.AutoDelete = false;
        rec.ShutdownEn = true;
        rec.ShutDown = QString::fromLatin1(c.name);
        // ForceClose is set, yet ForceFlag is expected to be clear again once the handler returns.
        rec.ForceClose = true;
        Fire(rec);
        EXPECT_EQ(power.requests.size(), c.request ? 1 : 0);
        if (c.request && !power.requests.isEmpty()) {
            EXPECT_EQ(power.requests[0], *c.request);
        }
        EXPECT_EQ(power.monitorOffCount, c.monitorOff);
        EXPECT_FALSE(reboot.ForceFlag);
    }
    // Checked after the loop, so it also covers the "shutdown" case having cleared its flag.
    EXPECT_FALSE(reboot.PowerOffFlag) << "cleared again after the shutdown";
}

// Showing a window takes its time; the sound is due on the second.
TEST_F(NotificationWindowTest, TheSoundStartsBeforeTheWindowShows)
{
    AlarmRecord rec = OneShot(QStringLiteral("Подъём"));
    rec.AutoDelete = false;
    rec.SoundEn = true;
    rec.SoundFile = soundFile;
    std::optional<bool> shownAtFirstPlay;
    // Records the window's visibility at the first play only; later plays leave it alone.
    player.onPlay = [&] {
        if (!shownAtFirstPlay)
            shownAtFirstPlay = window.isVisible();
    };
    Fire(rec);
    // Cleared so the player no longer calls a lambda capturing this test's locals.
    player.onPlay = {};
    ASSERT_TRUE(shownAtFirstPlay.has_value()) << "the sound played";
    // The sound had started while the window was still hidden, and the window shows afterwards.
    EXPECT_FALSE(*shownAtFirstPlay);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(NotificationWindowTest, MuteFailureEndsTheHandlerWithTheWindowShown)
{
    // Makes the fake master mute fail with error 7, which the message below reports.
    mute.error = 7;
    AlarmRecord rec = DoingEverything(QStringLiteral("Tea"));
    // Set directly rather than through Fire, because Fire's CheckAlarms would throw outside the
    // try block.
    rec.DateTime = kNow - kSecond;
    engine().AddAlarm(rec);
    try {
        engine().CheckAlarms();
        ADD_FAILURE() << "the failure must reach the error report";
    } catch (const Error& e) {
        EXPECT_EQ(e.Text(),
                  QStringLiteral("SetMasterMuteValue failure, multimedia system error #7"));
    }
    // The window is up when the failure escapes, and neither the program nor the power step has
    // run.
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(documents.opened.isEmpty());
    EXPECT_TRUE(power.requests.isEmpty());
}

TEST_F(NotificationWindowTest, ScrollBarAppearsExactlyWhenTheMessageOutgrowsTheMemo)
{
    // How many lines the memo shows without scrolling; the cases are measured against it.
    const int visible = NotificationWindow::VisibleLineCount(*memo());
    EXPECT_GE(visible, 5);
    struct Case
    {
        int lines;
        bool bar;
    };
    for (const Case c :
         {Case{1, false}, Case{visible, false}, Case{visible + 1, true}, Case{1, false}}) {
        SCOPED_TRACE(c.lines);
        window.close();
        QStringList lines;
        for (int i = 0; i < c.lines; ++i)
            lines << QStringLiteral("line %1").arg(i + 1);
        AlarmRecord rec = OneShot(lines.join(QStringLiteral("\r\n")));
        rec.AutoDelete = false;
        Fire(rec);
        // LineCount counts the memo's displayed lines, so each CR LF-joined line counts as one.
        EXPECT_EQ(NotificationWindow::LineCount(*memo()), c.lines);
        EXPECT_EQ(memo()->verticalScrollBarPolicy(),
                  c.bar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
    // One long line wraps into several.
    window.close();
    // Forty spaces each replaced by "word " give 200 characters on one line, which the memo wraps
    // into more than three lines.
    AlarmRecord wide =
        OneShot(QString(40, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("word ")));
    Fire(wide);
    EXPECT_GT(NotificationWindow::LineCount(*memo()), 3);
}

// ---- Edit, close and the test look ----------------------------------------------------------

TEST_F(NotificationWindowTest, EditOpensTheEditorOnlyForAnAttachedAlarmAndAClosedEditor)
{
    // The spy counts EditRequested emissions and keeps their alarm-id argument.
    QSignalSpy edits(&window, &NotificationWindow::EditRequested);
    AlarmRecord rec = OneShot(QStringLiteral("Tea"));
    rec.SoundEn = true;
    rec.SoundFile = soundFile;
    const int id = Fire(rec);

    // While the editor is shown, Edit only shows an information dialog; the window, the sound and
    // the record stay as they were.
    editor.show();
    ClickImage("imgEdit");
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Информация"));
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral("Пожалуйста, закройте окно установки будильника."));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(sound.SequencerActive()) << "the sound keeps playing";
    EXPECT_EQ(edits.count(), 0);

    editor.hide();
    // With the editor hidden, Edit closes the window, stops the sound and emits the attached
    // alarm's id without deleting it.
    ClickImage("imgEdit");
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(sound.SequencerActive());
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits[0][0].toInt(), id);
    EXPECT_TRUE(Stored(id)) << "editing is not OK";

    AlarmRecord test = OneShot(QStringLiteral("Test"));
    // ShowTest attaches no alarm, so Edit neither emits nor shows a dialog.
    window.ShowTest(test);
    ClickImage("imgEdit");
    EXPECT_TRUE(window.isVisible()) << "no alarm attached: Edit does nothing";
    EXPECT_EQ(edits.count(), 1);
    EXPECT_EQ(dialogs.shown.size(), 1);
}

TEST_F(NotificationWindowTest, TestLookHidesTheSnoozeButtonUntilClosed)
{
    AlarmRecord rec = OneShot(QStringLiteral("Test#13message"));
    window.ShowTest(rec);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Tag(), 0);
    // The test look hides the snooze button, and the caption keeps the window's default title
    // instead of a time.
    EXPECT_FALSE(bRemind()->isVisible());
    EXPECT_EQ(caption(), QStringLiteral("Сообщение будильника"));
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("Test\nmessage"));
    ClickImage("Image2");
    EXPECT_FALSE(window.isVisible());
    // isHidden checks the button's own flag; isVisible would be false anyway with the window
    // closed.
    EXPECT_FALSE(bRemind()->isHidden());
}

// The alarm list's Test, as the main window wires it: the alarm's effects without its power
// action, its schedule or its file entry.
TEST_F(NotificationWindowTest, AlarmListTestShowsSoundsAndOpensButNeverSwitchesOff)
{
    AlarmRecord rec = DoingEverything(QStringLiteral("Kettle"));
    // Auto-delete and due an hour ahead, so a real firing would change the file; the byte snapshot
    // shows the test changes nothing.
    rec.AutoDelete = true;
    rec.DateTime = kNow + kHour;
    engine().AddAlarm(rec);
    QFile stored(file.Path());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    stored.close();

    AlarmListPage* page = frmClock->findChild<AlarmListPage*>();
    ASSERT_NE(page, nullptr);
    // Row 0 is the only alarm in the list.
    page->SelectRow(0);
    page->TestSelectedAlarm();
    EXPECT_TRUE(window.isVisible());
    // Like ShowTest, the list's test attaches no alarm, while the sound and the program still run.
    EXPECT_EQ(window.Tag(), 0) << "no alarm attached";
    EXPECT_EQ(caption(), QStringLiteral("Сообщение будильника"));
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("Kettle"));
    EXPECT_TRUE(sound.SequencerActive());
    ASSERT_EQ(documents.opened.size(), 1);
    EXPECT_EQ(documents.opened.front().file, QStringLiteral("/usr/bin/true"));
    EXPECT_TRUE(power.requests.isEmpty());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Byte-for-byte equal: no RDateTime, DateTime or deletion reached the file.
    EXPECT_EQ(stored.readAll(), before) << "the schedule stays as it was";
}

TEST_F(NotificationWindowTest, EnterMeansOkAndEscapeCloseWhereverTheFocusIs)
{
    struct Case
    {
        Qt::Key key;
        const char* focus;
        bool kept;
    };
    // Return and Enter act as OK from any focused control and delete the used one-shot; Escape
    // closes and keeps it.
    const Case cases[] = {
        {Qt::Key_Return, "bRemind", false},
        {Qt::Key_Enter, "mmMessage", false},
        {Qt::Key_Escape, "bOK", true},
        {Qt::Key_Escape, "mmMessage", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + " on " + c.focus);
        AlarmRecord rec = OneShot(QStringLiteral("Tea"));
        rec.SoundEn = true;
        // Looped so the sound is certainly still playing when the key arrives.
        rec.SoundLoop = true;
        rec.SoundFile = soundFile;
        const int id = Fire(rec);
        // Waits out the key guard; before it lapses keys are ignored, as
        // KeystrokesMeantForAnotherWindowLeaveTheAlarmRinging shows.
        ASSERT_TRUE(RunEventsUntil([&] { return !window.KeysGuarded(); }));
        Child(c.focus)->setFocus();
        // Sent to whatever widget has the focus, as the window system would.
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(sound.SequencerActive());
        EXPECT_EQ(Stored(id), c.kept) << "OK uses the alarm up, Escape keeps it";
    }
}

TEST_F(NotificationWindowTest, SnoozeButtonPopsItsMenuOnClickAndAsContextMenu)
{
    Fire(OneShot(QStringLiteral("Tea")));
    ColumnMenu& menu = window.pmReminder();
    bRemind()->click();
    EXPECT_TRUE(menu.isVisible());
    menu.close();
    // A mouse context-menu request at the button's point (5, 5), given in both local and global
    // coordinates.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 bRemind()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(bRemind(), &rightClick);
    EXPECT_TRUE(menu.isVisible());
    // Clicking the item's button in the open menu chooses it and closes the menu.
    menu.ItemButton(Item("pmi3h"))->click();
    EXPECT_FALSE(menu.isVisible()) << "choosing closes the menu";
    EXPECT_EQ(bRemind()->text(), QStringLiteral("Напомнить снова через 3 часа"));
}

TEST_F(NotificationWindowTest, CaptionAndBackgroundDragTheWindow)
{
    Fire(OneShot(QStringLiteral("Tea")));
    // Both the caption panel and the background shape act as drag grips.
    for (const char* grip : {"grpnMessage", "Shape3"}) {
        SCOPED_TRACE(grip);
        QWidget* widget = Child(grip);
        const QPoint start = window.pos();
        const QPointF local(40, 10);
        const QPointF global = widget->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          {});
        QApplication::sendEvent(widget, &press);
        // A move during a drag reports NoButton as the event's button and LeftButton among the
        // held buttons, as real drag events do.
        QMouseEvent move(QEvent::MouseMove, local + QPointF(30, 20), global + QPointF(30, 20),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local + QPointF(30, 20),
                            global + QPointF(30, 20), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(widget, &release);
        // The window follows the pointer's (30, 20) offset exactly.
        EXPECT_EQ(window.pos(), start + QPoint(30, 20));
    }
}

TEST_F(NotificationWindowTest, CloseImageStopsTheSoundAndRestoresTheVolume)
{
    // The volume in force before the alarm, which closing must restore.
    player.SetVolume(0x40004000u);
    AlarmRecord rec = OneShot(QStringLiteral("Tea"));
    rec.SoundEn = true;
    rec.SoundFile = soundFile;
    rec.SoundCustVol = true;
    rec.SoundVolume = 100;
    Fire(rec);
    // The custom volume of 100 sets the player to this value while the alarm plays.
    EXPECT_EQ(player.Volume(), 0xFFFFFFFFu);
    ClickImage("Image2");
    EXPECT_FALSE(sound.SequencerActive());
    // The close image stops the sound and puts back the volume read before firing.
    EXPECT_EQ(player.Volume(), 0x40004000u);
}

// ---- keys that were meant for another window --------------------------------------------

TEST_F(NotificationWindowTest, KeystrokesMeantForAnotherWindowLeaveTheAlarmRinging)
{
    // Another window holds the keyboard when the alarm fires, as if the user were typing.
    QLineEdit typing;
    typing.setWindowTitle(QStringLiteral("Текстовый редактор"));
    typing.show();
    typing.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&typing));

    AlarmRecord rec = OneShot(QStringLiteral("Tea"));
    rec.SoundEn = true;
    rec.SoundLoop = true;
    rec.SoundFile = soundFile;
    const int id = Fire(rec);
    ASSERT_TRUE(window.isVisible());
    // Whatever window the keyboard is in now, the user goes on typing.
    ASSERT_NE(QGuiApplication::focusWindow(), nullptr);
    // Every key goes to whichever window has the focus now, whether or not the notification took
    // it.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape})
        if (QWindow* focus = QGuiApplication::focusWindow())
            QTest::keyClick(focus, key);
    // And straight at the window's controls, as if it had the focus.
    QTest::keyClick(bOK(), Qt::Key_Space);
    QTest::keyClick(Child("Image2"), Qt::Key_Return);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(window.isVisible()) << "the alarm stays up";
    EXPECT_TRUE(sound.SequencerActive()) << "and ringing";
    EXPECT_TRUE(Stored(id)) << "the used one-time alarm is not deleted as OK would";
    // No key opened the snooze menu either.
    EXPECT_FALSE(window.pmReminder().isVisible());

    ASSERT_TRUE(RunEventsUntil([&] { return !window.KeysGuarded(); }));
    // After the guard Return is OK again, which uses up the auto-delete one-shot.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_FALSE(window.isVisible()) << "keys work after the guard time";
    EXPECT_FALSE(sound.SequencerActive());
    EXPECT_FALSE(Stored(id));
}

TEST_F(NotificationWindowTest, MouseAndReaderActWithinTheGuardTime)
{
    struct Case
    {
        const char* what;
        std::function<void()> act;
    };
    // Mouse clicks, an accessibility press and a call from the program all act at once; the key
    // guard blocks only keys.
    const Case cases[] = {
        {"click OK", [this] { QTest::mouseClick(bOK(), Qt::LeftButton); }},
        {"click the close picture", [this] { ClickImage("Image2"); }},
        {"the reader presses close",
         [this] {
             QAccessibleInterface* face = QAccessible::queryAccessibleInterface(Child("Image2"));
             // ASSERT inside a lambda returns from the lambda only, leaving the checks after act()
             // to fail.
             ASSERT_NE(face, nullptr);
             ASSERT_NE(face->actionInterface(), nullptr);
             face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         }},
        {"OK from the program (D-Bus, command line)", [this] { window.Confirm(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlarmRecord rec = OneShot(QStringLiteral("Tea"));
        rec.SoundEn = true;
        rec.SoundLoop = true;
        rec.SoundFile = soundFile;
        Fire(rec);
        // Confirms each action happens while keys would still be ignored.
        ASSERT_TRUE(window.KeysGuarded());
        c.act();
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(sound.SequencerActive());
    }
}

TEST_F(NotificationWindowTest, SnoozeFromTheProgramActsWithinTheGuardTime)
{
    const int id = Fire(OneShot(QStringLiteral("Tea")));
    ASSERT_TRUE(window.KeysGuarded());
    // Snooze from the program is in minutes: 10 gives kNow plus ten minutes in RDateTime.
    window.Snooze(10);
    EXPECT_NEAR(Snoozed(id), kNow + 10 * kMinute, 1e-9);
}

// ---- the keyboard and a screen reader -------------------------------------------------------

TEST_F(NotificationWindowTest, SnoozeIsChosenWithArrowsAndReturn)
{
    const int id = Fire(OneShot(QStringLiteral("Tea")));
    ASSERT_TRUE(RunEventsUntil([&] { return !window.KeysGuarded(); }));
    bRemind()->setFocus();
    // Space on the focused snooze button opens the menu with the focus on "none".
    QTest::keyClick(bRemind(), Qt::Key_Space);
    ColumnMenu& menu = window.pmReminder();
    ASSERT_TRUE(menu.isVisible()) << "Space opens the snooze menu";
    const auto focused = [&]() -> QString {
        auto* item = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        // Only a button inside the menu counts, so focus left elsewhere reads as an empty string.
        return item != nullptr && item->window() == &menu ? item->text() : QString();
    };
    EXPECT_EQ(focused(), QStringLiteral("none")) << "it opens on the default item";
    // Keys go where the keyboard is, as the window system sends them.
    const auto press = [&](Qt::Key key) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), key);
    };
    press(Qt::Key_Up);
    // Up from "none", the top of column 0, wraps to its last item, "50 мин.".
    EXPECT_EQ(focused(), QStringLiteral("50 мин.")) << "Up from the top goes round the column";
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), QStringLiteral("none"));
    // Five steps down from "none", row 0, reach row 5, "5 мин.".
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_Down);
    EXPECT_EQ(focused(), QStringLiteral("5 мин."));
    press(Qt::Key_Right);
    // Row 5 of column 1 is "6 часов", since that column starts with "1 час".
    EXPECT_EQ(focused(), QStringLiteral("6 часов")) << "the same row of the next column";
    press(Qt::Key_Right);
    EXPECT_EQ(focused(), QStringLiteral("6 часов")) << "no column beyond the last";
    press(Qt::Key_Left);
    EXPECT_EQ(focused(), QStringLiteral("5 мин."));
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    EXPECT_FALSE(menu.isVisible()) << "Return chooses and closes";
    EXPECT_EQ(bRemind()->text(), QStringLiteral("Напомнить снова через 6 часов"));
    // Six hours, 360 minutes, past the fake clock's now.
    EXPECT_NEAR(Snoozed(id), kNow + 6 * 60 * kMinute, 1e-9);
}

TEST_F(NotificationWindowTest, PicturesTakeTheFocusByTabAndWorkFromTheKeyboard)
{
    QSignalSpy edits(&window, &NotificationWindow::EditRequested);
    for (const char* picture : {"imgEdit", "Image2"}) {
        SCOPED_TRACE(picture);
        const int id = Fire(OneShot(QStringLiteral("Tea")));
        ASSERT_TRUE(RunEventsUntil([&] { return !window.KeysGuarded(); }));
        bOK()->setFocus();
        QWidget* target = Child(picture);
        // Tab walks the controls to the picture.
        for (int step = 0; step < 6 && !target->hasFocus(); ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(target->hasFocus());
        // Return on the focused picture acts as a click: imgEdit emits EditRequested and closes,
        // Image2 just closes.
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(Stored(id)) << "neither picture deletes the alarm";
    }
    // One emission over both pictures shows only imgEdit edits.
    ASSERT_EQ(edits.count(), 1) << "Return on the edit picture edits";
}

TEST_F(NotificationWindowTest, ReaderMeetsAnAlertWithCaptionMessageAndNamedPictures)
{
    SetCurrentLocale(LocaleInfo::FromQLocale(QLocale(QLocale::Russian, QLocale::Russia)));
    clock.Set(EncodeDate(2026, 12, 13) + EncodeTime(15, 43, 0));
    // A minute late at 15:43: missed, and named 15:42 in the title and the caption.
    Fire(OneShot(QStringLiteral("Позвонить маме")), kMinute);
    const QString title = QStringLiteral("Будильник 13 декабря 2026 г. 15:42");
    EXPECT_EQ(window.windowTitle(), title) << "the taskbar shows the caption";
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(face, nullptr);
    // The window presents itself as an alert, its name the caption and its description the memo
    // text, missed-alarm line included.
    EXPECT_EQ(face->role(), QAccessible::AlertMessage);
    EXPECT_EQ(face->text(QAccessible::Name), title);
    EXPECT_EQ(face->text(QAccessible::Description),
              QStringLiteral("Пропущенный будильник!\nПозвонить маме"));

    struct Picture
    {
        const char* name;
        const char* accessibleName;
    };
    for (const Picture& p :
         {Picture{"imgEdit", "Изменить будильник"}, Picture{"Image2", "Закрыть"}}) {
        SCOPED_TRACE(p.name);
        QWidget* picture = Child(p.name);
        // The pictures take Tab focus and expose a press action, so keyboard and reader users can
        // work them.
        EXPECT_TRUE(picture->focusPolicy() & Qt::TabFocus);
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(picture);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->text(QAccessible::Name), QString::fromUtf8(p.accessibleName));
        EXPECT_FALSE(button->text(QAccessible::Description).isEmpty());
        ASSERT_NE(button->actionInterface(), nullptr);
        EXPECT_TRUE(button->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(memo())->text(QAccessible::Name),
              QStringLiteral("Текст сообщения"));
    // The "none" item carries a Russian accessible name of its own instead of its English caption.
    QAbstractButton* none = window.pmReminder().ItemButton(Item("pmiNONE"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(none)->text(QAccessible::Name),
              QStringLiteral("Не напоминать снова"))
        << "the caption \"none\" says nothing in Russian";
}

// ---- with the alarm editor open ------------------------------------------------------------

class EditorOpenTest : public ::testing::Test, protected FakeServices
{
protected:
    // Wiring is left to SetUp, since this fixture has no members that name the windows.
    EditorOpenTest() : FakeServices(kNow) {}

    void SetUp() override
    {
        SetCurrentLocale(LocaleInfo::UsEnglish());
        Wire();
    }
    void TearDown() override { CloseWindows(); }

    // A press and release of the left button on `target`'s middle, delivered to its window as the
    // window system delivers it, so that a window blocked by a modal one never sees it.
    static void Click(QWidget* target)
    {
        QWidget* top = target->window();
        // The position is given in the top-level widget's coordinates, because the event goes to
        // its QWindow.
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                          target->mapTo(top, target->rect().center()));
    }
    // Unlike the other fixture's Child, it calls no BuildControls, so the controls must already
    // exist.
    template <typename T = QWidget> T* Child(QWidget& window, const char* name)
    {
        T* child = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
};

TEST_F(EditorOpenTest, RingingAlarmsWindowTakesMouseAndKeysWhileTheEditorIsOpen)
{
    AlarmRecord rec;
    rec.Type = QStringLiteral("Once");
    // A second ahead: the engine sleeps until the moment, and its timer runs then, inside the
    // editor's open state.
    rec.DateTime = kNow + kSecond;
    rec.Enabled = true;
    rec.MessageEn = true;
    rec.Message = QStringLiteral("Tea");
    rec.SoundEn = true;
    rec.SoundLoop = true;
    rec.SoundFile = dir.filePath(QStringLiteral("tone.wav"));
    Alarms().AddAlarm(rec);
    // Shows the main window on page 3 so the clicks below reach widgets that are on screen.
    frmClock->ShowPage(3);
    frmClock->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmClock));

    // Run from the event loop: an editor that ran its own loop would stop here until closed.
    bool ran = false;
    // Queued before bNew is clicked; it runs from the event loop once that click has opened the
    // editor.
    QTimer::singleShot(0, frmClock, [&] {
        ran = true;
        // Rejecting the editor on every exit from the lambda, ASSERT returns included, keeps the
        // test from hanging with it open.
        const auto closeEditor = qScopeGuard([&] { frmAlarm->reject(); });
        ASSERT_TRUE(frmAlarm->isVisible());
        auto* chbEnAlarms = Child<QCheckBox>(*frmClock, "chbEnAlarms");
        Click(chbEnAlarms);
        // The click did not reach the checkbox: the modal editor blocks the main window, so it
        // stays checked.
        EXPECT_TRUE(chbEnAlarms->isChecked()) << "the editor still blocks the main window";

        // Runs the engine's timed check now instead of waiting for the real timer.
        EngineTimers(Alarms(), clock).RunCheck();
        ASSERT_TRUE(frmOnAlarm->isVisible()) << "the engine fires while the editor is open";
        EXPECT_TRUE(Sound().SequencerActive());

        // The edit picture takes the mouse despite the modal editor and answers with the
        // close-the-editor dialog.
        Click(Child(*frmOnAlarm, "imgEdit"));
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text,
                  QStringLiteral("Пожалуйста, закройте окно установки будильника."));
        EXPECT_TRUE(frmOnAlarm->isVisible());

        Click(Child(*frmOnAlarm, "bRemind"));
        ColumnMenu& menu = frmOnAlarm->pmReminder();
        ASSERT_TRUE(menu.isVisible()) << "the snooze button takes the mouse";
        Click(menu.ItemButton(menu.findChild<QAction*>(QStringLiteral("pmi5m"))));
        // The five-minute choice took effect: OK now reads as postpone.
        EXPECT_EQ(Child<QPushButton>(*frmOnAlarm, "bOK")->text(), QStringLiteral("Отложить"));

        // The user moves to the window; its keys work once the guard is over.
        frmOnAlarm->activateWindow();
        // Waits up to two seconds for the window system to move the keyboard to the notification
        // window.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QGuiApplication::focusWindow() == frmOnAlarm->windowHandle(); }, 2000))
            << "the keyboard goes to the notification window";
        ASSERT_TRUE(RunEventsUntil([&] { return !frmOnAlarm->KeysGuarded(); }));
        // Return is sent to whichever window the system says has focus, which must be the
        // notification window.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        EXPECT_FALSE(frmOnAlarm->isVisible()) << "Enter is the notification window's OK";
        EXPECT_FALSE(Sound().SequencerActive());
        EXPECT_TRUE(frmAlarm->isVisible()) << "and not the editor's";
    });
    // This click opens the editor; the queued lambda then runs inside its open state, and the wait
    // gives it up to two seconds.
    Click(Child(*frmClock, "bNew"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 2000));
    // The editor was rejected, so the file still holds only Alarm1, and its RDateTime past kNow
    // shows the snooze reached it.
    EXPECT_EQ(file.SectionNames(), QStringList{QStringLiteral("Alarm1")}) << "no alarm added";
    EXPECT_GT(ParseDateTime(file.ReadString(QStringLiteral("Alarm1"), QStringLiteral("RDateTime"),
                                            QStringLiteral("0"))),
              kNow)
        << "snoozed from the window";
}

} // namespace
