// SPDX-License-Identifier: GPL-3.0-or-later
// Readying the sound before its alarm: SoundPreload.
#include "alarmwin/SoundPreload.h"

#include "alarms/AlarmEngine.h"
#include "alarmwin/AlarmSound.h"
#include "base/DateTime.h"
#include "base/ErrorReport.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

SoundPreload::SoundPreload(AlarmEngine& alarms, AlarmSound& sound, QObject* parent)
    : QObject(parent), m_alarms(alarms), m_sound(sound)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    const auto update = [this] { Guarded([this] { Update(); }); };
    connect(&m_timer, &QTimer::timeout, this, update);
    connect(&alarms, &AlarmEngine::ScheduleChanged, this, update);
    Update();
}

std::optional<int> SoundPreload::NextLookMs() const
{
    if (!m_timer.isActive())
        return std::nullopt;
    return m_timer.remainingTime();
}

void SoundPreload::Update()
{
    const double now = m_alarms.RealNow();
    // A moment long past that the engine has not moved on never fires; it is not waited for.
    const auto next = m_alarms.NextDueAlarm(
        [](const ScheduleEntry& entry) { return entry.SoundEn; }, now - kGraceSeconds);
    std::optional<double> look;
    const auto lookAt = [&look](double moment) { look = look ? std::min(*look, moment) : moment; };
    if (next && next->moment - now <= kLeadSeconds) {
        Ready(next->id, next->moment);
        // Given back if the firing has not taken it over by then.
        lookAt(std::max(next->moment, now) + kGraceSeconds);
    } else if (m_readiedFor && now >= *m_readiedFor && now < *m_readiedFor + kGraceSeconds) {
        // Its alarm has come due and moved on; the firing that follows plays through it.
        lookAt(*m_readiedFor + kGraceSeconds);
    } else {
        Drop();
    }
    if (next && next->moment - now > kLeadSeconds)
        lookAt(next->moment - kLeadSeconds);
    if (!look) {
        m_timer.stop();
        return;
    }
    const double waitMs = std::ceil((*look - now) * 1000.0);
    m_timer.start(static_cast<int>(std::clamp(waitMs, 0.0, double(kLongestWaitMs))));
}

void SoundPreload::Ready(int id, double moment)
{
    if (m_readiedFor && *m_readiedFor == moment && m_readiedId == id)
        return;
    m_readiedFor = moment;
    m_readiedId = id;
    try {
        AlarmRecord rec = m_alarms.ReadAlarm(id);
        rec.Missed = false;
        // One its rules keep quiet at that moment (an hourly one outside its active hours) is
        // moved on without a sound: nothing is readied for it.
        if (ShouldRaise(rec, LocalFromReal(moment)))
            m_sound.Prepare(rec.SoundFile);
        else
            m_sound.Unprepare();
    } catch (const BrokenAlarm&) {
        // The engine reports the broken record when it comes to fire it.
        m_sound.Unprepare();
    }
}

void SoundPreload::Drop()
{
    m_readiedFor.reset();
    m_readiedId = -1;
    m_sound.Unprepare();
}

} // namespace quarvel
