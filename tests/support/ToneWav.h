// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cmath>

namespace quarvel {

// A 16-bit mono PCM WAV file of a 440 Hz tone: `amplitude` 0 gives silence of the same length.
inline QByteArray ToneWav(int rate, double seconds, int amplitude)
{
    QByteArray pcm;
    const int samples = static_cast<int>(rate * seconds);
    for (int i = 0; i < samples; ++i) {
        const auto s = static_cast<qint16>(amplitude * std::sin(2 * M_PI * 440 * i / rate));
        pcm.append(reinterpret_cast<const char*>(&s), 2);
    }
    QByteArray wav("RIFF");
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    u32(static_cast<quint32>(36 + pcm.size()));
    wav += "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(static_cast<quint32>(rate));
    u32(static_cast<quint32>(rate * 2));
    u16(2);
    u16(16);
    wav += "data";
    u32(static_cast<quint32>(pcm.size()));
    return wav + pcm;
}

} // namespace quarvel
