// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <cstdint>
#include <optional>

namespace quarvel {

class AlarmEngine;
class WakeTimer;

// Keeps the wake timer on the next moment of the alarms that wake the computer (`WakeUp`),
// a lead ahead of it, and on nothing when there is none or the global switch is off. It follows
// every rebuild of the engine's schedule (load, edit, firing, snooze, clock or zone change) and
// the switch.
class WakeSchedule final : public QObject
{
    Q_OBJECT
public:
    // How long before its alarm the computer wakes. Waking from suspend takes from a few seconds
    // to half a minute on slow disks and encrypted swap, and the sound server needs a few seconds
    // more; resuming from hibernation takes up to a minute. A minute ahead the alarm finds the
    // desktop up and fires on time; the computer stays awake one minute longer than it must.
    static constexpr std::int64_t kLeadSeconds = 60;

    // Follows `alarms` from now on and arms `timer` at once.
    WakeSchedule(AlarmEngine& alarms, WakeTimer& timer, QObject* parent = nullptr);

    // The second to arm at: the lead before the next wake-up moment, or, once that has passed
    // (the lead wake-up came, or the moment is near), the moment itself, so that a computer put
    // back to sleep meanwhile still wakes for it; nothing when the moment has passed too. Both
    // are real moments, in seconds since 1970.
    static std::optional<std::int64_t> WakeSecond(std::optional<double> moment, double now);

private:
    void Update();

    AlarmEngine& m_alarms;
    WakeTimer& m_timer;
};

} // namespace quarvel
