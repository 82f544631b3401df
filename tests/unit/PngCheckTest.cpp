// SPDX-License-Identifier: GPL-3.0-or-later
// The frame check that keeps a damaged chunk length from reaching the PNG reader.
#include "base/PngCheck.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace quarvel {
namespace {

// A chunk as it stands in a file; the check sum is not looked at.
QByteArray Chunk(const char* type, const QByteArray& data, quint32 statedLength)
{
    // The stated length is written big-endian. It may differ from the data's real size, which is
    // how false lengths are made.
    QByteArray length(4, '\0');
    qToBigEndian(statedLength, length.data());
    // Length, type, data, then four zero bytes where the check sum goes.
    return length + QByteArray(type, 4) + data + QByteArray(4, '\0');
}

QByteArray Chunk(const char* type, const QByteArray& data)
{
    return Chunk(type, data, static_cast<quint32>(data.size()));
}

const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
// 13 bytes, the size a real header's data has.
const QByteArray kHeader = Chunk("IHDR", QByteArray(13, '\1'));
const QByteArray kData = Chunk("IDAT", QByteArray(10, '\2'));
const QByteArray kEnd = Chunk("IEND", {});

bool Fits(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // The check reads from the buffer's current position, here 0.
    buffer.open(QIODevice::ReadOnly);
    return PngChunksFit(buffer);
}

TEST(PngCheck, ChunksMustLieInsideTheFileUpToTheEnd)
{
    const struct
    {
        const char* what;
        QByteArray bytes;
        bool fits;
    } cases[] = {
        {"whole", kSignature + kHeader + kData + kEnd, true},
        {"bytes after the end chunk", kSignature + kHeader + kData + kEnd + "trailing", true},
        {"empty", {}, false},
        {"signature only", kSignature, false},
        {"no signature", kHeader + kData + kEnd, false},
        {"no end chunk", kSignature + kHeader + kData, false},
        {"data cut short", kSignature + kHeader + kData.left(15), false},
        {"a text chunk stating 1.9 GB",
         kSignature + kHeader + kData + Chunk("tEXt", "date", 0x725D0D25) + kEnd, false},
        {"a length beyond what PNG allows",
         kSignature + kHeader + Chunk("IDAT", {}, 0x80000000u) + kEnd, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fits(c.bytes), c.fits) << c.what;
}

TEST(PngCheck, ReadsFromThePositionAndKeepsIt)
{
    QBuffer buffer;
    // Three bytes come before the signature.
    buffer.setData("xyz" + kSignature + kHeader + kEnd);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(buffer.seek(3));
    EXPECT_TRUE(PngChunksFit(buffer));
    // The check starts at the position and puts it back afterwards.
    EXPECT_EQ(buffer.pos(), 3);
    buffer.seek(0);
    // From 0 the bytes begin with "xyz", not the signature.
    EXPECT_FALSE(PngChunksFit(buffer));
    EXPECT_EQ(buffer.pos(), 0);
}

} // namespace
} // namespace quarvel
