// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing helpers shared by every picture, and the Windows-1251 encoder.
#include "Art.h"

#include "base/Cp1251.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

namespace quarvel::art {

void shade(QPainter& p, const QPainterPath& path, const QColor& base, qreal outline)
{
    const QRectF box = path.boundingRect();
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0.0, base.lighter(135));
    fill.setColorAt(1.0, base.darker(108));
    p.setBrush(fill);
    if (outline > 0)
        p.setPen(QPen(base.darker(200), outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    else
        p.setPen(Qt::NoPen);
    p.drawPath(path);
}

void stroke(QPainter& p, const QPainterPath& path, const QColor& color, qreal width)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // 96 dots per inch, so that point sizes give the same pixels as on the desktop.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

void prepare(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

QByteArray toCp1251(const QString& text)
{
    return cp1251::Encode(text); // throws, naming the character, rather than replace it
}

QPainterPath circle(qreal cx, qreal cy, qreal r)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

QPainterPath line(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QPainterPath path;
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
    return path;
}

} // namespace quarvel::art
