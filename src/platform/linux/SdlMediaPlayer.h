// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MediaPlayer.h"

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <memory>

struct Mix_Chunk;
struct _Mix_Music;

namespace quarvel {

// SDL_mixer playback. WAV files are decoded whole by SDL's WAV loader (PCM, float, A-law,
// mu-law, IMA and MS ADPCM), falling back to libsndfile for what SDL cannot read (GSM 6.10);
// other files are streamed by SDL_mixer's music decoders. The sound output is open only while
// a sound plays or the caller holds it: an open output keeps an audio thread waking the process
// and a stream open on the sound server, so it is closed shortly after a play ends and reopened
// by the next Play. While held, it plays silence between plays, and the decoded sound is kept.
// SDL has one output per process, so there should be one player per process. The volume is
// the program's own: it scales the mixed output of this program only, which is what an
// application's volume means on a desktop with a sound server, so there is always a volume
// control.
class SdlMediaPlayer final : public MediaPlayer
{
public:
    SdlMediaPlayer();
    ~SdlMediaPlayer() override;
    SdlMediaPlayer(const SdlMediaPlayer&) = delete;
    SdlMediaPlayer& operator=(const SdlMediaPlayer&) = delete;

    OpenResult Open(const QString& path) override;
    QString LastError() const override { return m_error; }
    bool Play() override;
    void Stop() override;
    void Close() override;
    bool HoldOutput() override;
    void ReleaseOutput() override;
    Mode CurrentMode() override;
    bool HasVolumeControl() const override { return true; }
    quint32 Volume() const override { return m_volume.load(); }
    void SetVolume(quint32 volume) override { m_volume.store(volume); }

    // Whether the sound output (and with it SDL's audio thread) is open.
    bool OutputOpen() const { return m_outputOpen; }

private:
    struct ChunkDeleter
    {
        void operator()(Mix_Chunk* chunk) const;
    };
    struct MusicDeleter
    {
        void operator()(_Mix_Music* music) const;
    };

    bool OpenOutput();
    void CloseOutput();
    // Decodes the open file for the output; false with m_error set when it cannot.
    bool Load();
    bool LoadWav();
    bool LoadMusic();
    // Ends what plays.
    void Halt();
    // Frees the decoded sound and closes the output, unless it is held.
    void Release();
    bool IsPlaying() const;
    // Closes the output once nothing has played for a moment, so the end of the sound is
    // not cut off.
    void ReleaseWhenDrained();
    // Runs on SDL's audio thread over every mixed buffer.
    static void ScaleOutput(void* self, unsigned char* stream, int length);

    QString m_path;
    QString m_error;
    std::unique_ptr<Mix_Chunk, ChunkDeleter> m_chunk;
    std::unique_ptr<_Mix_Music, MusicDeleter> m_music;
    bool m_outputOpen = false;
    bool m_held = false;
    // While the output is open: notices the end of a play when nobody polls.
    QTimer m_watch;
    QElapsedTimer m_quietSince;
    std::atomic<quint32> m_volume{0xFFFFFFFFu};
};

} // namespace quarvel
