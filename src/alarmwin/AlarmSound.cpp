// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmwin/AlarmSound.h"

#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/Errors.h"
#include "platform/Clock.h"
#include "platform/MasterMute.h"
#include "platform/MediaPlayer.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace quarvel {

namespace {

// Both channels at `percent` of full volume, truncated.
quint32 BothChannels(int percent)
{
    const auto channel = quint32(std::clamp(percent, 0, 100)) * 0xFFFFu / 100u;
    return channel | (channel << 16);
}

// numerator / denominator rounded to the nearest integer, halves to even; both non-negative.
int RoundHalfEven(qint64 numerator, qint64 denominator)
{
    qint64 quotient = numerator / denominator;
    const qint64 twiceRemainder = 2 * (numerator % denominator);
    if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 != 0))
        ++quotient;
    return int(quotient);
}

// The hour on a 12-hour dial: 0 and 12 strike twelve, 13 to 23 strike 1 to 11.
int DialHour(int hour)
{
    const int dial = hour % 12;
    return dial == 0 ? 12 : dial;
}

} // namespace

AlarmSound::AlarmSound(MediaPlayer& player, MasterMute& mute, const Clock& clock, QObject* parent)
    : QObject(parent), m_player(player), m_mute(mute), m_clock(clock)
{
    TimerSound2.setInterval(kSequencerMs);
    TimerFadeIn.setInterval(kFadeInMs);
    connect(&TimerSound2, &QTimer::timeout, this, [this] { Guarded([this] { SequenceStep(); }); });
    connect(&TimerFadeIn, &QTimer::timeout, this, [this] { Guarded([this] { FadeInStep(); }); });
}

void AlarmSound::PlayAlarmSound(const AlarmRecord& rec, bool stopOnly)
{
    if (stopOnly) {
        StopSound();
        TimerFadeIn.stop();
        EndSequence();
        return;
    }
    // A prepared file stays open: its first play starts without decoding it again.
    if (PlayerBusy())
        m_player.Stop();
    SetMasterMuteValue(false);

    if (rec.SoundCustVol && rec.SoundFadeIn == 0)
        SetAlarmVolume(rec.SoundVolume);
    if (rec.SoundCustVol && rec.SoundFadeIn > 0)
        StartFadeIn(rec.SoundVolume, rec.SoundFadeIn);

    m_soundFileName = rec.SoundFile;
    m_soundPauseSec = rec.SoundPause;
    m_pauseCounter = -1;
    if (rec.SoundChimes)
        m_playsLeft = DialHour(DecodeTime(m_clock.Now()).hour);
    else if (rec.SoundLoop || rec.SoundTimes < 1)
        m_playsLeft = -1;
    else
        m_playsLeft = rec.SoundTimes;
    m_undecodableReported = false;
    // Nothing to hold the output for when there is nothing to play.
    m_sequenceHolds = QFileInfo(m_soundFileName).isFile();
    UpdateHold();
    // The first play starts now, not a tick later.
    TimerSound2.start();
    SequenceStep();
}

void AlarmSound::StartFadeIn(int percent, int seconds)
{
    SetAlarmVolume(0);
    m_fadeTick = 0;
    // A hand-edited file may hold any number: the ticks are counted without overflow, and the
    // volume never goes past full.
    m_fadeTicks = static_cast<int>(
        std::min<qint64>(qint64(seconds) * (1000 / kFadeInMs), std::numeric_limits<int>::max()));
    m_fadeTarget = std::clamp(percent, 0, 100);
    TimerFadeIn.start();
}

void AlarmSound::StopSound()
{
    if (PlayerBusy())
        m_player.Stop();
    m_player.Close();
    m_openFile.clear();
}

void AlarmSound::Prepare(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return;
    m_prepared = true;
    UpdateHold();
    if (PlayerBusy() || SequencerActive() || fileName == m_openFile)
        return;
    m_player.Close();
    m_openFile.clear();
    if (m_player.Open(fileName) == MediaPlayer::OpenResult::Opened)
        m_openFile = fileName;
}

void AlarmSound::Unprepare()
{
    if (!m_prepared)
        return;
    m_prepared = false;
    if (!SequencerActive() && !PlayerBusy()) {
        m_player.Close();
        m_openFile.clear();
    }
    UpdateHold();
}

void AlarmSound::EndSequence()
{
    TimerSound2.stop();
    m_sequenceHolds = false;
    UpdateHold();
}

void AlarmSound::UpdateHold()
{
    const bool wanted = m_prepared || m_sequenceHolds;
    if (wanted == m_holding)
        return;
    if (wanted) {
        // An output that cannot be opened now is opened by each play, as without a hold.
        m_holding = m_player.HoldOutput();
    } else {
        m_player.ReleaseOutput();
        m_holding = false;
    }
}

bool AlarmSound::PlayerBusy()
{
    return m_player.CurrentMode() == MediaPlayer::Mode::Playing;
}

AlarmSound::Attempt AlarmSound::TryPlay(const QString& fileName)
{
    if (PlayerBusy())
        return Attempt::Busy;
    if (!QFileInfo(fileName).isFile())
        return Attempt::Silent;
    // The open file plays again from its beginning: a new Open would give the output up.
    if (fileName != m_openFile) {
        m_player.Close();
        m_openFile.clear();
        switch (m_player.Open(fileName)) {
        case MediaPlayer::OpenResult::Opened:
            m_openFile = fileName;
            break;
        case MediaPlayer::OpenResult::Undecodable:
            return Attempt::Undecodable;
        case MediaPlayer::OpenResult::Missing:
        case MediaPlayer::OpenResult::NoOutput:
            // A sound device that fails reports nothing.
            return Attempt::Silent;
        }
    }
    if (m_player.Play())
        return Attempt::Started;
    // Opened afresh at the next try.
    m_player.Close();
    m_openFile.clear();
    return Attempt::Silent;
}

bool AlarmSound::PlayIfIdle(const QString& fileName)
{
    const Attempt attempt = TryPlay(fileName);
    if (attempt == Attempt::Undecodable)
        ReportUndecodable(fileName);
    return attempt != Attempt::Busy;
}

bool AlarmSound::SequencePlayIfIdle(const QString& fileName)
{
    const Attempt attempt = TryPlay(fileName);
    if (attempt == Attempt::Undecodable && !m_undecodableReported) {
        m_undecodableReported = true;
        ReportUndecodable(fileName);
    }
    return attempt != Attempt::Busy;
}

void AlarmSound::ReportUndecodable(const QString& fileName)
{
    // The sound library's own reason is English and says no more than this to the user.
    ReportError(QStringLiteral("Звуковой файл «%1» не удаётся воспроизвести: его формат не "
                               "распознан или файл повреждён.")
                    .arg(QDir::toNativeSeparators(fileName)));
}

void AlarmSound::SequenceStep()
{
    if (m_pauseCounter == -1) {
        m_pauseCounter = 1;
        SequencePlayIfIdle(m_soundFileName);
        if (m_playsLeft == 1) {
            EndSequence();
            return;
        }
    }
    if (PlayerBusy())
        m_pauseCounter = 1;
    if (m_pauseCounter > 0) {
        if (m_pauseCounter < qint64(m_soundPauseSec) * 1000)
            m_pauseCounter += kSequencerMs;
        else
            m_pauseCounter = 0;
        return;
    }
    if (SequencePlayIfIdle(m_soundFileName)) {
        m_pauseCounter = 1;
        if (m_playsLeft != -1)
            --m_playsLeft;
    }
    if (m_playsLeft == 1) {
        RestoreVolume();
        EndSequence();
    }
}

void AlarmSound::FadeInStep()
{
    if (m_fadeTick > m_fadeTicks) {
        TimerFadeIn.stop();
        return;
    }
    const int percent = RoundHalfEven(qint64(m_fadeTick) * m_fadeTarget, m_fadeTicks);
    SetWaveVolume(BothChannels(std::min(percent, 100)));
    ++m_fadeTick;
}

quint32 AlarmSound::GetWaveVolume() const
{
    return m_player.HasVolumeControl() ? m_player.Volume() : 0;
}

void AlarmSound::SetWaveVolume(quint32 volume)
{
    if (m_player.HasVolumeControl())
        m_player.SetVolume(volume);
}

void AlarmSound::SetAlarmVolume(int percent)
{
    m_savedVolume = GetWaveVolume();
    SetWaveVolume(BothChannels(percent));
}

void AlarmSound::RestoreVolume()
{
    if (m_savedVolume)
        SetWaveVolume(*m_savedVolume);
}

void AlarmSound::SetMasterMuteValue(bool mute)
{
    if (const int error = m_mute.SetMasterMute(mute); error != 0)
        throw Error(
            QStringLiteral("SetMasterMuteValue failure, multimedia system error #%1").arg(error));
}

} // namespace quarvel
