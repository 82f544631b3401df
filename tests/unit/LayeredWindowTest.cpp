// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LayeredWindow.h"

#include "fakes/FakeScreen.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace quarvel {
namespace {

// A 4x2 picture: column 0 half-transparent red (premultiplied), column 1 three-quarters opaque
// red, the right half fully transparent.
QImage Picture()
{
    // Premultiplied: qRgba(128, 0, 0, 128) is full red at half alpha, and 192/192 is full red at
    // three-quarter alpha.
    QImage image(4, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < 2; ++y) {
        image.setPixel(0, y, qRgba(128, 0, 0, 128));
        image.setPixel(1, y, qRgba(192, 0, 0, 192));
    }
    return image;
}

// What the window paints, on a transparent canvas.
QImage Painted(LayeredWindow& window)
{
    QImage canvas(window.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    // Only DrawChildren, without DrawWindowBackground, so transparent pixels stay transparent on
    // the canvas.
    window.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    return canvas;
}

TEST(LayeredWindowTest, WithCompositorPixelsKeepTheirAlphaAndOpacityApplies)
{
    FakeScreen screen;
    screen.perPixelAlpha = true;
    LayeredWindow window(screen);
    ASSERT_TRUE(window.MakeLayered());
    // 153 is the opacity byte, so 153 / 255 = 0.6.
    ASSERT_TRUE(window.UpdateLayered(Picture(), QPoint(30, 40), QSize(4, 2), 153));

    EXPECT_EQ(window.geometry(), QRect(30, 40, 4, 2));
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 153 / 255.0);
    // An empty mask means the whole rectangle is the window.
    EXPECT_TRUE(window.mask().isEmpty());
    const QImage painted = Painted(window);
    // The pixel keeps its premultiplied value and alpha unchanged.
    EXPECT_EQ(painted.pixel(0, 0), qRgba(128, 0, 0, 128));
    EXPECT_EQ(qAlpha(painted.pixel(3, 1)), 0);
}

TEST(LayeredWindowTest, WithoutCompositorTheWindowTakesThePictureShapeAndIsOpaque)
{
    FakeScreen screen;
    LayeredWindow window(screen);
    // MakeLayered reports no per-pixel alpha, but updating still succeeds.
    EXPECT_FALSE(window.MakeLayered());
    ASSERT_TRUE(window.UpdateLayered(Picture(), QPoint(0, 0), QSize(4, 2), 51));

    // The opacity byte 51 is not applied, so the window stays at 1.0.
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
    // Only the pixels more than half opaque are part of the window.
    EXPECT_EQ(window.mask(), QRegion(1, 0, 1, 2));
    // The grab is opaque: column 1's premultiplied 192 red shows as full red 255.
    EXPECT_EQ(window.grab().toImage().pixel(1, 0), qRgba(255, 0, 0, 255));
}

TEST(LayeredWindowTest, TheCompositorIsAskedAgainAtEachPreparation)
{
    FakeScreen screen;
    LayeredWindow window(screen);
    // Set after construction, so the flag is read when MakeLayered runs, not when the window is
    // built.
    screen.perPixelAlpha = true;
    ASSERT_TRUE(window.MakeLayered());
    ASSERT_TRUE(window.UpdateLayered(Picture(), QPoint(0, 0), QSize(4, 2), 102));
    EXPECT_TRUE(window.mask().isEmpty());
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 102 / 255.0);

    screen.perPixelAlpha = false;
    EXPECT_FALSE(window.MakeLayered());
    ASSERT_TRUE(window.UpdateLayered(Picture(), QPoint(0, 0), QSize(4, 2), 102));
    EXPECT_EQ(window.mask(), QRegion(1, 0, 1, 2));
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
}

TEST(LayeredWindowTest, PictureThatDoesNotFitIsRefusedAndTheOldOneStays)
{
    FakeScreen screen;
    screen.perPixelAlpha = true;
    LayeredWindow window(screen);
    // No MakeLayered call is needed before an update.
    ASSERT_TRUE(window.UpdateLayered(Picture(), QPoint(1, 2), QSize(4, 2), 255));
    // Refused cases, each with a new position: a size of 5×2 for a 4×2 picture, a null image, and
    // a picture with no alpha channel.
    EXPECT_FALSE(window.UpdateLayered(Picture(), QPoint(5, 5), QSize(5, 2), 255));
    EXPECT_FALSE(window.UpdateLayered(QImage(), QPoint(5, 5), QSize(0, 0), 255));
    EXPECT_FALSE(window.UpdateLayered(Picture().convertToFormat(QImage::Format_RGB32), QPoint(5, 5),
                                      QSize(4, 2), 255));
    // Geometry and pixels still come from the first, accepted update.
    EXPECT_EQ(window.geometry(), QRect(1, 2, 4, 2));
    EXPECT_EQ(Painted(window).pixel(0, 0), qRgba(128, 0, 0, 128));
}

} // namespace
} // namespace quarvel
