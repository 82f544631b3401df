// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmwin/AlarmSound.h"
#include "alarmwin/AlarmDispatcher.h"
#include "alarmwin/SoundPreload.h"
#include "alarms/AlarmEngine.h"
#include "base/IniFile.h"
#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/Errors.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDocuments.h"
#include "fakes/FakeMasterMute.h"
#include "fakes/FakeMediaPlayer.h"
#include "fakes/FakePower.h"
#include "PrintTo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quarvel {
namespace {

// Checks AlarmSound's counted, looped and chimed repeats, its volume and fade-in handling, its
// file preparation, and the SoundPreload and AlarmDispatcher built on it, all over fake player,
// mute and clock objects. The fixture builds one AlarmSound over those fakes. After
// PlayAlarmSound, Run and Fade call SequenceStep and FadeInStep by hand in place of the 50 ms and
// 200 ms timers, noting the tick and volume at which each play starts. SoundPreloadTest adds an
// AlarmEngine over an ini file in the temporary directory, moving the fake clock and emitting
// ScheduleChanged so the preload looks again. Error reports go through SetErrorSink into
// m_reports, and TearDown clears the sink.
constexpr quint32 kFullVolume = 0xFFFFFFFFu;

// The output volume with both channels at `percent`, as the alarm sets it.
quint32 Volume(int percent)
{
    // Integer division truncates: 33 % gives 33 * 65535 / 100 = 21626, not 21627. The product
    // stays far below 2^32 for 0..100, the only percents passed here.
    const quint32 channel = quint32(percent) * 65535u / 100u;
    // One channel goes in the low 16 bits and the other in the high 16 bits, so Volume(100) equals
    // kFullVolume.
    return channel | (channel << 16);
}

// What the sequencer did: the tick of every play it started and the volume that play began at.
struct Trace
{
    // Tick 0 is the play PlayAlarmSound started itself; the others are ticks of the Run loop.
    std::vector<int> startTicks;
    // Parallel to startTicks: entry i is the player volume just after play i began.
    std::vector<quint32> startVolumes;
    int stoppedAfterTick = -1; // -1: still running
};

class AlarmSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Touch writes into this directory, and the ini file of SoundPreloadTest lives there too.
        ASSERT_TRUE(m_dir.isValid());
        m_bell = Touch(QStringLiteral("bell.wav"));
        // The lambda captures this, so TearDown must replace it before the fixture is destroyed.
        SetErrorSink([this](const QString& text) { m_reports.append(text); });
    }
    void TearDown() override { SetErrorSink({}); }

    // Creates an empty file that exists on disk; missing-file cases use names never touched.
    // EXPECT is used because gtest's ASSERT cannot return from a function returning QString.
    QString Touch(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    // Only the sound fields are set; SoundPause is in seconds, which is 20 ticks of 50 ms per
    // second.
    AlarmRecord Record(int times, int pause = 0) const
    {
        AlarmRecord rec;
        rec.SoundEn = true;
        rec.SoundFile = m_bell;
        rec.SoundTimes = times;
        rec.SoundPause = pause;
        return rec;
    }

    // Drives the sequencer tick by tick, as its 50 ms timer would, after PlayAlarmSound, which
    // is tick 0. Each play lasts `playTicks` ticks: it has ended when the tick that far after its
    // start comes.
    Trace Run(int playTicks, int maxTicks)
    {
        Trace trace;
        int playStart = -1;
        // PlayAlarmSound may already have started the first play, which counts as tick 0.
        if (m_player.Playing()) {
            playStart = 0;
            trace.startTicks.push_back(0);
            trace.startVolumes.push_back(m_player.Volume());
        }
        // A sequence of one play is over inside PlayAlarmSound itself, which gives
        // stoppedAfterTick 0.
        if (!m_sound.SequencerActive())
            trace.stoppedAfterTick = 0;
        for (int tick = 1; tick < maxTicks && m_sound.SequencerActive(); ++tick) {
            // The play is ended before the step so that the step sees it ended. With playTicks 10
            // and a start at 0, Finish comes on tick 10. With pause 0 the next play starts on tick
            // 10; with pause 2 s it starts 40 ticks later, on tick 50.
            if (playStart >= 0 && tick - playStart >= playTicks)
                m_player.Finish();
            // A new play is seen by the growth of the player's played list.
            const qsizetype before = m_player.played.size();
            m_sound.SequenceStep();
            if (m_player.played.size() > before) {
                playStart = tick;
                trace.startTicks.push_back(tick);
                trace.startVolumes.push_back(m_player.Volume());
            }
            // Records the tick on which the sequencer went idle; the loop condition then ends the
            // run.
            if (!m_sound.SequencerActive())
                trace.stoppedAfterTick = tick;
        }
        return trace;
    }

    // Drives the fade-in to its end, as its 200 ms timer would; the volume of every step.
    QList<quint32> Fade()
    {
        // Cleared so that only the volumes set by the fade steps are returned.
        m_player.volumesSet.clear();
        // The cap of 1000 steps bounds the loop should the fade never end.
        for (int tick = 0; tick < 1000 && m_sound.FadeInActive(); ++tick)
            m_sound.FadeInStep();
        return m_player.volumesSet;
    }

    QTemporaryDir m_dir;
    QString m_bell;
    QStringList m_reports;
    // Declared before m_sound, which holds references to the player, mute and clock, so they are
    // built before it and destroyed after it.
    FakeMediaPlayer m_player;
    FakeMasterMute m_mute;
    // The alarm clock starts at 9:00, which the chimes case in
    // ASequenceKeepsOneOutputFromItsFirstPlayToItsEnd relies on for nine strokes.
    FakeClock m_clock{EncodeDate(2026, 12, 13) + EncodeTime(9, 0, 0)};
    AlarmSound m_sound{m_player, m_mute, m_clock};
};

TEST_F(AlarmSoundTest, PlaysAreCountedAndPaused)
{
    // A play lasts 10 ticks (0.5 s); a pause of 2 s is 40 ticks from the end of a play.
    const struct
    {
        const char* name;
        int times;
        int pause;
        std::vector<int> startTicks;
        int stoppedAfterTick;
    } cases[] = {
        {"one play stops the sequencer at once", 1, 2, {0}, 0},
        {"three plays, 2 s after each end", 3, 2, {0, 50, 100}, 100},
        {"two plays", 2, 0, {0, 10}, 10},
        {"pause 0: next play on the first tick after the end", 3, 0, {0, 10, 20}, 20},
        {"times 0 repeats without end", 0, 0, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, -1},
        {"negative times repeat without end", -2, 1, {0, 30, 60, 90}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_player.played.clear();
        m_sound.PlayAlarmSound(Record(c.times, c.pause));
        // maxTicks 101 lets ticks run up to 100, so the endless cases show starts at 0, 10, … 100.
        // A pause of 1 s is 20 ticks after each 10-tick play, which gives 0, 30, 60, 90.
        const Trace trace = Run(10, 101);
        EXPECT_EQ(trace.startTicks, c.startTicks);
        EXPECT_EQ(trace.stoppedAfterTick, c.stoppedAfterTick);
        // Each start is one play of the bell and nothing else.
        EXPECT_EQ(m_player.played, QStringList(qsizetype(c.startTicks.size()), m_bell));
        // Stop-only with an empty record ends the endless cases before the next case starts.
        m_sound.PlayAlarmSound({}, true);
    }
}

TEST_F(AlarmSoundTest, LoopRepeatsUntilStopped)
{
    AlarmRecord rec = Record(3);
    rec.SoundLoop = true;
    m_sound.PlayAlarmSound(rec);
    // Loop overrides SoundTimes 3: 4-tick plays with no pause start at 0, 4, … 396, which makes
    // 100 starts within 400 ticks.
    const Trace trace = Run(4, 400);
    EXPECT_EQ(trace.startTicks.size(), 100u);
    EXPECT_TRUE(m_sound.SequencerActive());

    m_sound.PlayAlarmSound(rec, true);
    EXPECT_FALSE(m_sound.SequencerActive());
    EXPECT_FALSE(m_player.Playing());
    EXPECT_TRUE(m_player.OpenFile().isEmpty()) << "stop-only closes the file";
}

TEST_F(AlarmSoundTest, ChimesStrikeTheHourOnATwelveHourDial)
{
    const struct
    {
        int hour, minute;
        int plays;
    } cases[] = {{0, 30, 12}, {13, 5, 1}, {12, 0, 12}, {15, 59, 3},
                 {23, 0, 11}, {1, 15, 1}, {11, 59, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute);
        m_clock.Set(EncodeDate(2026, 12, 13) + EncodeTime(c.hour, c.minute, 0));
        m_player.played.clear();
        AlarmRecord rec = Record(5);
        rec.SoundChimes = true;
        rec.SoundLoop = true; // chimes win over the other counts
        m_sound.PlayAlarmSound(rec);
        // 3-tick plays with no pause fit 12 strokes easily within 1000 ticks.
        const Trace trace = Run(3, 1000);
        EXPECT_EQ(m_player.played.size(), c.plays);
        EXPECT_FALSE(m_sound.SequencerActive());
    }
}

TEST_F(AlarmSoundTest, AlarmVolumeHoldsUntilTheLastPlayStarts)
{
    const struct
    {
        const char* name;
        int times;
        std::vector<quint32> startVolumes;
        quint32 after;
    } cases[] = {
        {"a single play stays at the alarm's volume", 1, {Volume(30)}, Volume(30)},
        {"the last of three plays is heard at the restored volume",
         3,
         {Volume(30), Volume(30), kFullVolume},
         kFullVolume},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_player.SetVolume(kFullVolume);
        // Drops any volume recorded in an earlier case, so this case restores kFullVolume.
        m_sound.ForgetSavedVolume();
        AlarmRecord rec = Record(c.times);
        rec.SoundCustVol = true;
        rec.SoundVolume = 30;
        // With SoundFadeIn left at 0, the 30 % is set at once, as the next check expects.
        m_sound.PlayAlarmSound(rec);
        EXPECT_EQ(m_player.Volume(), Volume(30)) << "set at once without a fade-in";
        EXPECT_FALSE(m_sound.FadeInActive());
        const Trace trace = Run(5, 200);
        EXPECT_EQ(trace.startVolumes, c.startVolumes);
        EXPECT_EQ(m_player.Volume(), c.after);

        // OK of the notification window.
        m_sound.PlayAlarmSound(rec, true);
        // Stopping does not restore the volume itself; RestoreVolume brings back the volume
        // recorded before the alarm set 30 %.
        m_sound.RestoreVolume();
        EXPECT_EQ(m_player.Volume(), kFullVolume);
    }
}

TEST_F(AlarmSoundTest, WithoutOwnVolumeTheVolumeIsLeftAlone)
{
    // 42 % marks the volume so any change by the alarm would show.
    m_player.SetVolume(Volume(42));
    AlarmRecord rec = Record(2);
    rec.SoundVolume = 90;
    // SoundVolume and SoundFadeIn are ignored, because SoundCustVol stays false.
    rec.SoundFadeIn = 5;
    m_sound.PlayAlarmSound(rec);
    Run(2, 50);
    EXPECT_FALSE(m_sound.FadeInActive());
    EXPECT_EQ(m_player.Volume(), Volume(42));
}

TEST_F(AlarmSoundTest, VolumeIsSetTruncatedAndRestoredOnlyWhenRecorded)
{
    const struct
    {
        int percent;
        quint32 channel;
    } cases[] = {{0, 0},      {1, 655},     {33, 21626},  {50, 32767},
                 {80, 52428}, {100, 65535}, {150, 65535}, {-5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        m_player.SetVolume(0x12345678u);
        m_sound.SetAlarmVolume(c.percent);
        EXPECT_EQ(m_player.Volume(), c.channel | (c.channel << 16));
        m_sound.RestoreVolume();
        EXPECT_EQ(m_player.Volume(), 0x12345678u);
    }

    // After this, nothing is recorded, so RestoreVolume changes nothing.
    m_sound.ForgetSavedVolume();
    m_player.SetVolume(Volume(10));
    m_sound.RestoreVolume();
    EXPECT_EQ(m_player.Volume(), Volume(10)) << "nothing recorded, nothing restored";

    // An output without a volume control: nothing is set; what was recorded is 0.
    m_player.hasVolumeControl = false;
    m_sound.SetAlarmVolume(70);
    m_player.hasVolumeControl = true;
    EXPECT_EQ(m_player.Volume(), Volume(10));
    m_sound.RestoreVolume();
    EXPECT_EQ(m_player.Volume(), 0u);
}

TEST_F(AlarmSoundTest, FadeInRisesStepByStepToTheAlarmVolume)
{
    const struct
    {
        const char* name;
        int volume, seconds;
        std::vector<int> firstPercents;
        qsizetype steps;
    } cases[] = {
        {"10 s to 80 %", 80, 10, {0, 2, 3, 5, 6, 8, 10, 11, 13, 14, 16}, 51},
        {"2 s to 5 %: halves go to the even neighbour",
         5,
         2,
         {0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5},
         11},
        {"3 s to 80 %", 80, 3, {0, 5, 11, 16, 21, 27}, 16},
        {"1 s to 100 %", 100, 1, {0, 20, 40, 60, 80, 100}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_player.SetVolume(kFullVolume);
        m_sound.ForgetSavedVolume();
        AlarmRecord rec = Record(1);
        rec.SoundCustVol = true;
        rec.SoundVolume = c.volume;
        rec.SoundFadeIn = c.seconds;
        m_sound.PlayAlarmSound(rec);
        EXPECT_EQ(m_player.Volume(), Volume(0)) << "silent before the first step";
        EXPECT_TRUE(m_sound.FadeInActive());
        // One-tick plays: the single play ends on tick 1 and the sequencer stops there, while the
        // fade keeps its own state.
        Run(1, 5); // the sequencer stops after its one play; the fade goes on
        EXPECT_FALSE(m_sound.SequencerActive());

        const QList<quint32> volumes = Fade();
        ASSERT_EQ(volumes.size(), c.steps);
        for (size_t i = 0; i < c.firstPercents.size(); ++i)
            EXPECT_EQ(volumes[qsizetype(i)], Volume(c.firstPercents[i])) << "step " << i + 1;
        EXPECT_EQ(volumes.back(), Volume(c.volume)) << "the last step reaches the alarm's volume";
        // Only the low 16 bits are compared; both channels carry the same value.
        for (qsizetype i = 1; i < volumes.size(); ++i)
            EXPECT_GE(volumes[i] & 0xFFFF, volumes[i - 1] & 0xFFFF);

        m_sound.PlayAlarmSound(rec, true);
        m_sound.RestoreVolume();
        EXPECT_EQ(m_player.Volume(), kFullVolume) << "the volume from before the alarm";
    }
}

TEST_F(AlarmSoundTest, StopOnlyEndsTheFadeIn)
{
    AlarmRecord rec = Record(1);
    rec.SoundCustVol = true;
    rec.SoundVolume = 60;
    rec.SoundFadeIn = 10;
    m_sound.PlayAlarmSound(rec);
    // Five of the 51 steps of a 10 s fade, so the fade is still running when it is stopped.
    for (int i = 0; i < 5; ++i)
        m_sound.FadeInStep();
    m_sound.PlayAlarmSound(rec, true);
    EXPECT_FALSE(m_sound.FadeInActive());
    EXPECT_FALSE(m_sound.SequencerActive());
    EXPECT_EQ(m_mute.requests, QList<bool>{false}) << "stop-only touches no mute";
}

TEST_F(AlarmSoundTest, SecondAlarmReplacesTheFirst)
{
    const QString gong = Touch(QStringLiteral("gong.mp3"));
    AlarmRecord first = Record(0);
    first.SoundLoop = true;
    m_sound.PlayAlarmSound(first);
    // Record 0 with loop repeats without end: 5-tick plays start at ticks 0, 5 and 10 within 12
    // ticks.
    Run(5, 12);
    ASSERT_EQ(m_player.played, (QStringList{m_bell, m_bell, m_bell}));
    ASSERT_TRUE(m_player.Playing());

    AlarmRecord second = Record(2);
    second.SoundFile = gong;
    // No stop-only is given first; the new alarm replaces the old sequence inside this call.
    m_sound.PlayAlarmSound(second);
    EXPECT_EQ(m_player.OpenFile(), gong) << "the first sound gives way at once";
    EXPECT_EQ(m_player.played.size(), 4) << "and the second starts in its place";
    const Trace trace = Run(5, 100);
    EXPECT_EQ(m_player.played, (QStringList{m_bell, m_bell, m_bell, gong, gong}));
    // Two gong plays: tick 0 inside PlayAlarmSound and tick 5, after which the sequencer stops.
    EXPECT_EQ(trace.stoppedAfterTick, 5);
}

TEST_F(AlarmSoundTest, StopSoundAloneLeavesTheSequencerRunning)
{
    m_sound.PlayAlarmSound(Record(3, 1));
    // 100-tick plays outlast the three ticks run, so the first play is still sounding.
    Run(100, 3);
    ASSERT_TRUE(m_player.Playing());
    // Closes the file only; the sequencer counts the play as over and goes on after its 1 s pause.
    m_sound.StopSound();
    EXPECT_FALSE(m_player.Playing());
    EXPECT_TRUE(m_player.OpenFile().isEmpty());
    EXPECT_TRUE(m_sound.SequencerActive());
    // The player is idle at the start, so Run records no tick-0 play; the two remaining plays
    // follow.
    Run(5, 100);
    EXPECT_EQ(m_player.played.size(), 3) << "the repeats went on after the pause";
    EXPECT_FALSE(m_sound.SequencerActive());
}

TEST_F(AlarmSoundTest, MuteFailureStopsEverythingWithTheSystemsErrorNumber)
{
    m_sound.PlayAlarmSound(Record(0));
    Run(5, 3);
    ASSERT_TRUE(m_player.Playing());

    // The fake mute now fails with this number, which the error text must carry.
    m_mute.error = 19;
    m_player.SetVolume(Volume(70));
    AlarmRecord rec = Record(3);
    rec.SoundCustVol = true;
    rec.SoundVolume = 20;
    try {
        m_sound.PlayAlarmSound(rec);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Text(),
                  QStringLiteral("SetMasterMuteValue failure, multimedia system error #19"));
    }
    EXPECT_FALSE(m_player.Playing());
    EXPECT_EQ(m_player.Volume(), Volume(70)) << "volume untouched";
    // One un-mute request from each PlayAlarmSound call; the failed request aborts before the
    // volume is set.
    EXPECT_EQ(m_mute.requests, (QList<bool>{false, false})) << "only ever un-mutes";
}

TEST_F(AlarmSoundTest, MissingOrUndecodableFileCountsAsASilentPlay)
{
    const QString noise = Touch(QStringLiteral("noise.wav"));
    // noise.wav exists on disk but the fake player refuses to decode it.
    m_player.undecodable = {noise};
    const struct
    {
        const char* name;
        QString file;
        bool outputWorks;
        int reports;
    } cases[] = {
        {"missing", m_dir.filePath(QStringLiteral("gone.wav")), true, 0},
        {"no sound output, which reports nothing", m_bell, false, 0},
        {"undecodable", noise, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_reports.clear();
        m_player.outputWorks = c.outputWorks;
        AlarmRecord rec = Record(3);
        rec.SoundFile = c.file;
        m_sound.PlayAlarmSound(rec);
        Run(5, 100);
        EXPECT_FALSE(m_sound.SequencerActive()) << "three silent plays end the sequence";
        EXPECT_TRUE(m_player.played.isEmpty());

        rec.SoundTimes = 0; // endless: tries again on every other tick
        m_sound.PlayAlarmSound(rec);
        Run(5, 100);
        EXPECT_TRUE(m_sound.SequencerActive());
        // Two PlayAlarmSound calls per case, each reporting once however many ticks retry.
        ASSERT_EQ(m_reports.size(), 2 * c.reports) << "once per alarm sound, not per tick";
        for (const QString& report : m_reports)
            EXPECT_EQ(report, QStringLiteral("Звуковой файл «%1» не удаётся воспроизвести: его "
                                             "формат не распознан или файл повреждён.")
                                  .arg(c.file));
        m_sound.PlayAlarmSound(rec, true);
    }
    // The endless sequence of the undecodable case retried across 100 ticks, opening the file each
    // time.
    EXPECT_GT(m_player.opens, 50) << "each attempt opened the undecodable file";

    m_reports.clear();
    // PlayIfIdle returns true because the player is idle, though nothing plays.
    EXPECT_TRUE(m_sound.PlayIfIdle(noise));
    EXPECT_TRUE(m_sound.PlayIfIdle(noise));
    EXPECT_EQ(m_reports.size(), 2) << "each preview is reported";
}

TEST_F(AlarmSoundTest, PlayIfIdleLeavesABusyPlayerAlone)
{
    const QString gong = Touch(QStringLiteral("gong.mp3"));
    EXPECT_TRUE(m_sound.PlayIfIdle(m_bell));
    // Refused while the bell still plays; the bell stays open.
    EXPECT_FALSE(m_sound.PlayIfIdle(gong));
    EXPECT_EQ(m_player.OpenFile(), m_bell);
    m_player.Finish();
    // Counts as accepted since the player is idle, yet opens nothing.
    EXPECT_TRUE(m_sound.PlayIfIdle(m_dir.filePath(QStringLiteral("gone.wav"))));
    EXPECT_EQ(m_player.OpenFile(), m_bell) << "a missing file leaves the player as it was";
    EXPECT_TRUE(m_sound.PlayIfIdle(gong));
    EXPECT_EQ(m_player.played, (QStringList{m_bell, gong}));
}

// However often it repeats, a sequence opens the output once, keeps it open through the pauses,
// and gives it back when its last play has ended or it is stopped.
TEST_F(AlarmSoundTest, ASequenceKeepsOneOutputFromItsFirstPlayToItsEnd)
{
    AlarmRecord looped = Record(0, 1);
    looped.SoundLoop = true;
    AlarmRecord chimes = Record(1, 1);
    // The fixture clock reads 9:00, which fixes the chime count at nine.
    chimes.SoundChimes = true; // nine o'clock: nine strokes
    const struct
    {
        const char* name;
        AlarmRecord rec;
        qsizetype plays;
        bool stopped; // stopped from outside rather than run out
    } cases[] = {
        {"three plays with pauses", Record(3, 1), 3, false},
        {"two plays without a pause", Record(2, 0), 2, false},
        {"chimes", chimes, 9, false},
        {"a loop until stopped", looped, 6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_player.played.clear();
        const int opened = m_player.outputsOpened;
        m_sound.PlayAlarmSound(c.rec);
        int playStart = 0;
        bool closedMeanwhile = false;
        for (int tick = 1; tick < 2000 && m_player.played.size() < c.plays; ++tick) {
            // The fake play is ended four ticks after it started.
            if (tick - playStart >= 4 && m_player.Playing()) // a play lasts 4 ticks
                m_player.Finish();
            const qsizetype before = m_player.played.size();
            m_sound.SequenceStep();
            if (m_player.played.size() > before)
                playStart = tick;
            // Sampled after every step, so closing in any pause is caught.
            closedMeanwhile |= !m_player.OutputOpen();
        }
        EXPECT_EQ(m_player.played.size(), c.plays);
        EXPECT_FALSE(closedMeanwhile) << "the output stays open in the pauses";
        EXPECT_EQ(m_player.outputsOpened - opened, 1) << "one stream for the whole ringing";
        if (c.stopped) {
            EXPECT_TRUE(m_sound.SequencerActive());
            m_sound.PlayAlarmSound({}, true);
        } else {
            EXPECT_FALSE(m_sound.SequencerActive());
            EXPECT_TRUE(m_player.OutputOpen()) << "the last play is not cut off";
            m_player.Finish();
        }
        // Queried after the last Finish; the checks below expect the output given back by then.
        m_player.CurrentMode();
        EXPECT_FALSE(m_player.OutputOpen()) << "given back at the end";
        EXPECT_FALSE(m_player.OutputHeld());
    }
}

TEST_F(AlarmSoundTest, PreparedSoundStartsWithoutOpeningAgain)
{
    // Opens the output and the file ahead of any alarm.
    m_sound.Prepare(m_bell);
    EXPECT_TRUE(m_player.OutputHeld());
    EXPECT_EQ(m_player.OpenFile(), m_bell) << "decoded ahead";
    EXPECT_EQ(m_player.opens, 1);

    m_sound.PlayAlarmSound(Record(2, 0));
    EXPECT_EQ(m_player.played, QStringList{m_bell}) << "the first play starts at once";
    EXPECT_EQ(m_player.opens, 1) << "from the file already open";
    EXPECT_EQ(m_player.outputsOpened, 1);

    // The running sequence keeps the output after the preparation is dropped.
    m_sound.Unprepare();
    EXPECT_TRUE(m_player.OutputHeld()) << "the sequence still holds it";
    m_player.Finish();
    m_sound.SequenceStep();
    EXPECT_EQ(m_player.played.size(), 2);
    m_player.Finish();
    m_player.CurrentMode();
    EXPECT_FALSE(m_player.OutputOpen());
    EXPECT_EQ(m_player.opens, 1);
    EXPECT_EQ(m_player.outputsOpened, 1);

    // Readied for nothing: given back, file closed.
    m_sound.Prepare(m_bell);
    EXPECT_TRUE(m_player.OutputOpen());
    m_sound.Unprepare();
    EXPECT_FALSE(m_player.OutputOpen());
    EXPECT_TRUE(m_player.OpenFile().isEmpty());

    // A missing file readies nothing; a sound that plays is left alone.
    m_sound.Prepare(m_dir.filePath(QStringLiteral("gone.wav")));
    EXPECT_FALSE(m_sound.Prepared());
    EXPECT_FALSE(m_player.OutputOpen());
    const QString gong = Touch(QStringLiteral("gong.wav"));
    ASSERT_TRUE(m_sound.PlayIfIdle(gong));
    // A sound already playing is not replaced by preparing another file.
    m_sound.Prepare(m_bell);
    EXPECT_TRUE(m_player.Playing());
    EXPECT_EQ(m_player.OpenFile(), gong);
    m_sound.Unprepare();
    EXPECT_TRUE(m_player.Playing()) << "the preview plays on";
}

// The engine's next alarm with a sound, readied a few seconds ahead and given back when it moves.
class SoundPreloadTest : public AlarmSoundTest
{
protected:
    // DateTime values count days, so one second is 1/86400 of one.
    static constexpr double kSec = 1.0 / 86400;

    void SetUp() override
    {
        AlarmSoundTest::SetUp();
        // The engine reads the global switch through m_switchOn, which the moves below flip.
        m_engine.SetGlobalSwitch([this] { return m_switchOn; });
        // Plays the sound of a firing alarm, as the dispatcher would.
        m_engine.OnAlarm = [this](AlarmEngine&, const AlarmRecord& rec) {
            if (rec.SoundEn)
                m_sound.PlayAlarmSound(rec);
        };
    }

    AlarmRecord Alarm(double inSeconds, bool sound = true) const
    {
        AlarmRecord rec = Record(1);
        rec.Type = QStringLiteral("Once");
        // A one-off alarm inSeconds after the fake clock's time.
        rec.DateTime = m_clock.Now() + inSeconds * kSec;
        rec.Enabled = true;
        rec.SoundEn = sound;
        return rec;
    }
    // The clock moved on; the preload looks again as its timer would.
    void Pass(double seconds)
    {
        m_clock.Set(m_clock.Now() + seconds * kSec);
        // Emitted by hand so that the preload looks again at once after the clock jumps.
        emit m_engine.ScheduleChanged();
    }

    IniFile m_file{m_dir.filePath(QStringLiteral("alarms.ini"))};
    AlarmEngine m_engine{m_file, m_clock};
    bool m_switchOn = true;
    // Declared after m_engine and built after the base fixture's m_sound, both of which it
    // references.
    SoundPreload m_preload{m_engine, m_sound};
};

TEST_F(SoundPreloadTest, ReadiedAheadOfItsAlarmAndGivenBackWhenItMoves)
{
    const int id = m_engine.AddAlarm(Alarm(10));
    EXPECT_FALSE(m_player.OutputOpen()) << "nothing is loaded while no alarm is near";
    ASSERT_TRUE(m_preload.NextLookMs());
    // 10 s ahead with a look at about 7 s, so the sound is readied about 3 s before its alarm.
    EXPECT_NEAR(*m_preload.NextLookMs(), 7000, 50);

    // 2 s remain, which is inside the lead.
    Pass(8);
    EXPECT_TRUE(m_preload.ReadiedFor());
    EXPECT_TRUE(m_player.OutputHeld());
    EXPECT_EQ(m_player.OpenFile(), m_bell);

    const struct
    {
        const char* name;
        std::function<void()> move;
        std::function<void()> back;
    } moves[] = {
        {"moved an hour on",
         [&] {
             AlarmRecord rec = m_engine.ReadAlarm(id);
             rec.DateTime += 3600 * kSec;
             m_engine.SaveAlarm(rec);
         },
         [&] {
             AlarmRecord rec = m_engine.ReadAlarm(id);
             rec.DateTime -= 3600 * kSec;
             m_engine.SaveAlarm(rec);
         }},
        {"switched off", [&] { m_engine.EnableAlarm(id, false); },
         [&] { m_engine.EnableAlarm(id, true); }},
        {"its sound switched off",
         [&] {
             AlarmRecord rec = m_engine.ReadAlarm(id);
             rec.SoundEn = false;
             m_engine.SaveAlarm(rec);
         },
         [&] {
             AlarmRecord rec = m_engine.ReadAlarm(id);
             rec.SoundEn = true;
             m_engine.SaveAlarm(rec);
         }},
        {"every alarm switched off",
         [&] {
             m_switchOn = false;
             m_engine.GlobalSwitchToggled();
         },
         [&] {
             m_switchOn = true;
             m_engine.GlobalSwitchToggled();
         }},
    };
    // Each move must release the output, and undoing it must ready the same alarm again.
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        m.move();
        EXPECT_FALSE(m_preload.ReadiedFor());
        EXPECT_FALSE(m_player.OutputOpen());
        m.back();
        EXPECT_TRUE(m_preload.ReadiedFor());
        EXPECT_TRUE(m_player.OutputOpen());
    }
    m_engine.DeleteAlarm(id);
    EXPECT_FALSE(m_player.OutputOpen()) << "removed";
    // With no alarm left there is nothing to look for.
    EXPECT_FALSE(m_preload.NextLookMs());
}

TEST_F(SoundPreloadTest, TheFiringPlaysThroughTheReadiedOutput)
{
    // 2 s ahead is already inside the lead, so adding it readies the sound at once.
    m_engine.AddAlarm(Alarm(2));
    ASSERT_TRUE(m_player.OutputHeld());
    ASSERT_EQ(m_player.outputsOpened, 1);

    // The clock is moved past the alarm time before the engine checks it.
    Pass(2.5);
    m_engine.CheckAlarms();
    EXPECT_EQ(m_player.played, QStringList{m_bell});
    EXPECT_EQ(m_player.opens, 1) << "the file decoded ahead plays";
    EXPECT_EQ(m_player.outputsOpened, 1) << "through the output opened ahead";

    // After the grace period the preload drops its claim, while the play itself keeps the output.
    Pass(SoundPreload::kGraceSeconds);
    EXPECT_FALSE(m_preload.ReadiedFor());
    EXPECT_TRUE(m_player.OutputOpen()) << "until its play ends";
    m_player.Finish();
    m_player.CurrentMode();
    EXPECT_FALSE(m_player.OutputOpen());

    // An alarm without a sound readies nothing, nor does one its rules keep quiet then.
    AlarmRecord outsideItsHours = Alarm(2);
    outsideItsHours.Type = QStringLiteral("Hourly");
    // The alarm rings at the minute of its time 2 s ahead, whose hour part is 9:00.
    outsideItsHours.Min = DecodeTime(outsideItsHours.DateTime).minute;
    outsideItsHours.ActiveTime = true;
    // The 22:00–23:00 window excludes the clock's 9:00, so this alarm is quiet now.
    outsideItsHours.AfterTime = EncodeTime(22, 0, 0);
    outsideItsHours.BeforeTime = EncodeTime(23, 0, 0);
    for (const AlarmRecord& rec : {Alarm(2, false), outsideItsHours}) {
        const int id = m_engine.AddAlarm(rec);
        EXPECT_FALSE(m_player.OutputOpen());
        m_engine.DeleteAlarm(id);
    }
    AlarmRecord inItsHours = outsideItsHours;
    // 8:00–23:00 includes 9:00.
    inItsHours.AfterTime = EncodeTime(8, 0, 0);
    m_engine.AddAlarm(inItsHours);
    EXPECT_TRUE(m_player.OutputHeld()) << "an hourly one in its hours is readied";
}

// The dispatcher owns the sound, and its timers run on their own.
TEST_F(AlarmSoundTest, DispatchersTimersDriveTheSound)
{
    FakePower power;
    FakeDocuments documents;
    AlarmDispatcher dispatcher(m_player, m_mute, m_clock, power, documents);
    AlarmSound& sound = dispatcher.Sound();
    AlarmRecord rec = Record(2);
    rec.SoundCustVol = true;
    rec.SoundVolume = 100;
    rec.SoundFadeIn = 1;
    m_player.played.clear();
    sound.PlayAlarmSound(rec);
    // qWaitFor spins the event loop, so the dispatcher's own 50 ms and 200 ms timers call the
    // steps.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_player.played.size() == 1; }, 1000));
    m_player.Finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_player.played.size() == 2; }, 1000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sound.SequencerActive(); }, 1000));
    // A 1 s fade takes six 200 ms steps, well within 3 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sound.FadeInActive(); }, 3000));
    EXPECT_EQ(m_player.Volume(), Volume(100));
    EXPECT_TRUE(m_reports.isEmpty());
}

} // namespace
} // namespace quarvel
