// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms/AlarmEngine.h"
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "base/ValueText.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeSystemClockSetter.h"
#include "timesync/SyncSchedule.h"
#include "timesync/TimeSync.h"

#include "FakeSntpServer.h"
#include "PrintTo.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace quarvel;

namespace {

// Date-times are day counts with the time of day as the fraction, so the two encodings simply add;
// 1 January 2008, 09:00 gives 39448.375, the value ValueTextTest prints as 01.01.2008 9:00:00.
double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// ---- texts --------------------------------------------------------------------------------

TEST(SyncTextTest, DifferenceIsSignedHoursMinutesSecondsAndMilliseconds)
{
    // The milliseconds print as a bare number, not padded: 1.5 s gives ".500", 7 ms gives ".7" and
    // 4.056 s gives ".56". Only the time of day survives, so 25 hours shows 01:00:00. Rounding to
    // the millisecond comes before that wrap, so 23:59:59.9996 becomes a full day and prints as
    // zero. A difference that rounds to zero keeps its sign, as -0.4 ms shows.
    const struct
    {
        double difference;
        const char* text;
    } cases[] = {
        {-1.5 * kSecond, "- 00:00:01.500"},
        {7 * kSecond / 1000, "+ 00:00:00.7"},
        {0, "+ 00:00:00.0"},
        {25 * kHour, "+ 01:00:00.0"},
        {-(2 * kHour + 3 * kMinute + 4.056 * kSecond), "- 02:03:04.56"},
        {0.9996 * kSecond, "+ 00:00:01.0"},
        {-0.0004 * kSecond, "- 00:00:00.0"},
        {23 * kHour + 59 * kMinute + 59.9996 * kSecond, "+ 00:00:00.0"},
    };
    // Each case carries its expected text as the failure label, so a mismatch names its row.
    for (const auto& c : cases)
        EXPECT_EQ(DifferenceText(c.difference), QString::fromLatin1(c.text)) << c.text;
}

TEST(SyncTextTest, ListsAndLastSyncLabel)
{
    // Index 0 of the interval names is the "never" entry, which SyncScheduleTest shows schedules
    // nothing.
    const QStringList servers = SntpServers();
    ASSERT_EQ(servers.size(), 5);
    EXPECT_EQ(servers.first(), QStringLiteral("pool.ntp.org"));
    EXPECT_EQ(SyncIntervalNames().first(), QStringLiteral("Никогда"));
    EXPECT_EQ(SyncIntervalNames().size(), 7);
    // A last-sync moment of 0 means never synchronised and gives the untranslated word Never after
    // the Russian label.
    EXPECT_EQ(LastSyncText(0, LocaleInfo::Russian()),
              QStringLiteral("Последняя удачная синхронизация: Never"));
    // The hour is not zero-padded, as 9:05:03 shows.
    EXPECT_EQ(LastSyncText(At(2008, 1, 7, 9, 5, 3), LocaleInfo::Russian()),
              QStringLiteral("Последняя удачная синхронизация: 07.01.2008 9:05:03"));
}

// ---- the schedule -------------------------------------------------------------------------

class SyncScheduleTest : public ::testing::Test
{
protected:
    // dir must be declared before settings: members initialise in declaration order, and settings
    // takes its path from dir. Each test gets a fresh directory, so no Quarvel.ini exists at its
    // start.
    QTemporaryDir dir;
    QString settings = dir.filePath(QStringLiteral("Quarvel.ini"));

    // RecordLastSync takes no locale, yet the tests expect Russian text, so the current locale is
    // set before every test.
    void SetUp() override { SetCurrentLocale(LocaleInfo::Russian()); }

    // Reads a date-time back from the [Options] section. An absent or empty key gives nullopt, so
    // a test can tell an unwritten key from a written zero.
    std::optional<double> Stored(const char* key)
    {
        const QString text =
            IniFile(settings).ReadString(QStringLiteral("Options"), QString::fromLatin1(key), {});
        if (text.isEmpty())
            return std::nullopt;
        return ParseSettingsDateTime(text);
    }
};

// Only entries 1 to 6 are intervals. 0 means never, and any other number is handled the same way,
// even with a due time twenty years before the check; nothing is written either.
TEST_F(SyncScheduleTest, NeverOrAnUnknownEntrySchedulesNothing)
{
    // The second argument is the due time the schedule starts from; NextSyncTime returns it
    // unchanged until a check runs.
    SyncSchedule schedule(settings, At(2000, 1, 1));
    for (int every : {0, -1, 7, 100})
        EXPECT_FALSE(schedule.CheckSchedule(every, At(2020, 1, 1))) << every;
    EXPECT_EQ(schedule.NextSyncTime(), At(2000, 1, 1));
    EXPECT_FALSE(Stored("NextSync"));
}

TEST_F(SyncScheduleTest, EachIntervalIsAddedToTheMomentOfTheCheck)
{
    // The table is indexed by entry: 1, 3 and 12 hours, then 1, 3 and 7 whole days, since one day
    // is 1.0. Index 0 only pads the table. Entry 2 checked at 12:00:05 gives 15:00:05.
    const double intervals[] = {0, kHour, 3 * kHour, 12 * kHour, 1, 3, 7};
    for (int every = 1; every <= 6; ++every) {
        // Every round's schedule shares one settings file, so each round overwrites NextSync; the
        // due time 0 makes the first check run.
        SyncSchedule schedule(settings, 0); // never synchronised: due at the first check
        const double now = At(2024, 3, 10, 12, 0, 5);
        ASSERT_TRUE(schedule.CheckSchedule(every, now)) << every;
        EXPECT_NEAR(schedule.NextSyncTime(), now + intervals[every], 1e-9) << every;
        // The stored value went through text, so it is compared to the millisecond rather than
        // exactly.
        EXPECT_NEAR(Stored("NextSync").value_or(0), now + intervals[every], kSecond / 1000)
            << every;
    }
}

TEST_F(SyncScheduleTest, SeveralMissedIntervalsGiveOneSynchronisation)
{
    // The schedule is due at 08:00 but first checked at 13:30. It runs once, and the next due time
    // is counted from the check, not from 08:00, so the missed hourly runs are not replayed.
    SyncSchedule schedule(settings, At(2024, 3, 10, 8, 0));
    const double now = At(2024, 3, 10, 13, 30); // five hourly runs missed
    int runs = 0;
    for (int check = 0; check < 5; ++check)
        runs += schedule.CheckSchedule(1, now + check * 65 * kSecond);
    EXPECT_EQ(runs, 1);
    EXPECT_NEAR(schedule.NextSyncTime(), now + kHour, 1e-9);
    // A check at exactly the due time is not due; one second later it is.
    EXPECT_FALSE(schedule.CheckSchedule(1, now + kHour)) << "due strictly after";
    EXPECT_TRUE(schedule.CheckSchedule(1, now + kHour + kSecond));
}

TEST_F(SyncScheduleTest, AnotherEntryKeepsTheStoredDueTime)
{
    // Synchronised with "7 дней" yesterday; switching to "Час" waits for the old due time.
    const double yesterday = At(2024, 3, 9, 10, 0);
    SyncSchedule schedule(settings, 0);
    // Entry 6 is seven days, so this stores yesterday plus 7 as the next due time.
    ASSERT_TRUE(schedule.CheckSchedule(6, yesterday));
    // Switching to the hourly entry does not shorten the wait. The stored due time decides, not
    // the entry, so checks 2 h, 30 h and 6 days later all say no.
    for (double hours : {2, 30, 24 * 6})
        EXPECT_FALSE(schedule.CheckSchedule(1, yesterday + hours * kHour)) << hours;
    EXPECT_NEAR(Stored("NextSync").value_or(0), yesterday + 7, kSecond / 1000);
    EXPECT_TRUE(schedule.CheckSchedule(1, yesterday + 7 + kMinute));
}

TEST_F(SyncScheduleTest, RecordLastSyncWritesTheMomentAndGivesTheLabel)
{
    SyncSchedule schedule(settings, 0);
    const double now = At(2024, 3, 10, 9, 5, 3);
    // The label uses the current locale, Russian from SetUp.
    EXPECT_EQ(schedule.RecordLastSync(now),
              QStringLiteral("Последняя удачная синхронизация: 10.03.2024 9:05:03"));
    EXPECT_NEAR(Stored("LastSync").value_or(0), now, kSecond / 1000);
    // RecordLastSync writes LastSync alone; NextSync stays unwritten.
    EXPECT_FALSE(Stored("NextSync")) << "only the one key";
}

// ---- querying and setting the clock -------------------------------------------------------

class TimeSyncTest : public ::testing::Test
{
protected:
    // Declaration order matters here. The alarm file needs dir, the engine needs the file and the
    // clock, and TimeSync needs the client, the setter and the engine.
    QTemporaryDir dir;
    IniFile alarmFile{dir.filePath(QStringLiteral("alarms.ini"))};
    FakeClock clock{At(2024, 3, 10, 7, 0)};
    AlarmEngine alarms{alarmFile, clock};
    FakeSntpServer server;
    SntpClient client;
    FakeSystemClockSetter setter;
    // Counts the raise callbacks, so a test can tell that TimeSync raised the flag even after the
    // flag was lowered again.
    int raises = 0;
    // TimeSync reaches the engine's time-set flag only through these two callbacks; the raise
    // callback also counts.
    TimeSync sync{client, setter,
                  TimeSync::TimeSetFlag{[this] {
                                            ++raises;
                                            alarms.RaiseTimeSetFlag();
                                        },
                                        [this] { alarms.LowerTimeSetFlag(); }}};

    void SetUp() override
    {
        SetCurrentLocale(LocaleInfo::Russian());
        // Every test talks to the fake server; without it listening they would all fail on
        // timeouts instead.
        ASSERT_TRUE(server.IsListening());
    }

    // Runs one Apply to its end. The callback must not run inside Apply, since IsBusy is expected
    // true right after the call; the event loop then runs until the outcome arrives. A missing
    // outcome returns nullopt, which equals no ApplyOutcome.
    std::optional<TimeSync::ApplyOutcome> Apply(bool mayAsk = true,
                                                TimeSync::ConfirmOffset confirm = {})
    {
        std::optional<TimeSync::ApplyOutcome> outcome;
        sync.Apply(
            server.Server(), mayAsk, [&](TimeSync::ApplyOutcome o) { outcome = o; },
            std::move(confirm));
        EXPECT_TRUE(sync.IsBusy());
        EXPECT_TRUE(RunEventsUntil([&] { return outcome.has_value(); }));
        EXPECT_FALSE(sync.IsBusy());
        return outcome;
    }
};

TEST_F(TimeSyncTest, QueryGivesTheServersLocalTime)
{
    // The server runs 90 s behind. serverTime is a local date-time, so it is compared with the
    // local clock minus 90 s, within 50 ms for the round trip.
    server.skewMicros = -90 * Q_INT64_C(1000000);
    std::optional<TimeSync::QueryOutcome> outcome;
    sync.Query(server.Server(), [&](const TimeSync::QueryOutcome& o) { outcome = o; });
    ASSERT_TRUE(RunEventsUntil([&] { return outcome.has_value(); }));
    ASSERT_EQ(outcome->status, SntpResult::Status::Ok);
    const double expected = FromQDateTime(QDateTime::currentDateTime()) - 90 * kSecond;
    EXPECT_NEAR(outcome->serverTime, expected, 0.05 * kSecond);
    // A query neither requests the right to set the clock nor raises the flag.
    EXPECT_TRUE(setter.rightRequests.isEmpty()) << "a query sets nothing";
    EXPECT_EQ(raises, 0);
}

TEST_F(TimeSyncTest, SetsTheServersTimeAndKeepsTheFlagOnlyForANoticeableChange)
{
    // Changes of 7 ms and 0.4 s end with the flag lowered before the outcome arrives. Changes of 5
    // s and an hour, either way, leave it raised.
    const struct
    {
        qint64 skew;
        bool flagStays; // a notice of the change will come and lower it
    } cases[] = {{7000, false},
                 {-400000, false},
                 {5 * Q_INT64_C(1000000), true},
                 {-3600 * Q_INT64_C(1000000), true}};
    for (const auto& c : cases) {
        // The flag and the recorded sets are reset so each case is judged alone; raises is not
        // reset, and reaches 4, one per set.
        alarms.LowerTimeSetFlag();
        setter.times.clear();
        server.skewMicros = c.skew;
        const qint64 before = SntpClient::SystemUtcMicroseconds();
        // An hour off needs the user's word.
        EXPECT_EQ(Apply(true, [](qint64) { return true; }), TimeSync::ApplyOutcome::Synchronised)
            << c.skew;
        const qint64 after = SntpClient::SystemUtcMicroseconds();
        ASSERT_EQ(setter.times.size(), 1) << c.skew;
        // The set time must equal the system clock shifted by the skew at some moment during the
        // Apply, with 20 ms slack.
        EXPECT_GE(setter.times[0], before + c.skew - 20000) << c.skew;
        EXPECT_LE(setter.times[0], after + c.skew + 20000) << c.skew;
        EXPECT_EQ(alarms.TimeSetFlag(), c.flagStays) << c.skew;
    }
    EXPECT_EQ(raises, 4);
    // Every Apply here passes mayAsk true, and the setter records that flag when the right is
    // requested.
    EXPECT_EQ(setter.rightRequests, (QList<bool>{true, true, true, true}));
}

TEST_F(TimeSyncTest, FailuresLeaveTheFlagDown)
{
    server.skewMicros = 10 * Q_INT64_C(1000000);

    // A refused set still follows the raise, so raises is 1, but the flag ends lowered because
    // nothing would lower it later.
    setter.accept = false; // timedated refused the set
    EXPECT_EQ(Apply(), TimeSync::ApplyOutcome::Failed);
    EXPECT_EQ(raises, 1) << "raised before the set";
    EXPECT_FALSE(alarms.TimeSetFlag()) << "no notice follows a refused set";
    setter.accept = true;

    setter.right = SystemClockSetter::Right::Refused;
    // A refused right fails, and a system that synchronises itself gives its own outcome. In both
    // cases the server is never queried, so the request count stays at the one from the first
    // Apply.
    EXPECT_EQ(Apply(), TimeSync::ApplyOutcome::Failed);
    setter.right = SystemClockSetter::Right::SystemSynchronises;
    EXPECT_EQ(Apply(), TimeSync::ApplyOutcome::SystemSynchronises);
    EXPECT_EQ(server.requests, 1) << "without the right the server is not even asked";
    EXPECT_EQ(setter.times.size(), 1);
    setter.right = SystemClockSetter::Right::Granted;

    // Clearing every reply leaves the client waiting for its timeout, shortened to 300 ms. The
    // failure comes before any raise or set.
    server.mangle = [](QByteArray& r) { r.clear(); };
    client.SetTimeoutMs(300);
    EXPECT_EQ(Apply(), TimeSync::ApplyOutcome::Failed);
    EXPECT_EQ(setter.times.size(), 1) << "no time, no set";
    EXPECT_EQ(raises, 1);
    EXPECT_FALSE(alarms.TimeSetFlag());
}

// A reply ten years ahead is more likely wrong than the clock: the schedule never moves the clock
// by more than 1000 s and says so on standard error; the button moves it only on the user's word.
TEST_F(TimeSyncTest, AServerFarOffSetsTheClockOnlyOnTheUsersWord)
{
    constexpr qint64 kSecondUs = 1000000;
    enum Word
    {
        Schedule,
        Yes,
        No
    };
    // Schedule means there is no user to ask: mayAsk is false and confirm is empty. Past the 1000
    // s limit the schedule gives TooFar, and within it, as at 999 s, it sets the clock. With a
    // user, a far offset is set only when confirm says yes, and an offset within the limit never
    // calls confirm.
    const struct
    {
        qint64 skew;
        Word word;
        TimeSync::ApplyOutcome outcome;
    } cases[] = {
        {3652 * 86400 * kSecondUs, Schedule, TimeSync::ApplyOutcome::TooFar},
        {-1001 * kSecondUs, Schedule, TimeSync::ApplyOutcome::TooFar},
        {999 * kSecondUs, Schedule, TimeSync::ApplyOutcome::Synchronised},
        {-999 * kSecondUs, Yes, TimeSync::ApplyOutcome::Synchronised}, // nothing to ask
        {3652 * 86400 * kSecondUs, Yes, TimeSync::ApplyOutcome::Synchronised},
        {-2000 * kSecondUs, No, TimeSync::ApplyOutcome::TooFar},
    };
    for (const auto& c : cases) {
        // Tags every failure in this round with the skew in seconds and the word.
        SCOPED_TRACE(testing::Message() << c.skew / kSecondUs << " s, word " << c.word);
        setter.times.clear();
        alarms.LowerTimeSetFlag();
        raises = 0;
        server.skewMicros = c.skew;
        QList<qint64> asked;
        TimeSync::ConfirmOffset confirm;
        if (c.word != Schedule)
            confirm = [&, yes = c.word == Yes](qint64 offset) {
                asked << offset;
                return yes;
            };
        // Standard error is captured across the Apply so the refusal message, or its absence, can
        // be compared exactly.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Apply(c.word != Schedule, confirm), c.outcome);
        const std::string said = testing::internal::GetCapturedStderr();
        // far follows TimeSync's own limit compared by absolute value, so -1001 s counts as far.
        const bool far = std::llabs(c.skew) > TimeSync::kLargestUnaskedMicros;
        EXPECT_EQ(asked.size(), far && c.word != Schedule ? 1 : 0);
        if (!asked.isEmpty()) {
            // The offset handed to confirm is in microseconds and must match the skew within 20
            // ms.
            EXPECT_LT(std::llabs(asked[0] - c.skew), 20000);
        }
        EXPECT_EQ(setter.times.size(), c.outcome == TimeSync::ApplyOutcome::Synchronised ? 1 : 0);
        // The flag goes up only when the clock is about to be set, never for TooFar, so raises
        // must equal the number of sets.
        EXPECT_EQ(raises, setter.times.size()) << "raised only for a set";
        if (far && c.word == Schedule) {
            // The message gives the server name and the offset in whole seconds, sign included,
            // and ends with a newline.
            EXPECT_EQ(said, QStringLiteral("Quarvel: the clock was not set from the server \"%1\": "
                                           "it is %2 s off, more than the 1000 s set without "
                                           "asking\n")
                                .arg(server.Server())
                                .arg(c.skew / kSecondUs)
                                .toStdString());
        } else {
            EXPECT_EQ(said, "");
        }
    }
}

// The page shows one text for every failure; the reason goes to standard error.
TEST_F(TimeSyncTest, AFailedQueryTellsItsReasonOnStandardError)
{
    client.SetTimeoutMs(300);
    server.mangle = [](QByteArray& r) { r.clear(); };
    // The reason names the server and the timeout in seconds, so 300 ms prints as 0.3 s. A query
    // and an apply print the same line.
    const QString silent = QStringLiteral("Quarvel: no time from the server \"%1\": no answer from "
                                          "%1 within 0.3 s\n")
                               .arg(server.Server());
    testing::internal::CaptureStderr();
    std::optional<TimeSync::QueryOutcome> queried;
    sync.Query(server.Server(), [&](const TimeSync::QueryOutcome& o) { queried = o; });
    ASSERT_TRUE(RunEventsUntil([&] { return queried.has_value(); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), silent.toStdString());

    testing::internal::CaptureStderr();
    EXPECT_EQ(Apply(), TimeSync::ApplyOutcome::Failed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), silent.toStdString());

    testing::internal::CaptureStderr();
    queried.reset();
    // The .invalid top-level name is reserved and never resolves, so the query gives a network
    // error. Only the start of the message is fixed, because the resolver's own wording follows
    // it.
    sync.Query(QStringLiteral("no-such-host.invalid"),
               [&](const TimeSync::QueryOutcome& o) { queried = o; });
    ASSERT_TRUE(RunEventsUntil([&] { return queried.has_value(); }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(queried->status, SntpResult::Status::NetworkError);
    // rfind from position 0 returns 0 only when said begins with the prefix.
    EXPECT_EQ(said.rfind("Quarvel: no time from the server \"no-such-host.invalid\": "
                         "no-such-host.invalid: ",
                         0),
              0u)
        << said;
}

TEST_F(TimeSyncTest, TheScheduleNeverAsksTheUser)
{
    // With mayAsk false the right is requested with false, so no prompt may be shown.
    EXPECT_EQ(Apply(false), TimeSync::ApplyOutcome::Synchronised);
    EXPECT_EQ(setter.rightRequests, QList<bool>{false});
}

TEST_F(TimeSyncTest, TheServerIsAskedOnlyOnceTheRightIsThere)
{
    // The right comes long after the request (a password prompt); the time set must be the
    // server's time at the set, not at the request.
    class SlowRight final : public SystemClockSetter
    {
    public:
        // CheckRight keeps the callback instead of answering, so the right stays pending, as under
        // an open prompt.
        RightDone pending;
        QList<qint64> times;
        void CheckRight(bool, RightDone done) override { pending = std::move(done); }
        void SetSystemClock(qint64 time, SetDone done) override
        {
            times.append(time);
            done(true);
        }
    } slow;
    TimeSync prompted(client, slow, {[] {}, [] {}});
    std::optional<TimeSync::ApplyOutcome> outcome;
    prompted.Apply(server.Server(), true, [&](TimeSync::ApplyOutcome o) { outcome = o; });
    // An always-false predicate just runs the event loop for 1.5 s; no server request may happen
    // in that time.
    RunEventsUntil([] { return false; }, 1500);
    EXPECT_EQ(server.requests, 0);
    ASSERT_TRUE(slow.pending);
    const qint64 granted = SntpClient::SystemUtcMicroseconds();
    // Granting the right must trigger the query. The set time comes from that query, so it is no
    // earlier than the grant minus 20 ms.
    slow.pending(SystemClockSetter::Right::Granted);
    ASSERT_TRUE(RunEventsUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, TimeSync::ApplyOutcome::Synchronised);
    EXPECT_EQ(server.requests, 1);
    ASSERT_EQ(slow.times.size(), 1);
    EXPECT_GE(slow.times[0], granted - 20000);
}

TEST_F(TimeSyncTest, AlarmsKeepFiringWhileTheServerIsSilent)
{
    AlarmRecord rec;
    rec.Type = QStringLiteral("Once");
    // The alarm is due one second after the fake clock's 07:00 start.
    rec.DateTime = At(2024, 3, 10, 7, 0, 1);
    rec.Enabled = true;
    rec.Weeks = QStringLiteral("0111110");
    alarms.AddAlarm(rec); // the engine sleeps one second, counted in real time
    int fired = 0;
    alarms.OnAlarm = [&](AlarmEngine&, const AlarmRecord&) { ++fired; };

    server.mangle = [](QByteArray& r) { r.clear(); };
    // Longer than the engine's sleep; the real five seconds are SntpTest's.
    client.SetTimeoutMs(3000);
    std::optional<TimeSync::ApplyOutcome> outcome;
    sync.Apply(server.Server(), false, [&](TimeSync::ApplyOutcome o) { outcome = o; });
    // Waiting for the request makes sure the client is already waiting on the server when the fake
    // clock moves on.
    ASSERT_TRUE(RunEventsUntil([&] { return server.requests == 1; }));
    // The engine must fire within 2.5 s of real time while Apply is still pending. This shows that
    // the wait for the server blocks neither the event loop nor the engine.
    clock.Advance(5 * kSecond);
    EXPECT_TRUE(RunEventsUntil([&] { return fired == 1; }, 2500)) << "the engine woke on time";
    EXPECT_FALSE(outcome) << "still waiting for the server";
    ASSERT_TRUE(RunEventsUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, TimeSync::ApplyOutcome::Failed);
}

TEST_F(TimeSyncTest, OneOperationAtATime)
{
    // The 300 ms delay keeps the first query running while the Apply and the second Query arrive;
    // those two must be dropped without a callback.
    server.delayMs = 300;
    int answers = 0;
    sync.Query(server.Server(), [&](const TimeSync::QueryOutcome&) { ++answers; });
    sync.Apply(server.Server(), false, [&](TimeSync::ApplyOutcome) { ++answers; });
    sync.Query(server.Server(), [&](const TimeSync::QueryOutcome&) { ++answers; });
    // Waits for the first answer, then 500 ms more, so a late callback from either dropped call
    // would be counted.
    RunEventsUntil([&] { return answers > 0 && !sync.IsBusy(); });
    RunEventsUntil([] { return false; }, 500);
    EXPECT_EQ(answers, 1);
    // The dropped Apply never reached the setter.
    EXPECT_TRUE(setter.rightRequests.isEmpty());
}

} // namespace
