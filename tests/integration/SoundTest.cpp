#include "platform/linux/AlsaMasterMute.h"
#include "platform/linux/SdlMediaPlayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

namespace quarvel {
namespace {

constexpr int kRate = 44100;

// A mono 16-bit WAV file with a sine tone.
void WriteTone(const QString& path, double seconds, double hertz, int amplitude)
{
    const int frames = int(seconds * kRate);
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const auto sample = qint16(std::lround(amplitude * std::sin(2 * std::numbers::pi * hertz * i / kRate)));
        const quint16 le = qToLittleEndian(quint16(sample));
        data.append(reinterpret_cast<const char*>(&le), 2);
    }
    const auto u32 = [](quint32 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [](quint16 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF" + u32(36 + quint32(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
               u32(kRate) + u32(kRate * 2) + u16(2) + u16(16) + "data" + u32(quint32(data.size())) +
               data);
}

// What came out of the disk output driver: 16-bit stereo frames at 44.1 kHz.
struct Output
{
    std::vector<qint16> left, right;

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
        const int threshold = Peak(left) / 10;
        qsizetype first = -1, last = -1;
        for (qsizetype i = 0; i < qsizetype(left.size()); ++i) {
            if (std::abs(int(left[size_t(i)])) > threshold) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        return first < 0 ? 0.0 : double(last - first) / kRate;
    }
};

class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        m_wav = m_temp.filePath(QStringLiteral("tone.wav"));
        WriteTone(m_wav, 0.5, 440, 16000);
    }

    // A player whose sound goes to a file of its own.
    std::unique_ptr<SdlMediaPlayer> Player(const QString& name)
    {
        m_output = m_temp.filePath(name);
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(m_output));
        return std::make_unique<SdlMediaPlayer>();
    }

    // Plays `file` to its end and returns how long the mode said Playing.
    static double PlayToEnd(SdlMediaPlayer& player, const QString& file)
    {
        EXPECT_TRUE(player.Open(file));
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
        QThread::msleep(150); // let the last buffers reach the file
        player.reset();
        return Output::Read(m_output);
    }

    QTemporaryDir m_temp;
    QString m_wav;
    QString m_output;
};

TEST_F(SoundTest, WavAndMp3PlayForTheirOwnLengthThenIdle)
{
    const struct
    {
        QString file;
        double seconds;
    } cases[] = {{QString(), 0.5}, {QStringLiteral(QUARVEL_TEST_DATA "/tone-880Hz-500ms.mp3"), 0.5}};
    int index = 0;
    for (const auto& c : cases) {
        const QString file = c.file.isEmpty() ? m_wav : c.file;
        SCOPED_TRACE(file.toStdString());
        auto player = Player(QStringLiteral("out%1.raw").arg(index++));
        const double playing = PlayToEnd(*player, file);
        EXPECT_EQ(player->CurrentMode(), MediaPlayer::Mode::Idle);
        EXPECT_GT(playing, c.seconds - 0.15);
        EXPECT_LT(playing, c.seconds + 0.5);

        const Output out = Finish(std::move(player));
        EXPECT_GT(Output::Peak(out.left), 8000);
        EXPECT_NEAR(out.SoundingSeconds(), c.seconds, 0.06);
    }
}

TEST_F(SoundTest, VolumeScalesEachChannel)
{
    auto player = Player(QStringLiteral("full.raw"));
    EXPECT_TRUE(player->HasVolumeControl());
    EXPECT_EQ(player->Volume(), 0xFFFFFFFFu);
    PlayToEnd(*player, m_wav);
    const Output full = Finish(std::move(player));

    player = Player(QStringLiteral("half.raw"));
    player->SetVolume(0x0000'8000u | 0x8000'0000u);
    EXPECT_EQ(player->Volume(), 0x80008000u);
    PlayToEnd(*player, m_wav);
    const Output half = Finish(std::move(player));

    player = Player(QStringLiteral("left.raw"));
    player->SetVolume(0x0000'FFFFu);
    PlayToEnd(*player, m_wav);
    const Output left = Finish(std::move(player));

    const double fullPeak = Output::Peak(full.left);
    ASSERT_GT(fullPeak, 8000);
    EXPECT_NEAR(Output::Peak(half.left) / fullPeak, 0.5, 0.01);
    EXPECT_NEAR(Output::Peak(half.right) / fullPeak, 0.5, 0.01);
    EXPECT_NEAR(Output::Peak(left.left) / fullPeak, 1.0, 0.01);
    EXPECT_EQ(Output::Peak(left.right), 0);
}

TEST_F(SoundTest, StopEndsPlayingAndMissingFilePlaysNothing)
{
    auto player = Player(QStringLiteral("stop.raw"));
    EXPECT_EQ(player->CurrentMode(), MediaPlayer::Mode::Idle) << "nothing open";
    ASSERT_TRUE(player->Open(m_wav));
    ASSERT_TRUE(player->Play());
    player->Stop();
    EXPECT_EQ(player->CurrentMode(), MediaPlayer::Mode::Idle);
    player->Close();
    EXPECT_FALSE(player->Play()) << "closed";

    EXPECT_FALSE(player->Open(m_temp.filePath(QStringLiteral("missing.wav"))));
    EXPECT_FALSE(player->Play());
    EXPECT_EQ(player->CurrentMode(), MediaPlayer::Mode::Idle);
    QThread::msleep(300);
    const Output out = Finish(std::move(player));
    EXPECT_LT(out.SoundingSeconds(), 0.1) << "only the moment before Stop";
}

TEST_F(SoundTest, FileThatIsNoSoundIsRefused)
{
    const QString bogus = m_temp.filePath(QStringLiteral("text.mp3"));
    QFile file(bogus);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a sound");
    file.close();
    auto player = Player(QStringLiteral("bogus.raw"));
    EXPECT_FALSE(player->Open(bogus));
    EXPECT_EQ(player->CurrentMode(), MediaPlayer::Mode::Idle);
}

TEST_F(SoundTest, WithoutAnyOutputDeviceOpeningFailsAtOnce)
{
    qputenv("SDL_AUDIODRIVER", "no-such-output");
    SdlMediaPlayer player;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(player.Open(m_wav));
    EXPECT_FALSE(player.Play());
    EXPECT_EQ(player.CurrentMode(), MediaPlayer::Mode::Idle);
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST(AlsaMasterMuteTest, CardWithoutMixerHasNoMuteToUndo)
{
    EXPECT_EQ(AlsaMasterMute("hw:99").SetMasterMute(false), 0);
}

} // namespace
} // namespace quarvel
