// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/SdlMediaPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <SDL.h>
#include <SDL_mixer.h>
#include <sndfile.h>

#include <limits>
#include <vector>

namespace quarvel {

namespace {

constexpr int kSampleRate = 44100;
constexpr int kOutputChannels = 2;
// About 12 ms at 44.1 kHz. A sound started on an output that is already open (held through a
// sequence, or readied before an alarm) waits behind what is buffered: up to two buffers, so the
// first sample still leaves well within 50 ms.
constexpr int kBufferFrames = 512;
// The channel that plays WAV files.
constexpr int kChannel = 0;
// How long the output stays open after a play has ended, so that what the sound server still
// holds of the end of the sound is heard.
constexpr int kDrainMs = 300;
constexpr int kWatchMs = 100;
// Larger WAV files than this (decoded) are refused rather than exhausting memory.
constexpr sf_count_t kMaxDecodedSamples = sf_count_t(1) << 28;

bool IsWav(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0;
}

Mix_MusicType MusicTypeFromExtension(const QString& path)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0)
        return MUS_MP3;
    return MUS_NONE; // let SDL_mixer look at the content
}

QString SdlError()
{
    return QString::fromUtf8(SDL_GetError());
}

void AppendLe(QByteArray& bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// A 16-bit PCM WAV file in memory.
QByteArray PcmWav(const std::vector<short>& samples, int rate, int channels)
{
    const auto dataSize = quint32(samples.size() * sizeof(short));
    QByteArray wav;
    wav.reserve(44 + qsizetype(dataSize));
    wav.append("RIFF");
    AppendLe(wav, 36 + dataSize, 4);
    wav.append("WAVEfmt ");
    AppendLe(wav, 16, 4);
    AppendLe(wav, 1, 2); // PCM
    AppendLe(wav, quint32(channels), 2);
    AppendLe(wav, quint32(rate), 4);
    AppendLe(wav, quint32(rate * channels * 2), 4);
    AppendLe(wav, quint32(channels * 2), 2);
    AppendLe(wav, 16, 2);
    wav.append("data");
    AppendLe(wav, dataSize, 4);
    for (const short sample : samples)
        AppendLe(wav, quint16(sample), 2);
    return wav;
}

// Decodes a WAV file with libsndfile into a 16-bit PCM WAV in memory; empty with `error` set
// when it cannot.
QByteArray DecodeWithSndfile(const QString& path, QString& error)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) {
        error = QString::fromUtf8(sf_strerror(nullptr));
        return {};
    }
    QByteArray wav;
    if (info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0 ||
        info.frames > kMaxDecodedSamples / info.channels) {
        error = QStringLiteral("no sound data of a size that can be played");
    } else {
        std::vector<short> samples(size_t(info.frames * info.channels));
        const sf_count_t read = sf_readf_short(file, samples.data(), info.frames);
        samples.resize(size_t(read * info.channels));
        if (read <= 0)
            error = QString::fromUtf8(sf_strerror(file));
        else
            wav = PcmWav(samples, info.samplerate, info.channels);
    }
    sf_close(file);
    return wav;
}

} // namespace

void SdlMediaPlayer::ChunkDeleter::operator()(Mix_Chunk* chunk) const
{
    Mix_FreeChunk(chunk);
}

void SdlMediaPlayer::MusicDeleter::operator()(_Mix_Music* music) const
{
    Mix_FreeMusic(music);
}

SdlMediaPlayer::SdlMediaPlayer()
{
    m_watch.setInterval(kWatchMs);
    QObject::connect(&m_watch, &QTimer::timeout, &m_watch, [this] { ReleaseWhenDrained(); });
}

SdlMediaPlayer::~SdlMediaPlayer()
{
    m_held = false;
    Close();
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
    // A fixed output format (SDL converts for the device), so that decoded sounds and the
    // volume scaling never depend on the device.
    if (Mix_OpenAudioDevice(kSampleRate, AUDIO_S16SYS, kOutputChannels, kBufferFrames, nullptr,
                            0) != 0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_SetPostMix(&SdlMediaPlayer::ScaleOutput, this);
    m_outputOpen = true;
    m_quietSince.invalidate();
    m_watch.start();
    return true;
}

void SdlMediaPlayer::CloseOutput()
{
    if (!m_outputOpen)
        return;
    m_watch.stop();
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_outputOpen = false;
}

MediaPlayer::OpenResult SdlMediaPlayer::Open(const QString& path)
{
    Close();
    m_error.clear();
    if (!QFileInfo(path).isFile())
        return OpenResult::Missing;
    if (!OpenOutput())
        return OpenResult::NoOutput;
    m_path = path;
    if (!Load()) {
        m_path.clear();
        Release();
        return OpenResult::Undecodable;
    }
    return OpenResult::Opened;
}

bool SdlMediaPlayer::Load()
{
    if (m_chunk || m_music)
        return true;
    return IsWav(m_path) ? LoadWav() : LoadMusic();
}

bool SdlMediaPlayer::LoadWav()
{
    m_chunk.reset(Mix_LoadWAV_RW(SDL_RWFromFile(QFile::encodeName(m_path).constData(), "rb"), 1));
    if (m_chunk)
        return true;
    const QString sdlError = SdlError();
    QString sndfileError;
    const QByteArray decoded = DecodeWithSndfile(m_path, sndfileError);
    if (!decoded.isEmpty())
        m_chunk.reset(
            Mix_LoadWAV_RW(SDL_RWFromConstMem(decoded.constData(), int(decoded.size())), 1));
    if (!m_chunk)
        m_error = sdlError;
    return m_chunk != nullptr;
}

bool SdlMediaPlayer::LoadMusic()
{
    SDL_RWops* file = SDL_RWFromFile(QFile::encodeName(m_path).constData(), "rb");
    if (file == nullptr) {
        m_error = SdlError();
        return false;
    }
    // Mix_LoadMUSType_RW frees `file` in every case when asked to.
    m_music.reset(Mix_LoadMUSType_RW(file, MusicTypeFromExtension(m_path), SDL_TRUE));
    if (!m_music)
        m_error = SdlError();
    return m_music != nullptr;
}

bool SdlMediaPlayer::Play()
{
    if (m_path.isEmpty() || !OpenOutput() || !Load())
        return false;
    m_quietSince.invalidate();
    if (m_chunk)
        return Mix_PlayChannel(kChannel, m_chunk.get(), 0) == kChannel;
    return Mix_PlayMusic(m_music.get(), 1) == 0;
}

void SdlMediaPlayer::Stop()
{
    // A held output keeps the decoded sound for the next play.
    if (m_held)
        Halt();
    else
        Release();
}

void SdlMediaPlayer::Close()
{
    Halt();
    m_chunk.reset();
    m_music.reset();
    m_path.clear();
    if (!m_held)
        CloseOutput();
}

bool SdlMediaPlayer::HoldOutput()
{
    m_held = OpenOutput();
    return m_held;
}

void SdlMediaPlayer::ReleaseOutput()
{
    if (!m_held)
        return;
    m_held = false;
    // What the sound server still holds of the last play is heard before the output closes.
    m_quietSince.invalidate();
    ReleaseWhenDrained();
}

void SdlMediaPlayer::Halt()
{
    if (m_outputOpen) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
}

void SdlMediaPlayer::Release()
{
    Halt();
    m_chunk.reset();
    m_music.reset();
    if (!m_held)
        CloseOutput();
}

bool SdlMediaPlayer::IsPlaying() const
{
    if (!m_outputOpen)
        return false;
    if (m_chunk)
        return Mix_Playing(kChannel) != 0;
    return m_music && Mix_PlayingMusic() != 0;
}

MediaPlayer::Mode SdlMediaPlayer::CurrentMode()
{
    if (IsPlaying())
        return Mode::Playing;
    ReleaseWhenDrained();
    return Mode::Idle;
}

void SdlMediaPlayer::ReleaseWhenDrained()
{
    if (!m_outputOpen)
        return;
    if (m_held || IsPlaying()) {
        m_quietSince.invalidate();
        return;
    }
    if (!m_quietSince.isValid())
        m_quietSince.start();
    else if (m_quietSince.hasExpired(kDrainMs))
        Release();
}

void SdlMediaPlayer::ScaleOutput(void* self, unsigned char* stream, int length)
{
    const auto* player = static_cast<const SdlMediaPlayer*>(self);
    const quint32 volume = player->m_volume.load(std::memory_order_relaxed);
    if (volume == 0xFFFFFFFFu)
        return;
    const qint64 gains[kOutputChannels] = {volume & 0xFFFF, volume >> 16};
    auto* samples = reinterpret_cast<Sint16*>(stream);
    const int count = length / int(sizeof(Sint16));
    for (int i = 0; i < count; ++i)
        samples[i] = Sint16(samples[i] * gains[i % kOutputChannels] / 0xFFFF);
}

} // namespace quarvel
