// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM, SIGHUP and SIGINT reach the program as a notice on its event loop, on a plain
// QApplication: an error escaping the notice would end the loop here.
#include "base/ErrorReport.h"
#include "base/Errors.h"
#include "platform/TerminationSignals.h"

#include "PrintTo.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

using namespace quarvel;

namespace {

// Runs the event loop for `ms`; says whether an error escaped from it.
bool RunLoopFor(int ms)
{
    QTimer::singleShot(ms, [] { QCoreApplication::quit(); });
    try {
        QCoreApplication::exec();
    } catch (...) {
        return false;
    }
    return true;
}

class TerminationSignalsTest : public ::testing::Test
{
protected:
    QStringList reports;
    void SetUp() override
    {
        SetErrorSink([this](const QString& text) { reports.append(text); });
    }
    void TearDown() override { SetErrorSink({}); }
};

} // namespace

TEST_F(TerminationSignalsTest, EachSignalIsARequestAndItsErrorsStayInTheHandler)
{
    TerminationSignals notice;
    int requests = 0;
    QObject::connect(&notice, &TerminationSignals::Requested, [&] {
        ++requests;
        throw Error(QStringLiteral("The settings cannot be saved"));
    });
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        const int before = requests;
        ASSERT_EQ(std::raise(sig), 0);
        bool later = false;
        QTimer::singleShot(20, [&] { later = true; });
        EXPECT_TRUE(RunLoopFor(50)) << "the error unwound through the event loop";
        EXPECT_EQ(requests, before + 1);
        EXPECT_TRUE(later) << "the loop goes on after the failed request";
    }
    EXPECT_EQ(reports, QStringList(3, QStringLiteral("The settings cannot be saved")));
}

// The signal can interrupt code between a failing call and its look at errno. Once the wake-up
// socket is full, the handler's own write fails; errno must still be what it was.
TEST_F(TerminationSignalsTest, HandlerLeavesErrnoAsItWas)
{
    TerminationSignals notice;
    for (int i = 0; i < 5000; ++i) {
        errno = EDOM;
        ASSERT_EQ(std::raise(SIGTERM), 0);
        ASSERT_EQ(errno, EDOM) << "after " << i << " signals";
    }
    int requests = 0;
    QObject::connect(&notice, &TerminationSignals::Requested, [&] { ++requests; });
    EXPECT_TRUE(RunLoopFor(50));
    EXPECT_GE(requests, 1) << "the full socket still wakes the loop";
}

// A signal that comes during start-up, before anything handles it, must not kill the program.
TEST_F(TerminationSignalsTest, SignalHeldDuringStartUpIsHandledOnceTaken)
{
    TerminationSignals::HoldUntilHandled();
    ASSERT_EQ(std::raise(SIGTERM), 0); // would end the test program if it were not held
    TerminationSignals notice;
    int requests = 0;
    QObject::connect(&notice, &TerminationSignals::Requested, [&] { ++requests; });
    EXPECT_TRUE(RunLoopFor(50));
    EXPECT_EQ(requests, 1);
}
