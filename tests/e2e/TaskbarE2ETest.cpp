// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop clock of the real program under Xvfb: switched off in Quarvel.ini it never
// appears, and a change the program writes to Quarvel.ini reaches the clock's face through the
// module's restart.
#include "base/IniFile.h"

#include "ProgramRun.h"
#include "RunTests.h"
#include "XvfbServer.h"

#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

const QString kOptions = QStringLiteral("Options");

class TaskbarE2ETest : public ::testing::Test
{
protected:
    ProgramRun run{XServer::display};

    void SetUp() override
    {
        ASSERT_FALSE(XServer::display.isEmpty()) << "no X server";
        ASSERT_NO_FATAL_FAILURE(run.Prepare());
    }

    // Starts the program on a settings file of these lines and waits until it has saved once.
    void Start(const QByteArray& options)
    {
        ASSERT_NO_FATAL_FAILURE(ProgramRun::WriteFile(run.Settings(), "[Options]\r\n" + options));
        run.Start();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Stored("LClockStyle") != QStringLiteral("<none>"); }, 20000))
            << "the program did not take up its settings";
    }

    QString Stored(const char* key)
    {
        return IniFile(run.Settings())
            .ReadString(kOptions, QLatin1String(key), QStringLiteral("<none>"));
    }

    // The mapped windows named "Кварвел": with the main window hidden, the clock's.
    QStringList VisibleClocks() const
    {
        return QString::fromLatin1(
                   run.Tool(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), QStringLiteral("^Кварвел$")}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

} // namespace

TEST_F(TaskbarE2ETest, TheSwitchInTheSettingsDecidesWhetherTheClockAppears)
{
    for (const char* trayClock : {"0", "1"}) {
        Start("TrayClock=" + QByteArray(trayClock));
        const qsizetype clocks = trayClock[0] == '1' ? 1 : 0;
        if (clocks == 0)
            QThread::msleep(1500); // a clock that must not come: time enough for one to show
        EXPECT_TRUE(QTest::qWaitFor([&] { return VisibleClocks().size() == clocks; }, 10000))
            << "TrayClock=" << trayClock;
        EXPECT_EQ(Stored("TrayClock"), QLatin1String(trayClock)) << "the start-up save keeps it";
        run.StopAll();
    }
}

TEST_F(TaskbarE2ETest, TheClocksRequestChangesTheSettingsAndItsFace)
{
    // Only the hours and minutes, so that the face stands still between two looks; a click
    // toggles the uptime display.
    Start("TrayClock=1\r\nShowSeconds=0\r\nShowDate=0\r\nWeekShow=0\r\nBlink=0\r\nMode=0\r\n"
          "Click=3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return VisibleClocks().size() == 1; }, 10000));
    const QStringList clocks = VisibleClocks();
    const QImage before = run.DrawnGrab(clocks.front());
    ASSERT_FALSE(before.isNull()) << "the clock was not drawn";
    run.Tool(QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QStringLiteral("--window"), clocks.front(),
              QString::number(before.width() / 2), QString::number(before.height() / 2),
              QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Stored("Mode") == QStringLiteral("1"); }, 5000))
        << "the program did not write the uptime display";
    QImage after;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            after = run.Grab(clocks.front());
            return !after.isNull() && after != before;
        },
        5000))
        << "the clock kept its face after the restart";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XServer);
    return RunTests();
}
