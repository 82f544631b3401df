// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/FileText.h"

#include "base/Cp1251.h"

#include <algorithm>

namespace quarvel::filetext {

bool HasUtf8Mark(QByteArrayView bytes)
{
    return bytes.startsWith(kUtf8Mark);
}

bool IsUtf8(QByteArrayView bytes)
{
    if (HasUtf8Mark(bytes))
        return true;
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii && bytes.isValidUtf8();
}

QString Decode(QByteArrayView bytes)
{
    if (HasUtf8Mark(bytes))
        return QString::fromUtf8(bytes.sliced(kUtf8Mark.size()));
    if (IsUtf8(bytes))
        return QString::fromUtf8(bytes);
    return cp1251::Decode(bytes);
}

QByteArray Encode(const QString& text)
{
    // Code-page text that would pass for UTF-8 (its first bytes the mark's, or letters whose
    // bytes happen to form UTF-8) is written as UTF-8 instead.
    if (auto bytes = cp1251::TryEncode(text); bytes && !IsUtf8(*bytes))
        return std::move(*bytes);
    return kUtf8Mark.toByteArray() + text.toUtf8();
}

} // namespace quarvel::filetext
