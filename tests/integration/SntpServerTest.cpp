// SPDX-License-Identifier: GPL-3.0-or-later
// The SNTP client against a real time server: chronyd on a loopback port of its own, with a
// private configuration and no hand on this machine's clock (-x).
#include "base/DateTime.h"
#include "timesync/SntpClient.h"
#include "timesync/TimeSync.h"

#include "PrintTo.h"
#include "RunEvents.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace quarvel {
namespace {

class SntpServerTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    QProcess m_chronyd;
    quint16 m_port = 0;
    SntpClient m_client;

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString chronyd = QStandardPaths::findExecutable(
            QStringLiteral("chronyd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        ASSERT_FALSE(chronyd.isEmpty()) << "chronyd is missing: run deps.sh";
        {
            QUdpSocket probe; // a port that is free now
            ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
            m_port = probe.localPort();
        }
        // chronyd drops root for its own user, which must be able to write its pid file.
        QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777));
        const QString config = m_dir.filePath(QStringLiteral("chrony.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("port %1\nbindaddress 127.0.0.1\nallow 127.0.0.1\n"
                                  "local stratum 8\ncmdport 0\npidfile %2/chronyd.pid\n")
                       .arg(m_port)
                       .arg(m_dir.path())
                       .toUtf8());
        file.close();
        m_chronyd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // -x: never touch the system clock; -d: in the foreground, so the test can end it.
        m_chronyd.start(chronyd,
                        {QStringLiteral("-x"), QStringLiteral("-d"), QStringLiteral("-f"), config});
        ASSERT_TRUE(m_chronyd.waitForStarted(5000));
        // Serving once it answers.
        m_client.SetTimeoutMs(300);
        QElapsedTimer timer;
        timer.start();
        std::optional<SntpResult> result;
        while (timer.elapsed() < 10000 && (!result || result->status != SntpResult::Status::Ok)) {
            result = Ask();
        }
        ASSERT_EQ(result.value_or(SntpResult{}).status, SntpResult::Status::Ok)
            << "chronyd does not answer";
        m_client.SetTimeoutMs(SntpClient::kTimeoutMs);
    }

    void TearDown() override
    {
        m_chronyd.terminate();
        if (!m_chronyd.waitForFinished(5000))
            m_chronyd.kill();
        m_chronyd.waitForFinished(5000);
    }

    QString Server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    std::optional<SntpResult> Ask()
    {
        std::optional<SntpResult> result;
        m_client.Query(Server(), [&](const SntpResult& r) { result = r; });
        RunEventsUntil([&] { return result.has_value(); }, 10000);
        return result;
    }
};

TEST_F(SntpServerTest, ChronydsTimeIsThisMachinesTimeWithinMilliseconds)
{
    // chronyd serves this machine's own clock, so the offset is the measuring error alone.
    for (int i = 0; i < 3; ++i) {
        const qint64 before = SntpClient::SystemUtcMicroseconds();
        const std::optional<SntpResult> r = Ask();
        const qint64 after = SntpClient::SystemUtcMicroseconds();
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, SntpResult::Status::Ok);
        EXPECT_LT(std::llabs(r->offset), 5000) << "microseconds";
        EXPECT_GE(r->delay, 0);
        EXPECT_LT(r->delay, 50000);
        EXPECT_GE(r->serverTime, before - 5000);
        EXPECT_LE(r->serverTime, after + 5000);
    }
}

TEST_F(SntpServerTest, QueryShowsTheServersLocalTime)
{
    class NoClockSetting final : public SystemClockSetter
    {
    public:
        void CheckRight(bool, RightDone done) override { done(Right::Refused); }
        void SetSystemClock(qint64, SetDone done) override { done(false); }
    } setter;
    TimeSync sync(m_client, setter, {[] {}, [] {}});
    std::optional<TimeSync::QueryOutcome> outcome;
    sync.Query(Server(), [&](const TimeSync::QueryOutcome& o) { outcome = o; });
    ASSERT_TRUE(RunEventsUntil([&] { return outcome.has_value(); }, 10000));
    ASSERT_EQ(outcome->status, SntpResult::Status::Ok);
    const double now = FromQDateTime(QDateTime::currentDateTime());
    EXPECT_NEAR(outcome->serverTime, now, 0.05 * kSecond);
}

} // namespace
} // namespace quarvel
