// SPDX-License-Identifier: GPL-3.0-or-later
// The program's player, which loads the sound library at the first sound, against stand-in
// libraries: a library that cannot be had leaves the program silent with a reason, never
// crashing it, and a volume set before the library is loaded reaches the player it makes.
#include "fakes/FakeMediaPlayer.h"
#include "platform/linux/SoundLibraryPlayer.h"

#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quarvel {
namespace {

using Result = MediaPlayer::OpenResult;

class SoundLibraryPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        QFile file(m_sound);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file only has to exist for Open; its four bytes are no complete sound.
        file.write("RIFF");
    }

    // The player the stand-in library made, looked up through a handle of the test's own.
    FakeMediaPlayer* MadePlayer()
    {
        // Loaded on first use only. It opens the same path the players use, so the dynamic loader
        // hands back the copy already loaded, and the export reports the player made there.
        if (!m_probe.isLoaded()) {
            EXPECT_TRUE(m_probe.load()) << m_probe.errorString().toStdString();
        }
        using Made = FakeMediaPlayer* (*)();
        const auto made = reinterpret_cast<Made>(m_probe.resolve("FakeSoundLibraryMadePlayer"));
        // nullptr when the export is not found or the library made no player.
        return made != nullptr ? made() : nullptr;
    }

    QTemporaryDir m_temp;
    QString m_sound = m_temp.filePath(QStringLiteral("tone.wav"));
    QLibrary m_probe{QStringLiteral(FAKE_SOUND_MAKES_PLAYER)};
};

TEST_F(SoundLibraryPlayerTest, LibraryThatCannotBeHadGivesNoOutputWithItsReasonAndKeepsTheVolume)
{
    // Plain text under a library's name, so loading fails in the loader itself.
    const QString notALibrary = m_temp.filePath(QStringLiteral("libSound.so"));
    QFile garbage(notALibrary);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is no shared library");
    garbage.close();
    // A path under a folder that was never made.
    const QString missing = m_temp.filePath(QStringLiteral("gone/libSound.so"));
    // Four ways to fail: a missing file, no shared library, no QuarvelCreateMediaPlayer export,
    // and a factory that returns no player. Reasons are matched as prefixes, since the loader's
    // own message follows "Cannot load library <path>: ".
    const struct
    {
        QString library;
        QString reason;
    } cases[] = {
        {missing, QStringLiteral("the sound library %1 is missing").arg(missing)},
        {notALibrary, QStringLiteral("Cannot load library %1: ").arg(notALibrary)},
        {QStringLiteral(FAKE_SOUND_WITHOUT_FACTORY),
         QStringLiteral("the sound library %1 lacks the export QuarvelCreateMediaPlayer")
             .arg(QStringLiteral(FAKE_SOUND_WITHOUT_FACTORY))},
        {QStringLiteral(FAKE_SOUND_MAKES_NOTHING),
         QStringLiteral("the sound library %1 made no player")
             .arg(QStringLiteral(FAKE_SOUND_MAKES_NOTHING))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library.toStdString());
        SoundLibraryPlayer player(c.library);
        // Set before any load; it must come through both failures unchanged.
        player.SetVolume(0x80008000u);
        // Two attempts show a failed load is tried again at the next Open and fails the same way.
        // Play, Stop and Close stay harmless without a player.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(player.Open(m_sound), Result::NoOutput);
            EXPECT_TRUE(player.LastError().startsWith(c.reason))
                << player.LastError().toStdString();
            EXPECT_FALSE(player.Loaded());
            EXPECT_FALSE(player.Play());
            EXPECT_EQ(player.CurrentMode(), MediaPlayer::Mode::Idle);
            player.Stop();
            player.Close();
        }
        // Volume control is reported even with no library, still holding the value set earlier.
        EXPECT_TRUE(player.HasVolumeControl());
        EXPECT_EQ(player.Volume(), 0x80008000u);
    }
}

// Loading runs the library's code as this user: a library another user could have changed or put
// in place, in its folder or as the file itself, is refused with the reason and never loaded.
TEST_F(SoundLibraryPlayerTest, LibraryOthersMayChangeIsNeverLoaded)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of another user need root";
    // An owner of -1 tells chown to leave it as it is.
    constexpr uid_t kMine = static_cast<uid_t>(-1); // chown(2): leave as it is
    constexpr uid_t kNobody = 65534;
    // A group or other write bit on the file or the folder refuses loading, as does another owner.
    // The sticky shared folder passes only when the library is mine, because the sticky bit stops
    // others replacing files they do not own.
    const struct
    {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        mode_t fileMode;
        uid_t fileOwner;
        bool refused;
    } cases[] = {
        {"mine, 0755", 0755, kMine, 0755, kMine, false},
        {"folder group may write", 0775, kMine, 0755, kMine, true},
        {"folder anyone may write", 0777, kMine, 0755, kMine, true},
        {"sticky shared folder, my library", 01777, kMine, 0755, kMine, false},
        {"sticky shared folder, another user's library", 01777, kMine, 0755, kNobody, true},
        {"another user's folder", 0755, kNobody, 0755, kMine, true},
        {"library anyone may write", 0755, kMine, 0757, kMine, true},
        {"library group may write", 0755, kMine, 0775, kMine, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString library = folder.filePath(QStringLiteral("libSound.so"));
        // A fresh copy per row, so each row loads from its own path and its own record of any
        // player made.
        ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_SOUND_MAKES_PLAYER), library));
        const QByteArray file = QFile::encodeName(library);
        const QByteArray dir = QFile::encodeName(folder.path());
        ASSERT_EQ(::chmod(file.constData(), c.fileMode), 0);
        ASSERT_EQ(::chown(file.constData(), c.fileOwner, kMine), 0);
        ASSERT_EQ(::chmod(dir.constData(), c.folderMode), 0);
        ASSERT_EQ(::chown(dir.constData(), c.folderOwner, kMine), 0);

        SoundLibraryPlayer player(library);
        if (!c.refused) {
            EXPECT_EQ(player.Open(m_sound), Result::Opened) << player.LastError().toStdString();
            EXPECT_TRUE(player.Loaded());
            continue;
        }
        EXPECT_EQ(player.Open(m_sound), Result::NoOutput);
        EXPECT_FALSE(player.Loaded());
        // The Russian reason names the library's path, then the quoted item other users could
        // change.
        EXPECT_TRUE(player.LastError().startsWith(
            QStringLiteral("библиотека звука %1 не загружена: другие пользователи могут "
                           "изменить «")
                .arg(library)))
            << player.LastError().toStdString();
        // The copy's own record of the player it made: none.
        QLibrary probe(library);
        // The test loads the refused copy itself only to read the export, which must show that the
        // player's refused attempt made no player.
        ASSERT_TRUE(probe.load()) << probe.errorString().toStdString();
        using Made = void* (*)();
        const auto made = reinterpret_cast<Made>(probe.resolve("FakeSoundLibraryMadePlayer"));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made(), nullptr) << "the refused library made a player";
    }
}

TEST_F(SoundLibraryPlayerTest, MissingSoundFileNeedsNoLibrary)
{
    SoundLibraryPlayer player(QStringLiteral(FAKE_SOUND_MAKES_PLAYER));
    // A missing sound is reported as Missing before any load, so the library stays unloaded. After
    // the library is loaded, a missing file is still Missing.
    EXPECT_EQ(player.Open(m_temp.filePath(QStringLiteral("none.wav"))), Result::Missing);
    EXPECT_FALSE(player.Loaded());
    EXPECT_EQ(player.Open(m_sound), Result::Opened);
    EXPECT_EQ(player.Open(m_temp.filePath(QStringLiteral("none.wav"))), Result::Missing);
}

// Readying the output ahead of an alarm loads the library then, not at the alarm's first play.
TEST_F(SoundLibraryPlayerTest, HoldingTheOutputLoadsTheLibraryAndHoldsTheMadePlayer)
{
    SoundLibraryPlayer player{QStringLiteral(FAKE_SOUND_MAKES_PLAYER)};
    // With nothing held or loaded, releasing does nothing and loads nothing.
    player.ReleaseOutput(); // nothing loaded, nothing to give back
    EXPECT_FALSE(player.Loaded());
    // HoldOutput loads the library and has the made player hold and open the output; ReleaseOutput
    // gives both back.
    ASSERT_TRUE(player.HoldOutput());
    EXPECT_TRUE(player.Loaded());
    FakeMediaPlayer* made = MadePlayer();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->OutputHeld());
    EXPECT_TRUE(made->OutputOpen());
    player.ReleaseOutput();
    EXPECT_FALSE(made->OutputHeld());
    EXPECT_FALSE(made->OutputOpen());

    SoundLibraryPlayer silent{QStringLiteral(FAKE_SOUND_MAKES_NOTHING)};
    // A library that makes no player gives no output to hold.
    EXPECT_FALSE(silent.HoldOutput()) << "no library, no output";
}

TEST_F(SoundLibraryPlayerTest, VolumeSetBeforeLoadingReachesThePlayerOnceLoaded)
{
    SoundLibraryPlayer player(QStringLiteral(FAKE_SOUND_MAKES_PLAYER));
    EXPECT_TRUE(player.HasVolumeControl());
    // Full volume, 0xFFFFFFFF, is what a player with no library loaded reports.
    EXPECT_EQ(player.Volume(), 0xFFFFFFFFu);
    player.SetVolume(0x11112222u);
    player.SetVolume(0x40004000u);
    EXPECT_EQ(player.Volume(), 0x40004000u);
    EXPECT_FALSE(player.Loaded());

    ASSERT_EQ(player.Open(m_sound), Result::Opened) << player.LastError().toStdString();
    ASSERT_TRUE(player.Loaded());
    FakeMediaPlayer* made = MadePlayer();
    ASSERT_NE(made, nullptr);
    // Of the two values set before loading, only the last reaches the made player, once, at load.
    EXPECT_EQ(made->volumesSet, QList<quint32>{0x40004000u});
    EXPECT_EQ(made->OpenFile(), m_sound);

    // Everything goes through to the library's player from now on.
    EXPECT_TRUE(player.Play());
    // After loading, calls go straight to the made player. LastError returns the fake's own text,
    // and opens staying at 1 shows Play did not reopen the file.
    EXPECT_EQ(made->played, QStringList{m_sound});
    EXPECT_EQ(player.CurrentMode(), MediaPlayer::Mode::Playing);
    player.SetVolume(0x10001000u);
    EXPECT_EQ(made->volumesSet, (QList<quint32>{0x40004000u, 0x10001000u}));
    EXPECT_EQ(player.LastError(), QStringLiteral("not a sound"));
    player.Stop();
    EXPECT_EQ(player.CurrentMode(), MediaPlayer::Mode::Idle);
    player.Close();
    EXPECT_TRUE(made->OpenFile().isEmpty());
    EXPECT_EQ(made->opens, 1);
}

TEST_F(SoundLibraryPlayerTest, LibraryPutInPlaceAfterAFailureIsLoadedByTheNextOpen)
{
    const QString library = m_temp.filePath(QStringLiteral("libSound.so"));
    SoundLibraryPlayer player(library);
    player.SetVolume(0x20002000u);
    // Nothing sits at the path yet, so this Open fails but leaves the player free to try again.
    EXPECT_EQ(player.Open(m_sound), Result::NoOutput);
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_SOUND_MAKES_PLAYER), library));
    // The next Open finds the library now in place and loads it, keeping the volume set before
    // both attempts.
    EXPECT_EQ(player.Open(m_sound), Result::Opened) << player.LastError().toStdString();
    EXPECT_TRUE(player.Loaded());
    EXPECT_EQ(player.Volume(), 0x20002000u);
}

} // namespace
} // namespace quarvel
