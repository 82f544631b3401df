// SPDX-License-Identifier: GPL-3.0-or-later
// Alarm sounds synthesised from sine partials and a little noise, all at one loudness.
#include "Art.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace quarvel::art {
namespace {

using Samples = std::vector<float>;
constexpr double twoPi = 2 * std::numbers::pi;

Samples silence(double seconds)
{
    return Samples(static_cast<size_t>(seconds * sampleRate), 0.0f);
}

size_t at(double seconds)
{
    return static_cast<size_t>(seconds * sampleRate);
}

// A sine partial starting at `start` with a short attack and an exponential decay (tau seconds).
void partial(Samples& s, double start, double freq, double amp, double tau, double attack = 0.002)
{
    const size_t first = at(start);
    const size_t length = std::min(s.size() - std::min(s.size(), first), at(tau * 7));
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double env = std::min(1.0, t / attack) * std::exp(-t / tau);
        s[first + i] += static_cast<float>(amp * env * std::sin(twoPi * freq * t));
    }
}

// A held note of harmonics with attack and release, optional vibrato; brightness shapes the
// harmonics' fall-off (higher = brassier).
void tone(Samples& s, double start, double length, double freq, double amp, int harmonics,
          double brightness, double vibrato)
{
    const size_t first = at(start);
    const size_t count = std::min(s.size() - std::min(s.size(), first), at(length + 0.08));
    double phase = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double attack = std::min(1.0, t / 0.03);
        const double release = t > length ? std::max(0.0, 1 - (t - length) / 0.08) : 1.0;
        const double env = attack * release;
        const double vib = t > 0.2 ? vibrato * std::sin(twoPi * 5.5 * t) : 0.0;
        phase += twoPi * freq * (1 + vib) / sampleRate;
        double value = 0;
        for (int h = 1; h <= harmonics; ++h)
            value += std::pow(brightness * env, h - 1) / h * std::sin(h * phase);
        s[first + i] += static_cast<float>(amp * env * value);
    }
}

// Deterministic noise for the ticks.
struct Noise
{
    uint32_t state = 0x2545F491u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
};

double midi(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

Samples chime()
{
    // One strike of a clock bell: the hum, prime, minor third, fifth and nominal of a tuned bell.
    Samples s = silence(2.2);
    const double f = 392.0;
    const struct
    {
        double ratio, amp, tau;
    } partials[] = {{0.5, 0.45, 0.9},    {1.0, 0.6, 0.6},     {1.183, 0.4, 0.45},
                    {1.506, 0.25, 0.35}, {2.0, 0.7, 0.3},     {2.514, 0.2, 0.2},
                    {2.662, 0.18, 0.16}, {3.011, 0.15, 0.12}, {4.166, 0.08, 0.07}};
    for (const auto& p : partials)
        partial(s, 0.0, f * p.ratio, p.amp, p.tau, 0.003);
    return s;
}

Samples ring()
{
    // An alarm clock's hammer between two small bells, in two bursts.
    Samples s = silence(3.0);
    const double rate = 18.0;
    for (double burst : {0.0, 1.45}) {
        for (int k = 0; k < static_cast<int>(1.15 * rate); ++k) {
            const double t = burst + k / rate;
            const double f = (k % 2 == 0) ? 2093.0 : 2349.0;
            partial(s, t, f, 0.5, 0.12);
            partial(s, t, f * 2.76, 0.2, 0.05);
            partial(s, t, f * 0.5, 0.12, 0.09);
        }
    }
    return s;
}

Samples digital()
{
    // Four short beeps, a pause, four more: the sound of a digital watch.
    Samples s = silence(2.3);
    for (double group : {0.0, 1.1}) {
        for (int k = 0; k < 4; ++k) {
            const size_t first = at(group + k * 0.15);
            for (size_t i = 0; i < at(0.08); ++i) {
                const double t = static_cast<double>(i) / sampleRate;
                const double env = std::min({1.0, t / 0.004, (0.08 - t) / 0.004});
                const double w = twoPi * 2000 * t;
                s[first + i] += static_cast<float>(
                    env * (std::sin(w) + std::sin(3 * w) / 3 + std::sin(5 * w) / 5 * 0.6));
            }
        }
    }
    return s;
}

Samples rising()
{
    // A soft pad that swells and climbs a fifth: waking gently.
    Samples s = silence(4.5);
    const double length = 4.2;
    double phaseA = 0, phaseB = 0, phaseC = 0;
    for (size_t i = 0; i < at(4.5); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double progress = std::min(1.0, t / length);
        const double f = 330.0 * std::pow(1.5, progress);
        phaseA += twoPi * f / sampleRate;
        phaseB += twoPi * f * 1.003 / sampleRate;
        phaseC += twoPi * f * 1.5 / sampleRate;
        const double swell = 0.15 + 0.85 * progress * progress;
        const double end = t > length ? std::max(0.0, 1 - (t - length) / 0.3) : 1.0;
        const double start = std::min(1.0, t / 0.05);
        s[i] = static_cast<float>(swell * end * start *
                                  (std::sin(phaseA) + 0.6 * std::sin(phaseB) +
                                   0.25 * std::sin(phaseC) + 0.15 * std::sin(2 * phaseA)));
    }
    return s;
}

Samples marimba()
{
    // A short phrase on a marimba: bars have overtones near 4 and 10 times the fundamental.
    Samples s = silence(2.8);
    const int notes[] = {67, 72, 76, 79, 76, 84};
    const double times[] = {0.0, 0.2, 0.4, 0.6, 0.85, 1.1};
    for (int k = 0; k < 6; ++k) {
        const double f = midi(notes[k]);
        const double tau = k == 5 ? 0.5 : 0.3;
        partial(s, times[k], f, 0.8, tau);
        partial(s, times[k], f * 3.93, 0.25, 0.06);
        partial(s, times[k], f * 9.2, 0.08, 0.02);
    }
    return s;
}

Samples fanfare()
{
    // Ta-ta-ta-taaa on a brassy voice, ending on a held major chord.
    Samples s = silence(3.2);
    const double brass = 0.82;
    tone(s, 0.00, 0.13, midi(67), 0.5, 12, brass, 0.0);
    tone(s, 0.18, 0.13, midi(67), 0.5, 12, brass, 0.0);
    tone(s, 0.36, 0.13, midi(67), 0.5, 12, brass, 0.0);
    tone(s, 0.54, 0.45, midi(72), 0.5, 12, brass, 0.004);
    tone(s, 1.05, 0.22, midi(76), 0.5, 12, brass, 0.0);
    for (int note : {72, 76, 79})
        tone(s, 1.35, 1.6, midi(note), 0.35, 12, brass, 0.004);
    return s;
}

Samples tickTock()
{
    // Eight beats of a pendulum clock, tick high and tock low.
    Samples s = silence(4.0);
    Noise noise;
    for (int k = 0; k < 8; ++k) {
        const bool tick = k % 2 == 0;
        const double t = 0.02 + k * 0.5;
        // A wood block: a few damped modes, the tock lower and longer than the tick.
        partial(s, t, tick ? 2450 : 1250, 0.6, tick ? 0.03 : 0.045, 0.0015);
        partial(s, t, tick ? 1180 : 620, 0.5, tick ? 0.045 : 0.06, 0.0015);
        partial(s, t, tick ? 4100 : 2300, 0.2, 0.008, 0.0008);
        const size_t first = at(t);
        float low = 0;
        for (size_t i = 0; i < at(0.03); ++i) {
            const double env = std::exp(-static_cast<double>(i) / sampleRate / 0.004);
            low += 0.5f * (noise.next() - low); // a gentle low-pass keeps the click soft
            s[first + i] += static_cast<float>(0.3 * env) * low;
        }
    }
    return s;
}

// Loudness as the highest RMS of any 100 ms window, stepped by 50 ms: short enough that the
// clicks of a clock count as loud as a held tone.
double loudness(const Samples& s)
{
    const size_t window = at(0.1), hop = at(0.05);
    double best = 0;
    for (size_t start = 0; start + window <= s.size(); start += hop) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i)
            sum += static_cast<double>(s[i]) * s[i];
        best = std::max(best, std::sqrt(sum / window));
    }
    return best;
}

double peak(const Samples& s)
{
    double p = 0;
    for (float v : s)
        p = std::max(p, static_cast<double>(std::fabs(v)));
    return p;
}

// Short ramps at both ends so that neither start nor end clicks, and a true zero at each end.
void softenEdges(Samples& s)
{
    const size_t in = at(0.003), out = at(0.03);
    for (size_t i = 0; i < in && i < s.size(); ++i)
        s[i] *= static_cast<float>(i) / static_cast<float>(in);
    for (size_t i = 0; i < out && i < s.size(); ++i)
        s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
}

} // namespace

std::vector<Sound> sounds()
{
    std::vector<Sound> all{{"Chime", false, chime()},      {"Bell", false, ring()},
                           {"Digital", false, digital()},  {"Rising", true, rising()},
                           {"Marimba", true, marimba()},   {"Fanfare", false, fanfare()},
                           {"TickTock", false, tickTock()}};
    // One target loudness for all, lowered if needed so that no sound peaks above -1 dBFS.
    const double ceiling = 0.891;
    double target = 0.18;
    for (const Sound& sound : all)
        target = std::min(target, ceiling * loudness(sound.samples) / peak(sound.samples));
    for (Sound& sound : all) {
        const double gain = target / loudness(sound.samples);
        for (float& v : sound.samples)
            v = static_cast<float>(v * gain);
        softenEdges(sound.samples);
    }
    return all;
}

QByteArray wavFile(const std::vector<float>& samples)
{
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    QByteArray out;
    auto u32 = [&out](uint32_t v) {
        const uint32_t le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&le), 4);
    };
    auto u16 = [&out](uint16_t v) {
        const uint16_t le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&le), 2);
    };
    out.append("RIFF");
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(sampleRate);
    u32(sampleRate * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(dataBytes);
    for (float v : samples) {
        const auto value = static_cast<int16_t>(
            std::lround(std::clamp(static_cast<double>(v), -1.0, 1.0) * 32767));
        u16(static_cast<uint16_t>(value));
    }
    return out;
}

} // namespace quarvel::art
