// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clock.h"
#include "platform/SystemClockSetter.h"
#include "timesync/SntpClient.h"

#include <QObject>

#include <functional>

namespace quarvel {

// Querying a time server and setting the computer's clock from it, without ever blocking the
// event loop: each operation ends in its callback. One operation at a time.
class TimeSync final : public QObject
{
    Q_OBJECT
public:
    // The alarm engine's time-set flag: raised before this program sets the clock, so that the
    // engine ignores the clock-change notice that follows; lowered when no notice will come.
    struct TimeSetFlag
    {
        std::function<void()> raise;
        std::function<void()> lower;
    };

    struct QueryOutcome
    {
        SntpResult::Status status = SntpResult::Status::NoAnswer;
        double serverTime = 0; // local date-time; with Ok only
    };

    enum class ApplyOutcome
    {
        Synchronised,
        Failed,             // no time came, no right, or the set was refused
        SystemSynchronises, // the system keeps the clock in time; nothing was tried
        TooFar, // the server is farther off than kLargestUnaskedMicros and no one said yes
    };

    // A set that moves the clock by no more than this raises no clock-change notice.
    static constexpr qint64 kNoticeThresholdMicros = 1000000;
    // The largest move of the clock made without the user's word: a server farther off is
    // more likely wrong than the clock (a reply ten years ahead).
    static constexpr qint64 kLargestUnaskedMicros = 1000 * Q_INT64_C(1000000);
    // Asks the user whether to move the clock by `offsetMicros` (server minus local) all the
    // same; true to set it.
    using ConfirmOffset = std::function<bool(qint64 offsetMicros)>;

    TimeSync(SntpClient& client, SystemClockSetter& setter, TimeSetFlag flag,
             QObject* parent = nullptr);
    ~TimeSync() override;

    bool IsBusy() const { return m_busy; }

    // Asks `server` for its time.
    void Query(const QString& server, std::function<void(const QueryOutcome&)> done);

    // Sets the clock from `server`. The right is asked for first (with a prompt when `mayAsk`),
    // and only then is the server asked, so the time set is not late by the prompt. A server
    // farther off than kLargestUnaskedMicros sets the clock only when `confirm` says yes;
    // without one (the schedule) it sets nothing and says why on standard error. A failed
    // query's reason goes to standard error too.
    void Apply(const QString& server, bool mayAsk, std::function<void(ApplyOutcome)> done,
               ConfirmOffset confirm = {});

private:
    void SetClock(const QString& server, const ConfirmOffset& confirm);
    void SetTo(qint64 offset);
    void ApplyDone(ApplyOutcome outcome);

    SntpClient& m_client;
    SystemClockSetter& m_setter;
    TimeSetFlag m_flag;
    bool m_busy = false;
    std::function<void(ApplyOutcome)> m_applyDone;
};

// A moment in microseconds since 1970 UTC as a local date-time.
double LocalDateTimeOfUtc(qint64 microsecondsUtc);

} // namespace quarvel
