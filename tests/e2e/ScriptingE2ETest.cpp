// SPDX-License-Identifier: GPL-3.0-or-later
// The quarvel command's verbs against the real program under Xvfb, both on a session bus of the
// test's own: what a script sees (exit codes, output) and what the user sees (the alarm window).
#include "ScriptingRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// Command lines the program answers by itself: what a script sees first, and the exit code.
TEST_F(ScriptingE2ETest, CommandLinesAreCheckedBeforeTheRunningCopyIsAsked)
{
    // StartProgram is never called in this test. Each case is answered by the command itself, and
    // the lock check at the end confirms that no case brought the program up.
    const QString usage = QStringLiteral("Использование: quarvel [--show | КОМАНДА]");
    // The expected version line is built from the QUARVEL_VERSION macro the test is compiled with,
    // so it follows the build's own version.
    const QString version = QStringLiteral("Кварвел %1").arg(QLatin1String(QUARVEL_VERSION));
    // For exit code 0, the first line of standard output is compared; for any other code, the
    // first line of standard error.
    const struct
    {
        QStringList arguments;
        int code;
        QString first; // the first line of standard output (code 0) or standard error
    } cases[] = {
        {{"-h"}, 0, usage},
        {{"--help"}, 0, usage},
        {{"-v"}, 0, version},
        {{"--version"}, 0, version},
        {{"-l"}, 2, "Неизвестный параметр: -l"},
        {{"list"}, 2, "Неизвестная команда «list»."},
        {{"--add", "07:30", "--foo"}, 2, "Неизвестный параметр: --foo"},
        {{"--add", "07:30", "--weekly", "0"},
         2,
         "--weekly: нужно целое число от 1 до 7, а не «0»."},
        {{"--add", "07:30", "--weekly", "8"},
         2,
         "--weekly: нужно целое число от 1 до 7, а не «8»."},
        {{"--add", "--hourly", "60"}, 2, "--hourly: нужно целое число от 0 до 59, а не «60»."},
        {{"--add", "07:30", "--monthly", "32"},
         2,
         "--monthly: нужно целое число от 1 до 31, а не «32»."},
        {{"--add", "07:30", "--daily", "0000000"}, 2, "--daily: отметьте хотя бы один день."},
        {{"--add", "07:30", "--daily", "1111111", "--weekly", "3"},
         2,
         "Повтор задаётся один: --daily и --weekly вместе не даются."},
        {{"--add", "07:30", "--regular", "30"},
         2,
         "--regular: ВРЕМЯ «07:30» не указывается: первый раз будильник звонит через МИНУТЫ "
         "после добавления."},
        {{"--add", "07:30", "--hourly", "5"},
         2,
         "--hourly: ВРЕМЯ «07:30» не указывается: будильник звонит каждый час в МИНУТУ."},
        {{"--add", "07:30", "--annualy", "31.02"}, 2, "--annualy: даты «31.02» не бывает."},
        {{"--add", "07:30", "--annually", "1.13"},
         2,
         "--annually: нужно целое число от 1 до 12, а не «13»."},
        {{"--add"}, 2, "--add: укажите время, например quarvel --add 07:30."},
        {{"--add", "07:30", "08:30"}, 2, "Лишний аргумент «08:30»."},
        {{"--list", "--next"}, 2, "Команды --list и --next не даются вместе."},
        {{"--list=all"}, 2, "Параметр --list не принимает значения."},
        {{"--list", "all"}, 2, "Лишний аргумент «all»."},
        {{"--stop", "--json"}, 2, "Параметр --json даётся только с --list или --next."},
        {{"--json"}, 2, "Не указана команда, например quarvel --list."},
        {{"--remove", "1", "--remove", "2"}, 2, "Параметр --remove указан дважды."},
        {{"--remove", "x"}, 2, "--remove: нужно целое число от 1 до 2147483647, а не «x»."},
        {{"--snooze", "0"}, 2, "--snooze: нужно целое число от 1 до 1440, а не «0»."},
        {{"--export"}, 2, "--export: не хватает значения."},
    };
    // Both the spelling --annualy and --annually are accepted as option names. 31.02 fails as an
    // impossible date, while 1.13 fails the month range of 1 to 12. The --remove upper bound,
    // 2147483647, is the largest 32-bit signed int.
    for (const auto& c : cases) {
        const std::string line = c.arguments.join(u' ').toStdString();
        const Outcome o = Quarvel(c.arguments);
        EXPECT_EQ(o.code, c.code) << line << "\n" << o.err.toStdString();
        const QString& shown = c.code == 0 ? o.out : o.err;
        EXPECT_EQ(shown.section(u'\n', 0, 0), c.first) << line;
        // For a usage error (code 2), everything after the first line must be exactly the help
        // hint. The error message itself is therefore a single line.
        if (c.code == 2) {
            EXPECT_EQ(o.err.section(u'\n', 1), QStringLiteral("Справка: quarvel --help\n")) << line;
        }
    }
    // Per its assertion message, run.Lock() existing would mean one of these command lines started
    // the program.
    EXPECT_FALSE(QFile::exists(run.Lock())) << "a command line started the program";
}

// Every verb is run twice: with the test's usual environment, where no program was started, and
// with a bus address pointing at a socket that does not exist. Each run must end with code 1,
// print one fixed message and leave standard output empty.
TEST_F(ScriptingE2ETest, EveryVerbWithoutARunningCopySaysSoAndEndsWith1)
{
    QProcessEnvironment noBus = Environment();
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                 QStringLiteral("unix:path=/nonexistent/quarvel-test-bus"));
    const QString ics = run.Path(QStringLiteral("out.ics"));
    const QString empty = run.Path(QStringLiteral("empty.ics"));
    ProgramRun::WriteFile(empty, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\n"
                                 "END:VCALENDAR\r\n");
    for (const QProcessEnvironment& environment : {Environment(), noBus}) {
        for (const QStringList& verb : {
                 QStringList{"--list"},
                 {"--list", "--json"},
                 {"--next"},
                 {"--next", "--json"},
                 {"--add", "07:30"},
                 {"--remove", "1"},
                 {"--enable", "1"},
                 {"--disable", "1"},
                 {"--snooze", "5"},
                 {"--stop"},
                 {"--export", ics},
                 {"--export", "-"},
                 {"--import", empty},
                 {"--import", "-"},
             }) {
            const Outcome o = Quarvel(verb, environment);
            EXPECT_EQ(o.code, 1) << verb.join(u' ').toStdString();
            EXPECT_EQ(o.err.toStdString(),
                      "Кварвел не запущен: команда обращается к запущенной программе.\n")
                << verb.join(u' ').toStdString();
            EXPECT_EQ(o.out, QString()) << verb.join(u' ').toStdString();
        }
    }
    // Failing early also holds for --export to a path: it must not create the file. Likewise,
    // --import of a valid empty calendar gets no further than the missing program.
    EXPECT_FALSE(QFile::exists(ics));
    EXPECT_FALSE(QFile::exists(run.Lock())) << "a verb started the program";
}

TEST_F(ScriptingE2ETest, AddListNextSnoozeStopRemoveAgainstTheRunningProgram)
{
    // The QProcess handle is kept so the program can be terminated at the end, which checks that
    // its bus name goes away with it.
    QProcess& program = StartProgram();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Quarvel({QStringLiteral("--list")}).code == 0; }, 20000))
        << "the program never served its alarms";

    // Due in a few seconds, to the second; the program reads the same wall clock.
    const QDateTime due = QDateTime::currentDateTime().addSecs(6);
    // The moment is passed down to the second, 6 seconds ahead. --list and --next then show it in
    // ISO form, with a T between the date and the time.
    const Outcome added =
        Quarvel({QStringLiteral("--add"), due.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 QStringLiteral("--message"), QStringLiteral("Подъём")});
    ASSERT_EQ(added.code, 0) << added.err.toStdString();
    // --add prints only the new id, so the trimmed standard output is the id itself.
    const QString id = added.out.trimmed();
    ASSERT_FALSE(id.isEmpty());

    const Outcome list = Quarvel({QStringLiteral("--list")});
    EXPECT_EQ(list.code, 0);
    EXPECT_TRUE(list.out.contains(id + QStringLiteral("\t") +
                                  due.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
                                  QStringLiteral("\tOnce\tвкл\tПодъём\n")))
        << list.out.toStdString();
    const Outcome next = Quarvel({QStringLiteral("--next")});
    EXPECT_EQ(next.out, id + u'\t' + due.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'\n');

    // Waits up to 20 seconds for the alarm window, well past the 6-second due moment, to allow for
    // timer and start-up delays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !NotificationWindow().isEmpty(); }, 20000))
        << "the alarm never fired";
    const Outcome snooze = Quarvel({QStringLiteral("--snooze"), QStringLiteral("10")});
    EXPECT_EQ(snooze.code, 0) << snooze.err.toStdString();
    // The fired one-shot alarm is off now; what comes next is its snooze, ten minutes on.
    const Outcome snoozed = Quarvel({QStringLiteral("--next")});
    // --next prints "<id>\t<moment>\n". section(u'\t', 1) takes everything after the first tab,
    // and trimmed() drops the newline before the ISO parse.
    const QDateTime remind =
        QDateTime::fromString(snoozed.out.section(u'\t', 1).trimmed(), Qt::ISODate);
    EXPECT_TRUE(snoozed.out.startsWith(id + u'\t')) << snoozed.out.toStdString();
    // Ten minutes is 600 seconds. The 30-second margin covers the time spent running the commands
    // between the snooze and this check.
    EXPECT_NEAR(QDateTime::currentDateTime().secsTo(remind), 600, 30) << snoozed.out.toStdString();
    EXPECT_EQ(Quarvel({QStringLiteral("--stop")}).code, 0);
    EXPECT_FALSE(NotificationWindow().isEmpty()) << "stopping the sound leaves the window";

    EXPECT_EQ(Quarvel({QStringLiteral("--remove"), id}).code, 0);
    EXPECT_FALSE(Quarvel({QStringLiteral("--list")}).out.contains(QStringLiteral("Подъём")));
    // A second removal of the same id ends with 3 and names the missing alarm. Code 3 is kept
    // apart from 2 (bad command line) and 1 (no running program).
    const Outcome again = Quarvel({QStringLiteral("--remove"), id});
    EXPECT_EQ(again.code, 3);
    EXPECT_EQ(again.err, QStringLiteral("Будильника %1 нет.\n").arg(id)) << again.err.toStdString();
    // Days are given Monday first: 0000001 is Sunday alone.
    const Outcome daily =
        Quarvel({QStringLiteral("--add"), QStringLiteral("07:30"), QStringLiteral("--daily"),
                 QStringLiteral("0000001"), QStringLiteral("--message"), QStringLiteral("Подъём")});
    ASSERT_EQ(daily.code, 0) << daily.err.toStdString();
    // After the removal only the daily alarm remains, so the trimmed listing is one row of five
    // tab-separated fields: id, moment, type, state and message.
    const QStringList row = Quarvel({QStringLiteral("--list")}).out.trimmed().split(u'\t');
    ASSERT_EQ(row.size(), 5);
    EXPECT_EQ(row[0], daily.out.trimmed());
    const QDateTime wakeUp = QDateTime::fromString(row[1], Qt::ISODate);
    EXPECT_EQ(wakeUp.time(), QTime(7, 30));
    EXPECT_EQ(wakeUp.date().dayOfWeek(), Qt::Sunday) << row[1].toStdString();
    EXPECT_EQ(row.mid(2), (QStringList{QStringLiteral("Daily"), QStringLiteral("вкл"),
                                       QStringLiteral("Подъём")}));
    // 29.02 is accepted as a date. Only the month, day and time of the next moment are checked,
    // because the year depends on the day the test runs. The type is printed as Annualy.
    const Outcome yearly = Quarvel({QStringLiteral("--add"), QStringLiteral("07:30"),
                                    QStringLiteral("--annually"), QStringLiteral("29.02")});
    ASSERT_EQ(yearly.code, 0) << yearly.err.toStdString();
    QString yearlyRow;
    // Rows are matched on the id followed by a tab, so id 1 cannot match the row of id 10.
    for (const QString& line : Quarvel({QStringLiteral("--list")}).out.split(u'\n'))
        if (line.startsWith(yearly.out.trimmed() + u'\t'))
            yearlyRow = line;
    EXPECT_TRUE(yearlyRow.contains(QStringLiteral("-02-29T07:30:00\tAnnualy\t")))
        << yearlyRow.toStdString();
    // A moment that has already passed parses as a command line, but the running program refuses
    // it with code 3.
    const Outcome past = Quarvel({QStringLiteral("--add"), QStringLiteral("2001-01-01 07:00")});
    EXPECT_EQ(past.code, 3);
    EXPECT_TRUE(past.err.contains(QStringLiteral("уже прошло"))) << past.err.toStdString();

    // After termination, --list must end with 1, which shows the bus name did not outlive the
    // process.
    ASSERT_TRUE(ProgramRun::Terminate(program));
    const Outcome gone = Quarvel({QStringLiteral("--list")});
    EXPECT_EQ(gone.code, 1) << "the name outlived the program";
}

// Messages with the characters that break a line-based or a naive format: --list --json is one
// document a JSON reader takes whole, and the plain --list keeps one line per alarm.
TEST_F(ScriptingE2ETest, ListAndNextAsJsonAndAsEscapedLines)
{
    StartProgram();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Quarvel({QStringLiteral("--list")}).code == 0; }, 20000))
        << "the program never served its alarms";
    // python3 serves as a JSON reader independent of Qt, so the output is checked by a parser that
    // has nothing in common with the program.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is missing";
    // The messages hold a tab, double quotes, a real newline, a literal backslash-n and a trailing
    // backslash.
    const QStringList messages = {
        QStringLiteral("Таб\tи \"кавычки\""),
        QStringLiteral("Две\nстроки и \\n не перевод"),
        QStringLiteral("Обратная \\ черта\\"),
    };
    QStringList ids;
    for (const QString& message : messages) {
        const Outcome added =
            Quarvel({QStringLiteral("--add"), QStringLiteral("07:30"), QStringLiteral("--daily"),
                     QStringLiteral("1111100"), QStringLiteral("--message"), message});
        ASSERT_EQ(added.code, 0) << added.err.toStdString();
        ids << added.out.trimmed();
    }

    const Outcome json = Quarvel({QStringLiteral("--list"), QStringLiteral("--json")});
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    // A JSON reader of its own: each alarm's number, message and moment, one per line, in a form
    // that keeps every character visible.
    QProcess reader;
    // The script exits nonzero if the JSON fails to parse or the broken list is not empty. For
    // each alarm it prints id, ascii(Message), DateTime, Type, Enabled and Weeks, separated by
    // spaces; Python prints a true boolean as True.
    reader.start(python, {QStringLiteral("-c"),
                          QStringLiteral("import json,sys\n"
                                         "d=json.load(sys.stdin)\n"
                                         "assert d['broken']==[]\n"
                                         "for a in d['alarms']:\n"
                                         "    print(a['id'], ascii(a['Message']), a['DateTime'], "
                                         "a['Type'], a['Enabled'], a['Weeks'])\n")});
    ASSERT_TRUE(reader.waitForStarted(5000));
    reader.write(json.out.toUtf8());
    reader.closeWriteChannel();
    ASSERT_TRUE(reader.waitForFinished(10000));
    EXPECT_EQ(reader.exitCode(), 0)
        << reader.readAllStandardError().toStdString() << json.out.toStdString();
    const QStringList read = QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n');
    const QString plain = Quarvel({QStringLiteral("--list")}).out;
    // SkipEmptyParts drops the empty piece after the final newline. An unescaped newline inside a
    // message would add a line and break the count check.
    const QStringList lines = plain.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), messages.size()) << plain.toStdString();
    // In the plain listing, a tab becomes \t, a newline becomes \n and a backslash becomes \\,
    // while double quotes stay as they are.
    const QStringList escaped = {
        QStringLiteral("Таб\\tи \"кавычки\""),
        QStringLiteral("Две\\nстроки и \\\\n не перевод"),
        QStringLiteral("Обратная \\\\ черта\\\\"),
    };
    for (qsizetype i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(messages[i].toStdString());
        const QStringList fields = lines[i].split(u'\t');
        ASSERT_EQ(fields.size(), 5) << lines[i].toStdString();
        EXPECT_EQ(fields[0], ids[i]);
        EXPECT_EQ(fields[4], escaped[i]);
        // Python's ascii() of the message as it was given, the moment as --list gives it.
        QString ascii;
        for (const QChar c : messages[i]) {
            if (c == u'\\')
                ascii += QStringLiteral("\\\\");
            else if (c == u'\n')
                ascii += QStringLiteral("\\n");
            else if (c == u'\t')
                ascii += QStringLiteral("\\t");
            else if (c.unicode() > 0x7E)
                ascii += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                ascii += c;
        }
        // read.value(i) gives an empty string if the reader printed fewer lines. DateTime is
        // compared with field 1 of --list, so both forms must show the moment alike.
        EXPECT_EQ(read.value(i),
                  QStringLiteral("%1 '%2' %3 Daily True 0111110").arg(ids[i], ascii, fields[1]));
    }

    // All three alarms share one schedule, and --next is expected to report the first one added.
    const Outcome next = Quarvel({QStringLiteral("--next"), QStringLiteral("--json")});
    ASSERT_EQ(next.code, 0) << next.err.toStdString();
    const QJsonObject due = QJsonDocument::fromJson(next.out.toUtf8()).object();
    EXPECT_EQ(due.value(QStringLiteral("id")).toInt(), ids[0].toInt()) << next.out.toStdString();
    EXPECT_EQ(due.value(QStringLiteral("DateTime")).toString(), lines[0].section(u'\t', 1, 1));
    for (const QString& id : ids)
        ASSERT_EQ(Quarvel({QStringLiteral("--remove"), id}).code, 0);
    // With no alarms, --next --json still prints an object, with null id and DateTime. --list
    // --json prints two empty arrays.
    const Outcome none = Quarvel({QStringLiteral("--next"), QStringLiteral("--json")});
    EXPECT_EQ(QJsonDocument::fromJson(none.out.toUtf8()).object(),
              (QJsonObject{{QStringLiteral("id"), QJsonValue()},
                           {QStringLiteral("DateTime"), QJsonValue()}}))
        << none.out.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(
                  Quarvel({QStringLiteral("--list"), QStringLiteral("--json")}).out.toUtf8())
                  .object(),
              (QJsonObject{{QStringLiteral("alarms"), QJsonArray()},
                           {QStringLiteral("broken"), QJsonArray()}}));
}

// A job run by cron has neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR: the command finds
// the session bus where systemd puts it, $XDG_RUNTIME_DIR/bus or else /run/user/<uid>/bus.
class ScriptingCronTest : public ScriptingE2ETest
{
protected:
    // The dbus-daemon behind the test's socket bus. It is stopped in TearDown, after the base
    // class has torn down.
    QProcess socketBus;
    // The folder given to the cron-like command as XDG_RUNTIME_DIR; the bus socket in it is named
    // bus.
    QString runtime;

    // The daemon's address is required to be a unix:path address, which shows it listens on the
    // socket file in runtime. busAddress is assigned before StartProgram is called.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ScriptingE2ETest::SetUp());
        // A bus of the test's own on a socket file, as the user's session bus is.
        runtime = run.Path(QStringLiteral("xdg"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        EndsWithTheTest(socketBus);
        busAddress = StartDbusDaemon(
            socketBus, {QStringLiteral("--session"),
                        QStringLiteral("--address=unix:path=") + runtime + QStringLiteral("/bus")});
        ASSERT_TRUE(busAddress.startsWith(QStringLiteral("unix:path=")))
            << busAddress.toStdString();
        StartProgram();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Quarvel({QStringLiteral("--list")}).code == 0; }, 20000))
            << "the program never served its alarms";
        // Adds a one-shot alarm whose message, "Из крона", is the line both cron tests look for in
        // the listing.
        ASSERT_EQ(Quarvel({QStringLiteral("--add"), QStringLiteral("07:30"),
                           QStringLiteral("--message"), QStringLiteral("Из крона")})
                      .code,
                  0);
    }

    // The base teardown runs first, then the bus daemon is asked to stop, with up to 5 seconds
    // allowed for it to exit.
    void TearDown() override
    {
        ScriptingE2ETest::TearDown();
        socketBus.terminate();
        socketBus.waitForFinished(5000);
    }

    // `quarvel --list` as cron runs it: env -i, HOME and PATH, and `more` besides.
    Outcome CronList(const QStringList& more = {}) const
    {
        // env -i clears the whole environment, so the command sees only HOME, PATH and the
        // assignments in more. In particular it gets no DBUS_SESSION_BUS_ADDRESS.
        return RunCommand(QStringLiteral("env"),
                          QStringList{QStringLiteral("-i"), QStringLiteral("HOME=") + run.Home(),
                                      QStringLiteral("PATH=/usr/bin:/bin")} +
                              more + QStringList{run.Executable(), QStringLiteral("--list")});
    }
};

TEST_F(ScriptingCronTest, AVerbFindsTheBusInTheRuntimeFolder)
{
    // Only XDG_RUNTIME_DIR is given, so the bus can be found only at $XDG_RUNTIME_DIR/bus.
    const Outcome o = CronList({QStringLiteral("XDG_RUNTIME_DIR=") + runtime});
    EXPECT_EQ(o.code, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("\tOnce\tвкл\tИз крона\n"))) << o.out.toStdString();
}

TEST_F(ScriptingCronTest, AVerbWithNoVariableAtAllFindsTheBusOfItsUser)
{
    // /run/user/<uid>/bus, for the user the test runs as, made for the test: a link to the test's
    // own bus.
    const QString folder = QStringLiteral("/run/user/%1").arg(::getuid());
    const QString link = folder + QStringLiteral("/bus");
    // The folder is the test's alone or the test does not run: a real user's runtime folder is
    // left as it is.
    if (QFileInfo(folder).exists() || QFileInfo(folder).isSymLink())
        GTEST_SKIP() << folder.toStdString() << " belongs to a real session";
    // Before the folder is made, nothing is at /run/user/<uid>/bus, so the command must report
    // that no program is running.
    const Outcome before = CronList();
    EXPECT_EQ(before.code, 1) << "found a bus that is not there";
    EXPECT_EQ(before.err,
              QStringLiteral("Кварвел не запущен: команда обращается к запущенной программе.\n"));

    // The folder is created with mode 0700. The guard then removes the link and the folder even
    // when a later ASSERT ends the test.
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0) << folder.toStdString();
    const auto cleanUp = qScopeGuard([&] {
        QFile::remove(link);
        QDir().rmdir(folder);
    });
    // A symbolic link from /run/user/<uid>/bus to the test's socket.
    ASSERT_TRUE(QFile::link(runtime + QStringLiteral("/bus"), link));
    const Outcome o = CronList();
    EXPECT_EQ(o.code, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("\tOnce\tвкл\tИз крона\n"))) << o.out.toStdString();
    // An empty XDG_RUNTIME_DIR is no folder: the same bus.
    EXPECT_EQ(CronList({QStringLiteral("XDG_RUNTIME_DIR=")}).code, 0);
}

} // namespace
