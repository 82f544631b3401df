// SPDX-License-Identifier: GPL-3.0-or-later
// The program and its sound library as built: the program starts without SDL and the rest of
// the sound stack, or Qt Network and what that brings, and the library it loads at the first
// sound plays through SDL.
#include "platform/linux/SoundLibraryPlayer.h"

#include "ToneWav.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quarvel {
namespace {

// Every shared library the dynamic loader maps to start `program`, by file name.
QStringList LoadedAtStart(const QString& program)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    EXPECT_TRUE(ldd.waitForFinished(10000));
    EXPECT_EQ(ldd.exitCode(), 0) << ldd.readAllStandardError().toStdString();
    QStringList names;
    for (const QString& line : QString::fromLocal8Bit(ldd.readAllStandardOutput()).split(u'\n')) {
        const QString name = line.trimmed().section(u' ', 0, 0);
        if (!name.isEmpty())
            names.append(name.section(u'/', -1));
    }
    return names;
}

TEST(SoundLibrary, ProgramStartsWithoutAnyLibraryOfTheSoundStack)
{
    const QStringList loaded = LoadedAtStart(QStringLiteral(QUARVEL_EXE));
    ASSERT_TRUE(loaded.contains(QStringLiteral("libQt6Widgets.so.6")))
        << loaded.join(u' ').toStdString();
    // libasound stays: the master mute is worked at the first alarm through it, and it loads
    // its plugins itself.
    const QRegularExpression soundStack(
        QStringLiteral("SDL|mixer|sndfile|fluidsynth|pulse|jack|FLAC|opus|vorbis|mpg123|"
                       "modplug|xmp|portaudio|pipewire"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : loaded)
        EXPECT_FALSE(soundStack.match(name).hasMatch()) << name.toStdString();
}

TEST(SoundLibrary, ProgramStartsWithoutQtNetwork)
{
    // The time server and a second start are spoken to through plain sockets; Qt Network would
    // bring Kerberos, the proxy library and the resolver to every start.
    const QStringList loaded = LoadedAtStart(QStringLiteral(QUARVEL_EXE));
    ASSERT_TRUE(loaded.contains(QStringLiteral("libQt6Core.so.6")))
        << loaded.join(u' ').toStdString();
    const QRegularExpression networkStack(QStringLiteral("^lib(Qt6Network|gssapi|krb5|proxy)"));
    for (const QString& name : loaded)
        EXPECT_FALSE(networkStack.match(name).hasMatch()) << name.toStdString();
}

TEST(SoundLibrary, ExportsOnlyThePlayerFactory)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral(SOUND_LIBRARY)});
    ASSERT_TRUE(nm.waitForFinished(10000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QStringList functions;
    for (const QString& line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split(u'\n')) {
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() == 3 && fields[1] == QLatin1String("T"))
            functions.append(fields[2]);
    }
    EXPECT_EQ(functions, QStringList{QStringLiteral("QuarvelCreateMediaPlayer")});
}

// The peak of 16-bit samples in a file of SDL's disk output.
int Peak(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    int peak = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(bytes.constData() + i))));
    return peak;
}

TEST(SoundLibrary, LoadedAtTheFirstSoundItPlaysAtTheVolumeSetBefore)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString tone = temp.filePath(QStringLiteral("tone.wav"));
    QFile wav(tone);
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.write(ToneWav(22050, 0.3, 16000));
    wav.close();
    const QString output = temp.filePath(QStringLiteral("audio.raw"));
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
    {
        SoundLibraryPlayer player{QStringLiteral(SOUND_LIBRARY)};
        player.SetVolume(0x40004000u); // a quarter of full scale on both channels
        ASSERT_EQ(player.Open(tone), MediaPlayer::OpenResult::Opened)
            << player.LastError().toStdString();
        ASSERT_TRUE(player.Loaded());
        ASSERT_TRUE(player.Play());
        QElapsedTimer timer;
        timer.start();
        while (player.CurrentMode() == MediaPlayer::Mode::Playing && timer.elapsed() < 5000)
            QThread::msleep(10);
        EXPECT_EQ(player.CurrentMode(), MediaPlayer::Mode::Idle);
        QThread::msleep(150); // the last buffers reach the file
    }                         // the player and then the library go here
    const int peak = Peak(output);
    EXPECT_GT(peak, 16000 / 4 - 400);
    EXPECT_LT(peak, 16000 / 4 + 400);
}

} // namespace
} // namespace quarvel
