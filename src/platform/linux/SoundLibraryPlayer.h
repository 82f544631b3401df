// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MediaPlayer.h"

#include <QLibrary>

#include <memory>

namespace quarvel {

// The program's player: loads the sound library (libSound.so, the SDL player) at the first Open
// of an existing file and passes every call on to the player the library makes. SDL, its
// decoders and the sound servers' clients are dozens of libraries, which would slow every start
// and stay in memory although sound is needed only when an alarm goes off. Until then the volume
// is held here and handed to the player when it is made. When the library cannot be loaded,
// Open finds no output and LastError() says why; the next Open tries again. A library that
// another user could have changed or put in place (OthersMayChange, for the file and its folder)
// is never loaded.
class SoundLibraryPlayer final : public MediaPlayer
{
public:
    explicit SoundLibraryPlayer(const QString& libraryPath);
    ~SoundLibraryPlayer() override;
    SoundLibraryPlayer(const SoundLibraryPlayer&) = delete;
    SoundLibraryPlayer& operator=(const SoundLibraryPlayer&) = delete;

    OpenResult Open(const QString& path) override;
    QString LastError() const override;
    bool Play() override;
    void Stop() override;
    void Close() override;
    // Loads the library when it is not yet loaded: the first sound then starts at once.
    bool HoldOutput() override;
    void ReleaseOutput() override;
    Mode CurrentMode() override;
    bool HasVolumeControl() const override;
    quint32 Volume() const override;
    void SetVolume(quint32 volume) override;

    // Whether the library is loaded and its player made.
    bool Loaded() const { return m_player != nullptr; }

private:
    bool Load();
    // Gives up this attempt at loading: false, with `reason` as the error, told once on stderr.
    bool Fail(const QString& reason);

    QString m_libraryPath;
    QLibrary m_library;
    // Declared after the library, so it goes first.
    std::unique_ptr<MediaPlayer> m_player;
    QString m_error;
    quint32 m_volume = 0xFFFFFFFFu;
    bool m_reported = false;
};

} // namespace quarvel
