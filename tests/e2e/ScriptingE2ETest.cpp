// SPDX-License-Identifier: GPL-3.0-or-later
// The quarvel command's verbs against the real program under Xvfb, both on a session bus of the
// test's own: what a script sees (exit codes, output) and what the user sees (the alarm window).
#include "ScriptingRun.h"

#include <QDateTime>
#include <QProcess>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

TEST_F(ScriptingE2ETest, VerbsWithoutARunningCopySaySoAndEndWith1)
{
    QProcessEnvironment noBus = Environment();
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                 QStringLiteral("unix:path=/nonexistent/quarvel-test-bus"));
    for (const QProcessEnvironment& environment : {Environment(), noBus}) {
        for (const QStringList& verb :
             {QStringList{QStringLiteral("--list")},
              QStringList{QStringLiteral("--snooze"), QStringLiteral("5")}}) {
            const Outcome o = Quarvel(verb, environment);
            EXPECT_EQ(o.code, 1) << verb.join(u' ').toStdString();
            EXPECT_TRUE(o.err.contains(QStringLiteral("Кварвел не запущен")))
                << o.err.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(run.Lock())) << "a verb started the program";
    const Outcome help = Quarvel({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("Коды выхода"))) << help.out.toStdString();
    const Outcome wrong = Quarvel({QStringLiteral("--bogus")});
    EXPECT_EQ(wrong.code, 2);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("Неизвестная команда «--bogus»")));
}

TEST_F(ScriptingE2ETest, AddListNextSnoozeStopRemoveAgainstTheRunningProgram)
{
    QProcess& program = StartProgram();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Quarvel({QStringLiteral("--list")}).code == 0; }, 20000))
        << "the program never served its alarms";

    // Due in a few seconds, to the second; the program reads the same wall clock.
    const QDateTime due = QDateTime::currentDateTime().addSecs(6);
    const Outcome added =
        Quarvel({QStringLiteral("--add"), due.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 QStringLiteral("--message"), QStringLiteral("Подъём")});
    ASSERT_EQ(added.code, 0) << added.err.toStdString();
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

    ASSERT_TRUE(QTest::qWaitFor([&] { return !NotificationWindow().isEmpty(); }, 20000))
        << "the alarm never fired";
    const Outcome snooze = Quarvel({QStringLiteral("--snooze"), QStringLiteral("10")});
    EXPECT_EQ(snooze.code, 0) << snooze.err.toStdString();
    // The fired one-shot alarm is off now; what comes next is its snooze, ten minutes on.
    const Outcome snoozed = Quarvel({QStringLiteral("--next")});
    const QDateTime remind =
        QDateTime::fromString(snoozed.out.section(u'\t', 1).trimmed(), Qt::ISODate);
    EXPECT_TRUE(snoozed.out.startsWith(id + u'\t')) << snoozed.out.toStdString();
    EXPECT_NEAR(QDateTime::currentDateTime().secsTo(remind), 600, 30) << snoozed.out.toStdString();
    EXPECT_EQ(Quarvel({QStringLiteral("--stop")}).code, 0);
    EXPECT_FALSE(NotificationWindow().isEmpty()) << "stopping the sound leaves the window";

    EXPECT_EQ(Quarvel({QStringLiteral("--remove"), id}).code, 0);
    EXPECT_FALSE(Quarvel({QStringLiteral("--list")}).out.contains(QStringLiteral("Подъём")));
    const Outcome again = Quarvel({QStringLiteral("--remove"), id});
    EXPECT_EQ(again.code, 3);
    EXPECT_EQ(again.err, QStringLiteral("Будильника %1 нет.\n").arg(id)) << again.err.toStdString();
    // Days are given Monday first: 0000001 is Sunday alone.
    const Outcome daily =
        Quarvel({QStringLiteral("--add"), QStringLiteral("07:30"), QStringLiteral("--daily"),
                 QStringLiteral("0000001"), QStringLiteral("--message"), QStringLiteral("Подъём")});
    ASSERT_EQ(daily.code, 0) << daily.err.toStdString();
    const QStringList row = Quarvel({QStringLiteral("--list")}).out.trimmed().split(u'\t');
    ASSERT_EQ(row.size(), 5);
    EXPECT_EQ(row[0], daily.out.trimmed());
    const QDateTime wakeUp = QDateTime::fromString(row[1], Qt::ISODate);
    EXPECT_EQ(wakeUp.time(), QTime(7, 30));
    EXPECT_EQ(wakeUp.date().dayOfWeek(), Qt::Sunday) << row[1].toStdString();
    EXPECT_EQ(row.mid(2), (QStringList{QStringLiteral("Daily"), QStringLiteral("вкл"),
                                       QStringLiteral("Подъём")}));
    const Outcome past = Quarvel({QStringLiteral("--add"), QStringLiteral("2001-01-01 07:00")});
    EXPECT_EQ(past.code, 3);
    EXPECT_TRUE(past.err.contains(QStringLiteral("in the past"))) << past.err.toStdString();

    ASSERT_TRUE(ProgramRun::Terminate(program));
    const Outcome gone = Quarvel({QStringLiteral("--list")});
    EXPECT_EQ(gone.code, 1) << "the name outlived the program";
}

} // namespace
