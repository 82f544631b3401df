// SPDX-License-Identifier: GPL-3.0-or-later
// quarvel --export and --import against the real program: the alarms go out to an iCalendar
// file and come back in through the program's own checks.
#include "ScriptingRun.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

TEST_F(ScriptingE2ETest, ExportedAlarmsComeBackByImport)
{
    StartProgram();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Quarvel({QStringLiteral("--list")}).code == 0; }, 20000))
        << "the program never served its alarms";
    ASSERT_EQ(
        Quarvel({QStringLiteral("--add"), QStringLiteral("07:30"), QStringLiteral("--daily"),
                 QStringLiteral("1111100"), QStringLiteral("--message"), QStringLiteral("Подъём")})
            .code,
        0);
    ASSERT_EQ(Quarvel({QStringLiteral("--add"), QStringLiteral("--regular"), QStringLiteral("45"),
                       QStringLiteral("--message"), QStringLiteral("Размяться")})
                  .code,
              0);
    const QString before = Quarvel({QStringLiteral("--list")}).out;

    const QString ics = run.Path(QStringLiteral("alarms.ics"));
    const Outcome exported = Quarvel({QStringLiteral("--export"), ics});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out, QStringLiteral("Будильников записано: 2\n"));
    QFile file(ics);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DESCRIPTION:Подъём"))) << text.toStdString();

    for (const char* id : {"1", "2"})
        ASSERT_EQ(Quarvel({QStringLiteral("--remove"), QLatin1String(id)}).code, 0);
    const Outcome imported = Quarvel({QStringLiteral("--import"), ics});
    EXPECT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.out.contains(QStringLiteral("Добавлен будильник 1: Подъём\n")))
        << imported.out.toStdString();
    EXPECT_TRUE(imported.out.contains(QStringLiteral("Добавлен будильник 2: Размяться\n")));
    // Moments and all: the daily one keeps its days and time, the regular one its next moment,
    // not one counted from the import.
    EXPECT_EQ(Quarvel({QStringLiteral("--list")}).out, before);
    const Outcome again = Quarvel({QStringLiteral("--import"), ics});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_FALSE(again.out.contains(QStringLiteral("Добавлен"))) << again.out.toStdString();
    EXPECT_EQ(again.out.count(QStringLiteral("такой будильник уже есть")), 2);

    const Outcome missing =
        Quarvel({QStringLiteral("--import"), run.Path(QStringLiteral("no.ics"))});
    EXPECT_EQ(missing.code, 4);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Не удалось прочитать файл")));
}

} // namespace
