// SPDX-License-Identifier: GPL-3.0-or-later
// Readying the sound before its alarm: SoundPreload.
#pragma once

#include <QObject>
#include <QTimer>

#include <optional>

namespace quarvel {

class AlarmEngine;
class AlarmSound;

// Readies the sound a few seconds before the next alarm with a sound comes due: the sound library
// loads, the output opens and the file is decoded then, which takes half a second the first time,
// so that the first sample leaves on the due second. It follows every rebuild of the engine's
// schedule and the global switch: an alarm moved away, removed or switched off before its moment
// gives the output back at once; one that has come due leaves it to its firing a little longer.
// Nothing is loaded or held while no such alarm is near.
class SoundPreload final : public QObject
{
    Q_OBJECT
public:
    // How long before its moment the sound is readied: loading the library and opening a stream
    // on the sound server take well under a second even on a busy desktop.
    static constexpr int kLeadSeconds = 3;
    // How long after its moment the readied output waits for the firing to take it over; a
    // firing that is slower than this opens the output itself.
    static constexpr int kGraceSeconds = 5;
    // The longest the timer sleeps: a clock that moved unnoticed is caught this late.
    static constexpr int kLongestWaitMs = 60'000;

    // Follows `alarms` from now on and readies `sound` at once when an alarm is near.
    SoundPreload(AlarmEngine& alarms, AlarmSound& sound, QObject* parent = nullptr);

    // The real moment the sound is readied for; nothing when it is not.
    std::optional<double> ReadiedFor() const { return m_readiedFor; }
    // When the next look is due, in milliseconds from now; nothing when none is armed.
    std::optional<int> NextLookMs() const;
    // Looks at the schedule again: also after a resume, when the timer counted on a clock that
    // stood still meanwhile.
    void Update();

private:
    void Ready(int id, double moment);
    void Drop();

    AlarmEngine& m_alarms;
    AlarmSound& m_sound;
    QTimer m_timer;
    std::optional<double> m_readiedFor;
    int m_readiedId = -1;
};

} // namespace quarvel
