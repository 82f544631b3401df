// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the main window, the about page and the application icon.
#include "Art.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QSvgGenerator>

#include <cmath>
#include <numbers>

namespace quarvel::art {
namespace {

using namespace palette;

// Gear of the options page, on a 48-unit grid.
void gear(QPainter& p)
{
    // Each of the eight teeth is a 9 by 10 rounded rectangle that stands from radius 11 to 21
    // above the centre. It is turned by a multiple of 45 degrees about (24, 24) and merged into
    // one path, so the outline goes once around the whole wheel.
    QPainterPath teeth;
    const int count = 8;
    for (int i = 0; i < count; ++i) {
        p.save();
        QTransform t;
        t.translate(24, 24);
        t.rotate(i * 360.0 / count);
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-4.5, -21, 9, 10), 1.5, 1.5);
        teeth = teeth.united(t.map(tooth));
        p.restore();
    }
    // The 15-unit disc overlaps the teeth's inner ends, which start at radius 11, so the union is
    // one piece; the 6-unit hole is cut afterwards, through all of it.
    QPainterPath wheel = circle(24, 24, 15).united(teeth).subtracted(circle(24, 24, 6));
    shade(p, wheel, deep, 1.8);
    p.setPen(Qt::NoPen);
    // A translucent white ellipse high on the left, drawn with no pen, lies over the gradient as a
    // highlight.
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawEllipse(QRectF(13, 11, 12, 6));
}

// Painter's palette and brush of the skins page.
void paletteMotif(QPainter& p)
{
    // A closed run of cubic curves around (24, 24), with a notch between (34, 31) and (29, 37) on
    // the lower right; the thumb hole at (18, 34) is subtracted, so the background shows through
    // it.
    QPainterPath board;
    board.moveTo(24, 5);
    board.cubicTo(38, 5, 45, 14, 45, 23);
    board.cubicTo(45, 31, 39, 33, 34, 31);
    board.cubicTo(29, 29.5, 27, 33, 29, 37);
    board.cubicTo(31, 41, 28, 44, 23, 44);
    board.cubicTo(11, 44, 3, 35, 3, 24);
    board.cubicTo(3, 13, 12, 5, 24, 5);
    board.closeSubpath();
    board = board.subtracted(circle(18, 34, 3.5));
    shade(p, board, QColor(0xF4, 0xE4, 0xC4), 1.8);
    // Colours and centres pair by index, so the count of 5 in the loop must match both arrays.
    const QColor blobs[] = {red, gold, green, mid, purple};
    const QPointF at[] = {{12, 24}, {15, 14}, {24, 11}, {33, 14}, {38, 22}};
    for (int i = 0; i < 5; ++i)
        shade(p, circle(at[i].x(), at[i].y(), 3.8), blobs[i], 1);
    // The brush has its own frame: its origin is at (31, 36), it is turned 50 degrees
    // anticlockwise, the handle runs along +y and the tip points to -y. Save and restore keep this
    // transform from reaching later drawing.
    p.save();
    p.translate(31, 36);
    p.rotate(-50);
    QPainterPath handle;
    handle.addRoundedRect(QRectF(-2, -2, 4, 18), 2, 2);
    shade(p, handle, brown, 1.2);
    QPainterPath tip;
    tip.moveTo(-2.2, -2);
    tip.cubicTo(-3, -8, 0, -12, 0, -12);
    tip.cubicTo(0, -12, 3, -8, 2.2, -2);
    tip.closeSubpath();
    shade(p, tip, greyDark, 1);
    p.restore();
}

// The program's own alarm clock, on a 48-unit grid.
void quarvelClock(QPainter& p, bool simple)
{
    // The simple face fills its tile, so that it still reads at 16 pixels.
    const qreal cx = 24, cy = simple ? 24 : 26, r = simple ? 22.5 : 18;
    // Only the full face has legs and bells; the simple one leaves them off and uses the freed
    // space for a larger dial.
    if (!simple) {
        stroke(p, line(13, 39, 9, 45), ink, 3.4);
        stroke(p, line(35, 39, 39, 45), ink, 3.4);
        for (int side : {-1, 1}) {
            QPainterPath bellShape;
            const QRectF box(side < 0 ? 2 : 28, 2, 18, 18);
            bellShape.moveTo(box.center());
            // Each bell is a 90-degree pie from the centre of an 18-unit box. The left one spans
            // 100 to 190 degrees and the right one -10 to 80, so each sits over its own upper
            // corner.
            bellShape.arcTo(box, side < 0 ? 100 : -10, 90);
            bellShape.closeSubpath();
            shade(p, bellShape, gold, 1.6);
        }
    }
    // The whole disc is shaded in the deep colour. The face gradient then covers all of it but a
    // ring of 3.5 units (6 on the simple face), and that ring is what shows as the case.
    shade(p, circle(cx, cy, r), deep, simple ? 1.2 : 1.8);
    QRadialGradient face(QPointF(cx - 4, cy - 5), r);
    face.setColorAt(0, Qt::white);
    face.setColorAt(1, light);
    p.setBrush(face);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(cx, cy), r - (simple ? 6 : 3.5), r - (simple ? 6 : 3.5));
    if (!simple) {
        // Twelve ticks, one every 30 degrees clockwise from the top (x uses sine, y uses minus
        // cosine), all ending at 13.2. Every third one starts at 10.5 instead of 12 and is
        // thicker, which marks the quarters.
        for (int i = 0; i < 12; ++i) {
            const qreal a = i * std::numbers::pi / 6;
            const qreal inner = (i % 3 == 0) ? 10.5 : 12;
            stroke(p,
                   line(cx + inner * std::sin(a), cy - inner * std::cos(a), cx + 13.2 * std::sin(a),
                        cy - 13.2 * std::cos(a)),
                   ink, i % 3 == 0 ? 1.8 : 1.1);
        }
    }
    // Both hands are one path, so a single stroke with round joins meets them at the centre. One
    // reaches up to 0.55 r; the other reaches to (0.4 r, 0.2 r) from the centre.
    QPainterPath hands;
    hands.moveTo(cx, cy - r * 0.55);
    hands.lineTo(cx, cy);
    hands.lineTo(cx + r * 0.4, cy + r * 0.2);
    stroke(p, hands, ink, simple ? 5 : 2.8);
    if (!simple)
        stroke(p, line(cx - 3, cy + 4.5, cx + 6, cy - 9), red, 1.3);
    // The centre cap is drawn last so that it covers where the hands meet. On the simple face it
    // has no outline.
    shade(p, circle(cx, cy, simple ? 3 : 1.8), red, simple ? 0 : 0.8);
}

// Every motif is drawn on a 48-unit grid, and scaling by size/48 fits it to any square; a 40-pixel
// menu glyph, for example, is scaled by 0.833.
QImage drawOn48(int size, void (*motif)(QPainter&))
{
    QImage image = blank(size, size);
    QPainter p(&image);
    prepare(p);
    p.scale(size / 48.0, size / 48.0);
    motif(p);
    return image;
}

// Same 1.5 scale as aboutMotif; only the argument passed to drawAlarmIcon differs.
void alarmMotif(QPainter& p)
{
    p.scale(1.5, 1.5);
    drawAlarmIcon(p, 5);
}

void clockMotif(QPainter& p)
{
    quarvelClock(p, false);
}
void simpleClockMotif(QPainter& p)
{
    quarvelClock(p, true);
}

void aboutMotif(QPainter& p)
{
    p.scale(1.5, 1.5);
    drawAlarmIcon(p, 2);
}

using Motif = void (*)(QPainter&);

// Any page other than the three named here, "about" included, gets the about motif.
Motif motifFor(const QString& page)
{
    if (page == "options")
        return gear;
    if (page == "skins")
        return paletteMotif;
    if (page == "alarms")
        return alarmMotif;
    return aboutMotif;
}

QFont uiFont(int pixels, bool bold)
{
    // The size is set in pixels, not points, so the text height does not depend on the image's
    // dots per inch.
    QFont font("DejaVu Sans");
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

QImage menuGlyph(const QString& page)
{
    return drawOn48(40, motifFor(page));
}

QImage pageHeader(const QString& page)
{
    return drawOn48(48, motifFor(page));
}

// Sizes of 16 pixels or fewer get the simple face, which fills its tile.
QImage appIcon(int size)
{
    return drawOn48(size, size <= 16 ? simpleClockMotif : clockMotif);
}

QImage trayIcon()
{
    return drawOn48(16, simpleClockMotif);
}

// The view box is the motif's own 48-unit grid, so nothing is scaled. The painter is ended before
// the buffer is read, which finishes the document.
QByteArray appIconSvg()
{
    QBuffer buffer;
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(48, 48));
    svg.setViewBox(QRect(0, 0, 48, 48));
    svg.setTitle(QString::fromUtf8("Кварвел"));
    QPainter p(&svg);
    prepare(p);
    clockMotif(p);
    p.end();
    return buffer.data();
}

QImage tabPicture(const QString& tab, bool active)
{
    // The tab width is 94 for "date", 100 for "zone" and 95 for any other tab.
    const int width = tab == "date" ? 94 : tab == "zone" ? 100 : 95;
    const QString text = tab == "date"   ? QString::fromUtf8("Дата / Время")
                         : tab == "zone" ? QString::fromUtf8("Часовой пояс")
                                         : QString::fromUtf8("Синхронизация");
    QImage image = blank(width, 17);
    QPainter p(&image);
    prepare(p);
    // An open outline with 4-unit corners made of quadratic curves. Coordinates sit on half pixels
    // so the 1-pixel pen covers whole pixels, and the bottom is left unstroked.
    QPainterPath shape;
    shape.moveTo(0.5, 17);
    shape.lineTo(0.5, 4.5);
    shape.quadTo(0.5, 0.5, 4.5, 0.5);
    shape.lineTo(width - 4.5, 0.5);
    shape.quadTo(width - 0.5, 0.5, width - 0.5, 4.5);
    shape.lineTo(width - 0.5, 17);
    QLinearGradient fill(0, 0, 0, 17);
    if (active) {
        fill.setColorAt(0, mid);
        fill.setColorAt(1, deep);
    } else {
        fill.setColorAt(0, greyLight);
        fill.setColorAt(1, grey);
    }
    p.setBrush(fill);
    p.setPen(QPen(active ? deep.darker(130) : greyDark, 1));
    p.drawPath(shape);
    // The tab's own size where the caption fits between the rounded corners, smaller where
    // it would be cut ("Синхронизация").
    QFont font = uiFont(11, false);
    // Shrinks the font by one pixel at a time while the text is wider than the width minus 8,
    // which leaves 4 per side for the corners. It stops at 8 pixels even if the text still does
    // not fit.
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(text) > width - 8)
        font.setPixelSize(font.pixelSize() - 1);
    p.setFont(font);
    p.setPen(active ? QColor(Qt::white) : greyText);
    p.drawText(QRectF(0, 1, width, 16), Qt::AlignCenter, text);
    return image;
}

QImage aboutPicture()
{
    QImage image = blank(431, 248);
    QPainter p(&image);
    prepare(p);
    QLinearGradient sky(0, 0, 0, 248);
    sky.setColorAt(0, Qt::white);
    sky.setColorAt(1, light.lighter(108));
    p.fillRect(image.rect(), sky);
    // Faint dials on both sides: the program is about time.
    for (const QPointF centre : {QPointF(40, 120), QPointF(391, 120)}) {
        for (int i = 0; i < 60; ++i) {
            const qreal a = i * std::numbers::pi / 30;
            const qreal inner = i % 5 == 0 ? 70 : 78;
            p.setPen(QPen(QColor(mid.red(), mid.green(), mid.blue(), i % 5 == 0 ? 90 : 50),
                          i % 5 == 0 ? 3 : 1.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(centre.x() + inner * std::sin(a), centre.y() - inner * std::cos(a)),
                       QPointF(centre.x() + 84 * std::sin(a), centre.y() - 84 * std::cos(a)));
        }
    }
    p.save();
    // The 48-unit clock is scaled to 80 and starts at x 168, so its centre falls at 168 + 24 ×
    // 80/48 = 208.
    p.translate(208 - 40, 2);
    p.scale(80 / 48.0, 80 / 48.0);
    quarvelClock(p, false);
    p.restore();
    p.setFont(uiFont(30, true));
    // The shadow is drawn 2 pixels lower, in a box 2 pixels wider; centred in that box, it also
    // lands 1 pixel to the right.
    p.setPen(QColor(0, 0, 0, 60));
    p.drawText(QRectF(0, 87, 418, 36), Qt::AlignCenter, QString::fromUtf8("Кварвел"));
    p.setPen(ink);
    p.drawText(QRectF(0, 85, 416, 36), Qt::AlignCenter, QString::fromUtf8("Кварвел"));
    p.setFont(uiFont(12, false));
    p.setPen(greyDark);
    p.drawText(QRectF(0, 122, 416, 18), Qt::AlignCenter,
               QString::fromUtf8("будильник \u00B7 часы \u00B7 календарь"));
    QLinearGradient band(0, 0, 431, 0);
    band.setColorAt(0, deep);
    band.setColorAt(1, light);
    p.fillRect(QRectF(0, 236, 431, 12), band);
    return image;
}

} // namespace quarvel::art
