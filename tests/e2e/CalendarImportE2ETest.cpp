// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile calendar files through `quarvel --import` against the real program, with a mock logind
// on a private system bus: what is added, what the command says, and that when the alarms fire
// nothing runs and nothing powers off. Also a file whose series would take minutes, and a verb
// stopped by Ctrl+C.
#include "ScriptingRun.h"

#include "MockLogind.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quarvel;

namespace {

class CalendarImportE2ETest : public ScriptingE2ETest
{
protected:
    MockLogind logind;

    void SetUp() override
    {
        ScriptingE2ETest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(logind.Start(run.Root(), QStringLiteral("import-system-bus")));
    }

    void TearDown() override
    {
        ScriptingE2ETest::TearDown();
        logind.Stop();
    }

    void StartWithSystemBus()
    {
        ProgramRun::Launch launch = run.DefaultLaunch();
        launch.environment = Environment();
        launch.environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), logind.Address());
        run.Start(launch);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Quarvel({QStringLiteral("--list")}).code == 0; }, 20000))
            << "the program never served its alarms";
    }

    QString Write(const QString& name, const QByteArray& ics)
    {
        const QString path = run.Path(name);
        ProgramRun::WriteFile(path, ics);
        return path;
    }
};

// One event of this program's own due at `due` (floating local time), named `summary`.
// The reminder shows the summary, as this program writes its own alarms.
QByteArray Event(const QDateTime& due, const QByteArray& summary, const QByteArray& extra,
                 QByteArray valarm = {})
{
    if (valarm.isEmpty())
        valarm = "ACTION:DISPLAY\r\nTRIGGER:PT0S\r\n";
    valarm += "DESCRIPTION:" + summary + "\r\n";
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\nBEGIN:VEVENT\r\nUID:" +
           summary.toHex() + "\r\nDTSTAMP:20200101T000000Z\r\nDTSTART:" +
           due.toString(QStringLiteral("yyyyMMddTHHmmss")).toLatin1() + "\r\nSUMMARY:" + summary +
           "\r\nDESCRIPTION:" + summary + "\r\nX-QUARVEL-TYPE:Once\r\n" + extra +
           "BEGIN:VALARM\r\n" + valarm + "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST_F(CalendarImportE2ETest, HostileFilesAddNothingThatRunsOrPowersOff)
{
    ASSERT_NO_FATAL_FAILURE(StartWithSystemBus());
    const QDateTime due = QDateTime::currentDateTime().addSecs(12);
    const QString made = run.Path(QStringLiteral("made"));
    const QString attached = run.Path(QStringLiteral("attached"));
    const struct
    {
        const char* name;
        QByteArray ics;
        int code;
        const char* said; // a line of the command's output (errors included)
    } cases[] = {
        {"program, any letter case",
         Event(due, "Раз",
               "x-quarvel-openfile:/usr/bin/touch\r\nX-Quarvel-ParamFile:" + made.toUtf8() +
                   "\r\nx-QUARVEL-openfileen:1\r\nX-QUARVEL-MESSAGEEN:0\r\n"),
         0, "Действие не включено: «Раз»: запуск «/usr/bin/touch» с параметрами «%1»"},
        {"upper case",
         Event(due, "Два",
               "X-QUARVEL-OPENFILE:/usr/bin/touch\r\nX-QUARVEL-PARAMFILE:" + made.toUtf8() +
                   "\r\nX-QUARVEL-OPENFILEEN:1\r\nX-QUARVEL-MESSAGEEN:0\r\n"),
         0, "Действие не включено: «Два»: запуск «/usr/bin/touch» с параметрами «%1»"},
        {"power action",
         Event(due, "Три", "X-QUARVEL-SHUTDOWN:shutdown\r\nX-QUARVEL-SHUTDOWNEN:1\r\n"), 0,
         "Действие не включено: «Три»: выключение компьютера («shutdown»)"},
        {"audio attachment",
         Event(due, "Четыре", "X-QUARVEL-OPENFILEEN:1\r\n",
               "ACTION:AUDIO\r\nTRIGGER:PT0S\r\nATTACH:file:///usr/bin/touch\r\n"),
         0, "Добавлен будильник 4: Четыре"},
        {"procedure",
         Event(due, "Пять", "",
               "ACTION:PROCEDURE\r\nTRIGGER:PT0S\r\nATTACH:file://" + attached.toUtf8() + "\r\n"),
         0, "Пропущено: «Пять»: напоминание запуском программы не переносится"},
        {"number out of range", Event(due, "Шесть", "X-QUARVEL-SOUNDTIMES:0\r\n"), 3,
         "Не добавлен «Шесть»: Поле «SoundTimes» должно быть от 1 до 10000000."},
        {"infinity", Event(due, "Семь", "X-QUARVEL-BEFORETIME:inf\r\n"), 0,
         "Пропущено: «Семь»: значение «inf» поля X-QUARVEL-BEFORETIME — не время суток (доля "
         "дня от 0 до 1)"},
    };
    int added = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome imported =
            Quarvel({QStringLiteral("--import"), Write(QStringLiteral("hostile.ics"), c.ics)});
        EXPECT_EQ(imported.code, c.code) << imported.err.toStdString();
        const QStringList lines = (imported.out + imported.err).split(u'\n');
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.said).replace(QStringLiteral("%1"), made)))
            << (imported.out + imported.err).toStdString();
        added += imported.out.count(QStringLiteral("Добавлен будильник"));
    }
    ASSERT_EQ(added, 4);
    QFile file(run.Alarms());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString alarms = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(alarms.contains(QStringLiteral("OpenfileEn=1"))) << alarms.toStdString();
    EXPECT_FALSE(alarms.contains(QStringLiteral("ShutdownEn=1"))) << alarms.toStdString();

    // Every one fires (a one-shot alarm is switched off once it has, or removed when it shows
    // nothing), and nothing follows.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !Quarvel({QStringLiteral("--list")}).out.contains(QStringLiteral("\tвкл\t"));
        },
        40000))
        << Quarvel({QStringLiteral("--list")}).out.toStdString();
    static_cast<void>(
        QTest::qWaitFor([] { return false; }, 2000)); // what a launch would take to show
    EXPECT_FALSE(QFile::exists(made)) << "the imported alarm ran a program";
    EXPECT_FALSE(QFile::exists(attached));
    EXPECT_TRUE(logind.Calls().isEmpty()) << logind.Calls().join(u' ').toStdString();
}

QByteArray ManyExdates(int count)
{
    QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\nBEGIN:VEVENT\r\n"
                     "UID:1\r\nDTSTAMP:20200101T000000Z\r\n"
                     "DTSTART;TZID=Europe/Berlin:20200101T100000\r\nSUMMARY:Часто\r\n"
                     "RRULE:FREQ=MINUTELY;COUNT=100000000\r\n";
    for (int i = 0; i < count; ++i)
        ics += QStringLiteral("EXDATE;TZID=Europe/Berlin:2020%1T%2%300\r\n")
                   .arg(101 + i / 1440, 4, 10, QLatin1Char('0'))
                   .arg(i / 60 % 24, 2, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .toLatin1();
    return ics + "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:PT0S\r\nDESCRIPTION:d\r\n"
                 "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A small file whose series would take minutes ends soon with the reason; a verb waiting on a
// file that never comes ends on Ctrl+C as any command does.
TEST_F(CalendarImportE2ETest, SlowFilesEndSoonAndCtrlCEndsTheCommand)
{
    ASSERT_NO_FATAL_FAILURE(StartWithSystemBus());
    const Outcome slow =
        Quarvel({QStringLiteral("--import"), Write(QStringLiteral("big.ics"), ManyExdates(2000))});
    EXPECT_EQ(slow.code, 0) << slow.err.toStdString();
    EXPECT_TRUE(slow.out.contains(
        QStringLiteral("Пропущено: «Часто»: повторений до ближайшего слишком много")))
        << slow.out.toStdString();

    // A named pipe nobody writes to: opening it waits for ever.
    const QString fifo = run.Path(QStringLiteral("never.ics"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess p;
    p.setProcessEnvironment(Environment());
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("timeout"),
            {QStringLiteral("-s"), QStringLiteral("INT"), QStringLiteral("2"), run.Executable(),
             QStringLiteral("--import"), fifo});
    const bool ended = p.waitForFinished(15000);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    ASSERT_TRUE(ended) << "Ctrl+C did not end the command";
    EXPECT_LT(timer.elapsed(), 6000);
    EXPECT_EQ(p.exitCode(), 124) << "timeout says the command was stopped";
}

} // namespace
