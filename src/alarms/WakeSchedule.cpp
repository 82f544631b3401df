// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms/WakeSchedule.h"

#include "alarms/AlarmEngine.h"
#include "base/ErrorReport.h"
#include "platform/WakeTimer.h"

#include <cmath>

namespace quarvel {
namespace {

std::int64_t SecondOf(double real)
{
    return static_cast<std::int64_t>(std::floor(real));
}

} // namespace

WakeSchedule::WakeSchedule(AlarmEngine& alarms, WakeTimer& timer, QObject* parent)
    : QObject(parent), m_alarms(alarms), m_timer(timer)
{
    const auto update = [this] { Guarded([this] { Update(); }); };
    connect(&alarms, &AlarmEngine::ScheduleChanged, this, update);
    // The lead wake-up has come: the moment itself is next. Once the helper is ready it is
    // told what is wanted.
    connect(&timer, &WakeTimer::Fired, this, update);
    Update();
}

std::optional<std::int64_t> WakeSchedule::WakeSecond(std::optional<double> moment, double now)
{
    if (!moment)
        return std::nullopt;
    const std::int64_t due = SecondOf(*moment);
    const std::int64_t current = SecondOf(now);
    if (due - kLeadSeconds > current)
        return due - kLeadSeconds;
    if (due > current)
        return due;
    return std::nullopt; // due now: the engine fires it at its next tick
}

void WakeSchedule::Update()
{
    const auto second =
        WakeSecond(m_alarms.NextDueMoment([](const ScheduleEntry& entry) { return entry.WakeUp; }),
                   m_alarms.RealNow());
    if (second)
        m_timer.WakeAt(*second);
    else
        m_timer.Cancel();
}

} // namespace quarvel
