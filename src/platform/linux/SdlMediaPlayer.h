#pragma once

#include "platform/MediaPlayer.h"

#include <atomic>
#include <memory>

struct _Mix_Music;

namespace quarvel {

// SDL_mixer playback. The sound output is opened with the first file and kept until the player
// goes, so there should be one player per process. The volume is the program's own: it scales
// the mixed output of this program only, which is what an application's volume means on a
// desktop with a sound server, so there is always a volume control.
class SdlMediaPlayer final : public MediaPlayer
{
public:
    SdlMediaPlayer();
    ~SdlMediaPlayer() override;
    SdlMediaPlayer(const SdlMediaPlayer&) = delete;
    SdlMediaPlayer& operator=(const SdlMediaPlayer&) = delete;

    bool Open(const QString& path) override;
    bool Play() override;
    void Stop() override;
    void Close() override;
    Mode CurrentMode() const override;
    bool HasVolumeControl() const override { return true; }
    quint32 Volume() const override { return m_volume.load(); }
    void SetVolume(quint32 volume) override { m_volume.store(volume); }

private:
    struct MusicDeleter
    {
        void operator()(_Mix_Music* music) const;
    };

    bool OpenOutput();
    void CloseOutput();
    // Runs on SDL's audio thread over every mixed buffer.
    static void ScaleOutput(void* self, unsigned char* stream, int length);

    std::unique_ptr<_Mix_Music, MusicDeleter> m_music;
    bool m_outputOpen = false;
    int m_channels = 2;
    std::atomic<quint32> m_volume{0xFFFFFFFFu};
};

} // namespace quarvel
