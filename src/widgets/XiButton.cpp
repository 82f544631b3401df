// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/XiButton.h"

#include <QEnterEvent>
#include <QPainter>

namespace quarvel {

XiButton::XiButton(QWidget* parent) : QAbstractButton(parent)
{
    // WA_Hover makes Qt repaint when the mouse enters or leaves. StrongFocus lets both Tab and a
    // click give the focus that paintEvent marks with dots.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // Every state starts from the palette's button colours, so a state that SetColors never sets
    // still draws. Only the disabled text differs, because it comes from the palette's disabled
    // group.
    const Colors plain{palette().color(QPalette::Button), palette().color(QPalette::Mid),
                       palette().color(QPalette::ButtonText)};
    for (Colors& c : m_colors)
        c = plain;
    m_colors[static_cast<int>(State::Disabled)].text =
        palette().color(QPalette::Disabled, QPalette::ButtonText);
}

void XiButton::SetColors(State state, const Colors& colors)
{
    // The State value is the index into m_colors, which holds one entry per enumerator (0 to 3).
    m_colors[static_cast<int>(state)] = colors;
    update();
}

XiButton::Colors XiButton::ColorsOf(State state) const
{
    return m_colors[static_cast<int>(state)];
}

XiButton::State XiButton::CurrentState() const
{
    // The order gives disabled priority over pressed, and pressed over hover. A disabled button
    // under the mouse is therefore drawn in its disabled colours.
    if (!isEnabled())
        return State::Disabled;
    if (isDown())
        return State::Pressed;
    return m_hover ? State::Hover : State::Normal;
}

void XiButton::SetGlyph(const QPixmap& glyph)
{
    m_glyph = glyph;
    updateGeometry();
    update();
}

QSize XiButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    // The glyph counts at its device-independent size. For text 50 wide and a glyph 10 wide, the
    // width is 50 + 2·6 + 10 + 6 = 78, and the height is at least 23.
    const int glyph =
        m_glyph.isNull() ? 0 : m_glyph.deviceIndependentSize().toSize().width() + kGlyphMargin;
    return {text.width() + 2 * kTextMargin + glyph, qMax(text.height() + 8, 23)};
}

void XiButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Colors c = ColorsOf(CurrentState());
    painter.fillRect(rect(), c.face);
    painter.setPen(c.edge);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QRect textRect = rect().adjusted(kTextMargin, 0, -kTextMargin, 0);
    if (!m_glyph.isNull()) {
        const QSize g = m_glyph.deviceIndependentSize().toSize();
        // The glyph sits kGlyphMargin from the right edge and is centred vertically. The text area
        // then ends kGlyphMargin before it.
        const QPoint at(width() - kGlyphMargin - g.width(), (height() - g.height()) / 2);
        if (!isEnabled())
            painter.setOpacity(0.4);
        painter.drawPixmap(at, m_glyph);
        // The opacity is reset so that the text and the focus frame draw fully opaque.
        painter.setOpacity(1.0);
        textRect.setRight(at.x() - kGlyphMargin);
    }
    // A pressed button's text moves by a pixel, as a pushed face does.
    if (CurrentState() == State::Pressed)
        textRect.translate(1, 1);
    painter.setPen(c.text);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        QPen dots(c.text, 1, Qt::DotLine);
        painter.setPen(dots);
        // The focus frame is drawn in the text colour, two pixels inside the edge.
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

void XiButton::enterEvent(QEnterEvent* event)
{
    // m_hover feeds CurrentState, and update repaints in the hover colours. The base call keeps
    // QAbstractButton's own handling.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void XiButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace quarvel
