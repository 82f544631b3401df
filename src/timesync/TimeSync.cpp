// SPDX-License-Identifier: GPL-3.0-or-later
#include "timesync/TimeSync.h"

#include "base/DateTime.h"
#include "base/ErrorReport.h"

#include <QDateTime>
#include <QPointer>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quarvel {

namespace {

void Tell(const QString& text)
{
    std::fprintf(stderr, "Quarvel: %s\n", qUtf8Printable(text));
    // Flushed at once so that the line appears even if the process ends soon after.
    std::fflush(stderr);
}

void TellFailure(const QString& server, const SntpResult& result)
{
    Tell(QStringLiteral("no time from the server \"%1\": %2").arg(server, result.error));
}

} // namespace

double LocalDateTimeOfUtc(qint64 microsecondsUtc)
{
    // Whole milliseconds through Qt's local-time rules, the rest added as a fraction of a day.
    const qint64 ms = microsecondsUtc / 1000;
    // The remainder keeps the sign of the input. For example, 1,500 µs gives ms = 1 and rest =
    // 500, which adds 500 × kSecond / 1e6.
    const qint64 rest = microsecondsUtc % 1000;
    return FromQDateTime(QDateTime::fromMSecsSinceEpoch(ms)) + double(rest) * kSecond / 1e6;
}

TimeSync::TimeSync(SntpClient& client, SystemClockSetter& setter, TimeSetFlag flag, QObject* parent)
    : QObject(parent), m_client(client), m_setter(setter), m_flag(std::move(flag))
{
}

TimeSync::~TimeSync()
{
    // The client's answer would come to this object.
    if (m_busy)
        m_client.Abandon();
}

void TimeSync::Query(const QString& server, std::function<void(const QueryOutcome&)> done)
{
    // A call made while another operation runs is dropped, and its `done` is never called.
    if (m_busy)
        return;
    m_busy = true;
    // `this` is captured without a guard. The client's answer is kept from a destroyed object only
    // by the destructor's Abandon, which runs while `m_busy` is set.
    m_client.Query(server, [this, server, done = std::move(done)](const SntpResult& result) {
        // Busy is cleared before `done` runs, so `done` may start the next operation.
        m_busy = false;
        if (result.status != SntpResult::Status::Ok)
            TellFailure(server, result);
        QueryOutcome outcome;
        outcome.status = result.status;
        if (result.status == SntpResult::Status::Ok)
            outcome.serverTime = LocalDateTimeOfUtc(result.serverTime);
        done(outcome);
    });
}

void TimeSync::Apply(const QString& server, bool mayAsk, std::function<void(ApplyOutcome)> done,
                     ConfirmOffset confirm)
{
    if (m_busy)
        return;
    m_busy = true;
    // The callback is kept in a member so that whichever later step ends the operation can reach
    // it through ApplyDone.
    m_applyDone = std::move(done);
    // The setter is not abandoned in the destructor, so its answer may come after this object is
    // gone. The guard turns that answer into a no-op.
    QPointer<TimeSync> self(this);
    m_setter.CheckRight(
        mayAsk, [self, server, confirm = std::move(confirm)](SystemClockSetter::Right right) {
            if (!self)
                return;
            switch (right) {
            case SystemClockSetter::Right::Granted:
                self->SetClock(server, confirm);
                break;
            case SystemClockSetter::Right::Refused:
                self->ApplyDone(ApplyOutcome::Failed);
                break;
            case SystemClockSetter::Right::SystemSynchronises:
                self->ApplyDone(ApplyOutcome::SystemSynchronises);
                break;
            }
        });
}

void TimeSync::SetClock(const QString& server, const ConfirmOffset& confirm)
{
    // `m_busy` stays set through this second query, so the destructor's Abandon covers it as well.
    m_client.Query(server, [this, server, confirm](const SntpResult& result) {
        if (result.status != SntpResult::Status::Ok) {
            TellFailure(server, result);
            ApplyDone(ApplyOutcome::Failed);
            return;
        }
        // For example, an offset of 30 s (30,000,000 µs) is set without asking. An offset of 2,000
        // s needs a yes from `confirm`.
        if (std::llabs(result.offset) <= kLargestUnaskedMicros) {
            SetTo(result.offset);
            return;
        }
        if (!confirm) {
            Tell(QStringLiteral("the clock was not set from the server \"%1\": it is %2 s off, "
                                "more than the %3 s set without asking")
                     .arg(server)
                     .arg(std::llround(double(result.offset) / 1e6))
                     .arg(kLargestUnaskedMicros / 1000000));
            ApplyDone(ApplyOutcome::TooFar);
            return;
        }
        // The question waits for the user: the offset still holds after it, the time does not.
        QPointer<TimeSync> self(this);
        // This call blocks until the user answers. Whatever runs meanwhile may delete this object,
        // and the guard below notices that.
        const bool yes = confirm(result.offset);
        if (!self)
            return;
        if (yes)
            SetTo(result.offset);
        else
            ApplyDone(ApplyOutcome::TooFar);
    });
}

void TimeSync::SetTo(qint64 offset)
{
    // The server's time now: local now corrected by the offset just measured.
    const qint64 time = m_client.UtcNow() + offset;
    // For example, an offset of 2,500,000 µs is over the 1,000,000 µs threshold, so a notice is
    // expected. An offset of 400,000 µs is not.
    const bool noticed = std::llabs(offset) > kNoticeThresholdMicros;
    // The flag is raised before the set starts, because the clock-change notice can arrive as soon
    // as the clock moves.
    m_flag.raise();
    QPointer<TimeSync> self(this);
    m_setter.SetSystemClock(time, [self, noticed](bool set) {
        if (!self)
            return;
        // No clock-change notice comes after a refused set, nor after one too small to be
        // noticed; the raised flag would swallow the next real one.
        if (!set || !noticed)
            self->m_flag.lower();
        self->ApplyDone(set ? ApplyOutcome::Synchronised : ApplyOutcome::Failed);
    });
}

void TimeSync::ApplyDone(ApplyOutcome outcome)
{
    m_busy = false;
    // The callback is moved out and the member emptied before the call. A `done` that starts a new
    // Apply then stores its own callback without this one overwriting it.
    auto done = std::move(m_applyDone);
    m_applyDone = nullptr;
    if (done)
        done(outcome);
}

} // namespace quarvel
