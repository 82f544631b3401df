#include "timesync/TimeSync.h"

#include "base/DateTime.h"
#include "base/ErrorReport.h"

#include <QDateTime>
#include <QPointer>

#include <cstdlib>

namespace quarvel {

double LocalDateTimeOfUtc(qint64 microsecondsUtc)
{
    // Whole milliseconds through Qt's local-time rules, the rest added as a fraction of a day.
    const qint64 ms = microsecondsUtc / 1000;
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
    if (m_busy)
        return;
    m_busy = true;
    m_client.Query(server, [this, done = std::move(done)](const SntpResult& result) {
        m_busy = false;
        QueryOutcome outcome;
        outcome.status = result.status;
        if (result.status == SntpResult::Status::Ok)
            outcome.serverTime = LocalDateTimeOfUtc(result.serverTime);
        done(outcome);
    });
}

void TimeSync::Apply(const QString& server, bool mayAsk, std::function<void(ApplyOutcome)> done)
{
    if (m_busy)
        return;
    m_busy = true;
    m_applyDone = std::move(done);
    QPointer<TimeSync> self(this);
    m_setter.CheckRight(mayAsk, [self, server](SystemClockSetter::Right right) {
        if (!self)
            return;
        switch (right) {
        case SystemClockSetter::Right::Granted:
            self->SetClock(server);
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

void TimeSync::SetClock(const QString& server)
{
    m_client.Query(server, [this](const SntpResult& result) {
        if (result.status != SntpResult::Status::Ok) {
            ApplyDone(ApplyOutcome::Failed);
            return;
        }
        // The server's time now: local now corrected by the offset just measured.
        const qint64 time = m_client.UtcNow() + result.offset;
        const bool noticed = std::llabs(result.offset) > kNoticeThresholdMicros;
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
    });
}

void TimeSync::ApplyDone(ApplyOutcome outcome)
{
    m_busy = false;
    auto done = std::move(m_applyDone);
    m_applyDone = nullptr;
    if (done)
        done(outcome);
}

} // namespace quarvel
