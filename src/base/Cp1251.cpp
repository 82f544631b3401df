// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Cp1251.h"

#include "base/Errors.h"

#include <QList>

#include <array>

namespace quarvel::cp1251 {
namespace {

// Unicode of the bytes 0x80..0xBF; 0xC0..0xFF are А..я in order. 0x98 is unassigned and kept
// as U+0098 so that every byte still round-trips.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

char16_t ToUnicode(unsigned char b)
{
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return static_cast<char16_t>(0x0410 + (b - 0xC0));
    return kHigh[b - 0x80];
}

int FromUnicode(char16_t u)
{
    if (u < 0x80)
        return u;
    if (u >= 0x0410 && u <= 0x044F)
        return 0xC0 + (u - 0x0410);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == u)
            return static_cast<int>(0x80 + i);
    return -1;
}

// Encodes `text` into `out` (as many bytes as characters); the position of the first character
// the code page cannot hold, or -1 when all of them fit.
qsizetype EncodeInto(QStringView text, char* out)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = FromUnicode(text[i].unicode());
        if (b < 0)
            return i;
        out[i] = static_cast<char>(b);
    }
    return -1;
}

std::array<unsigned char, 256> MakeFoldTable()
{
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = static_cast<unsigned char>(b);
    for (int b = 'A'; b <= 'Z'; ++b)
        table[b] = static_cast<unsigned char>(b + 32);
    for (int b = 0xC0; b <= 0xDF; ++b)
        table[b] = static_cast<unsigned char>(b + 32);
    // Upper-case letters outside the main blocks, each with its lower-case byte.
    constexpr unsigned char pairs[][2] = {
        {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
        {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
        {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
    };
    for (const auto& p : pairs)
        table[p[0]] = p[1];
    return table;
}

} // namespace

QString Decode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(ToUnicode(static_cast<unsigned char>(bytes[i])));
    return text;
}

std::optional<QByteArray> TryEncode(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    if (EncodeInto(text, bytes.data()) >= 0)
        return std::nullopt;
    return bytes;
}

QByteArray Encode(const QString& text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    if (const qsizetype i = EncodeInto(text, bytes.data()); i >= 0) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
        const QString character = text.mid(i, pair ? 2 : 1);
        throw EncodingError(character, character.toUcs4().value(0), text);
    }
    return bytes;
}

unsigned char FoldCase(unsigned char byte)
{
    static const std::array<unsigned char, 256> table = MakeFoldTable();
    return table[byte];
}

} // namespace quarvel::cp1251
