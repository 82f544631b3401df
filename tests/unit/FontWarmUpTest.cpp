// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/FontWarmUp.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace quarvel {
namespace {

// The program's first text is drawn while the other thread may still be reading the font
// configuration: it must come out whole, and the two must not trip over each other (the
// sanitizer build runs this too). Its own program, so that this is the first text drawn.
TEST(FontWarmUpTest, TextDrawnWhileTheFontsAreReadComesOut)
{
    QImage image(240, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        const FontWarmUp fonts;
        QPainter p(&image);
        p.setPen(Qt::black);
        p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("12:34:56 Кварвел"));
    }
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dark, 100) << "no text was drawn";
}

} // namespace
} // namespace quarvel
