// SPDX-License-Identifier: GPL-3.0-or-later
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

// The grey of the main window's menu strip, the page bands beside it and the dimmed snooze text.
constexpr quint32 kStripColor = 0xA19D9D;
// Where the gradient of every caption bar begins.
constexpr quint32 kCaptionBarColor = 0x9D9DA1;

} // namespace quarvel
