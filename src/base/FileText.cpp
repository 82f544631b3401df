#include "base/FileText.h"

#include "base/Cp1251.h"

namespace quarvel::filetext {

bool IsUtf8(QByteArrayView bytes)
{
    return bytes.startsWith(kUtf8Mark);
}

QString Decode(QByteArrayView bytes)
{
    if (IsUtf8(bytes))
        return QString::fromUtf8(bytes.sliced(kUtf8Mark.size()));
    return cp1251::Decode(bytes);
}

QByteArray Encode(const QString& text)
{
    // Code-page text that happens to begin with the mark's three bytes would be read as UTF-8.
    if (auto bytes = cp1251::TryEncode(text); bytes && !IsUtf8(*bytes))
        return std::move(*bytes);
    return kUtf8Mark.toByteArray() + text.toUtf8();
}

} // namespace quarvel::filetext
