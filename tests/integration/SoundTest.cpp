// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/AlsaMasterMute.h"
#include "platform/linux/SdlMediaPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

namespace quarvel {
namespace {

// The rate of every tone written here, of the MP3 inside WAV, and of the frames in the disk
// driver's output that SoundingSeconds divides by.
constexpr int kRate = 44100;

// A mono 16-bit WAV file with a sine tone.
void WriteTone(const QString& path, double seconds, double hertz, int amplitude)
{
    // Truncated: 0.5 s gives 22050 frames.
    const int frames = int(seconds * kRate);
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        // With an amplitude of 16000 the rounded sine stays inside qint16's range.
        const auto sample =
            qint16(std::lround(amplitude * std::sin(2 * std::numbers::pi * hertz * i / kRate)));
        // Samples are stored little-endian whatever the host's byte order.
        const quint16 le = qToLittleEndian(quint16(sample));
        data.append(reinterpret_cast<const char*>(&le), 2);
    }
    const auto u32 = [](quint32 v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char*>(&v), 4);
    };
    const auto u16 = [](quint16 v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char*>(&v), 2);
    };
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The RIFF size 36 + data counts "WAVE" (4), the fmt chunk with its header (8 + 16) and the
    // data header (8). For 22050 frames the data are 44100 bytes and the RIFF size is 44136. The
    // fmt fields are: PCM tag 1, one channel, the rate, a byte rate of rate × 2, a block align of
    // 2, and 16 bits.
    file.write("RIFF" + u32(36 + quint32(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
               u32(kRate) + u32(kRate * 2) + u16(2) + u16(16) + "data" + u32(quint32(data.size())) +
               data);
}

// A WAV file whose data are the frames of a mono 44.1 kHz MP3 file (format tag 0x55), as
// Windows' MP3 codec writes them.
QString WriteMp3InWav(const QString& mp3Path, const QString& path)
{
    // EXPECT rather than ASSERT, since gtest's ASSERT only compiles in functions that return void.
    QFile mp3(mp3Path);
    EXPECT_TRUE(mp3.open(QIODevice::ReadOnly));
    const QByteArray frames = mp3.readAll();
    const auto u32 = [](quint32 v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char*>(&v), 4);
    };
    const auto u16 = [](quint16 v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char*>(&v), 2);
    };
    // WAVEFORMATEX, then the MPEG layer 3 extra: id, flags, block size, frames per block, delay.
    const QByteArray format = u16(0x55) + u16(1) + u32(kRate) + u32(8000) + u16(1) + u16(0) +
                              u16(12) + u16(1) + u32(2) + u16(209) + u16(1) + u16(1393);
    // The fact chunk holds the sample count, kRate / 2 = 22050, which is half a second. The RIFF
    // size is the body's size, "WAVE" included.
    QByteArray body = "WAVEfmt " + u32(quint32(format.size())) + format + "fact" + u32(4) +
                      u32(kRate / 2) + "data" + u32(quint32(frames.size())) + frames;
    // RIFF chunks start on even offsets, so an odd data chunk gets one pad byte. The pad is not
    // counted in the data size.
    if (frames.size() % 2 != 0)
        body.append('\0');
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF" + u32(quint32(body.size())) + body);
    return path;
}

// What came out of the disk output driver: 16-bit stereo frames at 44.1 kHz.
struct Output
{
    std::vector<qint16> left, right;

    // A missing file gives empty channels. Samples are read in host order, two per frame, and an
    // incomplete last frame is dropped. For example, 10 bytes are 5 samples, which give 2 frames.
    static Output Read(const QString& path)
    {
        QFile file(path);
        Output out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        const QByteArray bytes = file.readAll();
        const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
        for (qsizetype i = 0; i + 1 < bytes.size() / 2; i += 2) {
            out.left.push_back(samples[i]);
            out.right.push_back(samples[i + 1]);
        }
        return out;
    }
    // Taking abs after widening to int keeps -32768 from overflowing. An empty channel gives 0.
    static int Peak(const std::vector<qint16>& channel)
    {
        int peak = 0;
        for (const qint16 s : channel)
            peak = std::max(peak, std::abs(int(s)));
        return peak;
    }
    // Seconds from the first to the last sample louder than a tenth of the peak.
    double SoundingSeconds() const
    {
        // Only the left channel is measured. For silence the threshold is 0, no sample exceeds it,
        // and the result is 0.0.
        const int threshold = Peak(left) / 10;
        qsizetype first = -1, last = -1;
        for (qsizetype i = 0; i < qsizetype(left.size()); ++i) {
            if (std::abs(int(left[size_t(i)])) > threshold) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        // This is the span from the first loud sample to the last, so quiet gaps inside it count.
        // Samples 22050 apart give 0.5 s.
        return first < 0 ? 0.0 : double(last - first) / kRate;
    }
};

// The names of this process's SDL audio threads.
QStringList AudioThreads()
{
    // Each thread's name is read from its comm file. A thread that ends between the listing and
    // the open is skipped because the open fails.
    QStringList names;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly)) {
            const QString name = QString::fromUtf8(comm.readAll()).trimmed();
            if (name.startsWith(QLatin1String("SDLAudio")))
                names.append(name);
        }
    }
    return names;
}

class SoundTest : public ::testing::Test
{
protected:
    // Every test gets its own half-second 440 Hz tone at amplitude 16000.
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        m_wav = m_temp.filePath(QStringLiteral("tone.wav"));
        WriteTone(m_wav, 0.5, 440, 16000);
    }

    // A player whose sound goes to a file of its own.
    std::unique_ptr<SdlMediaPlayer> Player(const QString& name)
    {
        // SDL reads these variables when it opens its audio, so they are set before the player
        // exists. Each player writes its own file, and m_output keeps only the latest, which
        // Finish reads.
        m_output = m_temp.filePath(name);
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(m_output));
        return std::make_unique<SdlMediaPlayer>();
    }

    // A half-second 440 Hz tone at half of full scale, written by sox with `soxArgs`.
    QString SoxTone(const QString& name, const QStringList& soxArgs)
    {
        // sox generates the tone from no input (-n). soxArgs sit before the output path, so they
        // set the format written.
        const QString path = m_temp.filePath(name);
        QProcess sox;
        sox.start(QStringLiteral("sox"),
                  QStringList{QStringLiteral("-n")} + soxArgs +
                      QStringList{path, QStringLiteral("synth"), QStringLiteral("0.5"),
                                  QStringLiteral("sine"), QStringLiteral("440"),
                                  QStringLiteral("vol"), QStringLiteral("0.5")});
        EXPECT_TRUE(sox.waitForFinished(10000)) << "sox is needed to make the test sounds";
        EXPECT_EQ(sox.exitCode(), 0) << sox.readAllStandardError().toStdString();
        return path;
    }

    // Plays `file` to its end and returns how long the mode said Playing.
    static double PlayToEnd(SdlMediaPlayer& player, const QString& file)
    {
        // Polls every 10 ms. After 5 s it gives up and returns about 5, which then fails the
        // caller's upper bound.
        EXPECT_EQ(player.Open(file), MediaPlayer::OpenResult::Opened)
            << player.LastError().toStdString();
        EXPECT_TRUE(player.Play());
        EXPECT_EQ(player.CurrentMode(), MediaPlayer::Mode::Playing);
        QElapsedTimer timer;
        timer.start();
        while (player.CurrentMode() == MediaPlayer::Mode::Playing && timer.elapsed() < 5000)
            QThread::msleep(10);
        return timer.elapsed() / 1000.0;
    }

    // The output after the player has closed its device.
    Output Finish(std::unique_ptr<SdlMediaPlayer> player)
    {
        // Closing the player closes the device, so the file is complete before it is read.
        QThread::msleep(150); // let the last buffers reach the file
        player.reset();
        return Output::Read(m_output);
    }

    QTemporaryDir m_temp;
    QString m_wav;
    QString m_output;
};

TEST_F(SoundTest, EveryWavCodecAndMp3PlayForTheirOwnLengthThenIdle)
{
    const struct
    {
        const char* name;
        QStringList soxArgs;
    } soxCases[] = {
        {"pcm-u8.wav", {"-r", "8000", "-c", "1", "-b", "8", "-e", "unsigned-integer"}},
        {"pcm-s16-stereo.wav", {"-r", "22050", "-c", "2", "-b", "16", "-e", "signed-integer"}},
        {"pcm-s24.wav", {"-r", "48000", "-c", "1", "-b", "24", "-e", "signed-integer"}},
        {"float.wav", {"-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point"}},
        {"ima-adpcm.wav", {"-r", "8000", "-c", "1", "-e", "ima-adpcm"}},
        {"ms-adpcm.wav", {"-r", "8000", "-c", "1", "-e", "ms-adpcm"}},
        {"gsm.wav", {"-r", "8000", "-c", "1", "-e", "gsm-full-rate"}},
        {"a-law.wav", {"-r", "8000", "-c", "1", "-e", "a-law"}},
        {"u-law.wav", {"-r", "8000", "-c", "1", "-e", "u-law"}},
    };
    const QString mp3 = QStringLiteral(QUARVEL_TEST_DATA "/tone-880Hz-500ms.mp3");
    QStringList files{m_wav, mp3,
                      WriteMp3InWav(mp3, m_temp.filePath(QStringLiteral("mp3-in.wav")))};
    // Nine more encodings come from sox, beside the own PCM tone, a raw MP3 and the same MP3
    // inside a WAV.
    for (const auto& c : soxCases)
        files.append(SoxTone(QString::fromUtf8(c.name), c.soxArgs));

    int index = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // index gives each file its own output file, so no output mixes with another's.
        auto player = Player(QStringLiteral("out%1.raw").arg(index++));
        const double playing = PlayToEnd(*player, file);
        EXPECT_EQ(player->CurrentMode(), MediaPlayer::Mode::Idle);
        // The mode must say Playing for between 0.35 and 1.0 s.
        EXPECT_GT(playing, 0.5 - 0.15);
        EXPECT_LT(playing, 0.5 + 0.5);

        const Output out = Finish(std::move(player));
        // Both output channels must carry the sound, mono sources included. The tones peak near
        // 16000, or near 16384 for sox's half scale.
        EXPECT_GT(Output::Peak(out.left), 8000);
        EXPECT_GT(Output::Peak(out.right), 8000);
        // Within 0.06 s of the full half second.
        EXPECT_NEAR(out.SoundingSeconds(), 0.5, 0.06) << "the whole sound, its end not cut off";
    }
}

TEST_F(SoundTest, OutputIsOpenOnlyWhileASoundPlays)
{
    auto player = Player(QStringLiteral("threads.raw"));
    // Only now, before any Open, are there no SDL audio threads at all.
    EXPECT_TRUE(AudioThreads().isEmpty()) << "a new player opens nothing";

    ASSERT_EQ(player->Open(m_wav), MediaPlayer::OpenResult::Opened);
    ASSERT_TRUE(player->Play());
    EXPECT_TRUE(player->OutputOpen());
    // A new thread names itself a moment after it starts.
    const auto audioThreadRuns = [] { return !AudioThreads().isEmpty(); };
    // qWaitFor runs events while it waits, for at most 200 ms.
    EXPECT_TRUE(QTest::qWaitFor(audioThreadRuns, 200)) << "playing runs SDL's audio thread";

    // Nobody polls the mode: the player notices the end by itself while the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player->OutputOpen(); }, 3000))
        << "the output outlived the play";
    EXPECT_EQ(AudioThreads(), QStringList());

    // The file stays open: playing it again reopens the output; Stop closes it at once.
    ASSERT_TRUE(player->Play());
    EXPECT_EQ(player->CurrentMode(), MediaPlayer::Mode::Playing);
    EXPECT_TRUE(QTest::qWaitFor(audioThreadRuns, 200));
    // Stop is checked without any wait: both the output and the threads must be gone at once.
    player->Stop();
    EXPECT_FALSE(player->OutputOpen());
    EXPECT_EQ(AudioThreads(), QStringList());

    // Polling the mode alone also gives the output back once the play has ended.
    ASSERT_TRUE(player->Play());
    QElapsedTimer timer;
    timer.start();
    // No event loop runs here; only the CurrentMode calls can notice the end.
    while (player->OutputOpen() && timer.elapsed() < 3000) {
        player->CurrentMode();
        QThread::msleep(20);
    }
    EXPECT_FALSE(player->OutputOpen());
    EXPECT_EQ(AudioThreads(), QStringList());

    ASSERT_TRUE(player->Play());
    // Close is called while playing.
    player->Close();
    EXPECT_EQ(AudioThreads(), QStringList()) << "Close ends the output";
    EXPECT_FALSE(player->Play()) << "closed";
}

TEST_F(SoundTest, VolumeScalesEachChannel)
{
    auto player = Player(QStringLiteral("full.raw"));
    EXPECT_TRUE(player->HasVolumeControl());
    // The default is full scale on both channels.
    EXPECT_EQ(player->Volume(), 0xFFFFFFFFu);
    PlayToEnd(*player, m_wav);
    const Output full = Finish(std::move(player));

    player = Player(QStringLiteral("half.raw"));
    // The low 16 bits set the left channel and the high 16 bits the right; 0x8000 of 0xFFFF is
    // about half.
    player->SetVolume(0x0000'8000u | 0x8000'0000u);
    EXPECT_EQ(player->Volume(), 0x80008000u);
    PlayToEnd(*player, m_wav);
    const Output half = Finish(std::move(player));

    player = Player(QStringLiteral("left.raw"));
    // Left at full, right at 0. The right output must then be exactly silent.
    player->SetVolume(0x0000'FFFFu);
    PlayToEnd(*player, m_wav);
    const Output left = Finish(std::move(player));

    const double fullPeak = Output::Peak(full.left);
    ASSERT_GT(fullPeak, 8000);
    // Half volume must give half the full peak within 1 %.
    EXPECT_NEAR(Output::Peak(half.left) / fullPeak, 0.5, 0.01);
    EXPECT_NEAR(Output::Peak(half.right) / fullPeak, 0.5, 0.01);
    EXPECT_NEAR(Output::Peak(left.left) / fullPeak, 1.0, 0.01);
    EXPECT_EQ(Output::Peak(left.right), 0);
}

TEST_F(SoundTest, StopEndsPlayingAndMissingFilePlaysNothing)
{
    auto player = Player(QStringLiteral("stop.raw"));
    EXPECT_EQ(player->CurrentMode(), MediaPlayer::Mode::Idle) << "nothing open";
    ASSERT_EQ(player->Open(m_wav), MediaPlayer::OpenResult::Opened);
    ASSERT_TRUE(player->Play());
    // Stopped right after Play, so at most a moment of sound reaches the file.
    player->Stop();
    EXPECT_EQ(player->CurrentMode(), MediaPlayer::Mode::Idle);
    player->Close();
    EXPECT_FALSE(player->Play()) << "closed";

    EXPECT_EQ(player->Open(m_temp.filePath(QStringLiteral("missing.wav"))),
              MediaPlayer::OpenResult::Missing);
    EXPECT_FALSE(player->Play());
    EXPECT_EQ(player->CurrentMode(), MediaPlayer::Mode::Idle);
    // Gives a play that had not really stopped 300 ms to show up in the file.
    QThread::msleep(300);
    const Output out = Finish(std::move(player));
    EXPECT_LT(out.SoundingSeconds(), 0.1) << "only the moment before Stop";
}

TEST_F(SoundTest, FileThatIsNoSoundIsUndecodable)
{
    // Text under three sound extensions must be refused by its content, not by its name.
    for (const char* name : {"text.mp3", "text.wav", "text.ogg"}) {
        SCOPED_TRACE(name);
        const QString bogus = m_temp.filePath(QString::fromUtf8(name));
        QFile file(bogus);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a sound, only some text long enough to look at");
        file.close();
        auto player = Player(QStringLiteral("bogus.raw"));
        EXPECT_EQ(player->Open(bogus), MediaPlayer::OpenResult::Undecodable);
        EXPECT_FALSE(player->LastError().isEmpty());
        EXPECT_FALSE(player->Play());
        EXPECT_EQ(player->CurrentMode(), MediaPlayer::Mode::Idle);
        EXPECT_FALSE(player->OutputOpen());
    }
}

TEST_F(SoundTest, WithoutAnyOutputDeviceOpeningFailsAtOnce)
{
    // Player() is not used, so no disk file is set. Later tests set the driver again through
    // Player().
    qputenv("SDL_AUDIODRIVER", "no-such-output");
    SdlMediaPlayer player;
    QElapsedTimer timer;
    timer.start();
    // The unknown driver must give NoOutput, and within 2 s.
    EXPECT_EQ(player.Open(m_wav), MediaPlayer::OpenResult::NoOutput);
    EXPECT_FALSE(player.Play());
    EXPECT_EQ(player.CurrentMode(), MediaPlayer::Mode::Idle);
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST(AlsaMasterMuteTest, CardWithoutMixerHasNoMuteToUndo)
{
    // The expected result for a card index with no mixer is 0.
    EXPECT_EQ(AlsaMasterMute("hw:99").SetMasterMute(false), 0);
}

} // namespace
} // namespace quarvel
