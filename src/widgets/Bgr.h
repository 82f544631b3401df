#pragma once

#include <QColor>
#include <QtGlobal>

namespace quarvel {

// A colour stored as 0x00BBGGRR (red in the low byte), the form the program's files use.
constexpr QRgb BgrToRgb(quint32 bgr)
{
    return qRgb(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

inline QColor Bgr(quint32 bgr)
{
    return QColor(BgrToRgb(bgr));
}

} // namespace quarvel
