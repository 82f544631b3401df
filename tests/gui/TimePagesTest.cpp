// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "base/ValueText.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeSystemClockSetter.h"
#include "timesync/SyncPage.h"
#include "zones/ZonePage.h"

#include "PrintTo.h"
#include "unit/FakeSntpServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace quarvel;

namespace {

// ---- the synchronisation page -------------------------------------------------------------

// A control or a timer of the page, by its name; the controls once the page has made them.
template <typename T> T& Find(SyncPage& page, const char* name)
{
    // findChild searches the whole tree of children by object name. Throwing on a miss makes an
    // absent control fail the test with its name, where a null pointer would crash it.
    T* child = page.findChild<T*>(QLatin1String(name));
    if (!child)
        throw std::runtime_error(std::string("no ") + name);
    return *child;
}

// The timer's tick, as when it runs out.
void Fire(SyncPage& page, const char* timer)
{
    // Invoking the timeout signal runs every slot connected to it at once, whatever the interval
    // or remaining time. invokeMethod returns false when the signal cannot be found, which fails
    // the assertion.
    ASSERT_TRUE(QMetaObject::invokeMethod(&Find<QTimer>(page, timer), "timeout")) << timer;
}

// Members are built in the order they are declared. The client's lambda reads the clock, sync
// holds the client and the setter, and the page holds sync and clock, so reordering these fields
// would hand out objects that are not yet made.
class SyncPageTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The settings file lives in a fresh temporary directory. Each test therefore starts with no
    // stored LastSync or NextSync, and whatever it writes goes away with the directory.
    QString settings = dir.filePath(QStringLiteral("Quarvel.ini"));
    // Stands at the real time, so that the fake server's skew is the whole difference.
    FakeClock clock{FromQDateTime(QDateTime::currentDateTime())};
    FakeSntpServer server;
    // The client takes its local time from the fake clock, converted from milliseconds to
    // microseconds since the epoch. Advancing the clock thus moves the time the client measures
    // against.
    SntpClient client{[this] { return ToQDateTime(clock.Now()).toMSecsSinceEpoch() * 1000; }};
    FakeSystemClockSetter setter;
    FakeDialogs dialogs;
    bool flag = false;
    // The first callback raises flag and the second lowers it, so the tests read flag to learn
    // which of the two ran last.
    TimeSync sync{client, setter, {[this] { flag = true; }, [this] { flag = false; }}};
    SyncPage page{sync, clock, settings};

    // The Russian locale makes the page's texts match the Russian strings compared below.
    // ShowSyncTab makes the controls that the accessors find, and typing the fake server's address
    // sends every query to it.
    void SetUp() override
    {
        SetCurrentLocale(LocaleInfo::Russian());
        ASSERT_TRUE(server.IsListening());
        page.ShowSyncTab();
        cbServer().setEditText(server.Server());
    }

    QLabel& lbLocalTime() { return Find<QLabel>(page, "lbLocalTime"); }
    QLabel& lbServerTime() { return Find<QLabel>(page, "lbServerTime"); }
    QLabel& lbDiff() { return Find<QLabel>(page, "lbDiff"); }
    QLabel& lbLastSync() { return Find<QLabel>(page, "lbLastSync"); }
    QPushButton& bGet() { return Find<QPushButton>(page, "bGet"); }
    QPushButton& bUpdate() { return Find<QPushButton>(page, "bUpdate"); }
    QComboBox& cbServer() { return Find<QComboBox>(page, "cbServer"); }
    QComboBox& cbEvery() { return Find<QComboBox>(page, "cbEvery"); }
    QTimer& TimerAtom() { return Find<QTimer>(page, "TimerAtom"); }
    QTimer& TimerSync() { return Find<QTimer>(page, "TimerSync"); }

    // Checks the state while the query is under way: the server label names the server, the
    // difference is empty and Get is disabled. It then waits until Get is enabled again, which
    // marks the end of the operation.
    void Click(QPushButton& button)
    {
        ASSERT_TRUE(button.isEnabled());
        button.click();
        EXPECT_EQ(lbServerTime().text(), QStringLiteral("Сервер ") + server.Server());
        EXPECT_TRUE(lbDiff().text().isEmpty());
        EXPECT_FALSE(bGet().isEnabled()) << "one operation at a time";
        EXPECT_TRUE(RunEventsUntil([&] { return bGet().isEnabled(); }));
    }
    // Reads a key from the Options section of the settings file. An absent key gives an empty
    // string.
    QString Stored(const char* key)
    {
        return IniFile(settings).ReadString(QStringLiteral("Options"), QString::fromLatin1(key),
                                            {});
    }
};

TEST_F(SyncPageTest, ControlsCarryTheirNamesAndTexts)
{
    for (const char* name : {"lbLocalTime", "lbServerTime", "lbDiff", "lbLastSync", "bGet",
                             "bUpdate", "cbServer", "cbEvery"})
        EXPECT_TRUE(page.findChild<QWidget*>(QLatin1String(name))) << name;
    EXPECT_EQ(bGet().text(), QStringLiteral("Пол&учить время"));
    EXPECT_EQ(bUpdate().text(), QStringLiteral("Пр&именить"));
    // The server list holds five entries with pool.ntp.org first, and the interval list holds
    // seven.
    EXPECT_EQ(cbServer().itemText(0), QStringLiteral("pool.ntp.org"));
    EXPECT_EQ(cbServer().count(), 5);
    EXPECT_EQ(cbEvery().count(), 7);
    EXPECT_TRUE(lbDiff().font().bold());
    // The arguments are server index, interval index, next sync time and last sync time, as the
    // later calls show. A last sync of 0 is shown as Never.
    page.LoadSync(0, 0, 0, 0);
    EXPECT_EQ(lbLastSync().text(), QStringLiteral("Последняя удачная синхронизация: Never"));
    // Index 9 lies past the five servers and 7 past the seven intervals, so neither combo box
    // selects an entry.
    page.LoadSync(9, 7, 0, 0);
    EXPECT_EQ(page.ServerIndex(), -1);
    EXPECT_EQ(page.EveryIndex(), -1);
}

TEST_F(SyncPageTest, GetShowsTheServersTimeAndTheDifferenceWhichThenRunsOn)
{
    // A positive skew puts the server ahead, and the difference text then starts with "- ". The
    // negative skew further below gives "+ ".
    server.skewMicros = 1500000; // the computer is 1.5 s behind
    page.ShowSyncTab();
    // ShowSyncTab alone leaves the one-second ticking timer idle. Only showing the widget starts
    // it, and hiding stops it.
    EXPECT_FALSE(TimerAtom().isActive()) << "the clocks run while the page is seen";
    page.show();
    EXPECT_TRUE(TimerAtom().isActive());
    EXPECT_EQ(TimerAtom().interval(), 1000);
    Click(bGet());
    EXPECT_TRUE(lbDiff().text().startsWith(QStringLiteral("- 00:00:01.")))
        << lbDiff().text().toStdString();
    // Times are doubles counted in days, with kSecond and kHour as fractions of a day. The
    // tolerance here is 50 ms.
    const double server = page.LastServerTime();
    EXPECT_NEAR(server, clock.Now() + 1.5 * kSecond, 0.05 * kSecond);
    EXPECT_EQ(lbServerTime().text(), DateTimeText(server));
    EXPECT_TRUE(setter.rightRequests.isEmpty()) << "getting sets nothing";

    // After ten seconds and one tick, both labels have moved on by ten seconds. The server time
    // runs on from the measured offset, not from a new query.
    clock.Advance(10 * kSecond);
    Fire(page, "TimerAtom");
    EXPECT_EQ(lbLocalTime().text(), DateTimeText(clock.Now()));
    EXPECT_EQ(lbServerTime().text(), DateTimeText(server + 10 * kSecond));
    page.hide();
    EXPECT_FALSE(TimerAtom().isActive());
}

TEST_F(SyncPageTest, ASilentServerIsAnErrorAndLeavesNothingToShow)
{
    // The first Get succeeds so that there is a server time to lose. The mangle hook then empties
    // every reply, and the 300 ms timeout ends the silent query quickly.
    server.skewMicros = 1500000;
    Click(bGet());
    ASSERT_NE(page.LastServerTime(), 0);
    server.mangle = [](QByteArray& r) { r.clear(); };
    client.SetTimeoutMs(300);
    Click(bGet());
    EXPECT_EQ(lbDiff().text(), QStringLiteral("Ошибка получения времени"));
    EXPECT_TRUE(lbServerTime().text().isEmpty());
    // A failure resets the last server time to 0, and the next tick leaves the server label empty.
    EXPECT_EQ(page.LastServerTime(), 0);
    Fire(page, "TimerAtom");
    EXPECT_TRUE(lbServerTime().text().isEmpty());
}

// The page keeps its one text for a failure; why it failed is on standard error.
TEST_F(SyncPageTest, AFailureShowsOneTextAndItsReasonGoesToStandardError)
{
    client.SetTimeoutMs(300);
    server.mangle = [](QByteArray& r) { r.clear(); };
    // The empty entry keeps SetUp's address of the fake server, which reaches a server that never
    // answers. The name under the reserved .invalid domain cannot be resolved at all, so the two
    // reasons differ.
    for (const char* typed : {"", "no-such-host.invalid"}) {
        if (*typed)
            cbServer().setEditText(QLatin1String(typed));
        for (QPushButton* button : {&bGet(), &bUpdate()}) {
            testing::internal::CaptureStderr();
            button->click();
            EXPECT_TRUE(RunEventsUntil([&] { return bGet().isEnabled(); }));
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(lbDiff().text(), QStringLiteral("Ошибка получения времени"));
            // A reachable but silent server is reported as "no answer from …". An unresolvable
            // name is reported as the name followed by a colon.
            const std::string reason = *typed ? "no-such-host.invalid: " : "no answer from ";
            EXPECT_NE(said.find(reason), std::string::npos) << said;
        }
    }
}

// "Применить" asks before moving the clock by more than 1000 s; the schedule never moves it
// that far, and says why on the page and once on standard error.
TEST_F(SyncPageTest, AServerFarOffIsSetOnlyOnTheUsersWord)
{
    // 3652 days × 86400 s = 315,532,800 s, or about 3.16e14 µs, which fits in a qint64.
    constexpr qint64 kTenYears = 3652 * 86400 * Q_INT64_C(1000000);
    const QString tooFar = QStringLiteral("Разница больше 1000 с, не применено");
    // The fake dialogs record every message shown and answer from the queue in answers.
    page.SetDialogs(dialogs);
    server.skewMicros = kTenYears;

    // Interval index 1, with the next sync an hour in the past, makes the schedule due the moment
    // its timer fires.
    page.LoadSync(0, 1, clock.Now() - kHour, 0);
    cbServer().setEditText(server.Server());
    testing::internal::CaptureStderr();
    Fire(page, "TimerSync");
    EXPECT_TRUE(RunEventsUntil([&] { return bGet().isEnabled(); }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lbDiff().text(), tooFar);
    EXPECT_TRUE(setter.times.isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "the schedule asks no one";
    // One newline means the refusal is written to standard error as exactly one line.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("not set"), std::string::npos) << said;
    EXPECT_TRUE(Stored("LastSync").isEmpty());

    // Each Click consumes one queued answer. No leaves the clock alone, and Yes sets it.
    for (const auto answer : {Dialogs::Answer::No, Dialogs::Answer::Yes}) {
        dialogs.answers.push_back(answer);
        Click(bUpdate());
    }
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Кварвел"));
    // Only the first ten characters of the text for ten years ahead are compared.
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Время на сервере: ") +
                                                 DateTimeText(clock.Now() + 3652).left(10)))
        << dialogs.shown[0].text.toStdString();
    ASSERT_EQ(setter.times.size(), 1) << "only the answer yes sets the clock";
    EXPECT_EQ(lbDiff().text(), QStringLiteral("Время синхронизировано"));
}

TEST_F(SyncPageTest, ApplySetsTheClockRecordsTheMomentAndStopsShowingAServerTime)
{
    server.skewMicros = 5000000;
    Click(bGet());
    Click(bUpdate());
    EXPECT_EQ(lbDiff().text(), QStringLiteral("Время синхронизировано"));
    EXPECT_TRUE(lbServerTime().text().isEmpty());
    // The setter is asked for the right with true, which lets it ask the user. The schedule passes
    // false.
    EXPECT_EQ(setter.rightRequests, QList<bool>{true}) << "the user may be asked";
    ASSERT_EQ(setter.times.size(), 1);
    EXPECT_TRUE(flag) << "the clock-change notice will lower it";
    EXPECT_EQ(lbLastSync().text(),
              QStringLiteral("Последняя удачная синхронизация: ") + DateTimeText(clock.Now()));
    // The stored text keeps whole seconds.
    EXPECT_NEAR(ParseSettingsDateTime(Stored("LastSync")).value_or(0), clock.Now(), kSecond);
    Fire(page, "TimerAtom");
    EXPECT_TRUE(lbServerTime().text().isEmpty()) << "no server time after an apply";
}

TEST_F(SyncPageTest, FailedOrSystemKeptApplyRecordsNothing)
{
    // With accept off, setting the clock fails. The page shows the general error, and the second
    // callback lowers flag again.
    setter.accept = false;
    Click(bUpdate());
    EXPECT_EQ(lbDiff().text(), QStringLiteral("Ошибка получения времени"));
    EXPECT_FALSE(flag) << "lowered again after the failed apply";

    // When the system keeps the time itself, nothing is set or stored, and the last sync stays
    // Never.
    setter.right = SystemClockSetter::Right::SystemSynchronises;
    Click(bUpdate());
    EXPECT_EQ(lbDiff().text(), QStringLiteral("Время синхронизируется системой"));
    EXPECT_TRUE(Stored("LastSync").isEmpty());
    EXPECT_EQ(lbLastSync().text(), QStringLiteral("Последняя удачная синхронизация: Never"));

    // Getting the time still shows the difference.
    server.skewMicros = -250000;
    Click(bGet());
    EXPECT_TRUE(lbDiff().text().startsWith(QStringLiteral("+ 00:00:00.2")))
        << lbDiff().text().toStdString();
}

TEST_F(SyncPageTest, TheScheduleSetsTheClockWithoutAskingTheUser)
{
    // Three days ago, in the day unit of these times. Interval index 0 is Никогда, so the first
    // firing contacts no server.
    const double past = clock.Now() - 3;
    page.LoadSync(0, 0, past, 0);
    cbServer().setEditText(server.Server()); // typed over the chosen entry
    Fire(page, "TimerSync");
    EXPECT_EQ(server.requests, 0) << "Никогда";
    EXPECT_TRUE(setter.rightRequests.isEmpty());

    // Index 1 syncs hourly. The next due time is counted from now, an hour ahead, and not stepped
    // on from the old time three days back.
    cbEvery().setCurrentIndex(1);
    Fire(page, "TimerSync");
    EXPECT_TRUE(RunEventsUntil([&] { return bGet().isEnabled(); }));
    EXPECT_EQ(setter.rightRequests, QList<bool>{false});
    EXPECT_EQ(setter.times.size(), 1);
    EXPECT_NEAR(page.NextSyncTime(), clock.Now() + kHour, 1e-9);
    EXPECT_NEAR(ParseSettingsDateTime(Stored("NextSync")).value_or(0), clock.Now() + kHour,
                kSecond);
    // Right after a sync the next one is an hour away, so this firing neither queries nor asks for
    // the right.
    Fire(page, "TimerSync");
    RunEventsUntil([&] { return bGet().isEnabled(); });
    EXPECT_EQ(setter.rightRequests.size(), 1) << "missed intervals are not caught up";

    // Without the right already granted the schedule fails, and the due time has moved on.
    setter.right = SystemClockSetter::Right::Refused;
    clock.Advance(kHour + kMinute);
    Fire(page, "TimerSync");
    EXPECT_TRUE(RunEventsUntil([&] { return bGet().isEnabled(); }));
    EXPECT_EQ(lbDiff().text(), QStringLiteral("Ошибка получения времени"));
    EXPECT_EQ(setter.rightRequests, (QList<bool>{false, false}));
    EXPECT_NEAR(page.NextSyncTime(), clock.Now() + kHour, 1e-9);
}

// The schedule sleeps until its next due moment: one single-shot timer, armed just after
// NextSync (never before the program has settled, never for more than an hour), or not at all.
TEST_F(SyncPageTest, TheScheduleArmsOneTimerForItsNextDueMoment)
{
    // Tolerance example: 600000 ms gives ±(30000 + 1000) = ±31000 ms.
    const auto expectArmed = [&](int ms, const char* what) {
        ASSERT_TRUE(TimerSync().isActive()) << what;
        EXPECT_TRUE(TimerSync().isSingleShot()) << what;
        // A coarse timer may move by 5 %.
        EXPECT_NEAR(TimerSync().remainingTime(), ms, ms * 0.05 + 1000) << what;
    };
    EXPECT_FALSE(TimerSync().isActive()) << "nothing is scheduled before the settings say so";
    // The page has just been made, so an overdue sync is put off by 65 s rather than run at once.
    page.LoadSync(0, 1, clock.Now() - kHour, 0);
    expectArmed(65000, "an overdue synchronisation waits for the program to settle");

    // Two minutes on, the settling delay no longer applies, so an overdue sync arms at 0 ms.
    clock.Advance(2 * kMinute);
    struct Case
    {
        const char* what;
        int every;
        double next;
        int ms; // -1: not armed
    };
    // Three days ahead on interval index 6 is capped at one hour, 3600000 ms. Interval 0, an index
    // past the seven entries and -1 all leave the timer stopped.
    const Case cases[] = {
        {"in ten minutes", 1, 10 * kMinute, 600000},
        {"overdue", 1, -kHour, 0},
        {"in three days", 6, 3, 3600000},
        {"never", 0, 10 * kMinute, -1},
        {"past the list", 9, 10 * kMinute, -1},
        {"no entry", -1, 10 * kMinute, -1},
    };
    for (const Case& c : cases) {
        page.LoadSync(0, c.every, clock.Now() + c.next, 0);
        if (c.ms < 0)
            EXPECT_FALSE(TimerSync().isActive()) << c.what;
        else
            expectArmed(c.ms, c.what);
    }
}

TEST_F(SyncPageTest, TheScheduleRearmsOnEveryChangeAndSynchronisesWhenItsTimerRunsOut)
{
    // With the system keeping the time, a due sync ends without a query, so the test needs no
    // network answer.
    setter.right = SystemClockSetter::Right::SystemSynchronises; // no server is asked
    clock.Advance(2 * kMinute);
    page.LoadSync(0, 1, clock.Now() + 10 * kMinute, 0);
    ASSERT_TRUE(TimerSync().isActive());
    EXPECT_NEAR(TimerSync().remainingTime(), 600000, 31000);

    // Each change of the interval combo box rearms or stops the timer at once.
    cbEvery().setCurrentIndex(0);
    EXPECT_FALSE(TimerSync().isActive()) << "Никогда";
    cbEvery().setCurrentIndex(1);
    EXPECT_NEAR(TimerSync().remainingTime(), 600000, 31000);

    // Get leaves sync busy. A firing that finds a query under way rearms for 65 s instead of
    // starting a second operation.
    bGet().click();
    ASSERT_TRUE(sync.IsBusy());
    Fire(page, "TimerSync");
    EXPECT_NEAR(TimerSync().remainingTime(), 65000, 4000) << "a query under way: again later";
    EXPECT_TRUE(RunEventsUntil([&] { return bGet().isEnabled(); }));

    // After a clock step, ClockChanged recomputes the wait from the stored due time: 10 minutes
    // less 9 leaves 60000 ms.
    clock.Advance(9 * kMinute); // the clock was set on
    page.ClockChanged();
    EXPECT_NEAR(TimerSync().remainingTime(), 60000, 4000);
    EXPECT_TRUE(setter.rightRequests.isEmpty());

    // Two more minutes make the sync a minute overdue. The timer is armed to run out at once and
    // then syncs through the event loop.
    clock.Advance(2 * kMinute);
    page.ClockChanged();
    EXPECT_LE(TimerSync().remainingTime(), 1);
    EXPECT_TRUE(RunEventsUntil([&] { return setter.rightRequests.size() == 1; }))
        << "the timer runs out at once and synchronises";
    EXPECT_TRUE(RunEventsUntil([&] { return !sync.IsBusy(); }));
    EXPECT_EQ(lbDiff().text(), QStringLiteral("Время синхронизируется системой"));
    EXPECT_NEAR(page.NextSyncTime(), clock.Now() + kHour, 1e-9);
    ASSERT_TRUE(TimerSync().isActive()) << "armed for the next one";
    // 3600000 ms × 5 % + 1000 = 181000 ms of tolerance.
    EXPECT_NEAR(TimerSync().remainingTime(), 3600000, 181000);
}

TEST_F(SyncPageTest, NothingRunsWhileSynchronisationIsOff)
{
    // Checks every QTimer child of the page, the one-second ticking timer included.
    const auto expectNoTimer = [&](const char* when) {
        for (const QTimer* timer : page.findChildren<QTimer*>())
            EXPECT_FALSE(timer->isActive()) << when << ": " << timer->objectName().toStdString();
    };
    // Interval 0 with an hour-old due time: neither loading, showing, a clock step nor switching
    // the interval on and back off may leave a timer running or ask for the right.
    page.LoadSync(0, 0, clock.Now() - kHour, 0);
    expectNoTimer("loaded");
    page.show();
    page.hide();
    expectNoTimer("shown and hidden");
    clock.Advance(1);
    page.ClockChanged();
    expectNoTimer("after a clock step");
    cbEvery().setCurrentIndex(2);
    cbEvery().setCurrentIndex(0);
    expectNoTimer("switched on and off again");
    EXPECT_TRUE(setter.rightRequests.isEmpty());
}

// Most runs never show the page: the schedule runs without its controls, and they come up with
// what was loaded and what the schedule is doing.
TEST_F(SyncPageTest, TheScheduleRunsBeforeTheControlsAreMade)
{
    // The fixture's sync, clock and settings are shared, while each case makes its own page, which
    // is never shown and has no controls until ShowSyncTab.
    setter.right = SystemClockSetter::Right::SystemSynchronises; // no server is asked
    const double lastSync = clock.Now() - kHour;
    const QString never = QStringLiteral("Последняя удачная синхронизация: Never");
    struct Case
    {
        int server;
        int every;
        double lastSync;
        int shownServer;
        int shownEvery;
        bool scheduled;
        QString lastSyncText;
    };
    // Case 1 is a valid server and hourly schedule with a last sync an hour ago. Case 2 has both
    // indexes out of range. Case 3 has no server and the interval Никогда. Only case 1 schedules.
    const Case cases[] = {
        {2, 1, lastSync, 2, 1, true,
         QStringLiteral("Последняя удачная синхронизация: ") + DateTimeText(lastSync)},
        {9, 7, 0, -1, -1, false, never},
        {-1, 0, 0, -1, 0, false, never},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.server);
        SyncPage held{sync, clock, settings};
        setter.rightRequests.clear();
        // The next sync three days back makes the first firing due at once for a scheduled case.
        held.LoadSync(c.server, c.every, clock.Now() - 3, c.lastSync);
        EXPECT_EQ(held.ServerIndex(), c.shownServer) << name;
        EXPECT_EQ(held.EveryIndex(), c.shownEvery) << name;
        Fire(held, "TimerSync");
        // Compared by size first: Qt compares two empty lists through a null pointer.
        ASSERT_EQ(setter.rightRequests.size(), c.scheduled ? 1 : 0) << name;
        if (c.scheduled) {
            EXPECT_FALSE(setter.rightRequests.front()) << name << ": the schedule never asks";
        }
        EXPECT_EQ(held.findChild<QWidget*>(), nullptr) << name << ": the schedule needs none";

        // The controls come up with the held indexes and last sync text. Get stays disabled while
        // the scheduled operation is still running.
        held.ShowSyncTab();
        EXPECT_EQ(Find<QComboBox>(held, "cbServer").currentIndex(), c.shownServer) << name;
        EXPECT_EQ(Find<QComboBox>(held, "cbEvery").currentIndex(), c.shownEvery) << name;
        EXPECT_EQ(Find<QLabel>(held, "lbLastSync").text(), c.lastSyncText) << name;
        EXPECT_EQ(Find<QPushButton>(held, "bGet").isEnabled(), !c.scheduled)
            << name << ": one operation at a time";
        EXPECT_TRUE(RunEventsUntil([&] { return !sync.IsBusy(); })) << name;
        EXPECT_TRUE(Find<QPushButton>(held, "bGet").isEnabled()) << name;
        if (c.scheduled) {
            EXPECT_EQ(Find<QLabel>(held, "lbDiff").text(),
                      QStringLiteral("Время синхронизируется системой"));
            EXPECT_NEAR(held.NextSyncTime(), clock.Now() + kHour, 1e-9);
        }
    }
}

// ---- the zone page ------------------------------------------------------------------------

class ZonePageTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The zone table is written into a fresh temporary directory for each test.
    QString table = dir.filePath(QStringLiteral("TimeZones.ini"));
    std::optional<bool> daylight = false;
    // The lambda answers whether summer time is in force. std::nullopt stands for a query that
    // failed.
    ZonePage page{table, [this] { return daylight; }};

    void SetUp() override
    {
        SetCurrentLocale(LocaleInfo::Russian());
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Two zones with CRLF lines: Kabul at 4.5 hours all year, and London at 0 in winter and 1
        // in summer.
        file.write("[Kabul]\r\nGMT=+04:30\r\nGmtSummer=4.5\r\nGmtWinter=4.5\r\n"
                   "[London]\r\nGMT=00:00\r\nGmtSummer=1\r\nGmtWinter=0\r\n");
    }

    // The built page's controls, found by the names tools use.
    template <typename T> static T& Control(const ZonePage& from, const char* name)
    {
        T* control = from.findChild<T*>(QLatin1String(name));
        if (!control)
            throw std::runtime_error(name);
        return *control;
    }
    static QCheckBox& ShowZone(const ZonePage& p)
    {
        return Control<QCheckBox>(p, "chbShowTimeZone");
    }
    static QCheckBox& ShowZDate(const ZonePage& p) { return Control<QCheckBox>(p, "chbShowZDate"); }
    static QLineEdit& Prefix(const ZonePage& p) { return Control<QLineEdit>(p, "edPrefix"); }
    static QListWidget& Zones(const ZonePage& p) { return Control<QListWidget>(p, "ListZones"); }
};

TEST_F(ZonePageTest, ControlsAreMadeOnceWithTheirNamesAndTexts)
{
    EXPECT_EQ(page.findChild<QWidget*>(), nullptr) << "no control before Build";
    page.Build();
    const auto controls = page.findChildren<QWidget*>();
    for (const char* name : {"chbShowTimeZone", "chbShowZDate", "grpnTimezone", "edPrefix",
                             "lbSelectZone", "ListZones"})
        EXPECT_TRUE(page.findChild<QWidget*>(QLatin1String(name))) << name;
    EXPECT_EQ(ShowZone(page).text(), QStringLiteral("Показать &часовой пояс"));
    const auto* lbSelectZone = page.findChild<QLabel*>(QStringLiteral("lbSelectZone"));
    ASSERT_TRUE(lbSelectZone);
    EXPECT_EQ(lbSelectZone->text(), QStringLiteral("Пожалуйста, в&ыберите часовой пояс:"));
    // The second Build must return the same children list, the same objects in the same order.
    page.Build();
    EXPECT_EQ(page.findChildren<QWidget*>(), controls) << "a second Build makes nothing";
}

TEST_F(ZonePageTest, TheStoredZoneIsSelectedAndItsKeysSaved)
{
    // Calling FillZoneList before Build holds index 1 (London) until the list widget exists.
    page.FillZoneList(1);
    page.Build();
    ASSERT_EQ(Zones(page).count(), 2);
    // The item text is the section's GMT value in parentheses, followed by the section name.
    EXPECT_EQ(Zones(page).item(0)->text(), QStringLiteral("(+04:30) Kabul"));
    EXPECT_EQ(Zones(page).currentRow(), 1);
    // London's winter offset is 0 and its summer offset is 1. An unknown daylight state falls back
    // to winter.
    EXPECT_EQ(page.CurrentZoneOffset(), 0);
    daylight = true;
    EXPECT_EQ(page.CurrentZoneOffset(), 1);
    daylight = std::nullopt;
    EXPECT_EQ(page.CurrentZoneOffset(), 0) << "a failed question means winter";

    int chosen = 0;
    page.OnZoneChosen = [&] { ++chosen; };
    Prefix(page).setText(QStringLiteral("KABUL"));
    Zones(page).setCurrentRow(0);
    // ChooseZone calls OnZoneChosen once and takes row 0, Kabul, as the zone whose keys are saved.
    page.ChooseZone();
    EXPECT_EQ(chosen, 1);
    const auto keys = page.ZoneKeysToSave();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->itemZone, QStringLiteral("0"));
    // The offset comes back as "4,5", not as the table's "4.5".
    EXPECT_EQ(keys->gmt, QStringLiteral("4,5"));
    EXPECT_EQ(page.Options().prefix, QStringLiteral("KABUL")) << "the controls hold it now";
}

// Before Build the page holds what it was given and answers from it; Build puts it into the
// controls, which answer the same from then on.
TEST_F(ZonePageTest, HeldValuesGoIntoTheControlsWhenTheyAreMade)
{
    struct Case
    {
        ZoneOptions options;
        int itemZone;
        int row;
        std::optional<QString> gmt;
    };
    // Rows 0 and 1 exist. Index 2 lies past the two entries and -1 is none, so both select nothing
    // and save no keys. London's offset is "0", its winter value, because daylight is false.
    const Case cases[] = {
        {{true, false, QStringLiteral("KABUL")}, 0, 0, QStringLiteral("4,5")},
        {{false, true, QStringLiteral("LONDON")}, 1, 1, QStringLiteral("0")},
        {{true, true, QString()}, 2, -1, std::nullopt},
        {{false, false, QStringLiteral("X")}, -1, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string name = c.options.prefix.toStdString();
        ZonePage held{table, [this] { return daylight; }};
        held.SetOptions(c.options);
        held.FillZoneList(c.itemZone);
        // The same checks run twice, with Build at the end of the first pass. Calling Build after
        // the second pass makes nothing new, as the first test shows.
        for (const char* when : {"before Build", "after Build"}) {
            const ZoneOptions options = held.Options();
            EXPECT_EQ(options.showZone, c.options.showZone) << name << when;
            EXPECT_EQ(options.showZDate, c.options.showZDate) << name << when;
            EXPECT_EQ(options.prefix, c.options.prefix) << name << when;
            const auto keys = held.ZoneKeysToSave();
            EXPECT_EQ(keys ? std::optional(keys->gmt) : std::nullopt, c.gmt) << name << when;
            // An item index is expected exactly when an offset is, and as its decimal text.
            EXPECT_EQ(keys ? std::optional(keys->itemZone) : std::nullopt,
                      c.gmt ? std::optional(QString::number(c.itemZone)) : std::nullopt)
                << name << when;
            held.Build();
        }
        EXPECT_EQ(ShowZone(held).isChecked(), c.options.showZone) << name;
        EXPECT_EQ(ShowZDate(held).isChecked(), c.options.showZDate) << name;
        EXPECT_EQ(Prefix(held).text(), c.options.prefix) << name;
        EXPECT_EQ(Zones(held).count(), 2) << name;
        EXPECT_EQ(Zones(held).selectedItems().size(), c.row < 0 ? 0 : 1) << name;
        if (c.row >= 0) {
            EXPECT_EQ(Zones(held).currentRow(), c.row) << name;
        }

        // Values given later go straight into the controls.
        held.SetOptions({!c.options.showZone, !c.options.showZDate, QStringLiteral("PARIS")});
        EXPECT_EQ(ShowZone(held).isChecked(), !c.options.showZone) << name;
        EXPECT_EQ(ShowZDate(held).isChecked(), !c.options.showZDate) << name;
        EXPECT_EQ(Prefix(held).text(), QStringLiteral("PARIS")) << name;
    }
}

TEST_F(ZonePageTest, AStoredZoneOutsideTheListSelectsNothingAndSavesNothing)
{
    // Index 26 lies far past the two-entry table.
    page.FillZoneList(26);
    page.Build();
    EXPECT_TRUE(Zones(page).selectedItems().isEmpty());
    EXPECT_EQ(page.CurrentZoneOffset(), 0);
    EXPECT_FALSE(page.ZoneKeysToSave());
}

// The arrow keys choose a zone as a click does; the program's own selection is no choice.
TEST_F(ZonePageTest, AZoneChosenWithTheKeysIsAppliedAtOnce)
{
    int chosen = 0;
    page.OnZoneChosen = [&] { ++chosen; };
    page.Build(); // as the main window does before it shows the page
    page.show();
    // Key clicks reach only the focused widget of an active window, so the test waits for
    // activation before it sends any.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    Zones(page).setFocus();
    // Selecting a row from code does not call OnZoneChosen, and chosen stays at 0.
    page.FillZoneList(1);
    EXPECT_EQ(chosen, 0);
    // Up moves from London, row 1, to Kabul, row 0. Down moves back. Each step calls OnZoneChosen
    // once.
    QTest::keyClick(&Zones(page), Qt::Key_Up);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(page.ZoneKeysToSave()->itemZone, QStringLiteral("0"));
    QTest::keyClick(&Zones(page), Qt::Key_Down);
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(page.ZoneKeysToSave()->itemZone, QStringLiteral("1"));
}

// The caption goes before the zone's time on the desktop clock's line.
TEST_F(ZonePageTest, TheCaptionTakesAtMost32Characters)
{
    // "ZANZIBAR-" is 9 characters, and five of them make 45, so 13 characters are cut both when
    // the options are set and when the caption is typed.
    const QString caption = QStringLiteral("ZANZIBAR-").repeated(5);
    page.Build();
    page.SetOptions({true, false, caption});
    EXPECT_EQ(page.Options().prefix, caption.left(32)) << "as the settings file held it";
    Prefix(page).clear();
    QTest::keyClicks(&Prefix(page), caption);
    EXPECT_EQ(Prefix(page).text(), caption.left(32)) << "as typed";
}

} // namespace
