// SPDX-License-Identifier: GPL-3.0-or-later
// The 33 alarm icons and the small glyphs of the alarm editor, drawn on a 32-unit grid.
#include "Art.h"

#include <QFont>
#include <QPainter>
#include <QPolygonF>

#include <array>
#include <cmath>
#include <numbers>

namespace quarvel::art {
namespace {

using namespace palette;

// Wraps an ellipse given by centre and radii in a path so it can be passed to shade or combined
// with other paths.
QPainterPath ellipse(qreal cx, qreal cy, qreal rx, qreal ry)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), rx, ry);
    return path;
}

// The same radius is used for both corner axes.
QPainterPath rrect(qreal x, qreal y, qreal w, qreal h, qreal r)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// Closing the subpath makes the outline include the edge from the last point back to the first.
QPainterPath poly(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// Leaves the font and pen set on the painter, so later calls that draw text or outlines must set
// their own.
void glyphText(QPainter& p, const QRectF& box, const QString& text, const QColor& color, int px)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(px);
    font.setBold(true);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, text);
}

// A small white gleam that gives every icon the same light from the top left.
void gleam(QPainter& p, qreal x, qreal y, qreal w, qreal h)
{
    // Translucent white (alpha 150) over whatever is below. The pen and brush stay set after the
    // call.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QRectF(x, y, w, h));
}

// Walks 2 * points vertices, alternating the outer and inner radius, with a step of pi / points
// starting at -pi / 2 so the first tip points straight up. With 5 points the vertices fall every
// 36 degrees, with tips at -90, -18, 54, 126 and 198 degrees.
QPainterPath star(qreal cx, qreal cy, qreal outer, qreal inner, int points = 5)
{
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        const qreal r = (i % 2 == 0) ? outer : inner;
        const qreal a = -std::numbers::pi / 2 + i * std::numbers::pi / points;
        const QPointF pt(cx + r * std::cos(a), cy + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// One open path: from 0.7 r straight up to the centre, then out to (0.5 r, 0.25 r), right and
// slightly down. The two hands are stroked with one join at the centre.
void clockHands(QPainter& p, qreal cx, qreal cy, qreal r, const QColor& color, qreal width)
{
    QPainterPath hands;
    hands.moveTo(cx, cy - r * 0.7);
    hands.lineTo(cx, cy);
    hands.lineTo(cx + r * 0.5, cy + r * 0.25);
    stroke(p, hands, color, width);
}

void bell(QPainter& p)
{
    QPainterPath body;
    body.moveTo(5, 24);
    body.cubicTo(8, 22, 8, 19, 8, 15);
    body.cubicTo(8, 9, 11.5, 6.5, 16, 6.5);
    body.cubicTo(20.5, 6.5, 24, 9, 24, 15);
    body.cubicTo(24, 19, 24, 22, 27, 24);
    body.lineTo(27, 25.5);
    body.lineTo(5, 25.5);
    body.closeSubpath();
    // The clapper is shaded before the body, so the body covers its upper half and only its lower
    // edge shows below the rim.
    shade(p, circle(16, 27.5, 2.5), gold.darker(120));
    shade(p, circle(16, 5, 2), gold);
    shade(p, body, gold);
    gleam(p, 10.5, 10, 2.5, 7);
}

void warning(QPainter& p)
{
    QPainterPath tri;
    tri.moveTo(16, 3.5);
    tri.lineTo(29.5, 27.5);
    tri.lineTo(2.5, 27.5);
    tri.closeSubpath();
    shade(p, tri, gold);
    // The box spans 9 to 28, so the mark sits in the wider lower part of the triangle rather than
    // at its centre.
    glyphText(p, QRectF(0, 9, 32, 19), "!", ink, 17);
}

void info(QPainter& p)
{
    shade(p, circle(16, 16, 13), deep);
    glyphText(p, QRectF(0, 2, 32, 28), "i", Qt::white, 19);
    gleam(p, 8, 6, 8, 4);
}

void question(QPainter& p)
{
    // Same layout as info, with a different colour and glyph.
    shade(p, circle(16, 16, 13), purple);
    glyphText(p, QRectF(0, 2, 32, 28), "?", Qt::white, 19);
    gleam(p, 8, 6, 8, 4);
}

void envelope(QPainter& p)
{
    shade(p, rrect(3, 7.5, 26, 18, 2), QColor(0xF4, 0xF4, 0xF0));
    QPainterPath flap;
    // The flap runs from the top corners down to a point at y = 18, where the red seal is drawn
    // last.
    flap.moveTo(3.8, 8.5);
    flap.lineTo(16, 18);
    flap.lineTo(28.2, 8.5);
    stroke(p, flap, deep, 1.3);
    stroke(p, line(4, 24.5, 12.5, 16.5), deep.lighter(130), 1);
    stroke(p, line(28, 24.5, 19.5, 16.5), deep.lighter(130), 1);
    shade(p, circle(16, 18.5, 2.2), red);
}

void alarmClock(QPainter& p)
{
    shade(p, line(9, 26, 6.5, 29.5), ink, 0);
    // The legs are drawn before the case, which later covers their upper ends.
    stroke(p, line(9, 26, 6.5, 29.5), ink, 2);
    stroke(p, line(23, 26, 25.5, 29.5), ink, 2);
    // Two domed bells leaning outwards, with the hammer's post between them.
    stroke(p, line(16, 6, 16, 3.5), ink, 1.6);
    // For each side, the origin moves to the bell's centre, 8.5 left or right of 16, and turns by
    // plus or minus 38 degrees. save and restore keep the transform from reaching the next bell or
    // the case.
    for (int side : {-1, 1}) {
        p.save();
        p.translate(16 + side * 8.5, 7.5);
        p.rotate(side * 38);
        QPainterPath dome;
        dome.moveTo(-6, 2);
        // The path starts at the left end of a circle centred at (0, 2) with radius 6 and sweeps
        // 180 degrees clockwise over the top, giving a dome with a flat base.
        dome.arcTo(QRectF(-6, -4, 12, 12), 180, -180);
        dome.closeSubpath();
        shade(p, dome, gold);
        p.restore();
    }
    shade(p, circle(16, 17.5, 11.5), red);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(16, 17.5), 8.6, 8.6);
    // i takes 0, 3, 6 and 9, giving four ticks at twelve, three, six and nine o'clock. Angles run
    // clockwise from the top via sin and -cos, from radius 7 to 8.
    for (int i = 0; i < 12; i += 3) {
        const qreal a = i * std::numbers::pi / 6;
        stroke(p,
               line(16 + 7 * std::sin(a), 17.5 - 7 * std::cos(a), 16 + 8 * std::sin(a),
                    17.5 - 8 * std::cos(a)),
               ink, 1.2);
    }
    clockHands(p, 16, 17.5, 8, ink, 1.6);
    gleam(p, 8.5, 10, 4, 3);
}

void cup(QPainter& p)
{
    for (qreal x : {11.0, 16.0, 21.0}) {
        QPainterPath steam;
        steam.moveTo(x, 9);
        // Each wisp is an S curve rising from the rim at y = 9 to y = 2.5.
        steam.cubicTo(x - 2, 7, x + 2, 5, x, 2.5);
        stroke(p, steam, grey.darker(110), 1.3);
    }
    QPainterPath handle;
    handle.addEllipse(QRectF(20, 13, 9, 9));
    // The ring is stroked thick and dark, then thinner and white, giving a rim. The body drawn
    // after it covers the ring's left half.
    stroke(p, handle, brown.darker(150), 3.6);
    stroke(p, handle, Qt::white, 1.6);
    QPainterPath body;
    body.moveTo(5, 11);
    body.lineTo(24, 11);
    body.lineTo(22.5, 25);
    body.cubicTo(22, 27.5, 20, 28, 18, 28);
    body.lineTo(11, 28);
    body.cubicTo(9, 28, 7, 27.5, 6.5, 25);
    body.closeSubpath();
    shade(p, body, QColor(0xF4, 0xF4, 0xF0));
    // The brown coffee surface lies along the rim, and the red band crosses the lower body.
    shade(p, ellipse(14.5, 11.5, 9, 2), brown, 1);
    shade(p, rrect(7, 17, 15, 3, 1), red, 0);
}

void pill(QPainter& p)
{
    // Both halves are built around the origin, meeting at x = 0, and are then turned 40 degrees
    // anticlockwise about (16, 14). Each end is a semicircle of radius 5.
    p.save();
    p.translate(16, 14);
    p.rotate(-40);
    QPainterPath left;
    left.moveTo(0, -5);
    left.lineTo(-8, -5);
    left.arcTo(QRectF(-13, -5, 10, 10), 90, 180);
    left.lineTo(0, 5);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(0, -5);
    right.lineTo(8, -5);
    right.arcTo(QRectF(3, -5, 10, 10), 90, -180);
    right.lineTo(0, 5);
    right.closeSubpath();
    shade(p, left, red);
    shade(p, right, QColor(0xF4, 0xF4, 0xF0));
    gleam(p, -10, -4, 7, 2.5);
    p.restore();
    // The tablet and its score line are drawn after restore, so they are not rotated.
    shade(p, circle(23, 25, 5), light);
    stroke(p, line(19.5, 25, 26.5, 25), deep, 1);
}

void phone(QPainter& p)
{
    shade(p, rrect(8.5, 2.5, 15, 27, 3), greyDark);
    p.setPen(Qt::NoPen);
    QLinearGradient screen(0, 5, 0, 24);
    screen.setColorAt(0, light);
    screen.setColorAt(1, mid);
    p.setBrush(screen);
    p.drawRect(QRectF(10.5, 6, 11, 17));
    shade(p, circle(16, 26.3, 1.5), grey, 0.8);
    stroke(p, line(14, 4.3, 18, 4.3), grey, 1);
    // Waves of a ringing call.
    for (qreal r : {4.0, 7.0}) {
        QPainterPath wave;
        // arcMoveTo places the path at the arc's start. Otherwise arcTo would draw a line from the
        // path's origin. Each wave spans -40 to +40 degrees around (23, 9), opening to the right.
        wave.arcMoveTo(QRectF(23 - r, 9 - r, 2 * r, 2 * r), -40);
        wave.arcTo(QRectF(23 - r, 9 - r, 2 * r, 2 * r), -40, 80);
        stroke(p, wave, green, 1.6);
    }
}

void cake(QPainter& p)
{
    shade(p, rrect(13.5, 4.5, 3, 8, 1), mid, 1);
    QPainterPath flame;
    flame.moveTo(15, 0.8);
    flame.cubicTo(17.5, 3, 16.5, 4.5, 15, 4.5);
    flame.cubicTo(13.5, 4.5, 12.5, 3, 15, 0.8);
    shade(p, flame, orange, 0.8);
    shade(p, rrect(4, 19, 24, 9, 2), brown.lighter(120));
    shade(p, rrect(6, 12, 20, 8, 2), pink);
    QPainterPath cream;
    cream.moveTo(6, 15);
    // Five quadratic segments, each 4 units wide, span 6 to 26. Their control points at y = 18.5
    // below the line at 15 make downward scallops.
    for (int i = 0; i < 5; ++i)
        cream.quadTo(8 + i * 4, 18.5, 10 + i * 4, 15);
    stroke(p, cream, Qt::white, 1.4);
    shade(p, rrect(2.5, 27.5, 27, 2.5, 1), grey, 0.8);
}

void briefcase(QPainter& p)
{
    QPainterPath handle;
    handle.addRoundedRect(QRectF(11, 4.5, 10, 7), 2.5, 2.5);
    // The handle is outlined before the body, so the body hides its lower part.
    stroke(p, handle, brown.darker(170), 2.2);
    shade(p, rrect(3, 9.5, 26, 18, 3), brown);
    stroke(p, line(3.5, 17, 28.5, 17), brown.darker(170), 1);
    shade(p, rrect(14, 15, 4, 4.5, 1), gold, 1);
}

// s scales a fixed outline. The top cusp is at top + 6s, the tip at top + 23s, and the sides reach
// about 13s from cx. With s = 1.1 and top = 4.5, that is a cusp at 11.1, a tip at 29.8 and a span
// from about 2.8 to 29.2.
QPainterPath heartPath(qreal cx, qreal top, qreal s)
{
    QPainterPath heart;
    heart.moveTo(cx, top + 6 * s);
    heart.cubicTo(cx - 3 * s, top - 1 * s, cx - 13 * s, top + 1 * s, cx - 12 * s, top + 9 * s);
    heart.cubicTo(cx - 11 * s, top + 15 * s, cx - 4 * s, top + 19 * s, cx, top + 23 * s);
    heart.cubicTo(cx + 4 * s, top + 19 * s, cx + 11 * s, top + 15 * s, cx + 12 * s, top + 9 * s);
    heart.cubicTo(cx + 13 * s, top + 1 * s, cx + 3 * s, top - 1 * s, cx, top + 6 * s);
    heart.closeSubpath();
    return heart;
}

void heart(QPainter& p)
{
    shade(p, heartPath(16, 4.5, 1.1), red);
    gleam(p, 7, 9, 5, 4);
}

void starIcon(QPainter& p)
{
    shade(p, star(16, 16.5, 14, 6), gold);
    gleam(p, 12.5, 9, 4, 3);
}

void note(QPainter& p)
{
    QPainterPath beam;
    beam.moveTo(11.5, 8);
    beam.lineTo(27, 4);
    beam.lineTo(27, 8.5);
    beam.lineTo(11.5, 12.5);
    beam.closeSubpath();
    // The beam slopes upward to the right, with the two stems hanging from its ends. Each head is
    // an ellipse turned 20 degrees at a stem's foot.
    shade(p, beam, purple, 1);
    stroke(p, line(11.5, 9, 11.5, 24), purple.darker(200), 2);
    stroke(p, line(27, 5, 27, 21), purple.darker(200), 2);
    p.save();
    p.translate(8, 24.5);
    p.rotate(-20);
    shade(p, ellipse(0, 0, 4.6, 3.4), purple);
    p.restore();
    p.save();
    p.translate(23.5, 21.5);
    p.rotate(-20);
    shade(p, ellipse(0, 0, 4.6, 3.4), purple);
    p.restore();
}

void sun(QPainter& p)
{
    // Eight rays every 45 degrees, from radius 10 to 14.5, leave a gap around the disc of radius
    // 7.8.
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * std::numbers::pi / 4;
        stroke(p,
               line(16 + 10 * std::cos(a), 16 + 10 * std::sin(a), 16 + 14.5 * std::cos(a),
                    16 + 14.5 * std::sin(a)),
               orange, 2.4);
    }
    shade(p, circle(16, 16, 7.8), gold);
    gleam(p, 11.5, 11, 4, 3);
}

void moon(QPainter& p)
{
    QPainterPath moon = circle(15, 17, 12);
    // Subtracting an offset circle up and to the right leaves a crescent opening that way, with
    // small stars in the cut-out area.
    moon = moon.subtracted(circle(21, 12.5, 10));
    shade(p, moon, QColor(0xF5, 0xD8, 0x6A));
    shade(p, star(25, 22, 3.6, 1.5), gold, 0.8);
    shade(p, star(24, 6, 2.6, 1.1), gold, 0.6);
}

void car(QPainter& p)
{
    QPainterPath body;
    body.moveTo(2.5, 22);
    body.lineTo(2.5, 17.5);
    body.cubicTo(2.5, 15.5, 4, 15, 6, 14.5);
    body.lineTo(9.5, 9.5);
    body.cubicTo(10.5, 8.3, 11.5, 8, 13, 8);
    body.lineTo(21, 8);
    body.cubicTo(22.5, 8, 23.5, 8.5, 24.5, 10);
    body.lineTo(27, 14.5);
    body.cubicTo(29, 15, 29.5, 16, 29.5, 18);
    body.lineTo(29.5, 22);
    body.closeSubpath();
    shade(p, body, red);
    shade(p, poly({{11, 14.5}, {12.5, 10.3}, {16, 10.3}, {16, 14.5}}), light, 0.8);
    shade(p, poly({{18, 14.5}, {18, 10.3}, {22, 10.3}, {24.2, 14.5}}), light, 0.8);
    // The wheels are drawn last, over the lower edge of the body that ends at y = 22.
    for (qreal x : {9.0, 23.0}) {
        shade(p, circle(x, 22.5, 4), greyDark);
        shade(p, circle(x, 22.5, 1.6), grey, 0.8);
    }
}

void calendar(QPainter& p)
{
    shade(p, rrect(4, 6, 24, 23, 2), QColor(0xF4, 0xF4, 0xF0));
    QPainterPath header;
    // The header shares the page's top edge and rounded corners, so it covers the page's upper
    // part exactly.
    header.addRoundedRect(QRectF(4, 6, 24, 7), 2, 2);
    shade(p, header, red);
    for (qreal x : {10.0, 22.0})
        shade(p, rrect(x - 1.2, 3, 2.4, 6, 1.2), greyDark, 0.8);
    glyphText(p, QRectF(4, 13.5, 24, 15), "31", ink, 12);
}

void gift(QPainter& p)
{
    shade(p, rrect(5, 14, 22, 15, 1.5), green);
    shade(p, rrect(3.5, 9.5, 25, 6, 1.5), green.lighter(115));
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawRect(QRectF(14, 10, 4, 18.5));
    // Two closed loops in one path, both starting at the knot at (16, 9.5), are shaded together as
    // one shape.
    QPainterPath bow;
    bow.moveTo(16, 9.5);
    bow.cubicTo(10, 2, 6, 6, 9, 9.5);
    bow.closeSubpath();
    bow.moveTo(16, 9.5);
    bow.cubicTo(22, 2, 26, 6, 23, 9.5);
    bow.closeSubpath();
    shade(p, bow, red, 1);
}

void cart(QPainter& p)
{
    QPainterPath frame;
    frame.moveTo(2, 6);
    frame.lineTo(6, 6);
    frame.lineTo(9.5, 21);
    frame.lineTo(25, 21);
    // The frame is an open polyline: handle, a diagonal down to the base, then the base.
    stroke(p, frame, greyDark, 2);
    shade(p, poly({{7, 9}, {29, 9}, {26.5, 18}, {9, 18}}), mid);
    stroke(p, line(13.5, 9.5, 14, 17.5), deep.darker(150), 1);
    stroke(p, line(20, 9.5, 19.5, 17.5), deep.darker(150), 1);
    shade(p, circle(11.5, 26, 2.4), greyDark);
    shade(p, circle(23, 26, 2.4), greyDark);
}

void house(QPainter& p)
{
    // The chimney is shaded first so the roof drawn over it hides its lower end. The roof likewise
    // overlaps the top of the wall.
    shade(p, rrect(22, 4, 3.5, 8, 0.5), brown, 1);
    shade(p, rrect(6, 15, 20, 14, 1), QColor(0xF4, 0xE4, 0xC4));
    shade(p, poly({{16, 3}, {30, 16}, {2, 16}}), red);
    shade(p, rrect(13.5, 20, 5, 9, 1), brown, 1);
    shade(p, rrect(20, 18.5, 4, 4, 0.5), light, 0.8);
}

void plane(QPainter& p)
{
    p.save();
    p.translate(16, 16);
    // The fuselage is built vertical with its nose at y = -14, then turned 45 degrees clockwise so
    // the nose points to the upper right.
    p.rotate(45);
    QPainterPath body;
    body.addRoundedRect(QRectF(-2.6, -14, 5.2, 27), 2.6, 2.6);
    QPainterPath wings =
        poly({{-1, -4}, {-13, 3}, {-13, 5.5}, {0, 1}, {13, 5.5}, {13, 3}, {1, -4}});
    QPainterPath tail = poly({{-1, 8}, {-6, 12.5}, {-6, 14}, {0, 12}, {6, 14}, {6, 12.5}, {1, 8}});
    // Uniting wings and tail gives one outline with no seam where they meet. The body is drawn
    // over their middle.
    shade(p, wings.united(tail), mid);
    shade(p, body, light.lighter(105));
    p.restore();
}

void book(QPainter& p)
{
    shade(p, rrect(5, 4, 21, 25, 2), deep);
    shade(p, rrect(8, 24.5, 18, 3.5, 0.5), QColor(0xF4, 0xF4, 0xF0), 0.8);
    stroke(p, line(9, 4.5, 9, 24.5), deep.darker(180), 1.2);
    shade(p, rrect(12.5, 8.5, 10, 4, 0.5), gold, 0.8);
}

void dumbbell(QPainter& p)
{
    p.save();
    p.translate(16, 16);
    p.rotate(-30);
    // The bar is drawn first. Each side then gets a large inner plate at 9.5 and a smaller outer
    // one at 13.5 units from the centre, before turning back.
    shade(p, rrect(-9, -1.5, 18, 3, 1), grey);
    for (qreal s : {-1.0, 1.0}) {
        shade(p, rrect(s * 9.5 - 2.5, -8, 5, 16, 1.5), greyDark);
        shade(p, rrect(s * 13.5 - 1.5, -5, 3, 10, 1), greyDark);
    }
    p.restore();
}

void meal(QPainter& p)
{
    shade(p, circle(16, 17, 10), QColor(0xF4, 0xF4, 0xF0));
    stroke(p, circle(16, 17, 6.5), grey, 1);
    // Fork on the left, knife on the right.
    stroke(p, line(3.5, 5, 3.5, 29), greyDark, 1.8);
    for (qreal x : {1.8, 5.2})
        stroke(p, line(x, 4, x, 10), greyDark, 1.1);
    QPainterPath knife;
    knife.moveTo(28.5, 29);
    knife.lineTo(28.5, 4);
    knife.cubicTo(31, 7, 31, 13, 28.5, 17);
    stroke(p, knife, greyDark, 1.8);
    shade(p, circle(16, 17, 4), orange, 0.8);
}

void monitor(QPainter& p)
{
    // The neck and base are drawn before the case, which covers the top of the neck.
    shade(p, rrect(12, 22, 8, 5, 0.5), greyDark, 1);
    shade(p, rrect(8, 26, 16, 3, 1), greyDark, 1);
    shade(p, rrect(2.5, 4, 27, 19, 2), greyDark);
    QLinearGradient screen(0, 6, 0, 20);
    screen.setColorAt(0, mid.lighter(120));
    screen.setColorAt(1, deep);
    p.setPen(Qt::NoPen);
    p.setBrush(screen);
    p.drawRect(QRectF(5, 6.5, 22, 14));
    gleam(p, 7, 8, 8, 3);
}

void key(QPainter& p)
{
    QPainterPath shaft;
    // The shaft and its two bits are separate rectangles in one path. The ring's hole comes from
    // subtracting a smaller, off-centre circle.
    shaft.addRoundedRect(QRectF(12, 14, 18, 4), 1, 1);
    shaft.addRect(QRectF(22, 17, 3, 5));
    shaft.addRect(QRectF(26.5, 17, 2.5, 4));
    QPainterPath ring = circle(9, 16, 7).subtracted(circle(7.5, 16, 2.3));
    shade(p, shaft.united(ring), gold);
}

void flower(QPainter& p)
{
    QPainterPath stem;
    stem.moveTo(16, 15);
    stem.cubicTo(15, 21, 17, 25, 16, 30);
    stroke(p, stem, green.darker(130), 2);
    QPainterPath leaf;
    leaf.moveTo(16, 25);
    leaf.cubicTo(20, 19, 25, 21, 26, 21);
    leaf.cubicTo(24, 25, 19, 26, 16, 25);
    shade(p, leaf, green, 1);
    // Six petals, each an ellipse centred 5.2 above (16, 11), are turned in 60 degree steps about
    // that point. The gold centre covers their inner ends.
    for (int i = 0; i < 6; ++i) {
        p.save();
        p.translate(16, 11);
        p.rotate(i * 60);
        shade(p, ellipse(0, -5.2, 3.4, 4.8), pink, 1);
        p.restore();
    }
    shade(p, circle(16, 11, 3.2), gold, 1);
}

void ball(QPainter& p)
{
    shade(p, circle(16, 16, 13), orange);
    const QColor seam = orange.darker(220);
    // A horizontal and a vertical seam, plus two curves bowing towards the centre.
    stroke(p, line(3, 16, 29, 16), seam, 1.2);
    stroke(p, line(16, 3, 16, 29), seam, 1.2);
    QPainterPath left;
    left.moveTo(7, 5.5);
    left.cubicTo(12, 11, 12, 21, 7, 26.5);
    QPainterPath right;
    right.moveTo(25, 5.5);
    right.cubicTo(20, 11, 20, 21, 25, 26.5);
    stroke(p, left, seam, 1.2);
    stroke(p, right, seam, 1.2);
    gleam(p, 8, 6, 6, 4);
}

void bed(QPainter& p)
{
    shade(p, rrect(2.5, 14, 3, 15, 1), brown, 1);
    shade(p, rrect(26.5, 19, 3, 10, 1), brown, 1);
    shade(p, rrect(4, 20, 24, 5.5, 1.5), mid);
    shade(p, rrect(5.5, 15.5, 8, 4.5, 2), QColor(0xF4, 0xF4, 0xF0), 1);
    shade(p, rrect(12, 17, 15, 3.5, 1.5), deep, 1);
    // Two letters, the second smaller and higher, the upper one partly above the top of the grid.
    glyphText(p, QRectF(14, 1, 10, 10), "z", deep, 10);
    glyphText(p, QRectF(20, -2, 10, 10), "z", deep, 8);
}

void camera(QPainter& p)
{
    shade(p, rrect(10, 5.5, 9, 5, 1), greyDark, 1);
    shade(p, rrect(2.5, 9, 27, 18, 3), greyDark);
    shade(p, circle(16, 18, 6.8), grey);
    shade(p, circle(16, 18, 4.4), deep);
    gleam(p, 13.5, 15.2, 3, 2);
    shade(p, rrect(23, 11.5, 4, 2.5, 0.8), gold, 0.6);
}

void coins(QPainter& p)
{
    // Three flat coins rise 3.5 units each from y = 25. They are drawn bottom first, so each
    // covers the one below, and the large coin covers the stack's right end.
    for (int i = 0; i < 3; ++i) {
        const qreal y = 25 - i * 3.5;
        shade(p, ellipse(11, y, 8, 3), gold.darker(108), 1);
    }
    shade(p, circle(20.5, 14.5, 9), gold);
    stroke(p, circle(20.5, 14.5, 6.8), gold.darker(160), 1);
    // The glyph in the string is drawn in a darker gold, centred on the coin.
    glyphText(p, QRectF(11.5, 5.5, 18, 18), QString::fromUtf8("\u20BD"), gold.darker(200), 11);
}

void flag(QPainter& p)
{
    shade(p, rrect(5, 3, 2.6, 27, 1), greyDark, 1);
    QPainterPath cloth;
    cloth.moveTo(7.5, 4.5);
    cloth.cubicTo(13, 2, 18, 7.5, 28, 4.5);
    cloth.lineTo(28, 17.5);
    cloth.cubicTo(18, 20.5, 13, 15, 7.5, 17.5);
    cloth.closeSubpath();
    shade(p, cloth, red);
}

// Pairs the name alarmIconName returns with the function that draws that icon on the 32 unit grid.
struct IconEntry
{
    const char* name;
    void (*draw)(QPainter&);
};

// The position in this list is the icon's number. An array sized alarmIconCount fails to compile
// if more entries are listed.
const std::array<IconEntry, alarmIconCount> icons{{
    {"bell", bell},
    {"warning", warning},
    {"info", info},
    {"question", question},
    {"envelope", envelope},
    {"alarm clock", alarmClock},
    {"cup", cup},
    {"pill", pill},
    {"phone", phone},
    {"cake", cake},
    {"briefcase", briefcase},
    {"heart", heart},
    {"star", starIcon},
    {"note", note},
    {"sun", sun},
    {"moon", moon},
    {"car", car},
    {"calendar", calendar},
    {"gift", gift},
    {"cart", cart},
    {"house", house},
    {"plane", plane},
    {"book", book},
    {"dumbbell", dumbbell},
    {"meal", meal},
    {"monitor", monitor},
    {"key", key},
    {"flower", flower},
    {"ball", ball},
    {"sleep", bed},
    {"camera", camera},
    {"coins", coins},
    {"flag", flag},
}};

} // namespace

void drawAlarmIcon(QPainter& p, int number)
{
    // at throws std::out_of_range for any number outside the table, and a negative number becomes
    // a huge index when cast. Drawing uses the painter's current transform, so a caller can scale
    // the 32 unit grid.
    icons.at(static_cast<size_t>(number)).draw(p);
}

// A 32x32 image with the icon drawn at 1:1.
QImage alarmIcon(int number)
{
    QImage image = blank(32, 32);
    QPainter p(&image);
    prepare(p);
    drawAlarmIcon(p, number);
    return image;
}

QString alarmIconName(int number)
{
    return QString::fromLatin1(icons.at(static_cast<size_t>(number)).name);
}

QImage dropDownArrow()
{
    // The triangle is centred on x = 16 of the 32 pixel width.
    QImage image = blank(32, 9);
    QPainter p(&image);
    prepare(p);
    shade(p, poly({{11, 1.5}, {21, 1.5}, {16, 7.5}}), deep, 1);
    return image;
}

QImage remindDropDown()
{
    QImage image = blank(9, 9);
    QPainter p(&image);
    prepare(p);
    // A plain ink fill without an outline. Half pixel coordinates put the corners on pixel
    // centres.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(QPolygonF(QList<QPointF>{{0.5, 2.5}, {8.5, 2.5}, {4.5, 7}}));
    return image;
}

QImage soundItemIcon()
{
    QImage image = blank(16, 16);
    QPainter p(&image);
    prepare(p);
    // Halving the scale lets the glyph be drawn on the same 32 unit grid into a 16 pixel image.
    p.scale(0.5, 0.5);
    shade(p, poly({{3, 12}, {9, 12}, {17, 5}, {17, 27}, {9, 20}, {3, 20}}), deep, 2);
    for (qreal r : {5.0, 10.0}) {
        QPainterPath wave;
        // Two arcs centred at (18, 16), from -50 to +50 degrees, open to the right of the speaker.
        // arcMoveTo avoids a line from the origin.
        wave.arcMoveTo(QRectF(18 - r, 16 - r, 2 * r, 2 * r), -50);
        wave.arcTo(QRectF(18 - r, 16 - r, 2 * r, 2 * r), -50, 100);
        stroke(p, wave, mid.darker(110), 2.6);
    }
    return image;
}

QImage buttonGlyph(const QString& name)
{
    QImage image = blank(16, 16);
    QPainter p(&image);
    prepare(p);
    // Scaled as in soundItemIcon. A name matching no branch gets no drawing from this function.
    p.scale(0.5, 0.5);
    if (name == "at") {
        // The clock face is in the upper left, with a small deep triangle below and to its right.
        shade(p, circle(14, 16, 12), Qt::white, 2);
        clockHands(p, 14, 16, 10, ink, 2.4);
        shade(p, poly({{22, 24}, {31, 24}, {26.5, 30}}), deep, 1.4);
    } else if (name == "play") {
        shade(p, poly({{7, 4}, {28, 16}, {7, 28}}), green, 2);
    } else if (name == "stop") {
        shade(p, rrect(6, 6, 20, 20, 3), red, 2);
    } else if (name == "open_sound" || name == "open_file") {
        // Both open glyphs share a folder: a back with a tab, then a slanted front drawn over it.
        // A note or a white page is drawn last, over the front.
        QPainterPath back;
        back.moveTo(2, 27);
        back.lineTo(2, 6);
        back.lineTo(11, 6);
        back.lineTo(14, 9);
        back.lineTo(27, 9);
        back.lineTo(27, 27);
        back.closeSubpath();
        shade(p, back, gold.darker(115), 2);
        shade(p, poly({{2, 27}, {7, 14}, {31, 14}, {27, 27}}), gold, 2);
        if (name == "open_sound") {
            stroke(p, line(20, 4, 20, 17), ink, 2.2);
            stroke(p, line(20, 4, 26, 7), ink, 2.2);
            shade(p, ellipse(17, 18, 3.6, 2.8), ink, 0);
        } else {
            shade(p, poly({{14, 2}, {26, 2}, {26, 12}, {14, 12}}), Qt::white, 1.6);
        }
    }
    return image;
}

QImage captionButton(const QString& name)
{
    QImage image = blank(25, 23);
    QPainter p(&image);
    prepare(p);
    QPainterPath face;
    // A 20 by 18 face with 4 unit corners, a 1 pixel deep outline and a white-to-light vertical
    // gradient.
    face.addRoundedRect(QRectF(2.5, 2.5, 20, 18), 4, 4);
    QLinearGradient fill(0, 2, 0, 21);
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, light);
    p.setBrush(fill);
    p.setPen(QPen(deep, 1));
    p.drawPath(face);
    // close gets a red cross. Any other name gets a pencil turned 45 degrees about the button's
    // centre.
    if (name == "close") {
        stroke(p, line(8.5, 7.5, 16.5, 15.5), red.darker(115), 2.2);
        stroke(p, line(16.5, 7.5, 8.5, 15.5), red.darker(115), 2.2);
    } else {
        p.save();
        p.translate(12.5, 11.5);
        p.rotate(45);
        shade(p, rrect(-2, -7.5, 4, 12, 0.6), gold, 1);
        shade(p, poly({{-2, 4.5}, {2, 4.5}, {0, 8}}), QColor(0xF4, 0xE4, 0xC4), 0.8);
        shade(p, rrect(-2, -8.5, 4, 2.5, 0.8), pink, 0.8);
        p.restore();
    }
    return image;
}

} // namespace quarvel::art
