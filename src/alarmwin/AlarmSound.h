// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/AlarmEngine.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <optional>

namespace quarvel {

class Clock;
class MasterMute;
class MediaPlayer;

// An alarm's sound: repeated, looped or struck like a clock, with a pause between plays, at
// the alarm's own volume with a fade-in. Also the editor's preview. The alarm dispatcher owns the
// one instance; it works whether or not a window is shown. A sequence holds the sound output
// from its first play to its last, so the sound server sees one stream however often it repeats,
// and the repeats start without waiting for a device to wake up.
class AlarmSound final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSequencerMs = 50;
    static constexpr int kFadeInMs = 200;

    AlarmSound(MediaPlayer& player, MasterMute& mute, const Clock& clock,
               QObject* parent = nullptr);

    // With `stopOnly`, stops the player and both timers. Otherwise starts `rec`'s sound as its
    // sound fields say. Throws Error("SetMasterMuteValue failure, multimedia system error #N")
    // when the master output cannot be un-muted; nothing plays then.
    void PlayAlarmSound(const AlarmRecord& rec, bool stopOnly = false);
    // Stops the current play and closes the file; the sequencer goes on.
    void StopSound();
    // Opens the output and decodes `fileName` ahead of an alarm, so that its first play starts at
    // once; held until Unprepare. A sound that plays now is left alone, and so is a missing file.
    void Prepare(const QString& fileName);
    // The prepared alarm moved away or has come and gone: the output is given back unless a
    // sequence still plays through it.
    void Unprepare();
    bool Prepared() const { return m_prepared; }
    // False when the player is busy; otherwise starts `fileName` when it exists and returns true.
    // A file the player cannot decode plays nothing and is reported.
    bool PlayIfIdle(const QString& fileName);
    // Records the output volume for RestoreVolume, then sets both channels to `percent`.
    void SetAlarmVolume(int percent);
    // Sets the volume recorded by SetAlarmVolume again, if there is one.
    void RestoreVolume();
    // Forgets the recorded volume, so the next restore returns to one recorded after this.
    void ForgetSavedVolume() { m_savedVolume.reset(); }
    // Un-mutes (or mutes) the sound card's master output; throws Error on failure.
    void SetMasterMuteValue(bool mute);

    bool SequencerActive() const { return TimerSound2.isActive(); }
    bool FadeInActive() const { return TimerFadeIn.isActive(); }

    void SequenceStep();
    void FadeInStep();

private:
    enum class Attempt
    {
        Busy,
        Started,
        Silent,
        Undecodable
    };

    // One try at starting `fileName`; the player is left alone unless it is idle and the file
    // exists.
    Attempt TryPlay(const QString& fileName);
    // PlayIfIdle for the sequencer: an undecodable file is reported once per alarm sound.
    bool SequencePlayIfIdle(const QString& fileName);
    void ReportUndecodable(const QString& fileName);
    bool PlayerBusy();
    // The last play of the sequence has started, or it was stopped.
    void EndSequence();
    // Holds the output while a sequence or a preparation wants it, and only then.
    void UpdateHold();
    void StartFadeIn(int percent, int seconds);
    quint32 GetWaveVolume() const;
    void SetWaveVolume(quint32 volume);

    MediaPlayer& m_player;
    MasterMute& m_mute;
    const Clock& m_clock;
    QTimer TimerSound2;
    QTimer TimerFadeIn;
    std::optional<quint32> m_savedVolume;
    // The file open in the player, played again without reopening it.
    QString m_openFile;
    bool m_prepared = false;
    bool m_sequenceHolds = false;
    bool m_holding = false;

    // Sequencer: the file, the pause in seconds, the pause counter in milliseconds (-1 before
    // the first play, 1 while playing, 0 when the pause is over) and the plays still to start
    // (-1: endless).
    QString m_soundFileName;
    int m_soundPauseSec = 0;
    qint64 m_pauseCounter = -1;
    int m_playsLeft = -1;
    bool m_undecodableReported = false;

    // Fade-in, counted in whole ticks so that the last step always lands on the target:
    // tick k of `m_fadeTicks` sets k / m_fadeTicks of `m_fadeTarget` percent.
    int m_fadeTick = 0;
    int m_fadeTicks = 0;
    int m_fadeTarget = 0;
};

} // namespace quarvel
