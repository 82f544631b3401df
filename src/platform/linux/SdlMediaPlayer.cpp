#include "platform/linux/SdlMediaPlayer.h"

#include <QFile>
#include <QFileInfo>

#include <SDL.h>
#include <SDL_mixer.h>

namespace quarvel {

namespace {

constexpr int kSampleRate = 44100;
constexpr int kOutputChannels = 2;
// About 46 ms at 44.1 kHz: short enough for the 50 ms polling of the mode.
constexpr int kBufferFrames = 2048;

Mix_MusicType TypeFromExtension(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("wav"))
        return MUS_WAV;
    if (suffix == QLatin1String("mp3"))
        return MUS_MP3;
    return MUS_NONE; // let SDL_mixer look at the content
}

} // namespace

void SdlMediaPlayer::MusicDeleter::operator()(_Mix_Music* music) const
{
    Mix_FreeMusic(music);
}

SdlMediaPlayer::SdlMediaPlayer() = default;

SdlMediaPlayer::~SdlMediaPlayer()
{
    Close();
    CloseOutput();
}

bool SdlMediaPlayer::OpenOutput()
{
    if (m_outputOpen)
        return true;
    // The Qt application handles SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(kSampleRate, AUDIO_S16SYS, kOutputChannels, kBufferFrames) != 0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    int rate = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &m_channels);
    Mix_SetPostMix(&SdlMediaPlayer::ScaleOutput, this);
    m_outputOpen = true;
    return true;
}

void SdlMediaPlayer::CloseOutput()
{
    if (!m_outputOpen)
        return;
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_outputOpen = false;
}

bool SdlMediaPlayer::Open(const QString& path)
{
    Close();
    if (!QFileInfo(path).isFile() || !OpenOutput())
        return false;
    SDL_RWops* file = SDL_RWFromFile(QFile::encodeName(path).constData(), "rb");
    if (file == nullptr)
        return false;
    // Mix_LoadMUSType_RW frees `file` in every case when asked to.
    m_music.reset(Mix_LoadMUSType_RW(file, TypeFromExtension(path), SDL_TRUE));
    return m_music != nullptr;
}

bool SdlMediaPlayer::Play()
{
    if (!m_music)
        return false;
    return Mix_PlayMusic(m_music.get(), 1) == 0;
}

void SdlMediaPlayer::Stop()
{
    if (m_outputOpen)
        Mix_HaltMusic();
}

void SdlMediaPlayer::Close()
{
    Stop();
    m_music.reset();
}

MediaPlayer::Mode SdlMediaPlayer::CurrentMode() const
{
    return m_music && Mix_PlayingMusic() != 0 ? Mode::Playing : Mode::Idle;
}

void SdlMediaPlayer::ScaleOutput(void* self, unsigned char* stream, int length)
{
    const auto* player = static_cast<const SdlMediaPlayer*>(self);
    const quint32 volume = player->m_volume.load(std::memory_order_relaxed);
    if (volume == 0xFFFFFFFFu)
        return;
    const qint64 left = volume & 0xFFFF;
    const qint64 right = volume >> 16;
    const int channels = player->m_channels;
    auto* samples = reinterpret_cast<Sint16*>(stream);
    const int count = length / int(sizeof(Sint16));
    for (int i = 0; i < count; ++i) {
        const int channel = channels == 1 ? -1 : i % channels;
        const qint64 gain = channel == 0 ? left : channel == 1 ? right : (left + right) / 2;
        samples[i] = Sint16(samples[i] * gain / 0xFFFF);
    }
}

} // namespace quarvel
