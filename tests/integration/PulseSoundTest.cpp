// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm sound on a real sound server: a private PulseAudio with a null sink, watched with
// pactl. What the server sees of a ringing is what a desktop shows as the program's streams.
#include "alarms/AlarmEngine.h"
#include "alarmwin/AlarmSound.h"
#include "alarmwin/SoundPreload.h"
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "platform/linux/SdlMediaPlayer.h"

#include "fakes/FakeClock.h"
#include "fakes/FakeMasterMute.h"

#include "PrivatePulse.h"
#include "RunEvents.h"
#include "ToneWav.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quarvel {
namespace {

// Every sink input the server made and removed while it watched, by `pactl subscribe`.
class StreamWatch
{
public:
    explicit StreamWatch(const PrivatePulse& pulse)
    {
        m_pactl.setProcessEnvironment(pulse.Environment());
        QObject::connect(&m_pactl, &QProcess::readyReadStandardOutput, [this] {
            static const QRegularExpression event(
                QStringLiteral("Event '(new|remove)' on sink-input #(\\d+)"));
            m_text += QString::fromUtf8(m_pactl.readAllStandardOutput());
            made.clear();
            removed.clear();
            for (auto it = event.globalMatch(m_text); it.hasNext();) {
                const auto match = it.next();
                (match.captured(1) == QLatin1String("new") ? made : removed)
                    .append(match.captured(2).toInt());
            }
        });
        m_pactl.start(QStringLiteral("pactl"), {QStringLiteral("subscribe")});
        m_pactl.waitForStarted(5000);
        // pactl subscribes a moment after it starts: nothing made before then counts.
        RunEventsUntil([&pulse] { return pulse.Pactl({QStringLiteral("info")}).has_value(); });
    }
    ~StreamWatch()
    {
        m_pactl.kill();
        m_pactl.waitForFinished(5000);
    }

    QList<int> made;
    QList<int> removed;

private:
    QProcess m_pactl;
    QString m_text;
};

class PulseSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_pulse.Problem().isEmpty())
            GTEST_SKIP() << m_pulse.Problem().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        QFile tone(m_tone);
        ASSERT_TRUE(tone.open(QIODevice::WriteOnly));
        tone.write(ToneWav(44100, 0.3, 8000));
    }

    AlarmRecord Ringing(int times, bool loop) const
    {
        AlarmRecord rec;
        rec.SoundEn = true;
        rec.SoundFile = m_tone;
        rec.SoundTimes = times;
        rec.SoundLoop = loop;
        rec.SoundPause = 1;
        return rec;
    }

    PrivatePulse m_pulse;
    QTemporaryDir m_dir;
    QString m_tone = m_dir.filePath(QStringLiteral("tone.wav"));
    FakeClock m_clock{EncodeDate(2026, 12, 14) + EncodeTime(7, 0, 0)};
    FakeMasterMute m_mute;
};

// Counts the plays the player starts, as seen by polling it.
int CountPlaysUntil(SdlMediaPlayer& player, int plays)
{
    int seen = 0;
    bool playing = false;
    RunEventsUntil(
        [&] {
            const bool now = player.CurrentMode() == MediaPlayer::Mode::Playing;
            seen += now && !playing;
            playing = now;
            return seen >= plays;
        },
        15000);
    return seen;
}

TEST_F(PulseSoundTest, ALoopedAlarmIsOneStreamForItsWholeRinging)
{
    StreamWatch watch(m_pulse);
    SdlMediaPlayer player;
    AlarmSound sound(player, m_mute, m_clock);

    sound.PlayAlarmSound(Ringing(0, true));
    // Three plays of 0.3 s with a second's pause after each.
    ASSERT_EQ(CountPlaysUntil(player, 3), 3);
    EXPECT_EQ(m_pulse.SinkInputs(), 1);
    EXPECT_EQ(watch.made.size(), 1) << "one stream for every repeat";
    EXPECT_TRUE(watch.removed.isEmpty()) << "kept through the pauses";

    sound.PlayAlarmSound({}, true);
    EXPECT_TRUE(RunEventsUntil([&] { return !watch.removed.isEmpty(); }, 5000));
    EXPECT_EQ(watch.removed, watch.made) << "closed when the ringing ends";
    EXPECT_EQ(m_pulse.SinkInputs(), 0);
    EXPECT_FALSE(player.OutputOpen());
}

TEST_F(PulseSoundTest, TheOutputIsOpenBeforeTheDueSecondAndClosedAfterTheSequence)
{
    StreamWatch watch(m_pulse);
    SdlMediaPlayer player;
    AlarmSound sound(player, m_mute, m_clock);
    IniFile file(m_dir.filePath(QStringLiteral("alarms.ini")));
    AlarmEngine engine(file, m_clock);
    engine.OnAlarm = [&sound](AlarmEngine&, const AlarmRecord& rec) { sound.PlayAlarmSound(rec); };
    SoundPreload preload(engine, sound);

    AlarmRecord rec = Ringing(2, false);
    rec.Type = QStringLiteral("Once");
    rec.Enabled = true;
    rec.DateTime = m_clock.Now() + 10 * kSecond;
    engine.AddAlarm(rec);
    EXPECT_EQ(m_pulse.SinkInputs(), 0) << "no stream while no alarm is near";

    m_clock.Set(rec.DateTime - 2 * kSecond);
    emit engine.ScheduleChanged(); // as the preload's own timer looks again
    EXPECT_TRUE(RunEventsUntil([&] { return watch.made.size() == 1; }, 5000))
        << "the stream is open before the due second";
    EXPECT_EQ(player.CurrentMode(), MediaPlayer::Mode::Idle) << "and silent";

    m_clock.Set(rec.DateTime + 0.001 * kSecond);
    engine.CheckAlarms();
    EXPECT_EQ(player.CurrentMode(), MediaPlayer::Mode::Playing) << "the first play is at once";
    EXPECT_EQ(CountPlaysUntil(player, 1), 1);
    // The readied output is left to the firing for a few seconds after the due second.
    m_clock.Set(rec.DateTime + (SoundPreload::kGraceSeconds + 1) * kSecond);
    emit engine.ScheduleChanged();
    // Both plays, then the stream goes once the last has been heard.
    EXPECT_TRUE(RunEventsUntil([&] { return !watch.removed.isEmpty(); }, 10000));
    EXPECT_FALSE(sound.SequencerActive());
    EXPECT_EQ(watch.made.size(), 1);
    EXPECT_EQ(watch.removed, watch.made);
    EXPECT_EQ(m_pulse.SinkInputs(), 0);
}

} // namespace
} // namespace quarvel
