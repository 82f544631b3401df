// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/Shape.h"

#include <QPainter>

namespace quarvel {
namespace {

// Corner size of a rounded rectangle: an eighth of the shorter side, as drawn at 96 DPI.
qreal CornerRadius(const QRectF& r)
{
    // The corner is the same in both directions: a 100×40 rectangle gets a radius of 40 / 8 = 5.
    return qMin(r.width(), r.height()) / 8.0;
}

} // namespace

Shape::Shape(QWidget* parent) : QWidget(parent) {}

void Shape::SetKind(Kind kind)
{
    m_kind = kind;
    update();
}

void Shape::SetBrushColor(const QColor& color)
{
    m_brush = color;
    update();
}

void Shape::SetPenColor(const QColor& color)
{
    m_pen = color;
    update();
}

void Shape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The plain rectangle is filled without antialiasing, so its edges fall on whole pixels.
    if (m_kind == Kind::Rectangle) {
        painter.fillRect(rect(), m_brush);
        if (m_pen.isValid()) {
            painter.setPen(m_pen);
            // A one-pixel pen on drawRect covers one pixel more than the rectangle's width and
            // height, so shrinking it by one keeps the right and bottom edges inside the widget.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(m_brush);
    // Without a valid colour the pen is switched off, so only the fill is drawn.
    if (m_pen.isValid())
        painter.setPen(m_pen);
    else
        painter.setPen(Qt::NoPen);
    // The half-pixel inset puts the pen's centre on pixel centres, so the antialiased edge stays
    // inside the widget. For example, a 100×40 widget gives a 99×39 rectangle with a corner of 39
    // / 8 = 4.875.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(r, CornerRadius(r), CornerRadius(r));
}

} // namespace quarvel
