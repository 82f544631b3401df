// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/SoundLibraryPlayer.h"

#include "platform/Folders.h"
#include "platform/linux/SoundLibraryApi.h"

#include <QFileInfo>

#include <cstdio>

namespace quarvel {

SoundLibraryPlayer::SoundLibraryPlayer(const QString& libraryPath)
    : m_libraryPath(libraryPath), m_library(libraryPath)
{
    // Every symbol bound at load: a library that lacks one fails here, not amid a sound.
    m_library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
}

SoundLibraryPlayer::~SoundLibraryPlayer()
{
    m_player.reset();
    m_library.unload();
}

MediaPlayer::OpenResult SoundLibraryPlayer::Open(const QString& path)
{
    if (m_player)
        return m_player->Open(path);
    // Nothing is open before the library is loaded; a missing file needs no sound output.
    if (!QFileInfo(path).isFile())
        return OpenResult::Missing;
    if (!Load())
        return OpenResult::NoOutput;
    return m_player->Open(path);
}

bool SoundLibraryPlayer::Load()
{
    if (!QFileInfo::exists(m_libraryPath))
        return Fail(QStringLiteral("the sound library %1 is missing").arg(m_libraryPath));
    // Loading runs the library's code as this user: never code another user could have put there.
    const QFileInfo named(m_libraryPath);
    const QFileInfo real(named.canonicalFilePath());
    for (const QString& path : {named.absolutePath(), real.absolutePath(), real.filePath()}) {
        if (OthersMayChange(path))
            return Fail(QStringLiteral("библиотека звука %1 не загружена: другие пользователи "
                                       "могут изменить «%2»")
                            .arg(m_libraryPath, path));
    }
    if (!m_library.load())
        return Fail(m_library.errorString());
    const auto create = reinterpret_cast<QuarvelCreateMediaPlayerFunction>(
        m_library.resolve(kCreateMediaPlayerExport));
    if (create == nullptr)
        return Fail(QStringLiteral("the sound library %1 lacks the export %2")
                        .arg(m_libraryPath, QLatin1String(kCreateMediaPlayerExport)));
    m_player.reset(create());
    if (!m_player)
        return Fail(QStringLiteral("the sound library %1 made no player").arg(m_libraryPath));
    m_player->SetVolume(m_volume);
    m_error.clear();
    return true;
}

bool SoundLibraryPlayer::Fail(const QString& reason)
{
    m_library.unload();
    m_error = reason;
    if (!m_reported) {
        m_reported = true;
        std::fprintf(stderr, "Quarvel: no sound: %s\n", qUtf8Printable(reason));
        std::fflush(stderr);
    }
    return false;
}

QString SoundLibraryPlayer::LastError() const
{
    return m_player ? m_player->LastError() : m_error;
}

bool SoundLibraryPlayer::Play()
{
    return m_player && m_player->Play();
}

void SoundLibraryPlayer::Stop()
{
    if (m_player)
        m_player->Stop();
}

void SoundLibraryPlayer::Close()
{
    if (m_player)
        m_player->Close();
}

bool SoundLibraryPlayer::HoldOutput()
{
    return (m_player || Load()) && m_player->HoldOutput();
}

void SoundLibraryPlayer::ReleaseOutput()
{
    if (m_player)
        m_player->ReleaseOutput();
}

MediaPlayer::Mode SoundLibraryPlayer::CurrentMode()
{
    return m_player ? m_player->CurrentMode() : Mode::Idle;
}

bool SoundLibraryPlayer::HasVolumeControl() const
{
    // The library's player always has one; until it is loaded the volume is held here.
    return m_player ? m_player->HasVolumeControl() : true;
}

quint32 SoundLibraryPlayer::Volume() const
{
    return m_player ? m_player->Volume() : m_volume;
}

void SoundLibraryPlayer::SetVolume(quint32 volume)
{
    m_volume = volume;
    if (m_player)
        m_player->SetVolume(volume);
}

} // namespace quarvel
