// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/PngCheck.h"

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>

namespace quarvel {

namespace {

// The array also holds a terminating zero, so comparisons take kSignatureSize bytes rather than
// sizeof.
constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr qint64 kSignatureSize = 8;
// Four bytes of length, four of type and four of check sum, so a chunk with no data still takes 12
// bytes.
constexpr qint64 kChunkFrame = 12; // length, type and check sum around the data
// The largest chunk length the PNG format allows; a larger value marks the file as damaged.
constexpr quint32 kMaxChunkLength = 0x7FFFFFFF;

// Returns true only when the end chunk is reached and every chunk up to it, frame included, lies
// before `end`.
bool ChunksFitFrom(QIODevice& device, qint64 at, qint64 end)
{
    while (at + kChunkFrame <= end) {
        if (!device.seek(at))
            return false;
        const QByteArray head = device.read(8);
        if (head.size() != 8)
            return false;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        if (length > kMaxChunkLength)
            return false;
        // With length capped at 0x7FFFFFFF this qint64 sum cannot overflow.
        at += kChunkFrame + length;
        if (at > end)
            return false;
        // The type is the last four of the eight bytes read, and the end chunk counts only after
        // its own frame was found to fit.
        if (head.endsWith("IEND"))
            return true;
    }
    return false;
}

} // namespace

bool PngChunksFit(QIODevice& device)
{
    // A sequential device cannot seek, neither to each chunk nor back to the kept position.
    if (!device.isOpen() || device.isSequential())
        return false;
    const qint64 start = device.pos();
    const bool fits = device.read(kSignatureSize) == QByteArray(kSignature, kSignatureSize) &&
                      ChunksFitFrom(device, start + kSignatureSize, device.size());
    // Restored whether the check passed or failed, including after a short signature read.
    device.seek(start);
    return fits;
}

} // namespace quarvel
