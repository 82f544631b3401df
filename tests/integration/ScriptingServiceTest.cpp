// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms on a private session bus: the service over the real engine and alarm file, called
// by clients on their own connections, as scripts and the quarvel command call it.
#include "scripting/AlarmService.h"

#include "alarms/AlarmEngine.h"
#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/IniFile.h"
#include "alarms/AlarmFields.h"
#include "alarms/AlarmRules.h"
#include "scripting/ScriptingBus.h"

#include "scripting/CommandLine.h"

#include "AlarmFileText.h"
#include "ScriptingSessionBus.h"
#include "PrintTo.h"
#include "RunEvents.h"
#include "fakes/FakeClock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <unistd.h>

namespace quarvel {
namespace {

using namespace ScriptingBus;

// Monday 14 December 2026, 06:00.
const double kNow = EncodeDate(2026, 12, 14) + EncodeTime(6, 0, 0);

// What one run of a command-line verb leaves behind: the exit code it returned and all it wrote to
// its output and error streams. The code stays -1 when the verb's thread never assigned one.
struct VerbOutcome
{
    int code = -1;
    QString out;
    QString err;
};

// `quarvel arguments...` on `bus`. The verbs wait for their answers, so they run on a thread of
// their own while the service answers on this one.
VerbOutcome RunVerb(const QStringList& arguments, const QDBusConnection& bus, const Clock& clock)
{
    VerbOutcome outcome;
    // This flag is written on the verb's thread and polled on this one. It is atomic so the poll
    // reads the write without a data race.
    std::atomic<bool> done = false;
    // The lambda captures outcome and done by reference. Both outlive the thread because the join
    // below comes before the return.
    std::thread verb([&] {
        // The streams write into the outcome's strings. They are flushed before done is set, so
        // the full text is in place by the time the loop below sees done.
        QTextStream out(&outcome.out);
        QTextStream err(&outcome.err);
        // CommandLine::Run blocks on its D-Bus calls. That is why it runs here, away from the
        // thread whose event loop the service answers on.
        outcome.code = CommandLine::Run(arguments, bus, clock, out, err);
        out.flush();
        err.flush();
        done = true;
    });
    // The event loop has to keep turning on this thread, or the service never answers and the verb
    // waits forever; a bare join would hang. After 30 s the expectation fails, but the join below
    // still waits for the verb to end.
    EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }, 30000)) << "the verb never ended";
    verb.join();
    return outcome;
}

// Each test gets a fresh temporary folder, alarm file, engine and service, with the service
// published on the private bus that SessionBus provides.
class ScriptingServiceTest : public ::testing::Test, protected SessionBus
{
protected:
    QTemporaryDir temp;
    // Held by pointer because its path comes from temp, which is only checked as valid in SetUp.
    std::unique_ptr<IniFile> file;
    // Fixed at Monday 14 December 2026, 06:00, so every due time the engine works out is the same
    // on each run.
    FakeClock clock{kNow};
    std::unique_ptr<AlarmEngine> engine;
    std::unique_ptr<AlarmService> service;
    // What the windows show and what was asked of them.
    std::optional<int> windowAlarm;
    // The alarm the editor has open. While it is set, Change, Remove and SetEnabled on that id are
    // refused.
    std::optional<int> editedAlarm;
    // One entry per host callback, in the order the service made the calls, so a test can check
    // both what reached the windows and its order.
    QStringList asked;
    // What the main window's check box does when the host is asked to turn it.
    std::function<void(bool)> turnSwitch;

    // Builds the objects in dependency order: the folder, the bus, the file, the engine over the
    // file and clock, then the service over the engine.
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // ASSERT_NO_FATAL_FAILURE makes a failed Start end SetUp here, instead of going on without
        // a bus.
        ASSERT_NO_FATAL_FAILURE(Start());

        file = std::make_unique<IniFile>(temp.filePath(QStringLiteral("alarms.ini")));
        // The engine is given the file and the clock by reference, so both are created before it.
        engine = std::make_unique<AlarmEngine>(*file, clock);
        // The callbacks fill ScriptingHost in its field order: the window's alarm, snooze,
        // dismiss, stop sound, show the main window, the global switch, and the edited alarm. A
        // callback placed in the wrong slot would route a method to the wrong window action.
        ScriptingHost host{
            [this] { return windowAlarm; },
            [this](int minutes) { asked << QStringLiteral("snooze %1").arg(minutes); },
            [this] { asked << QStringLiteral("dismiss"); },
            [this] { asked << QStringLiteral("stop"); },
            [this] { asked << QStringLiteral("show"); },
            [this](bool on) {
                // The bool is formatted as a number, so turning the switch off records "switch 0",
                // as the window test expects.
                asked << QStringLiteral("switch %1").arg(on);
                // Only the global-switch tests set this hook, so in the other tests the callback
                // just records the request.
                if (turnSwitch)
                    turnSwitch(on);
            },
            [this] { return editedAlarm; },
        };
        // The host is moved into the service. The engine is passed by reference and has to outlive
        // the service.
        service = std::make_unique<AlarmService>(*engine, std::move(host));
        ASSERT_TRUE(service->Publish(Connect(QStringLiteral("service"))));
        // Publish returning true does not mean the bus name is already held. The test waits until
        // it is, so the first call does not go to a name nobody owns.
        ASSERT_TRUE(RunEventsUntil([&] { return Owned(); })) << "the name was never owned";
    }

    // The service was built over *engine, so it is destroyed first. Both go here, while the bus
    // set up by Start is still there.
    void TearDown() override
    {
        service.reset();
        engine.reset();
    }

    // Sends Add with the field map and returns the new id. An error reply fails the expectation,
    // and its missing first argument converts to 0.
    int Add(const QVariantMap& fields)
    {
        const QDBusMessage reply = Ask(Call("Add", {fields}));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).toInt();
    }

    // Reads only the first reply argument, the array of id and field-map pairs. The list of broken
    // sections in the second argument is ignored here.
    QList<AlarmEntry> List()
    {
        QList<AlarmEntry> entries;
        const QDBusMessage reply = Ask(Call("List"));
        reply.arguments().value(0).value<QDBusArgument>() >> entries;
        return entries;
    }
};

TEST_F(ScriptingServiceTest, AddListChangeEnableRemoveGoThroughTheAlarmFile)
{
    // Weeks holds seven day flags. The message's LF is stored as CRLF and given back as LF by
    // List.
    const int daily = Add({{QStringLiteral("Type"), QStringLiteral("Daily")},
                           {QStringLiteral("DateTime"), QStringLiteral("07:30")},
                           {QStringLiteral("Weeks"), QStringLiteral("0111110")},
                           {QStringLiteral("Message"), QStringLiteral("Подъём\nпора")}});
    // No Type is given, so the service stores a Once alarm, as the List check below shows.
    const int once = Add({{QStringLiteral("DateTime"), QStringLiteral("2026-12-20T09:15")}});
    // Ids start at 1 on an empty alarm file and go up by one per Add.
    EXPECT_EQ(daily, 1);
    EXPECT_EQ(once, 2);
    // Stored as the editor stores: the daily alarm moved on to its first due time, today 07:30.
    const AlarmRecord stored = engine->ReadAlarm(daily);
    EXPECT_EQ(stored.Type, QStringLiteral("Daily"));
    EXPECT_EQ(AlarmFields::IsoText(stored.DateTime), QStringLiteral("2026-12-14T07:30:00"));
    // The stored form uses CRLF line breaks, while List gives the LF form the script sent.
    EXPECT_EQ(stored.Message, QStringLiteral("Подъём\r\nпора"));
    EXPECT_TRUE(stored.Enabled);

    QList<AlarmEntry> entries = List();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].id, daily);
    EXPECT_EQ(entries[0].fields.value(QStringLiteral("Message")), QStringLiteral("Подъём\nпора"));
    EXPECT_EQ(entries[0].fields.value(QStringLiteral("Weeks")), QStringLiteral("0111110"));
    EXPECT_EQ(entries[1].fields.value(QStringLiteral("DateTime")),
              QStringLiteral("2026-12-20T09:15:00"));
    EXPECT_EQ(entries[1].fields.value(QStringLiteral("Type")), QStringLiteral("Once"));
    // RDateTime is empty while the alarm is not snoozed.
    EXPECT_EQ(entries[1].fields.value(QStringLiteral("RDateTime")), QString());
    // Icon is filled with its default of 5 as an integer, even though Add never named it.
    EXPECT_EQ(entries[1].fields.value(QStringLiteral("Icon")), 5);
    // What List gives, Add takes back whole: every field but the snooze, which is the program's.
    QVariantMap copy = entries[0].fields;
    // Add refuses RDateTime outright (see the "snooze moment" case in the next test), so the copy
    // drops it before going back in.
    copy.remove(QStringLiteral("RDateTime"));
    const int copied = Add(copy);
    EXPECT_EQ(copied, 3);
    // The copy comes back as id 3 with the same fields as the original, DateTime included.
    EXPECT_EQ(List().value(2).fields, entries[0].fields);
    // Removing the copy leaves the two alarms the rest of the test counts on.
    ASSERT_EQ(Ask(Call("Remove", {copied})).type(), QDBusMessage::ReplyMessage);

    // Change takes a partial map: only Message is replaced, and the DateTime check after it shows
    // the other fields are kept.
    EXPECT_EQ(Ask(Call("Change",
                       {once, QVariantMap{{QStringLiteral("Message"), QStringLiteral("Врач")}}}))
                  .type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(engine->ReadAlarm(once).Message, QStringLiteral("Врач"));
    EXPECT_EQ(AlarmFields::IsoText(engine->ReadAlarm(once).DateTime),
              QStringLiteral("2026-12-20T09:15:00"));

    EXPECT_EQ(Ask(Call("SetEnabled", {daily, false})).type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(engine->ReadAlarm(daily).Enabled);
    EXPECT_EQ(Ask(Call("Remove", {daily})).type(), QDBusMessage::ReplyMessage);
    entries = List();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].id, once);
    // Each alarm lives in an ini section named "Alarm" plus its id, so removing id 1 deletes
    // section Alarm1.
    EXPECT_FALSE(file->SectionExists(QStringLiteral("Alarm1")));
}

// One refused Add: a label for the failure output, the fields sent, and the exact refusal text
// expected.
struct RefusedAdd
{
    const char* what;
    QVariantMap fields;
    QString text;
};

// Every case is sent to a fresh Add. None may be stored, which the final List check confirms.
TEST_F(ScriptingServiceTest, AddRefusesWhatTheEditorRefusesWithItsText)
{
    // Builds a QVariantMap from C-string keys, so each case fits on a few lines.
    const auto f = [](std::initializer_list<std::pair<const char*, QVariant>> pairs) {
        QVariantMap map;
        for (const auto& [key, value] : pairs)
            map.insert(QLatin1String(key), value);
        return map;
    };
    // The moments are judged against the fake clock's 06:00 on 14 December, so 05:59 that day
    // counts as past.
    const RefusedAdd cases[] = {
        // The editor's rules in Russian: a script's user reads them, not the editor's box.
        {"a past one-shot moment", f({{"DateTime", QStringLiteral("2026-12-14T05:59")}}),
         QStringLiteral("Время этого будильника уже прошло. Проверьте настройки.")},
        {"no weekday",
         f({{"Type", QStringLiteral("Daily")},
            {"DateTime", QStringLiteral("07:00")},
            {"Weeks", QStringLiteral("0000000")}}),
         QStringLiteral("Выберите хотя бы один день недели.")},
        {"an empty active period",
         f({{"Type", QStringLiteral("Hourly")},
            {"Min", 5},
            {"ActiveTime", true},
            {"AfterTime", QStringLiteral("10:00")},
            {"BeforeTime", QStringLiteral("10:00")}}),
         QStringLiteral("Период активности кончается раньше, чем начинается. Проверьте "
                        "настройки.")},
        {"a day that never comes",
         f({{"Type", QStringLiteral("Annualy")},
            {"DateTime", QStringLiteral("08:00")},
            {"Day", 31},
            {"Month", 4}}),
         QStringLiteral("Такой будильник никогда не сработает: в этом месяце нет такого дня. "
                        "Проверьте день и месяц.")},
        {"an unknown field", f({{"Colour", QStringLiteral("red")}}),
         QStringLiteral("Неизвестное поле «Colour».")},
        {"the snooze moment", f({{"RDateTime", QStringLiteral("2026-12-14T08:00")}}),
         QStringLiteral("Поле «RDateTime» задаётся только откладыванием будильника.")},
        {"a number as text", f({{"Icon", QStringLiteral("5")}}),
         QStringLiteral("Поле «Icon» должно быть целым числом.")},
        {"a weekday out of range",
         f({{"Type", QStringLiteral("Weekly")},
            {"DateTime", QStringLiteral("08:00")},
            {"Week", 8}}),
         QStringLiteral("Поле «Week» должно быть от 1 до 7.")},
        {"no weekday for a weekly one",
         f({{"Type", QStringLiteral("Weekly")}, {"DateTime", QStringLiteral("08:00")}}),
         QStringLiteral("Поле «Week» должно быть от 1 до 7.")},
        {"an hourly minute past 59", f({{"Type", QStringLiteral("Hourly")}, {"Min", 60}}),
         QStringLiteral("Поле «Min» должно быть от 0 до 59.")},
        {"an unknown power action", f({{"ShutDown", QStringLiteral("reboot")}}),
         QStringLiteral("Поле «ShutDown» должно быть одним из: shutdown, restart, standby, "
                        "hibernate, logon, monitor.")},
        {"an unknown type", f({{"Type", QStringLiteral("Fortnightly")}}),
         QStringLiteral("Неизвестный тип «Fortnightly»: ожидается Once, Hourly, Daily, Weekly, "
                        "Monthly, Annualy или Regular.")},
        {"a moment that is no moment", f({{"DateTime", QStringLiteral("завтра")}}),
         QStringLiteral("Поле «DateTime» должно быть местным временем ISO 8601, например "
                        "2026-12-14T07:30, или временем суток, например 07:30.")},
        // ISO's end of day would be read as the start of the same day.
        {"the hour 24 in a moment", f({{"DateTime", QStringLiteral("2027-01-01T24:00")}}),
         QStringLiteral("Поле «DateTime» должно быть местным временем ISO 8601, например "
                        "2026-12-14T07:30, или временем суток, например 07:30. Время 24:00 не "
                        "принимается: полночь — это 00:00.")},
        {"the hour 24 alone", f({{"DateTime", QStringLiteral("24:00")}}),
         QStringLiteral("Поле «DateTime» должно быть местным временем ISO 8601, например "
                        "2026-12-14T07:30, или временем суток, например 07:30. Время 24:00 не "
                        "принимается: полночь — это 00:00.")},
        {"the hour 24 starting the active period",
         f({{"Type", QStringLiteral("Hourly")}, {"AfterTime", QStringLiteral("24:00")}}),
         QStringLiteral("Поле «AfterTime» должно быть временем суток, например 09:00. Время "
                        "24:00 не принимается: полночь — это 00:00.")},
        {"the hour 24 ending the active period",
         f({{"Type", QStringLiteral("Hourly")}, {"BeforeTime", QStringLiteral("24:00:00")}}),
         QStringLiteral("Поле «BeforeTime» должно быть временем суток, например 09:00. Время "
                        "24:00 не принимается: полночь — это 00:00.")},
        {"a stored day number out of range", f({{"DateTime", 1e9}}),
         QStringLiteral("Поле «DateTime» числом — дни от 30.12.1899 с долей суток, с 0001 по "
                        "9999 год.")},
        {"a stored time of day that is no time", f({{"AfterTime", qQNaN()}}),
         QStringLiteral("Поле «AfterTime» числом — доля суток от 0 до 1.")},
    };
    // Each case's refusal text must match exactly. The label names the case when it does not.
    for (const RefusedAdd& c : cases)
        EXPECT_EQ(Refusal(Call("Add", {c.fields})), c.text) << c.what;
    // An empty list proves that no refused case left a partial alarm behind.
    EXPECT_TRUE(List().isEmpty()) << "a refused alarm was stored";
}

// Refusals come in two kinds: an unknown id, and an id the editor holds open.
TEST_F(ScriptingServiceTest, ChangesOfAMissingOrEditedAlarmAreRefused)
{
    // The first alarm on the empty file, so id is 1 and id 7 does not exist.
    const int id = Add({{QStringLiteral("DateTime"), QStringLiteral("09:00")}});
    const QVariantMap message{{QStringLiteral("Message"), QStringLiteral("x")}};
    for (const QDBusMessage& call :
         {Call("Change", {7, message}), Call("Remove", {7}), Call("SetEnabled", {7, true})})
        EXPECT_EQ(Refusal(call), QStringLiteral("Будильника 7 нет."))
            << call.member().toStdString();
    // While the editor has the alarm open, its OK would overwrite whatever a script changed.
    editedAlarm = id;
    for (const QDBusMessage& call :
         {Call("Change", {id, message}), Call("Remove", {id}), Call("SetEnabled", {id, false})})
        EXPECT_EQ(Refusal(call), QStringLiteral("Пожалуйста, закройте окно установки будильника."))
            << call.member().toStdString();
    // Add is not blocked by the open editor and takes the next id.
    EXPECT_EQ(Add({{QStringLiteral("DateTime"), QStringLiteral("10:00")}}), id + 1)
        << "a new alarm does not touch the edited one";
    // The refused SetEnabled(false) above left the alarm on.
    EXPECT_TRUE(engine->ReadAlarm(id).Enabled);
    // An alarm not in the editor is still held to the editor's rules: 13 December at 10:00 is
    // before the clock's 14 December 06:00, so the change is refused as past.
    EXPECT_EQ(Refusal(Call("Change", {id + 1, QVariantMap{{QStringLiteral("DateTime"),
                                                           QStringLiteral("2026-12-13T10:00")}}})),
              QStringLiteral("Время этого будильника уже прошло. Проверьте настройки."));
}

// NextDue answers with an id and an ISO moment, taking a snooze into account.
TEST_F(ScriptingServiceTest, NextDueNamesTheFirstAlarmOrSnooze)
{
    // With no alarms it answers 0 and an empty string.
    QDBusMessage reply = Ask(Call("NextDue"));
    EXPECT_EQ(reply.arguments(), (QVariantList{0, QString()}));
    // The 11:00 alarm is added first and gets id 1.
    Add({{QStringLiteral("DateTime"), QStringLiteral("2026-12-14T11:00")}});
    // Added second, but 10:00 comes before 11:00, so this alarm is the one named.
    const int early = Add({{QStringLiteral("DateTime"), QStringLiteral("2026-12-14T10:00")}});
    reply = Ask(Call("NextDue"));
    EXPECT_EQ(reply.arguments(), (QVariantList{early, QStringLiteral("2026-12-14T10:00:00")}));
    // Snoozing alarm 1 by 5 minutes from 06:00 gives 06:05. That is earlier than 10:00, so the
    // snooze now wins over the earlier plain due time.
    engine->PostponeAlarm(1, 5, false); // snoozed to 06:05
    reply = Ask(Call("NextDue"));
    EXPECT_EQ(reply.arguments(), (QVariantList{1, QStringLiteral("2026-12-14T06:05:00")}));
}

// Window methods need an open window, and Snooze also needs a single alarm and a minute count from
// 1 to 1440.
TEST_F(ScriptingServiceTest, TheNotificationWindowIsReachedOnlyWhileOpen)
{
    const QString closed = QStringLiteral("Окно будильника не открыто.");
    // The argument is unsigned because the interface's Snooze takes an unsigned integer. A signed
    // one is rejected further down.
    EXPECT_EQ(Refusal(Call("Snooze", {10u})), closed);
    EXPECT_EQ(Refusal(Call("Dismiss")), closed);
    windowAlarm = 0; // several alarms or a test
    EXPECT_EQ(Refusal(Call("Snooze", {10u})),
              QStringLiteral("Окно будильника показывает не один будильник: отложить нечего."));
    windowAlarm = 3;
    // 0 and 1441 fall just outside the range 1 to 1440, so both are refused.
    EXPECT_EQ(Refusal(Call("Snooze", {0u})), QStringLiteral("Отложить можно на 1–1440 минут."));
    EXPECT_EQ(Refusal(Call("Snooze", {1441u})), QStringLiteral("Отложить можно на 1–1440 минут."));
    // None of the refusals reached the host's callbacks.
    EXPECT_TRUE(asked.isEmpty());
    // Each call is forwarded to its host callback. The recorded order below shows one callback per
    // call.
    for (const QDBusMessage& call : {Call("Snooze", {10u}), Call("Dismiss"), Call("StopSound"),
                                     Call("ShowMainWindow"), Call("SetGlobalSwitch", {false})})
        EXPECT_EQ(Ask(call).type(), QDBusMessage::ReplyMessage) << call.member().toStdString();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("snooze 10"), QStringLiteral("dismiss"),
                                  QStringLiteral("stop"), QStringLiteral("show"),
                                  QStringLiteral("switch 0")}));
    // A wrong signature is no call of the interface.
    EXPECT_EQ(Ask(Call("Snooze", {10})).type(), QDBusMessage::ErrorMessage);
    // The mismatched call added nothing to the record.
    EXPECT_EQ(asked.size(), 5);
}

// AlarmsChanged follows an Add over the bus and also a save made straight through the engine.
// AlarmRaised follows a firing.
TEST_F(ScriptingServiceTest, SignalsTellOfFiredAndChangedAlarms)
{
    Heard heard;
    // Listens on a separate connection, the way an outside script would.
    ASSERT_NO_FATAL_FAILURE(Listen(QStringLiteral("listener"), heard));
    std::vector<int> handled;
    // Replaces the program's own handler with one that records the ids it gets.
    engine->OnAlarm = [&](AlarmEngine&, const AlarmRecord& rec) { handled.push_back(rec.id); };
    // The handler is set before WatchAlarmEvent is called, and the last expectation checks it
    // still runs once the service watches the engine.
    service->WatchAlarmEvent();

    // Due at 06:01 today, one minute after the clock.
    const int id = Add({{QStringLiteral("DateTime"), QStringLiteral("06:01")},
                        {QStringLiteral("Message"), QStringLiteral("Чайник")}});
    ASSERT_TRUE(RunEventsUntil([&] { return heard.changed > 0; })) << "no AlarmsChanged after Add";
    // The windows change alarms through the engine: the editor's save, the list's check box.
    heard.changed = 0;
    AlarmRecord rec = engine->ReadAlarm(id);
    rec.Message = QStringLiteral("Чайник!");
    // Saved straight through the engine, as the windows do, without going through the bus.
    engine->SaveAlarm(rec);
    ASSERT_TRUE(RunEventsUntil([&] { return heard.changed > 0; }))
        << "no AlarmsChanged after a save";

    // 06:01:02 is past the 06:01 due time, so the next check fires the alarm.
    clock.Set(kNow + EncodeTime(0, 1, 2));
    engine->CheckAlarms();
    ASSERT_TRUE(RunEventsUntil([&] { return !heard.raised.isEmpty(); })) << "no AlarmRaised";
    // The signal carries the id and the message saved above, so it reports the alarm as last
    // saved.
    EXPECT_EQ(heard.raised[0], (QVariantList{id, QStringLiteral("Чайник!"), false}));
    EXPECT_EQ(handled, std::vector<int>{id}) << "the program's own handler still acts";
}

TEST_F(ScriptingServiceTest, TwoClientsAtOnceEachGetTheirAlarm)
{
    Heard first, second;
    ASSERT_NO_FATAL_FAILURE(Listen(QStringLiteral("first"), first));
    ASSERT_NO_FATAL_FAILURE(Listen(QStringLiteral("second"), second));
    // Both Adds are sent without waiting, each on its own connection, so the service has two calls
    // pending at once.
    const QDBusPendingCall a =
        Connect(QStringLiteral("first"))
            .asyncCall(
                Call("Add", {QVariantMap{{QStringLiteral("DateTime"), QStringLiteral("08:00")}}}));
    const QDBusPendingCall b =
        Connect(QStringLiteral("second"))
            .asyncCall(
                Call("Add", {QVariantMap{{QStringLiteral("DateTime"), QStringLiteral("09:00")}}}));
    // Events keep running so the service can answer both calls.
    ASSERT_TRUE(RunEventsUntil([&] { return a.isFinished() && b.isFinished(); }));
    const int idA = a.reply().arguments().value(0).toInt();
    const int idB = b.reply().arguments().value(0).toInt();
    // The order in which the service handles the two calls is not fixed, so the test only checks
    // that the ids 1 and 2 are each given out once.
    EXPECT_EQ(QSet<int>({idA, idB}), QSet<int>({1, 2}));
    // Each id carries the moment its own caller sent, so the answers were not swapped.
    EXPECT_EQ(AlarmFields::IsoText(engine->ReadAlarm(idA).DateTime),
              QStringLiteral("2026-12-14T08:00:00"));
    EXPECT_EQ(AlarmFields::IsoText(engine->ReadAlarm(idB).DateTime),
              QStringLiteral("2026-12-14T09:00:00"));
    // Each listener hears at least the two changes, whichever connection made them.
    EXPECT_TRUE(RunEventsUntil([&] { return first.changed >= 2 && second.changed >= 2; }));
}

// The served introspection and the interface file must both name every method and signal.
// Destroying the service releases its bus name.
TEST_F(ScriptingServiceTest, TheInterfaceIsDescribedByItsFileAndTheNameGoesWithTheService)
{
    // Asks the service itself through the standard Introspectable interface.
    const QDBusMessage reply = Ask(QDBusMessage::createMethodCall(
        QLatin1String(kService), QLatin1String(kPath),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
    const QString xml = reply.arguments().value(0).toString();
    // QUARVEL_INTERFACE_XML is a build-time macro holding the interface file's path.
    QFile source(QStringLiteral(QUARVEL_INTERFACE_XML));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString described = QString::fromUtf8(source.readAll());
    for (const char* member :
         {"List", "Add", "Change", "Remove", "SetEnabled", "NextDue", "Snooze", "Dismiss",
          "StopSound", "ShowMainWindow", "SetGlobalSwitch", "AlarmRaised", "AlarmsChanged"}) {
        // Matches the name attribute as it appears in both XML texts.
        const QString name = QStringLiteral("name=\"%1\"").arg(QLatin1String(member));
        EXPECT_TRUE(described.contains(name)) << member;
        EXPECT_TRUE(xml.contains(name)) << member << " is not served";
    }
    // a(ia{sv}) is an array of id and field-map pairs, the shape List returns.
    EXPECT_TRUE(xml.contains(QStringLiteral("type=\"a(ia{sv})\"")));
    // a(is) is an array of id and text pairs, which List uses for sections it could not read.
    EXPECT_TRUE(xml.contains(QStringLiteral("type=\"a(is)\""))) << "List's broken alarms";
    // Once the service is gone, nobody may keep its well-known name.
    service.reset();
    EXPECT_TRUE(RunEventsUntil([&] { return !Owned(); })) << "the name outlived the service";
}
// The bus itself lets another user's call through. The service must refuse it, and with its own
// text.
TEST_F(ScriptingServiceTest, OnlyThisUserIsServed)
{
    // Only root can start a process under another uid, so other runs skip the test.
    if (::getuid() != 0)
        GTEST_SKIP() << "calling as another user needs root";
    // dbus-send as "nobody": the bus lets it in, the program turns it away.
    QProcess other;
    // setpriv runs dbus-send as uid and gid 65534 with no supplementary groups. The dict argument
    // asks Add for an alarm whose Message is "intruder".
    other.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QStringLiteral("dbus-send"),
                 QStringLiteral("--bus=") + Address(), QStringLiteral("--print-reply"),
                 QStringLiteral("--dest=") + QLatin1String(kService), QLatin1String(kPath),
                 QLatin1String(kInterface) + QStringLiteral(".Add"),
                 QStringLiteral("dict:string:string:Message,intruder")});
    // Fails with a hint when setpriv or dbus-send is not installed.
    ASSERT_TRUE(other.waitForStarted(5000)) << "setpriv or dbus-send is missing";
    // Events keep running while dbus-send waits, so the service can answer its call.
    ASSERT_TRUE(RunEventsUntil([&] { return other.state() == QProcess::NotRunning; }, 10000));
    const QString err = QString::fromUtf8(other.readAllStandardError());
    // Both the standard AccessDenied error name and the program's own refusal text must appear on
    // stderr.
    EXPECT_NE(other.exitCode(), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Кварвел отвечает только своему пользователю.")))
        << err.toStdString();
    // The refused call stored nothing.
    EXPECT_TRUE(List().isEmpty()) << "a stranger's alarm was stored";
}

// Texts from alarms and calendar files reach a terminal: none may drive it.
TEST(PrintableText, TerminalControlsAndEscapeSequencesAreRemovedWhole)
{
    // Each case is a label, an input, and what Printable must leave of it.
    const struct
    {
        const char* what;
        QString text;
        QString shown;
    } cases[] = {
        {"plain text stays", QStringLiteral("Подъём\tв 7 🍵\n"), QStringLiteral("Подъём\tв 7 🍵\n")},
        {"colour (CSI)", QStringLiteral("\x1b[1;31mКрасный\x1b[0m"), QStringLiteral("Красный")},
        {"clear screen, cursor moves", QStringLiteral("\x1b[2J\x1b[H\x1b[10;5Hа\x1b[?25l"),
         QStringLiteral("а")},
        {"window title (OSC to BEL)", QStringLiteral("\x1b]0;чужой\x07б"), QStringLiteral("б")},
        {"link (OSC to ESC \\)", QStringLiteral("\x1b]8;;http://x\x1b\\в\x1b]8;;\x1b\\"),
         QStringLiteral("в")},
        {"device control string", QStringLiteral("\x1bP+q544e\x1b\\г"), QStringLiteral("г")},
        {"string never ended", QStringLiteral("д\x1b]0;to the end"), QStringLiteral("д")},
        {"two-character escapes",
         QStringLiteral("\x1b"
                        "c\x1b"
                        "7е\x1b(B"),
         QStringLiteral("е")},
        {"ESC at the very end", QStringLiteral("ж\x1b"), QStringLiteral("ж")},
        {"other C0, DEL", QStringLiteral("\a\b\rз\x7f\x01\x1a"), QStringLiteral("з")},
        {"C1, CSI among them", QString::fromUtf16(u"\u009b2Jи\u0085\u009d0;x\u009c"),
         QStringLiteral("2Jи0;x")},
    };
    // SCOPED_TRACE adds the case label to any failure inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CommandLine::Printable(c.text), c.shown);
    }
}

// HasVerb skips Qt's own start options together with their values. Anything left over makes the
// arguments a command.
TEST(CommandLineStart, QtsOwnStartOptionsStartAndAnythingElseIsACommand)
{
    const struct
    {
        QStringList arguments;
        bool verb;
    } cases[] = {
        {{}, false},
        // A session manager restarts the program with its session; Qt's own options.
        {{"-session", "10abc"}, false},
        {{"-session=10abc", "-display", ":1", "-reverse"}, false},
        {{"-platform", "xcb", "-style", "Fusion"}, false},
        {{"--list"}, true},
        {{"-h"}, true},
        {{"-l"}, true},
        {{"list"}, true},
        {{"-session"}, false},
        {{"-session", "x", "--next"}, true},
        // The value of a Qt option is no command, whatever it looks like.
        {{"-title", "--list"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandLine::HasVerb(c.arguments), c.verb)
            << c.arguments.join(u' ').toStdString();
}

// With no address in the environment, the bus is found in the runtime folder given, with its path
// escaped in the D-Bus address form.
TEST(CommandLineBus, FoundAsSystemdsClientsFindIt)
{
    // The folder name holds a space, a comma, an equals sign and a percent sign, which are bytes
    // the address form reserves.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bus dir,=%"));
    ASSERT_TRUE(dir.isValid());
    const QString socket = dir.filePath(QStringLiteral("bus"));
    // The user's own bus under /run/user/<uid>. Whether it exists decides what the empty-folder
    // case below expects.
    const QString own = QStringLiteral("/run/user/%1/bus").arg(::getuid());
    const bool ownBus = QFileInfo::exists(own);
    // An address already given is returned unchanged.
    EXPECT_EQ(CommandLine::SessionBusAddress(QStringLiteral("unix:path=/x"), dir.path()),
              QStringLiteral("unix:path=/x"));
    // No socket in the runtime folder yet: the user's own bus, when there is one.
    EXPECT_EQ(CommandLine::SessionBusAddress(QString(), dir.path()).isEmpty(), !ownBus);

    QProcess bus;
    // Starts a private daemon listening on the socket in the odd folder. The path is
    // percent-encoded except for its slashes.
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"),
               QStringLiteral("--print-address=1"),
               QStringLiteral("--address=unix:path=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(socket, "/"))});
    ASSERT_TRUE(bus.waitForStarted(5000)) << "dbus-daemon is missing";
    // The guard stops the daemon on every way out of the test, failed ASSERTs included.
    const auto stop = qScopeGuard([&] {
        bus.terminate();
        bus.waitForFinished(5000);
    });
    // The daemon prints its address once it listens, so the socket exists from here on.
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    // No address is given, so the function has to find the socket in the folder.
    const QString address = CommandLine::SessionBusAddress(QString(), dir.path());
    // Every byte the address form reserves escaped.
    EXPECT_TRUE(address.startsWith(QStringLiteral("unix:path=/")) &&
                address.contains("bus%20dir%2c%3d%25"))
        << address.toStdString();
    const QDBusConnection connection =
        QDBusConnection::connectToBus(address, QStringLiteral("found"));
    EXPECT_TRUE(connection.isConnected()) << address.toStdString();
    QDBusConnection::disconnectFromBus(QStringLiteral("found"));
}

// Escaped keeps each alarm on one line with its fields tab-separated.
TEST(CommandLineList, EscapedKeepsOneAlarmALineAndItsFieldsApart)
{
    // Traced: the tab becomes \t, the newline \n, the literal backslash-n gets its backslash
    // doubled, and the colour sequence goes whole, giving a\tb\nc\\nd.
    EXPECT_EQ(CommandLine::Escaped(QStringLiteral("a\tb\nc\\n\x1b[31md")),
              QStringLiteral("a\\tb\\nc\\\\nd"));
}

// Text read from the file reaches the terminal only through Printable, whatever the file holds.
TEST_F(ScriptingServiceTest, ListPrintsAHostileMessageWithoutItsTerminalControls)
{
    // Holds a title-setting OSC ended by BEL, a screen clear, colour codes, the controls SOH and
    // DEL, and a C1 CSI followed by "6n!".
    const QString hostile =
        QStringLiteral("\x1b]0;root@host\x07\x1b[2J\x1b[31mПодъём\x1b[0m\x01\x7f\u009b6n!");
    // A script's Add refuses such a text, but an alarm file edited by hand or kept from an older
    // copy may hold one, and the command must deal with it.
    AlarmRecord rec = AlarmFields::NewAlarm(kNow);
    // 07:30 today, still ahead of the 06:00 clock.
    rec.DateTime = EncodeDate(2026, 12, 14) + EncodeTime(7, 30, 0);
    rec.Message = hostile;
    // Goes straight through the engine, since the service's Add would not take this message.
    const int id = engine->AddAlarm(rec);
    // The engine stores the text unchanged, escape codes included.
    ASSERT_TRUE(engine->ReadAlarm(id).Message.startsWith(QStringLiteral("\x1b]0;root@host\x07")));

    // The verb gets its own connection, apart from the one the service answers on.
    const VerbOutcome list =
        RunVerb({QStringLiteral("--list")}, Connect(QStringLiteral("verb")), clock);
    EXPECT_EQ(list.code, CommandLine::kDone) << list.err.toStdString();
    // Lines are the id, moment, type, "вкл" (on) and message, separated by tabs. The C1 CSI goes
    // but "6n" stays, as in the Printable C1 case.
    EXPECT_EQ(list.out, QStringLiteral("%1\t2026-12-14T07:30:00\tOnce\tвкл\tПодъём6n!\n").arg(id));
}

// An alarm file edited by hand, or kept from an older copy, may hold a section that cannot be
// read: List, --list and --export give the others, and name it to the script alone, once.
TEST_F(ScriptingServiceTest, ABrokenSectionIsNamedToTheScriptAndTheOthersStillCome)
{
    // Three alarms with ids 1 to 3. The second is damaged next.
    for (const char* message : {"Первый", "Сломанный", "Третий"}) {
        AlarmRecord rec = AlarmFields::NewAlarm(kNow);
        rec.Message = QString::fromUtf8(message);
        engine->AddAlarm(rec);
    }
    // Overwrites Alarm2's DateTime with text that is not a date, so the section can no longer be
    // read.
    file->WriteString(QStringLiteral("Alarm2"), QStringLiteral("DateTime"),
                      QStringLiteral("завтра"));
    QStringList reports;
    // Reports are collected here, and the guard resets the sink on every way out of the test.
    SetErrorSink([&](const QString& text) { reports << text; });
    const auto restore = qScopeGuard([] { SetErrorSink(nullptr); });
    // Rereading the file is what makes the engine notice the damaged section.
    engine->LoadAlarms(); // the engine's own report, once, of an alarm that will not come due
    ASSERT_EQ(reports.size(), 1);
    // Cleared so the last check sees only reports made while serving the script.
    reports.clear();
    // The exact text every path must give for the broken section, including the file's path.
    const QString reason = QStringLiteral("Будильник [Alarm2] в файле %1 не прочитан: значение "
                                          "DateTime «завтра» не является датой и временем")
                               .arg(file->Path());

    const QDBusMessage reply = Ask(Call("List"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    QList<AlarmEntry> entries;
    reply.arguments().value(0).value<QDBusArgument>() >> entries;
    // Alarms 1 and 3 still come, in id order, with the broken one left out.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].id, 1);
    EXPECT_EQ(entries[1].id, 3);
    EXPECT_EQ(entries[1].fields.value(QStringLiteral("Message")), QStringLiteral("Третий"));
    QList<BrokenEntry> broken;
    // The broken sections arrive in List's second reply argument, as id and text pairs.
    reply.arguments().value(1).value<QDBusArgument>() >> broken;
    ASSERT_EQ(broken.size(), 1);
    EXPECT_EQ(broken[0].id, 2);
    EXPECT_EQ(broken[0].text, reason);

    const VerbOutcome list =
        RunVerb({QStringLiteral("--list")}, Connect(QStringLiteral("verb")), clock);
    // kFailed because one section could not be read, even though the others were printed.
    EXPECT_EQ(list.code, CommandLine::kFailed);
    // Two lines, one for each readable alarm.
    EXPECT_EQ(list.out.count(u'\n'), 2) << list.out.toStdString();
    EXPECT_TRUE(list.out.startsWith(QStringLiteral("1\t")) && list.out.contains("\n3\t"))
        << list.out.toStdString();
    // The reason appears exactly once on stderr, and only there.
    EXPECT_EQ(list.err, reason + u'\n');

    const QString ics = temp.filePath(QStringLiteral("out.ics"));
    // Exporting skips the broken alarm the same way and writes the other two.
    const VerbOutcome exported =
        RunVerb({QStringLiteral("--export"), ics}, Connect(QStringLiteral("export")), clock);
    EXPECT_EQ(exported.code, CommandLine::kFailed);
    EXPECT_EQ(exported.out, QStringLiteral("Будильников записано: 2\n"));
    EXPECT_EQ(exported.err, reason + u'\n');
    QFile written(ics);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // One VEVENT per readable alarm.
    EXPECT_EQ(text.count("BEGIN:VEVENT"), 2);
    EXPECT_FALSE(text.contains("Сломанный"));

    // No serving path called the error sink, so nothing went to the desktop.
    EXPECT_EQ(reports, QStringList()) << "a script's call put a report on the desktop";
}

// Another program holds the program's name on the session bus before it starts.
class ScriptingNameTakenTest : public ::testing::Test, protected SessionBus
{
protected:
    QTemporaryDir temp;
    FakeClock clock{kNow};
    // The process that holds the name. It is killed in TearDown so it never outlives the test.
    QProcess stranger;

    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        ASSERT_NO_FATAL_FAILURE(Start());
    }

    void TearDown() override
    {
        // Kill before waiting, since the stranger would otherwise run on and keep holding the
        // name.
        stranger.kill();
        stranger.waitForFinished(5000);
    }

    // A plain D-Bus program (python3-dbusmock) takes the name, run through `wrapper` (e.g.
    // setpriv as another user).
    void TakeTheName(const QStringList& wrapper = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the stranger at the private bus, not at the user's real one.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), Address());
        stranger.setProcessEnvironment(env);
        // Debian's interpreter, which has python3-dbusmock; another python3 may come first.
        QStringList command = wrapper;
        command << QStringLiteral("/usr/bin/python3") << QStringLiteral("-m")
                << QStringLiteral("dbusmock") << QStringLiteral("--session")
                << QLatin1String(kService) << QLatin1String(kPath) << QLatin1String(kInterface);
        EndsWithTheTest(stranger);
        // The first word is the program to start, and the rest are its arguments.
        stranger.start(command.takeFirst(), command);
        ASSERT_TRUE(stranger.waitForStarted(5000)) << "python3 or setpriv is missing";
        // Waits until either the name is owned or the stranger has exited, so a crash ends the
        // wait at once.
        ASSERT_TRUE(
            RunEventsUntil([&] { return Owned() || stranger.state() == QProcess::NotRunning; }));
        // Checked again to tell the two ends apart, with the stranger's stderr shown if it died.
        ASSERT_TRUE(Owned()) << "the stranger never took the name: "
                             << stranger.readAllStandardError().toStdString();
    }

    // The unique name of whoever owns the well-known name, asked on a separate probe connection.
    QString NameOwner()
    {
        return Connect(QStringLiteral("probe"))
            .interface()
            ->serviceOwner(QLatin1String(kService))
            .value();
    }
};

// Publishing against a held name gives the NameRefused text. The service then answers nothing and
// sends no signals.
TEST_F(ScriptingNameTakenTest, TheProgramSaysSoAndServesNothing)
{
    ASSERT_NO_FATAL_FAILURE(TakeTheName());
    // Kept so the end of the test can show the name never changed hands.
    const QString strangerName = NameOwner();

    IniFile file(temp.filePath(QStringLiteral("alarms.ini")));
    AlarmEngine engine(file, clock);
    // An empty host, since no window is reached in this test.
    AlarmService service(engine, ScriptingHost{});
    QStringList said;
    QObject::connect(&service, &AlarmService::NameRefused,
                     [&](const QString& text) { said << text; });
    QDBusConnection bus = Connect(QStringLiteral("service"));
    Heard heard;
    Listen(QStringLiteral("listener"), heard);
    // Publish still returns true. The refusal arrives later, through NameRefused.
    ASSERT_TRUE(service.Publish(bus));
    ASSERT_TRUE(RunEventsUntil([&] { return !said.isEmpty(); })) << "nothing was said";
    EXPECT_EQ(said, QStringList{QStringLiteral(
                        "Имя example.quarvel.Quarvel на шине сеанса уже занято другой программой: "
                        "команды вида quarvel --list и сценарии не дойдут до этого Кварвела.")});
    // The stranger still owns the name after the program tried for it.
    EXPECT_EQ(NameOwner(), strangerName);

    // Asked at its own connection, the program does not answer as the service.
    QDBusMessage list = Call("List");
    // Readdresses the same List call to the service connection's unique name, skipping the
    // well-known name.
    list = QDBusMessage::createMethodCall(bus.baseService(), list.path(), list.interface(),
                                          list.member());
    const QDBusMessage reply = Ask(list);
    // Even asked directly, the connection does not serve the interface.
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    // Nor does it tell of its alarms.
    AlarmRecord rec = AlarmFields::NewAlarm(kNow);
    // Adding 1.0 moves the moment one day ahead, since the encoding counts whole days.
    rec.DateTime = kNow + 1.0;
    engine.AddAlarm(rec);
    // Gives a signal time to arrive before checking that none did.
    RunEventsFor(300);
    EXPECT_EQ(heard.changed, 0);
}

// When another user holds the name, each verb stops with kStranger and its text, and sends
// nothing.
TEST_F(ScriptingNameTakenTest, VerbsDoNotTalkToAnotherUsersProgram)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "a program of another user needs root";
    // The stranger runs as uid and gid 65534, so its owner differs from this root process.
    ASSERT_NO_FATAL_FAILURE(
        TakeTheName({QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                     QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")}));
    const QString exported = temp.filePath(QStringLiteral("out.ics"));
    const QString text = QStringLiteral("Имя example.quarvel.Quarvel на шине сеанса занято "
                                        "программой другого пользователя: команда ей не "
                                        "передана.\n");
    // These verbs read, add and write a file, and each of them must stop before talking to the
    // stranger.
    for (const QStringList& verb :
         {QStringList{QStringLiteral("--list")}, QStringList{QStringLiteral("--next")},
          QStringList{QStringLiteral("--add"), QStringLiteral("07:30"), QStringLiteral("--message"),
                      QStringLiteral("secret")},
          QStringList{QStringLiteral("--export"), exported}}) {
        SCOPED_TRACE(verb.join(u' ').toStdString());
        const VerbOutcome outcome = RunVerb(verb, Connect(QStringLiteral("verb")), clock);
        // kStranger is the exit code for this case. Output stays empty, and only the error text is
        // written.
        EXPECT_EQ(outcome.code, CommandLine::kStranger);
        EXPECT_EQ(outcome.err, text);
        EXPECT_EQ(outcome.out, QString());
    }
    // The export did not even create its file.
    EXPECT_FALSE(QFile::exists(exported));
}

} // namespace
} // namespace quarvel

namespace quarvel {
namespace {

// Builds a call on the standard Properties interface at the service's path. The arguments are the
// interface name, the property name and, for Set, the value.
QDBusMessage PropertyCall(const char* method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kService), QLatin1String(kPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QLatin1String(method));
    call.setArguments(arguments);
    return call;
}

} // namespace

// The global switch as a property: read, turned by a script and by the window, and every turn
// told once with its new value.
TEST_F(ScriptingServiceTest, TheGlobalSwitchIsAPropertyThatTellsItsChanges)
{
    // The switch's state. The engine reads it through the getter given next.
    bool on = true;
    engine->SetGlobalSwitch([&] { return on; });
    // Does what the window's check box does: sets the value, then tells the engine, which leads to
    // the signal.
    turnSwitch = [&](bool to) {
        on = to;
        engine->GlobalSwitchToggled();
    };
    QList<QVariantList> told;
    // Collects the arguments of every PropertiesChanged signal received.
    Receiver receiver([&](const QDBusMessage& m) { told << m.arguments(); });
    // An empty service name matches any sender on that path and interface.
    ASSERT_TRUE(Connect(QStringLiteral("listener"))
                    .connect(QString(), QLatin1String(kPath),
                             QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("PropertiesChanged"), &receiver,
                             SLOT(Take(QDBusMessage))));
    const QString iface = QLatin1String(kInterface);
    const QString name = QStringLiteral("EnAlarms");
    // Get answers with a variant wrapped in QDBusVariant, which this lambda unwraps to the plain
    // value.
    const auto get = [&] {
        const QDBusMessage reply = Ask(PropertyCall("Get", {iface, name}));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    };
    EXPECT_EQ(get(), QVariant(true));
    // GetAll lists exactly one property, EnAlarms.
    const QDBusMessage all = Ask(PropertyCall("GetAll", {iface}));
    EXPECT_EQ(qdbus_cast<QVariantMap>(all.arguments().value(0)), (QVariantMap{{name, true}}));

    // The value has to be wrapped as a QDBusVariant to go out as the 'v' argument that Set takes.
    const QDBusMessage set =
        Ask(PropertyCall("Set", {iface, name, QVariant::fromValue(QDBusVariant(false))}));
    EXPECT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
    // The Set reached the host's callback and changed the state.
    EXPECT_FALSE(on);
    EXPECT_EQ(get(), QVariant(false));
    ASSERT_TRUE(RunEventsUntil([&] { return !told.isEmpty(); })) << "no PropertiesChanged";
    EXPECT_EQ(told[0].value(0).toString(), iface);
    // The changed map carries the new value, and the list of invalidated properties is empty.
    EXPECT_EQ(qdbus_cast<QVariantMap>(told[0].value(1)), (QVariantMap{{name, false}}));
    EXPECT_EQ(qdbus_cast<QStringList>(told[0].value(2)), QStringList());

    // The window's check box, turned by the user.
    on = true;
    engine->GlobalSwitchToggled();
    ASSERT_TRUE(RunEventsUntil([&] { return told.size() >= 2; })) << "the window's turn untold";
    EXPECT_EQ(qdbus_cast<QVariantMap>(told[1].value(1)), (QVariantMap{{name, true}}));

    // A string where a bool belongs, an unknown property, and an unknown interface, each with its
    // own standard error name.
    const struct
    {
        QDBusMessage call;
        const char* error;
    } wrong[] = {
        {PropertyCall("Set", {iface, name, QVariant::fromValue(QDBusVariant(QStringLiteral("0")))}),
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {PropertyCall("Set",
                      {iface, QStringLiteral("Colour"), QVariant::fromValue(QDBusVariant(1))}),
         "org.freedesktop.DBus.Error.UnknownProperty"},
        {PropertyCall("Get", {QStringLiteral("org.example.Other"), name}),
         "org.freedesktop.DBus.Error.UnknownInterface"},
    };
    for (const auto& w : wrong) {
        const QDBusMessage reply = Ask(w.call);
        EXPECT_EQ(reply.errorName(), QLatin1String(w.error)) << reply.errorMessage().toStdString();
    }
    // None of the refused Sets reached the host.
    EXPECT_TRUE(on) << "a refused Set turned the switch";
    // Each turn told once, not once per path it took: a call answered on the listener's own
    // connection comes after every signal sent to it before.
    EXPECT_EQ(Ask(PropertyCall("Get", {iface, name}), QStringLiteral("listener")).type(),
              QDBusMessage::ReplyMessage);
    // Two turns, two signals.
    EXPECT_EQ(told.size(), 2);

    // The introspection must show the property as a readwrite boolean.
    const QDBusMessage introspected = Ask(QDBusMessage::createMethodCall(
        QLatin1String(kService), QLatin1String(kPath),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
    EXPECT_TRUE(introspected.arguments().value(0).toString().contains(
        QStringLiteral("<property name=\"EnAlarms\" type=\"b\" access=\"readwrite\">")));
    // Well-formed, as introspection tools read it: the description file and what is served.
    QFile source(QStringLiteral(QUARVEL_INTERFACE_XML));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // Both texts are read to the end. Any XML error fails with its line number.
    for (const QString& text :
         {QString::fromUtf8(source.readAll()), introspected.arguments().value(0).toString()}) {
        QXmlStreamReader xml(text);
        while (!xml.atEnd())
            xml.readNext();
        EXPECT_FALSE(xml.hasError())
            << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    }
}

// Restore puts back an alarm as an export wrote it: the moment as given, where Add would make it
// anew; the editor's other rules still hold.
TEST_F(ScriptingServiceTest, RestoreKeepsTheMomentAddWouldMakeAnew)
{
    // The same map builder as in the Add refusal test.
    const auto f = [](std::initializer_list<std::pair<const char*, QVariant>> pairs) {
        QVariantMap map;
        for (const auto& [key, value] : pairs)
            map.insert(QLatin1String(key), value);
        return map;
    };
    const QString type = QStringLiteral("Type");
    // stored is left null in the cases that are refused, and refusal is left null in the cases
    // that are stored.
    const struct
    {
        const char* what;
        QVariantMap fields;
        const char* stored; // the moment stored, or nothing when refused
        const char* refusal;
    } cases[] = {
        {"a one-shot alarm that has rung",
         f({{"DateTime", QStringLiteral("2026-12-01T07:00")}, {"Enabled", false}}),
         "2026-12-01T07:00:00", nullptr},
        {"a one-shot alarm on and past",
         f({{"DateTime", QStringLiteral("2026-12-01T07:00")}, {"Enabled", true}}), nullptr,
         "Время этого будильника уже прошло. Проверьте настройки."},
        {"a Regular one on: whole intervals from its own moment",
         f({{"Type", QStringLiteral("Regular")},
            {"Min", 40},
            {"DateTime", QStringLiteral("2026-12-14T05:17")}}),
         "2026-12-14T06:37:00", nullptr},
        {"a Regular one off: as it was",
         f({{"Type", QStringLiteral("Regular")},
            {"Min", 40},
            {"Enabled", false},
            {"DateTime", QStringLiteral("2026-12-14T05:17")}}),
         "2026-12-14T05:17:00", nullptr},
        {"a daily one on: its next day",
         f({{"Type", QStringLiteral("Daily")},
            {"Weeks", QStringLiteral("0111110")},
            {"DateTime", QStringLiteral("2026-12-10T07:30")}}),
         "2026-12-14T07:30:00", nullptr},
        {"a reversed active period",
         f({{"Type", QStringLiteral("Hourly")},
            {"Min", 5},
            {"ActiveTime", true},
            {"AfterTime", QStringLiteral("22:00")},
            {"BeforeTime", QStringLiteral("09:00")}}),
         nullptr, "Период активности кончается раньше, чем начинается. Проверьте настройки."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Refused cases only check the text and store nothing.
        if (c.refusal != nullptr) {
            EXPECT_EQ(Refusal(Call("Restore", {c.fields})), QString::fromUtf8(c.refusal));
            continue;
        }
        const QDBusMessage reply = Ask(Call("Restore", {c.fields}));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const AlarmRecord rec = engine->ReadAlarm(reply.arguments().value(0).toInt());
        EXPECT_EQ(AlarmFields::IsoText(rec.DateTime), QLatin1String(c.stored));
        // Type, when not given, is stored as Once.
        EXPECT_EQ(rec.Type, c.fields.value(type, QStringLiteral("Once")).toString());
    }
    // Add makes a new alarm: a past moment is refused however it is switched.
    EXPECT_EQ(Refusal(Call("Add", {cases[0].fields})),
              QStringLiteral("Время этого будильника уже прошло. Проверьте настройки."));
    // The number alarms.ini stores, to its last digit.
    const double exact = EncodeDate(2026, 12, 20) + EncodeTime(9, 0, 0, 562);
    const QDBusMessage reply =
        Ask(Call("Restore", {f({{"DateTime", exact}, {"AfterTime", 0.3750065046}})}));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const AlarmRecord rec = engine->ReadAlarm(reply.arguments().value(0).toInt());
    // As the file holds it, to fifteen digits: the 562 ms that ISO text would drop are there.
    EXPECT_NEAR(rec.DateTime, exact, 1e-9);
    EXPECT_NEAR(rec.AfterTime, 0.3750065046, 1e-12);
}

// The property as GLib's command-line client sees it: introspected with its value, read and set.
TEST_F(ScriptingServiceTest, GdbusReadsAndTurnsTheGlobalSwitch)
{
    // Set up the same way as in the property test before it.
    bool on = true;
    engine->SetGlobalSwitch([&] { return on; });
    turnSwitch = [&](bool to) {
        on = to;
        engine->GlobalSwitchToggled();
    };
    // gdbus waits for its answer, which this thread gives: it runs alongside.
    const auto gdbus = [&](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("gdbus"),
                      QStringList{arguments[0], QStringLiteral("--address"), Address(),
                                  QStringLiteral("--dest"), QLatin1String(kService),
                                  QStringLiteral("--object-path"), QLatin1String(kPath)} +
                          arguments.mid(1));
        EXPECT_TRUE(process.waitForStarted(5000)) << "gdbus is missing (libglib2.0-bin)";
        // Events keep running while gdbus waits, so this thread can answer it.
        EXPECT_TRUE(RunEventsUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties.");
    const QString iface = QLatin1String(kInterface);
    // gdbus prints the property's current value inside its introspection.
    EXPECT_TRUE(gdbus({QStringLiteral("introspect")})
                    .contains(QStringLiteral("readwrite b EnAlarms = true;")));
    // GLib's text form of the reply: a tuple holding a variant with true in it.
    EXPECT_EQ(gdbus({QStringLiteral("call"), QStringLiteral("--method"), properties + "Get", iface,
                     QStringLiteral("EnAlarms")}),
              QStringLiteral("(<true>,)"));
    // "<false>" is the GLib text for a variant holding false. The empty tuple is Set's empty
    // reply.
    EXPECT_EQ(gdbus({QStringLiteral("call"), QStringLiteral("--method"), properties + "Set", iface,
                     QStringLiteral("EnAlarms"), QStringLiteral("<false>")}),
              QStringLiteral("()"));
    EXPECT_FALSE(on);
    // GetAll shows the value just set.
    EXPECT_EQ(
        gdbus({QStringLiteral("call"), QStringLiteral("--method"), properties + "GetAll", iface}),
        QStringLiteral("({'EnAlarms': <false>},)"));
}

// quarvel --export, every alarm removed, quarvel --import: the alarm file as it was but for the
// numbers (and the program the file may only propose); the same import again adds nothing.
TEST_F(ScriptingServiceTest, ExportRemoveAllImportGivesTheSameAlarmFile)
{
    // A moment from date, hour, minute and optional milliseconds, with seconds always 0.
    const auto at = [](int y, int mo, int d, int h, int mi, int ms = 0) {
        return EncodeDate(y, mo, d) + EncodeTime(h, mi, 0, ms);
    };
    // One alarm of each type, with past and future moments, switched on and off, and millisecond
    // parts that must survive the round trip.
    const struct
    {
        const char* type;
        double dateTime;
        bool enabled;
    } kept[] = {
        {"Once", at(2026, 12, 1, 7, 0, 562), false}, // has rung
        {"Once", at(2026, 12, 20, 9, 0), false},         {"Once", at(2026, 12, 21, 9, 0), true},
        {"Daily", at(2026, 12, 14, 7, 30), true},        {"Weekly", at(2026, 12, 19, 10, 0), true},
        {"Monthly", at(2026, 12, 31, 23, 59), true},     {"Annualy", at(2027, 2, 28, 8, 0), false},
        {"Regular", at(2026, 12, 14, 6, 17, 120), true},
    };
    for (const auto& k : kept) {
        AlarmRecord r = NewAlarmBase();
        r.Type = QLatin1String(k.type);
        r.DateTime = k.dateTime;
        r.Enabled = k.enabled;
        // CRLF, guillemets and a tab in the message test that export and import give it back
        // unchanged.
        r.Message = QStringLiteral("%1\r\n«кавычки»\tи табуляция").arg(r.Type);
        r.ShutDown = QStringLiteral("shutdown");
        // Only the Daily alarm has the power action on, so exactly one ShutdownEn=1 exists.
        r.ShutdownEn = r.Type == QLatin1String("Daily");
        r.Weeks = QStringLiteral("0111110");
        r.Week = 7;
        r.DayOfMonth = 31;
        r.Day = 28;
        r.Month = 2;
        r.Min = 45;
        engine->AddAlarm(r);
    }
    const QString alarms = temp.filePath(QStringLiteral("alarms.ini"));
    const QByteArray before = WithoutNumbers(alarms);
    const QString ics = temp.filePath(QStringLiteral("alarms.ics"));
    // Writes every alarm to the calendar file through the verb.
    const VerbOutcome exported =
        RunVerb({QStringLiteral("--export"), ics}, Connect(QStringLiteral("verb")), clock);
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    // Every alarm is removed over the bus, leaving an empty file for the import.
    for (const AlarmEntry& entry : List())
        EXPECT_EQ(Ask(Call("Remove", {entry.id})).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(List().isEmpty());

    const VerbOutcome first =
        RunVerb({QStringLiteral("--import"), ics}, Connect(QStringLiteral("verb")), clock);
    EXPECT_EQ(first.code, 0) << first.err.toStdString();
    // One "added" line per kept alarm, and none skipped.
    EXPECT_EQ(first.out.count(QStringLiteral("Добавлен будильник")), std::size(kept))
        << first.out.toStdString();
    EXPECT_FALSE(first.out.contains(QStringLiteral("Пропущено"))) << first.out.toStdString();
    // The expected file is the one from before with its single ShutdownEn=1 turned to 0, because
    // the import only proposes the power action.
    QByteArray expected = before;
    ASSERT_EQ(expected.count("ShutdownEn=1"), 1);
    expected.replace("ShutdownEn=1", "ShutdownEn=0");
    EXPECT_EQ(WithoutNumbers(alarms).toStdString(), expected.toStdString());

    // Importing again adds nothing: each alarm is reported as already present, and the file stays
    // as it was.
    const VerbOutcome second =
        RunVerb({QStringLiteral("--import"), ics}, Connect(QStringLiteral("verb")), clock);
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_FALSE(second.out.contains(QStringLiteral("Добавлен будильник")))
        << second.out.toStdString();
    EXPECT_EQ(second.out.count(QStringLiteral("такой будильник уже есть")), std::size(kept))
        << second.out.toStdString();
    EXPECT_EQ(WithoutNumbers(alarms).toStdString(), expected.toStdString());
}

} // namespace quarvel
