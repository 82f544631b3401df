// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop clock's control on the main window (the timer, the module's and the icon's
// messages, the menus, clock or icon) and the skins page, with a clock module that records
// what it is asked and a fake notification area.
#include "mainwin/MainWindow.h"

#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "clockmodule/ClockFace.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeDocuments.h"
#include "fakes/FakeScreen.h"
#include "fakes/FakeSystemClockSetter.h"
#include "fakes/FakeTrayIcon.h"
#include "fakes/FakeWakeTimer.h"
#include "core/MenuServices.h"
#include "platform/linux/XdgAutostart.h"
#include "taskbar/ClockModule.h"
#include "taskbar/SkinsPage.h"
#include "taskbar/TaskbarControl.h"
#include "timesync/SntpClient.h"
#include "timesync/TimeSync.h"
#include "widgets/GradientPanel.h"
#include "widgets/Shape.h"

#include "Watchdog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// Section name that Start writes as the first line of the settings file and that Stored reads keys
// from.
const QString kOptions = QStringLiteral("Options");
// The skins caption bar shows this prefix followed by the selected skin's name, so the tests
// compare against kCaption plus a name.
const QString kCaption = QString::fromUtf8(SkinsPage::kCaptionPrefix);

// A moment on 13 December 2026 in the day-count form EncodeDate and EncodeTime produce, where the
// fraction is the time of day (the tests add seconds as n / 86400). The minute defaults to 30, so
// At(8) is 08:30:00.
double At(int hour, int minute = 30)
{
    return EncodeDate(2026, 12, 13) + EncodeTime(hour, minute, 0);
}

// Fixture members are built in declaration order, and later ones take earlier ones by name: the
// module needs settingsPath, the engine needs alarmFile and clock, and backup, calendarFiles and
// help need the engine or program. Reordering the fields would hand them unbuilt objects. The
// window itself is made only by Start.
class TaskbarTest : public ::testing::Test
{
protected:
    // Holds the program folder, the settings and alarm files and the autostart folder. Because the
    // settings file is here, Calls looks for calls.log in this folder too.
    QTemporaryDir dir;
    // SetUp creates the skin folders under program/skins, and the skins page lists what it finds
    // there.
    QString program = dir.filePath(QStringLiteral("program"));
    QString settingsPath = dir.filePath(QStringLiteral("Quarvel.ini"));
    IniFile alarmFile{dir.filePath(QStringLiteral("alarms.ini"))};
    // The fake clock starts at 08:30 and moves only when a test calls Set.
    FakeClock clock{At(8)};
    FakeDialogs dialogs;
    FakeDocuments documents;
    FakeTrayIcon tray;
    FakeScreen screen;
    XdgAutostart autostart{dir.filePath(QStringLiteral("autostart"))};
    SntpClient sntp;
    FakeSystemClockSetter clockSetter;
    // The two empty callbacks give the time sync nothing to report to.
    TimeSync timeSync{sntp, clockSetter, {[] {}, [] {}}};
    int newAlarms = 0; // what reached the editor as a new alarm
    // Loaded from the folder named by RECORDING_MODULE_DIR and given the settings path; SetUp
    // requires it to load, so every test can read back what the window asked of it.
    ClockModule module{QStringLiteral(RECORDING_MODULE_DIR), settingsPath};
    FakeWakeTimer wake;
    AlarmEngine engine{alarmFile, clock};
    SettingsBackup backup{engine, alarmFile.Path(), settingsPath, clock, dialogs};
    CalendarFiles calendarFiles{engine, dialogs};
    HelpFile help{program, documents};
    // Empty until Start. Each Start replaces it, destroying the previous window, so a loop of
    // Starts always checks a freshly built one.
    std::unique_ptr<MainWindow> window;

    // The Russian locale sets the texts the menu and caption checks expect. Gold/Images is nested
    // on purpose, so the four skins found are Aqua, Gold, Images and Silver, and the list tests
    // count on exactly these.
    void SetUp() override
    {
        SetCurrentLocale(LocaleInfo::Russian());
        ASSERT_TRUE(module.IsAvailable());
        for (const char* skin : {"skins/Gold/Images", "skins/Silver", "skins/Aqua"})
            QDir().mkpath(dir.filePath(QStringLiteral("program/") + QLatin1String(skin)));
    }
    // Only hides the window: tests that never call Start leave window empty.
    void TearDown() override
    {
        if (window)
            window->hide();
    }

    // A window started as the program starts it, from the settings lines `options`, with the
    // recording module or `with`.
    void Start(const QByteArray& options = {}, ClockModule* with = nullptr)
    {
        // Overwrites the settings file with an Options section holding only `options`, with CRLF
        // line ends. Each Start therefore begins from these lines alone, whatever an earlier pass
        // of the same test saved.
        QFile f(settingsPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Options]\r\n" + options);
        f.close();
        // The first callback of the editor part counts new-alarm requests in newAlarms. `with`
        // replaces the recording module only for this window.
        window = std::make_unique<MainWindow>(MainWindowParts{engine,
                                                              clock,
                                                              with != nullptr ? *with : module,
                                                              program,
                                                              settingsPath,
                                                              dialogs,
                                                              documents,
                                                              autostart,
                                                              timeSync,
                                                              tray,
                                                              screen,
                                                              wake,
                                                              backup,
                                                              calendarFiles,
                                                              help,
                                                              {[this] { ++newAlarms; }, {}},
                                                              {}});
        // Settings are loaded before the clock starts so the module gets them, and alarms are
        // loaded last. The final Calls() throws away whatever start-up asked of the module, so
        // each test sees only what followed its own actions.
        window->LoadSettings();
        window->StartTaskbarClock();
        engine.LoadAlarms();
        Calls();
    }
    // What the module was asked since the last look.
    QStringList Calls()
    {
        // Reads the log and then deletes it, so each call returns only the calls made since the
        // previous one. A missing log gives an empty list, and SkipEmptyParts drops the empty
        // piece after the last newline.
        const QString log = dir.filePath(QStringLiteral("calls.log"));
        QFile f(log);
        QStringList calls;
        if (f.open(QIODevice::ReadOnly))
            calls = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        f.close();
        QFile::remove(log);
        return calls;
    }
    QString Stored(const char* key)
    {
        return IniFile(settingsPath)
            .ReadString(kOptions, QLatin1String(key), QStringLiteral("<none>"));
    }
    template <typename T> T* Child(const char* name)
    {
        // A missing child is reported as a failure naming it, and null is returned.
        T* child = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // A click on a box's indicator: the space beside a short label takes no clicks.
    void ClickBox(const char* name)
    {
        auto* box = Child<QAbstractButton>(name);
        // Clicks 6 pixels from the left edge, at half height, where the indicator sits.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    bool Checked(const char* name) { return Child<QAbstractButton>(name)->isChecked(); }
    // Advances the face directly, one step per call, without waiting on the window's timer.
    void Tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            window->Taskbar().AdvanceFace();
    }
    // Row texts in list order, which the tests expect to be sorted by name.
    QStringList Items()
    {
        QStringList names;
        auto* list = Child<QListWidget>("lvSkins");
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }
};

// ---- Clock or icon ------------------------------------------------------------------------------

TEST_F(TaskbarTest, ExactlyOneOfClockAndIconFollowsTheSwitch)
{
    // With the clock off, the tray icon stands in for it and carries the program's Russian name as
    // its tip.
    Start("TrayClock=0");
    EXPECT_TRUE(tray.shown);
    EXPECT_EQ(tray.tip, QStringLiteral("Кварвел"));

    // Turning the clock on from the tray menu hides the icon, checks the box, saves "1" and asks
    // the module only for SetClockTray30.
    Child<QAction>("spmTrayClock")->trigger();
    EXPECT_FALSE(tray.shown);
    EXPECT_TRUE(Checked("chbTrayClock"));
    EXPECT_EQ(Stored("TrayClock"), QStringLiteral("1"));
    EXPECT_EQ(Calls(), QStringList{QStringLiteral("SetClockTray30")});

    // The module's own clock-off message reverses all of it: the icon comes back, "0" is saved,
    // the module gets KillHooks, and the skins list is disabled while no clock is shown.
    window->HandleModuleMessage(TaskbarControl::kMsgClockOff, 0);
    EXPECT_TRUE(tray.shown);
    EXPECT_FALSE(Checked("chbTrayClock"));
    EXPECT_EQ(Stored("TrayClock"), QStringLiteral("0"));
    EXPECT_EQ(Calls(), QStringList{QStringLiteral("KillHooks")});
    EXPECT_FALSE(Child<QListWidget>("lvSkins")->isEnabled());

    // The clicked caption bar inverts the box, then saves, refreshes and switches.
    QTest::mouseClick(Child<GradientPanel>("gradientPanel4"), Qt::LeftButton, {}, QPoint(200, 10));
    // The caption click turns the clock back on, and the module is asked Restart and RepainClock
    // before SetClockTray30.
    EXPECT_TRUE(Checked("chbTrayClock"));
    EXPECT_FALSE(tray.shown);
    EXPECT_TRUE(Child<QListWidget>("lvSkins")->isEnabled());
    EXPECT_EQ(Calls(), (QStringList{QStringLiteral("Restart"), QStringLiteral("RepainClock"),
                                    QStringLiteral("SetClockTray30")}));
}

// A re-created notification area must show the icon only when the clock is off, and must set the
// module up again only when the clock is on.
TEST_F(TaskbarTest, ANewNotificationAreaReloadsTheModuleAndShowsWhatTheSwitchSays)
{
    // Each pass starts a new window; Remove followed by RecreateTaskbar plays a notification area
    // that went away and came back.
    for (bool on : {true, false}) {
        Start(on ? "TrayClock=1" : "TrayClock=0");
        tray.Remove();
        tray.RecreateTaskbar();
        EXPECT_EQ(tray.shown, !on);
        EXPECT_EQ(Calls().contains(QStringLiteral("SetClockTray30")), on);
    }
}

// A module that is not there, or that turns the program down, shows nothing: the icon stands in
// for the clock, at start-up, from the tray menu and with a new notification area, while the
// switch keeps the user's choice.
TEST_F(TaskbarTest, WithoutAWorkingModuleTheIconShowsForTheClock)
{
    // One folder holds no module at all; the other holds a module that turns the host down. Either
    // way IsAvailable is false.
    const QTemporaryDir empty;
    for (const QString& folder : {empty.path(), QStringLiteral(REFUSING_MODULE_DIR)}) {
        SCOPED_TRACE(folder.toStdString());
        // Made anew in each pass and passed to Start instead of the recording module.
        ClockModule faulty(folder, settingsPath);
        Start("TrayClock=1", &faulty);
        EXPECT_FALSE(faulty.IsAvailable());
        EXPECT_TRUE(tray.shown) << "at start-up";
        EXPECT_TRUE(Checked("chbTrayClock"));
        EXPECT_EQ(Stored("TrayClock"), QStringLiteral("1"));

        tray.Remove();
        // The menu item would normally hide the icon; with no working module, the icon must stay
        // shown.
        Child<QAction>("spmTrayClock")->trigger();
        EXPECT_TRUE(tray.shown) << "from the tray menu";

        tray.Remove();
        tray.RecreateTaskbar();
        EXPECT_TRUE(tray.shown) << "with a new notification area";
        // Destroys the window before `faulty`, which belongs to this pass, is destroyed at the end
        // of the loop body.
        window.reset();
    }
}

// On a desktop without a notification area the icon has nowhere to go: nothing of the program
// shows while the clock is off, and something does again once the clock or an area is back.
TEST_F(TaskbarTest, WithoutANotificationAreaNothingShowsWhileTheClockIsOff)
{
    // A fake desktop with no notification area, so the icon has nowhere to appear.
    tray.available = false;
    Start("TrayClock=0");
    EXPECT_TRUE(window->Taskbar().NothingShown()) << "at start-up";
    Child<QAction>("spmTrayClock")->trigger();
    EXPECT_FALSE(window->Taskbar().NothingShown()) << "the clock on";
    window->HandleModuleMessage(TaskbarControl::kMsgClockOff, 0);
    EXPECT_TRUE(window->Taskbar().NothingShown()) << "the clock off again";
    // Only the re-created area, not the flag alone, shows something again: the clock is still off
    // at this point.
    tray.available = true;
    tray.RecreateTaskbar();
    EXPECT_FALSE(window->Taskbar().NothingShown()) << "a notification area came";
}

// ---- The timer ----------------------------------------------------------------------------------

TEST_F(TaskbarTest, WithTheClockOffTheTimerDoesNothingAndTheCountdownStands)
{
    // Mode=0 is the wall clock. kMsgUpTime5 switches to uptime, saves Mode=1 and starts a
    // countdown of 5; two ticks leave 3.
    Start("TrayClock=1\r\nMode=0");
    window->HandleModuleMessage(TaskbarControl::kMsgUpTime5, 0);
    EXPECT_TRUE(Checked("chbUpTime"));
    EXPECT_EQ(Stored("Mode"), QStringLiteral("1"));
    Tick(2);
    EXPECT_EQ(window->Taskbar().UpTimeCountdown(), 3);

    // The timer is looked up by its object name "Timer". Switching the clock off must stop it, and
    // ten ticks made while the clock is off must neither reach the module nor advance the
    // countdown.
    window->StartClockTimer();
    auto* timer = window->findChild<QTimer*>(QStringLiteral("Timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    window->SetTaskbarClockEnabled(false);
    EXPECT_FALSE(timer->isActive()) << "an idle program with the clock off is not woken";
    Calls();
    Tick(10);
    EXPECT_EQ(Calls(), QStringList());
    EXPECT_EQ(window->Taskbar().UpTimeCountdown(), 3);
    EXPECT_TRUE(Checked("chbUpTime"));

    // The countdown resumes from 3: two ticks leave 1 with uptime still shown, and the third
    // reaches 0, switches back to the wall clock, saves Mode=0 and asks the module to Restart.
    window->SetTaskbarClockEnabled(true);
    EXPECT_TRUE(timer->isActive());
    Tick(2);
    EXPECT_TRUE(Checked("chbUpTime"));
    Calls();
    Tick();
    EXPECT_FALSE(Checked("chbUpTime"));
    EXPECT_EQ(Stored("Mode"), QStringLiteral("0"));
    EXPECT_TRUE(Calls().contains(QStringLiteral("Restart")));
}

// The clock is drawn just after its face changes and not between: a single-shot timer to the
// next boundary of the second or the minute, armed again whenever the options change.
TEST_F(TaskbarTest, TheTimerWaitsForTheNextChangeOfTheFace)
{
    // Worked numbers for the cases below. At 08:30:12.250 the next second is 750 ms away and the
    // next minute 47,750 ms away; blinking also needs every second. The uptime of 3620.9 s reaches
    // its next minute, 3660 s, in 39,100 ms and its next second in 100 ms.
    clock.Set(At(8) + 12.25 / 86400); // 08:30:12.250
    clock.SetUpSeconds(3600 + 20.9);  // up 1:00:20.900
    struct Case
    {
        const char* options;
        int expectedMs;
    };
    const Case cases[] = {
        {"ShowSeconds=1\r\nBlink=0\r\nMode=0", 750},
        {"ShowSeconds=0\r\nBlink=0\r\nMode=0", 47750},
        {"ShowSeconds=0\r\nBlink=1\r\nMode=0", 750},
        // The uptime (Mode=1) counts on the boot clock: its minute comes before the wall
        // clock's, its second after.
        {"ShowSeconds=0\r\nBlink=0\r\nMode=1", 39100},
        {"ShowSeconds=1\r\nBlink=0\r\nMode=1", 100},
    };
    // Each Start rebuilds the window, so every case checks a timer armed from that case's options
    // alone.
    for (const Case& c : cases) {
        Start(QByteArray("TrayClock=1\r\n") + c.options);
        window->StartClockTimer();
        auto* timer = Child<QTimer>("Timer");
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive()) << c.options;
        EXPECT_TRUE(timer->isSingleShot());
        EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
        // A margin of 1 ms absorbs rounding in the conversion from day fractions to milliseconds.
        EXPECT_NEAR(timer->interval(), c.expectedMs, 1) << c.options;
    }
    // The seconds switched off from the clock's menu: from now on at the minute.
    Start("TrayClock=1\r\nMode=0\r\nShowSeconds=1\r\nBlink=0");
    window->StartClockTimer();
    // wParam 2 switches the seconds off, so the timer is re-armed to the minute: 47,750 ms again.
    window->HandleModuleMessage(TaskbarControl::kMsgSeconds, 2);
    EXPECT_NEAR(Child<QTimer>("Timer")->interval(), 47750, 1);
    // The clock set forward: drawn at once, and timed from the new time.
    Calls();
    // At 08:30:50 the face is drawn at once (one RepainClock), and the next minute is 10,000 ms
    // away.
    clock.Set(At(8) + 50.0 / 86400); // 08:30:50
    window->Taskbar().ClockChanged();
    EXPECT_EQ(Calls(), QStringList{QStringLiteral("RepainClock")});
    EXPECT_NEAR(Child<QTimer>("Timer")->interval(), 10000, 1);
    // The 5-second uptime counts in seconds.
    window->HandleModuleMessage(TaskbarControl::kMsgUpTime5, 0);
    EXPECT_LE(Child<QTimer>("Timer")->interval(), 1000);
}

// Under a full-screen window the clock is neither drawn nor woken for; the screen's notice of a
// change brings it back, drawn at once and timed again.
TEST_F(TaskbarTest, ACoveredClockSleepsUntilTheScreenTellsOfAChange)
{
    // screen.changed is the handler the clock installs on the screen while it is on; asserting it
    // is set guards the calls made through it below.
    clock.Set(At(9));
    Start("TrayClock=1");
    window->StartClockTimer();
    auto* timer = Child<QTimer>("Timer");
    ASSERT_TRUE(screen.changed);
    // While covered, a tick draws nothing and leaves the timer stopped instead of re-arming it.
    screen.fullScreen = true;
    Tick();
    EXPECT_EQ(Calls(), QStringList());
    EXPECT_FALSE(timer->isActive());
    screen.changed(); // another change, still full screen
    EXPECT_EQ(Calls(), QStringList());
    EXPECT_FALSE(timer->isActive());
    // Only a change that uncovers the clock redraws it and re-arms the timer; changes while
    // covered, and changes while already uncovered, do nothing.
    screen.fullScreen = false;
    screen.changed();
    EXPECT_EQ(Calls(), QStringList{QStringLiteral("RepainClock")});
    EXPECT_TRUE(timer->isActive());
    screen.changed(); // uncovered: the notice does nothing
    EXPECT_EQ(Calls(), QStringList());
    // Switching the clock off removes the handler, and switching it on installs it again.
    window->SetTaskbarClockEnabled(false);
    EXPECT_FALSE(screen.changed) << "a clock that is off does not watch the screen";
    window->SetTaskbarClockEnabled(true);
    EXPECT_TRUE(screen.changed);
}

TEST_F(TaskbarTest, UptimeForFiveSecondsTwice)
{
    // Mode=1 already shows the uptime, so the five-second request has nothing to do: no countdown
    // and no module call.
    Start("TrayClock=1\r\nMode=1");
    window->HandleModuleMessage(TaskbarControl::kMsgUpTime5, 0);
    EXPECT_EQ(window->Taskbar().UpTimeCountdown(), 0) << "already on: nothing";
    EXPECT_EQ(Calls(), QStringList());

    window->HandleModuleMessage(TaskbarControl::kMsgUpTime, 0);
    EXPECT_FALSE(Checked("chbUpTime"));
    // A second request while one is already counting keeps the countdown at 5 rather than adding
    // to it.
    window->HandleModuleMessage(TaskbarControl::kMsgUpTime5, 0);
    window->HandleModuleMessage(TaskbarControl::kMsgUpTime5, 0);
    EXPECT_EQ(window->Taskbar().UpTimeCountdown(), 5);
    // Toggled off and on again meanwhile: the countdown still ends it.
    window->HandleModuleMessage(TaskbarControl::kMsgUpTime, 0);
    window->HandleModuleMessage(TaskbarControl::kMsgUpTime, 0);
    EXPECT_TRUE(Checked("chbUpTime"));
    Tick(5);
    EXPECT_FALSE(Checked("chbUpTime"));
    EXPECT_EQ(Stored("Mode"), QStringLiteral("0"));
}

// The clock is as wide as the hour the face draws: the control has the module measure it anew
// exactly where the face's hour changes its length, in either mode, midnight included.
TEST_F(TaskbarTest, TheClockRestartsExactlyWhereTheFacesHourChangesItsLength)
{
    // One minute of the day per step, with the hour text the face draws. The 24-hour text has no
    // leading zero, so 0 to 9 are one character wide.
    struct Step
    {
        int hour;
        int minute;
        const char* twelve; // the hour the face draws in 12-hour time
        const char* twentyFour;
    };
    const Step day[] = {
        {0, 0, "12", "0"},   {0, 59, "12", "0"},   {1, 0, "1", "1"},    {9, 59, "9", "9"},
        {10, 0, "10", "10"}, {11, 59, "11", "11"}, {12, 0, "12", "12"}, {12, 59, "12", "12"},
        {13, 0, "1", "13"},  {21, 59, "9", "21"},  {22, 0, "10", "22"}, {23, 59, "11", "23"},
    };
    // ComposeClock serves as the reference for the hour text; section 0 of the time is the part
    // before the first colon.
    for (bool twelve : {true, false}) {
        ClockSettings face;
        face.englishTime = twelve;
        const auto faceHour = [&](int hour, int minute) {
            const QDateTime local(QDate(2026, 12, 13), QTime(hour, minute));
            return ComposeClock(face, {local, local.toUTC(), 0})
                .time.section(QLatin1Char(':'), 0, 0);
        };
        // From the day before's last minute, so that the first step crosses midnight.
        clock.Set(At(23, 59));
        // Starting at 23:59 and ticking once fixes the width of the previous hour before the loop
        // begins. That width is 2 in both modes ("11" or "23"), so at 00:00 the 12-hour face
        // ("12") asks for no Restart while the 24-hour face ("0") does.
        Start(twelve ? "TrayClock=1\r\nEnglishTime=1" : "TrayClock=1\r\nEnglishTime=0");
        Tick();
        Calls();
        qsizetype width = faceHour(23, 59).size();
        for (const Step& step : day) {
            const QString hour = faceHour(step.hour, step.minute);
            EXPECT_EQ(hour, QLatin1String(twelve ? step.twelve : step.twentyFour));
            clock.Set(At(step.hour, step.minute));
            Tick();
            // Restart is expected exactly when the hour's length differs from the previous step's.
            // For example, 12:59 to 13:00 in 12-hour time goes from "12" to "1", and 09:59 to
            // 10:00 goes from "9" to "10".
            EXPECT_EQ(Calls().contains(QStringLiteral("Restart")), hour.size() != width)
                << (twelve ? "12" : "24") << "-hour, " << step.hour << ":" << step.minute;
            width = hour.size();
        }
    }
}

TEST_F(TaskbarTest, TheFirstTickRestartsForATwoDigitHourOnly)
{
    // On the first tick, a one-digit hour (9) gets a single repaint, while a two-digit hour (10)
    // gets a repaint, a Restart and a second repaint.
    for (int hour : {9, 10}) {
        clock.Set(At(hour));
        Start("TrayClock=1\r\nEnglishTime=0");
        Tick();
        EXPECT_EQ(Calls(), hour == 10 ? (QStringList{QStringLiteral("RepainClock"),
                                                     QStringLiteral("Restart"),
                                                     QStringLiteral("RepainClock")})
                                      : QStringList{QStringLiteral("RepainClock")});
    }
}

TEST_F(TaskbarTest, AFullScreenWindowStopsTheRepaint)
{
    // Unlike the timer test, this drives ticks directly: while full screen they reach the module
    // not at all, and the first tick after that repaints once.
    clock.Set(At(9));
    Start("TrayClock=1");
    screen.fullScreen = true;
    Tick(3);
    EXPECT_EQ(Calls(), QStringList());
    screen.fullScreen = false;
    Tick();
    EXPECT_EQ(Calls(), QStringList{QStringLiteral("RepainClock")});
}

// ---- Messages -----------------------------------------------------------------------------------

TEST_F(TaskbarTest, OptionMessagesSwitchOnOnlyWithOne)
{
    // Each option message is paired with its box and its settings key; wParam 1 switches the
    // option on, and any other value switches it off.
    struct Case
    {
        unsigned message;
        const char* box;
        const char* key;
    };
    const Case cases[] = {
        {TaskbarControl::kMsgDate, "chbDate", "ShowDate"},
        {TaskbarControl::kMsgWeek, "chbWeek", "WeekShow"},
        {TaskbarControl::kMsgSeconds, "chbSeconds", "ShowSeconds"},
        {TaskbarControl::kMsgTwelveHour, "chb12hour", "EnglishTime"},
        {TaskbarControl::kMsgTransparent, "chbTrans", "TransparentClock"},
    };
    Start("TrayClock=1");
    for (const Case& c : cases) {
        // The sequence 1, 2, 1, 0 changes the state at each step, and every step must save it and
        // ask the module for Restart then RepainClock, in that order.
        for (long wParam : {1L, 2L, 1L, 0L}) {
            window->HandleModuleMessage(c.message, wParam);
            EXPECT_EQ(Checked(c.box), wParam == 1) << c.box << " " << wParam;
            EXPECT_EQ(Stored(c.key), wParam == 1 ? QStringLiteral("1") : QStringLiteral("0"));
            EXPECT_EQ(Calls(),
                      (QStringList{QStringLiteral("Restart"), QStringLiteral("RepainClock")}));
        }
    }
    // Transparency disables the gradient box, and the date switched off disables the large-date
    // choice.
    window->HandleModuleMessage(TaskbarControl::kMsgTransparent, 1);
    EXPECT_FALSE(Child<QWidget>("chbGradient")->isEnabled());
    window->HandleModuleMessage(TaskbarControl::kMsgDate, 2);
    EXPECT_FALSE(Child<QWidget>("rbDateLarge")->isEnabled());
}

TEST_F(TaskbarTest, UnusedMessageDoesNothing)
{
    Start("TrayClock=1");
    // A snapshot of the settings file, so the check below catches any save, not just changes to
    // particular keys.
    const QByteArray before = [&] {
        QFile f(settingsPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // A message number the control does not handle: nothing may be saved, asked of the module,
    // shown or ended.
    window->HandleModuleMessage(0x0473, 1);
    QFile f(settingsPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(Calls(), QStringList());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Exiting());
}

// The clock's own choices, its layer and where the user dragged it, are kept in the settings
// file and given back to it; the place of a clock on a screen left or above the first may be
// negative.
TEST_F(TaskbarTest, TheClocksLayerAndPlaceAreKept)
{
    // A fresh settings file has neither the layer nor the place, so the clock takes its default
    // corner.
    Start("TrayClock=1");
    EXPECT_EQ(Stored("ClockOnTop"), QStringLiteral("<none>"));
    EXPECT_EQ(Stored("ClockX"), QStringLiteral("<none>")) << "no place: the corner";
    // wParam 1 stores "1"; 2 and 0 both store "0".
    const std::pair<long, const char*> layers[] = {{2, "0"}, {1, "1"}, {0, "0"}};
    for (const auto& [wParam, stored] : layers) {
        window->HandleModuleMessage(TaskbarControl::kMsgClockOnTop, wParam);
        EXPECT_EQ(Stored("ClockOnTop"), QLatin1String(stored)) << wParam;
        EXPECT_EQ(Calls(), (QStringList{QStringLiteral("Restart"), QStringLiteral("RepainClock")}));
    }
    // QuarvelClockPlaceParam packs x and y into the single message parameter; the last place is
    // negative on both axes, and each place must come back from the file unchanged.
    const QPoint places[] = {{0, 0}, {1890, 1050}, {-1280, -24}};
    for (const QPoint& place : places) {
        window->HandleModuleMessage(TaskbarControl::kMsgClockMoved,
                                    QuarvelClockPlaceParam(place.x(), place.y()));
        EXPECT_EQ(Stored("ClockX"), QString::number(place.x()));
        EXPECT_EQ(Stored("ClockY"), QString::number(place.y()));
        EXPECT_EQ(Calls(), (QStringList{QStringLiteral("Restart"), QStringLiteral("RepainClock")}));
    }
    // A load and any other save keep them.
    window->LoadSettings();
    // Reloading, then saving through another option, must write back the last place and the last
    // layer rather than drop them.
    window->HandleModuleMessage(TaskbarControl::kMsgDate, 2);
    EXPECT_EQ(Stored("ClockX"), QStringLiteral("-1280"));
    EXPECT_EQ(Stored("ClockY"), QStringLiteral("-24"));
    EXPECT_EQ(Stored("ClockOnTop"), QStringLiteral("0"));
}

TEST_F(TaskbarTest, MessagesReachTheWindowsCommands)
{
    // Each module command is routed to the window: a calendar signal, the new-alarm callback, a
    // toggle of ShowZone with a Restart, the sync page shown, and exit with KillHooks as the first
    // thing the module is asked.
    Start("TrayClock=1");
    int calendars = 0;
    QObject::connect(window.get(), &MainWindow::CalendarRequested, [&] { ++calendars; });
    window->HandleModuleMessage(TaskbarControl::kMsgCalendar, 0);
    window->HandleModuleMessage(TaskbarControl::kMsgNewAlarm, 0);
    EXPECT_EQ(calendars, 1);
    EXPECT_EQ(newAlarms, 1);

    const QString zone = Stored("ShowZone");
    window->HandleModuleMessage(TaskbarControl::kMsgTimeZone, 0);
    EXPECT_NE(Stored("ShowZone"), zone);
    EXPECT_TRUE(Calls().contains(QStringLiteral("Restart")));

    window->HandleModuleMessage(TaskbarControl::kMsgShowSync, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(Child<QWidget>("pnAtom")->isVisibleTo(window.get()));

    window->HandleModuleMessage(TaskbarControl::kMsgExit, 0);
    EXPECT_TRUE(window->Exiting());
    EXPECT_EQ(Calls().first(), QStringLiteral("KillHooks"));
}

TEST_F(TaskbarTest, TheIconAnswersOnlyItsOwnIdentifier)
{
    // The clock is off so the icon is shown. Messages carrying identifier 999 are ignored, as is a
    // middle click on the real icon; the right button opens the tray menu and the left shows the
    // window.
    Start("TrayClock=0");
    QMenu* menu = window->Taskbar().pmTray();
    emit tray.IconMessage(TrayIcon::kCallbackMessage, 999, TrayIcon::kRightButtonDown);
    emit tray.IconMessage(TrayIcon::kCallbackMessage, 999, TrayIcon::kLeftButtonDown);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(window->isVisible());
    tray.Click(TrayIcon::kMiddleButtonDown);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(window->isVisible());
    tray.Click(TrayIcon::kRightButtonDown);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    tray.Click(TrayIcon::kLeftButtonDown);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(TaskbarTest, TheMenusHoldTheirItemsInOrder)
{
    Start("TrayClock=1");
    // Lists each action as objectName=text, with "-" for a separator, so both the order and the
    // captions are checked.
    const auto captions = [](QMenu* menu) {
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + '=' + a->text());
        return texts;
    };
    EXPECT_EQ(captions(window->Taskbar().pmFastMenu()),
              (QStringList{"imnShowMain=Кварвел", "imnUpTime=Время/Длительность работы ПК",
                           "imnUpTime5sec=Длительность работы ПК на 5 сек.",
                           "imnRndSkin=Случайный скин", "imnAtom=Атомные часы",
                           "imnDT=Установка Даты и Времени", "imnCalendar=Календарь"}));
    EXPECT_EQ(captions(window->Taskbar().pmTray()),
              (QStringList{"spmMainDialog=Main dialog...", "-", "spmNewAlarm=New Alarm",
                           "spmAtomicClock=Atomic Clock", "spmTrayClock=Tray Clock",
                           "spmDateTime=Date/Time Properties", "spmCalendar=Calendar", "-",
                           "spmExit=Exit"}));
    // The default actions are the ones these menus mark in bold.
    EXPECT_EQ(window->Taskbar().pmFastMenu()->defaultAction()->objectName(), "imnShowMain");
    EXPECT_EQ(window->Taskbar().pmTray()->defaultAction()->objectName(), "spmMainDialog");

    // The module's fast-menu message pops that menu up.
    window->HandleModuleMessage(TaskbarControl::kMsgFastMenu, 0);
    EXPECT_TRUE(window->Taskbar().pmFastMenu()->isVisible());
    window->Taskbar().pmFastMenu()->hide();

    Child<QAction>("imnUpTime5sec")->trigger();
    EXPECT_EQ(window->Taskbar().UpTimeCountdown(), 5);
    Child<QAction>("spmExit")->trigger();
    EXPECT_TRUE(window->Exiting());
}

// ---- Skins page ---------------------------------------------------------------------------------

TEST_F(TaskbarTest, EveryFolderAtAnyDepthIsASkin)
{
    // Every folder counts as a skin, Images nested inside Gold included; the stored name selects
    // the matching row and appears in the caption.
    Start("SkinName=Gold");
    EXPECT_EQ(Items(), (QStringList{"Aqua", "Gold", "Images", "Silver"}));
    EXPECT_EQ(Child<QListWidget>("lvSkins")->currentItem()->text(), QStringLiteral("Gold"));
    EXPECT_EQ(Child<GradientPanel>("gradientPanel4")->Caption(), kCaption + "Gold");

    // Scanning a folder that does not exist empties the list. A random pick from nothing must then
    // keep the stored skin and ask the module nothing.
    window->Skins().ScanSkins(dir.filePath(QStringLiteral("nowhere")));
    EXPECT_EQ(Items(), QStringList());
    const QString skin = Stored("SkinName");
    window->Skins().PickRandomSkin();
    EXPECT_EQ(Stored("SkinName"), skin);
    EXPECT_EQ(Calls(), QStringList());
}

TEST_F(TaskbarTest, LinksThatLoopAddNoSkinsAndStartUpEnds)
{
    // Links that point to a parent, across between two skins, and two levels up; the watchdog
    // below bounds a scan that follows them round forever.
    for (const auto& [target, link] : {std::pair{"..", "Gold/up"},
                                       {"../Aqua", "Silver/toAqua"},
                                       {"../Silver", "Aqua/toSilver"},
                                       {"../..", "Gold/Images/top"}})
        ASSERT_TRUE(QFile::link(QLatin1String(target), program + "/skins/" + QLatin1String(link)));
    {
        // Start runs inside this block, so it has to finish before the watchdog is destroyed at
        // the closing brace.
        const Watchdog watchdog("the start with looping skin folders", 30);
        Start("SkinName=Gold");
    }
    EXPECT_EQ(Items(), (QStringList{"Aqua", "Gold", "Images", "Silver"}));
}

TEST_F(TaskbarTest, TheStoredSkinIsSelectedOnlyWithItsExactCase)
{
    // "gold" differs from Gold only in case, and "Nothing" is no skin at all: neither one selects
    // a row.
    for (const char* name : {"gold", "Nothing"}) {
        Start("SkinName=" + QByteArray(name));
        EXPECT_TRUE(Child<QListWidget>("lvSkins")->selectedItems().isEmpty()) << name;
    }
    Start("SkinName=Silver");
    EXPECT_EQ(Child<QListWidget>("lvSkins")->selectedItems().value(0)->text(), "Silver");
}

TEST_F(TaskbarTest, ARandomSkinCanBeAnyAndLeavesTheSelection)
{
    Start("SkinName=Gold\r\nTransparentClock=1\r\nBorderClock=0");
    QSet<QString> chosen;
    // After 200 random picks every one of the four skins should have come up. Each pick also saves
    // TransparentClock=0 and BorderClock=1, while the list's current row and the caption stay on
    // Gold.
    for (int i = 0; i < 200; ++i) {
        window->HandleModuleMessage(TaskbarControl::kMsgRandomSkin, 0);
        chosen.insert(Stored("SkinName"));
    }
    EXPECT_EQ(chosen, (QSet<QString>{"Aqua", "Gold", "Images", "Silver"}));
    EXPECT_EQ(Stored("TransparentClock"), "0");
    EXPECT_EQ(Stored("BorderClock"), "1");
    EXPECT_FALSE(Checked("chbTrans"));
    EXPECT_TRUE(Checked("chbBorders"));
    EXPECT_TRUE(Child<QWidget>("chbGradient")->isEnabled());
    EXPECT_EQ(Child<QListWidget>("lvSkins")->currentItem()->text(), "Gold");
    EXPECT_EQ(Child<GradientPanel>("gradientPanel4")->Caption(), kCaption + "Gold");
    EXPECT_TRUE(Calls().contains(QStringLiteral("Restart")));

    // With Only as the single skin, the random pick has no other choice.
    QDir(program + "/skins").removeRecursively();
    QDir().mkpath(program + "/skins/Only");
    window->Skins().ScanSkins(program + "/skins/");
    for (int i = 0; i < 20; ++i) {
        Child<QAction>("imnRndSkin")->trigger();
        EXPECT_EQ(Stored("SkinName"), "Only");
    }
}

TEST_F(TaskbarTest, ArrowKeysApplyTheSkinAndRefreshClearsTheSelection)
{
    // Rows are Aqua, Gold, Images, Silver: Down from Aqua lands on Gold and applies it at once,
    // and row 3 is Silver.
    Start("SkinName=Aqua\r\nTrayClock=1");
    window->show();
    window->ShowPage(2);
    auto* list = Child<QListWidget>("lvSkins");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentItem()->text(), "Gold");
    EXPECT_EQ(Stored("SkinName"), "Gold");
    EXPECT_EQ(Child<GradientPanel>("gradientPanel4")->Caption(), kCaption + "Gold");
    EXPECT_TRUE(Calls().contains(QStringLiteral("Restart")));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(3)).center());
    EXPECT_EQ(Stored("SkinName"), "Silver");

    // Refresh rescans the folders: the four rows return with none selected, and the caption keeps
    // the last applied skin.
    Child<QAction>("Refresh1")->trigger();
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(Items().size(), 4);
    EXPECT_EQ(Child<GradientPanel>("gradientPanel4")->Caption(), kCaption + "Silver");
}

TEST_F(TaskbarTest, OnlyALeftClickOrEnterChoosesASkin)
{
    Start("SkinName=Aqua\r\nTrayClock=1");
    window->show();
    window->ShowPage(2);
    auto* list = Child<QListWidget>("lvSkins");
    // A right click may open the list's context menu, which the helper hides so the next click
    // reaches the list.
    const auto click = [&](Qt::MouseButton button, int row) {
        QTest::mouseClick(list->viewport(), button, {},
                          list->visualItemRect(list->item(row)).center());
        Child<QMenu>("pmRefresh")->hide(); // the right button's menu, if it came
    };
    // Right and middle clicks on Silver must leave the skin, the caption and the module untouched.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        click(button, 3);
        EXPECT_EQ(Stored("SkinName"), "Aqua") << button;
        EXPECT_EQ(Child<GradientPanel>("gradientPanel4")->Caption(), kCaption + "Aqua") << button;
        EXPECT_EQ(Calls(), QStringList()) << button;
    }
    click(Qt::LeftButton, 1);
    EXPECT_EQ(Stored("SkinName"), "Gold");
    list->setCurrentRow(3);
    Calls();
    // Return applies the current row, Silver, and restarts the clock.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(Stored("SkinName"), "Silver");
    EXPECT_TRUE(Calls().contains(QStringLiteral("Restart")));
}

TEST_F(TaskbarTest, TransparencyDisablesTheBackgroundAndTheBorderItsStyles)
{
    // The transparency box disables the eight background controls, and the border box disables
    // both border styles. Switching transparency off again re-enables the background, but the
    // styles stay disabled while the border is off.
    Start("TransparentClock=0\r\nBorderClock=1");
    window->show();
    window->ShowPage(2);
    // The eight controls that set the background's colours and gradient.
    const char* background[] = {"chbGradient", "lbBack1",  "lbBack2", "lbGradation",
                                "shColor1",    "shColor2", "rbHoriz", "rbVertical"};
    ClickBox("chbTrans");
    EXPECT_EQ(Stored("TransparentClock"), "1");
    for (const char* name : background)
        EXPECT_FALSE(Child<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(Child<QWidget>("rbLowered")->isEnabled());
    ClickBox("chbBorders");
    EXPECT_EQ(Stored("BorderClock"), "0");
    EXPECT_FALSE(Child<QWidget>("rbLowered")->isEnabled());
    EXPECT_FALSE(Child<QWidget>("rbRaised")->isEnabled());
    ClickBox("chbTrans");
    for (const char* name : background)
        EXPECT_TRUE(Child<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(Child<QWidget>("rbRaised")->isEnabled());
}

TEST_F(TaskbarTest, TheColourBoxesAskForAColour)
{
    // Colour values keep red in the lowest byte, so Color1=255 shows red. The first click finds no
    // colour queued in the fake dialogs, so it is a cancel that still shows red's name and saves
    // nothing.
    Start("Color1=255\r\nColor2=0\r\nTransparentClock=0");
    window->show();
    window->ShowPage(2);
    auto* box = Child<Shape>("shColor1");
    EXPECT_EQ(box->BrushColor(), QColor(Qt::red));
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QColor(Qt::red).name());
    EXPECT_EQ(Stored("Color1"), "255") << "cancelled";
    dialogs.colors.push_back(QColor(0x10, 0x20, 0x30));
    QTest::mouseClick(Child<Shape>("shColor2"), Qt::LeftButton);
    // QColor(0x10, 0x20, 0x30) is stored as 0x302010, which is 3153936: blue in the high byte and
    // red in the low.
    EXPECT_EQ(Stored("Color2"), QString::number(0x302010));
    EXPECT_TRUE(Calls().contains(QStringLiteral("Restart")));
}

// The page keeps its controls to itself and offers the clock switch as a state and a signal:
// the main window's tick follows the signal, and the clock's own menu sets the switch and the
// transparency through the page.
TEST_F(TaskbarTest, TheSkinsPageOffersItsClockSwitchAsAStateAndASignal)
{
    // The box click, the caption click and the first SetTrayClockOn(false) each change the switch;
    // the repeated false changes nothing, so the spy counts three.
    Start("TrayClock=1\r\nTransparentClock=0");
    window->show();
    window->ShowPage(2);
    SkinsPage& page = window->Skins();
    EXPECT_TRUE(page.TrayClockOn());
    QSignalSpy toggled(&page, &SkinsPage::TrayClockToggled);
    ClickBox("chbTrayClock");
    EXPECT_FALSE(page.TrayClockOn());
    QTest::mouseClick(Child<GradientPanel>("gradientPanel4"), Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_TRUE(page.TrayClockOn());
    page.SetTrayClockOn(false);
    page.SetTrayClockOn(false);
    EXPECT_FALSE(Checked("chbTrayClock"));
    ASSERT_EQ(toggled.size(), 3) << "once for each change";
    EXPECT_EQ(toggled[0][0], false);
    EXPECT_EQ(toggled[1][0], true);
    EXPECT_EQ(toggled[2][0], false);

    // The page sets the transparency box itself, the same way the clock's menu reaches it.
    page.SetTransparentClock(true);
    EXPECT_TRUE(Checked("chbTrans"));
}

} // namespace
