// SPDX-License-Identifier: GPL-3.0-or-later
// quarvel --export and --import against the real program: the alarms go out to an iCalendar
// file and come back in through the program's own checks.
#include "ScriptingRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// The round trip adds two alarms of different kinds, exports them, deletes them and imports the
// file again. The plain --list afterwards must equal the listing taken before the export. A second
// import of the same file must add nothing, because each alarm is recognised as already present.
TEST_F(ScriptingE2ETest, ExportedAlarmsComeBackByImport)
{
    StartProgram();
    // Polls --list for up to 20 seconds, because the program starts asynchronously and the command
    // exits nonzero until it answers. Without this wait, every verb below would fail for a reason
    // that has nothing to do with calendars.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Quarvel({QStringLiteral("--list")}).code == 0; }, 20000))
        << "the program never served its alarms";
    // Days are given Monday first, so the mask 1111100 is Monday to Friday. That is why the
    // exported RRULE checked below must list MO through FR.
    ASSERT_EQ(
        Quarvel({QStringLiteral("--add"), QStringLiteral("07:30"), QStringLiteral("--daily"),
                 QStringLiteral("1111100"), QStringLiteral("--message"), QStringLiteral("Подъём")})
            .code,
        0);
    // This regular alarm repeats every 45 minutes and is given no time. It is added second, so
    // with a fresh store the two alarms hold ids 1 and 2, which the removal loop below relies on.
    ASSERT_EQ(Quarvel({QStringLiteral("--add"), QStringLiteral("--regular"), QStringLiteral("45"),
                       QStringLiteral("--message"), QStringLiteral("Размяться")})
                  .code,
              0);
    // The whole listing is kept for the comparison after the import, so ids, moments, types,
    // states and messages must all come back exactly as they were.
    const QString before = Quarvel({QStringLiteral("--list")}).out;

    const QString ics = run.Path(QStringLiteral("alarms.ics"));
    const Outcome exported = Quarvel({QStringLiteral("--export"), ics});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    // With a file path, the summary count goes to standard output. With "-" in the next test, the
    // calendar itself takes standard output and the count moves to standard error.
    EXPECT_EQ(exported.out, QStringLiteral("Будильников записано: 2\n"));
    QFile file(ics);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The daily mask must become a weekly recurrence rule. The Cyrillic DESCRIPTION is only found
    // because the file is decoded here with fromUtf8.
    EXPECT_TRUE(text.contains(QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DESCRIPTION:Подъём"))) << text.toStdString();

    // The ids 1 and 2 come from the order of adding. Removing both leaves the store empty, so the
    // import can hand out the same numbers again.
    for (const char* id : {"1", "2"})
        ASSERT_EQ(Quarvel({QStringLiteral("--remove"), QLatin1String(id)}).code, 0);
    const Outcome imported = Quarvel({QStringLiteral("--import"), ics});
    EXPECT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.out.contains(QStringLiteral("Добавлен будильник 1: Подъём\n")))
        << imported.out.toStdString();
    EXPECT_TRUE(imported.out.contains(QStringLiteral("Добавлен будильник 2: Размяться\n")));
    EXPECT_TRUE(imported.out.endsWith(QStringLiteral("\nДобавлено: 2\n")))
        << imported.out.toStdString();
    // Moments and all: the daily one keeps its days and time, the regular one its next moment,
    // not one counted from the import.
    EXPECT_EQ(Quarvel({QStringLiteral("--list")}).out, before);
    // This import runs against a store that already holds both alarms. The exit code stays 0, no
    // "added" line appears, the total is 0, and exactly two lines report that such an alarm
    // already exists. Duplicates are therefore skipped, not treated as failures.
    const Outcome again = Quarvel({QStringLiteral("--import"), ics});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_FALSE(again.out.contains(QStringLiteral("Добавлен будильник")))
        << again.out.toStdString();
    EXPECT_TRUE(again.out.endsWith(QStringLiteral("\nДобавлено: 0\n"))) << again.out.toStdString();
    EXPECT_EQ(again.out.count(QStringLiteral("такой будильник уже есть")), 2);
}

// "-" is standard output for --export and standard input for --import; a file that is no
// calendar, and one that cannot be read or written, end with 3 and say why in Russian.
TEST_F(ScriptingE2ETest, CalendarsThroughPipesAndFilesThatWillNotDo)
{
    StartProgram();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Quarvel({QStringLiteral("--list")}).code == 0; }, 20000))
        << "the program never served its alarms";
    // Weekly day 7 is Sunday here, which the export must write as BYDAY=SU.
    ASSERT_EQ(
        Quarvel({QStringLiteral("--add"), QStringLiteral("07:30"), QStringLiteral("--weekly"),
                 QStringLiteral("7"), QStringLiteral("--message"), QStringLiteral("Воскресенье")})
            .code,
        0);

    // In the run's folder, where a file named "-" would show.
    const QString folder = QDir::currentPath();
    // The working directory becomes the run's root, so a file wrongly named "-" would appear at
    // run.Path("-"), where the existence check below looks for it. The guard restores the old
    // directory even when an ASSERT leaves the test early.
    ASSERT_TRUE(QDir::setCurrent(run.Root()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(folder); });
    const Outcome exported = Quarvel({QStringLiteral("--export"), QStringLiteral("-")});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.out.startsWith(QStringLiteral("BEGIN:VCALENDAR")))
        << exported.out.toStdString();
    EXPECT_TRUE(exported.out.contains(QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=SU")))
        << exported.out.toStdString();
    // When the calendar goes to standard output, the count is printed on standard error instead,
    // so the piped text stays a bare calendar that --import - can read.
    EXPECT_EQ(exported.err, QStringLiteral("Будильников записано: 1\n"));
    EXPECT_FALSE(QFile::exists(run.Path(QStringLiteral("-"))));

    // The store is emptied first, so the piped import has to add the alarm again, and it gets id
    // 1.
    ASSERT_EQ(Quarvel({QStringLiteral("--remove"), QStringLiteral("1")}).code, 0);
    // RunCommand is called directly instead of Quarvel so that the exported text can be passed to
    // --import - as its standard input.
    const Outcome piped =
        RunCommand(run.Executable(), {QStringLiteral("--import"), QStringLiteral("-")},
                   Environment(), exported.out.toUtf8());
    EXPECT_EQ(piped.code, 0) << piped.err.toStdString();
    EXPECT_EQ(piped.out, QStringLiteral("Добавлен будильник 1: Воскресенье\nДобавлено: 1\n"));
    EXPECT_TRUE(Quarvel({QStringLiteral("--list")})
                    .out.contains(QStringLiteral("\tWeekly\tвкл\tВоскресенье\n")));

    // This is a well-formed calendar with no events. Written twice into one file it gives two
    // VCALENDAR blocks, which the import rejects in the same way as plain text.
    const QByteArray calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\n"
                                "END:VCALENDAR\r\n";
    const QString notes = run.Path(QStringLiteral("notes.txt"));
    const QString joined = run.Path(QStringLiteral("joined.ics"));
    ProgramRun::WriteFile(notes, "Купить хлеб\n");
    ProgramRun::WriteFile(joined, calendar + calendar);
    const QString unwritable = QStringLiteral("/nonexistent/dir/x.ics");
    // Every case must end with exit code 3. Only the first line of standard error is compared,
    // while standard output is compared whole: imports still print a zero total, and exports print
    // nothing.
    const struct
    {
        QStringList arguments;
        QString err; // the first line
        QString out; // all of it
    } cases[] = {
        {{QStringLiteral("--import"), notes},
         QStringLiteral("«%1»: Файл не является календарём iCalendar").arg(notes),
         QStringLiteral("Добавлено: 0\n")},
        {{QStringLiteral("--import"), joined},
         QStringLiteral("«%1»: Файл не является календарём iCalendar").arg(joined),
         QStringLiteral("Добавлено: 0\n")},
        {{QStringLiteral("--import"), run.Path(QStringLiteral("no.ics"))},
         QStringLiteral("Не удалось прочитать файл «%1»: Файл или каталог не существует")
             .arg(run.Path(QStringLiteral("no.ics"))),
         QStringLiteral("Добавлено: 0\n")},
        {{QStringLiteral("--export"), unwritable},
         QStringLiteral("Не удалось записать файл «%1»: Файл или каталог не существует")
             .arg(unwritable),
         QString()},
        // Not even root may make a file there; Qt leaves this reason in English.
        {{QStringLiteral("--export"), QStringLiteral("/proc/self/x.ics")},
         QStringLiteral("Не удалось записать файл «/proc/self/x.ics»: Операция не разрешена"),
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome o = Quarvel(c.arguments);
        EXPECT_EQ(o.code, 3);
        // section(u'\n', 0, 0) keeps the text before the first newline, so any further error lines
        // do not affect the comparison.
        EXPECT_EQ(o.err.section(u'\n', 0, 0).toStdString(), c.err.toStdString());
        EXPECT_EQ(o.out.toStdString(), c.out.toStdString());
    }
    // Text that is not a calendar gets the same rejection on standard input, except that the
    // source is named as standard input instead of a quoted path.
    const Outcome notCalendar =
        RunCommand(run.Executable(), {QStringLiteral("--import"), QStringLiteral("-")},
                   Environment(), "Купить хлеб\n");
    EXPECT_EQ(notCalendar.code, 3);
    EXPECT_EQ(notCalendar.err.toStdString(),
              "Стандартный ввод: Файл не является календарём iCalendar\n");
}

} // namespace
