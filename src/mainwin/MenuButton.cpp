// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwin/MenuButton.h"

#include "widgets/Bgr.h"
#include "widgets/FitCaptions.h"

#include <QPainter>

namespace quarvel {
namespace {

constexpr quint32 kDarkEdge = 0x514D4D;
constexpr quint32 kLightEdge = 0xE9E9E9;
constexpr quint32 kPlainText = 0x414141;
constexpr quint32 kHighlightText = 0xFFFFFF;
// At 96 dpi: the picture's side and top, and the gaps between it and the caption and under the
// caption.
constexpr int kPictureSide = 40;
constexpr int kPictureTop = 8;
constexpr int kCaptionGap = 4;
constexpr int kCaptionBottom = 8;

} // namespace

MenuButton::MenuButton(QWidget* parent) : XiButton(parent)
{
    // Reached with Tab, so that every page can be had from the keyboard; a click leaves the
    // focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // The caption keeps its place under the picture before the picture is loaded.
    const int side = qRound(kPictureSide * DpiScale(*this));
    setIconSize({side, side});
    SetHighlighted(false);
}

void MenuButton::SetHighlighted(bool highlighted)
{
    QFont f = font();
    f.setBold(highlighted);
    setFont(f);
    const QColor text = Bgr(highlighted ? kHighlightText : kPlainText);
    // The edge colour of a state is its dark edge; a plain button's edges vanish in the strip.
    const QColor edge = Bgr(highlighted ? kDarkEdge : kStripColor);
    SetColors(State::Normal, {Bgr(kStripColor), edge, text});
    SetColors(State::Hover, {Bgr(kStripColor), Bgr(kDarkEdge), text});
    SetColors(State::Pressed, {Bgr(kStripColor), Bgr(kDarkEdge), text});
    SetColors(State::Disabled, {Bgr(kStripColor), Bgr(kStripColor),
                                palette().color(QPalette::Disabled, QPalette::ButtonText)});
}

void MenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const State state = CurrentState();
    const Colors c = ColorsOf(state);
    painter.fillRect(rect(), c.face);

    // Raised edges: light above and left, dark below and right; a pressed button is sunken.
    const bool raised = c.edge != c.face;
    if (raised) {
        const QColor light = Bgr(kLightEdge);
        const QColor topLeft = state == State::Pressed ? c.edge : light;
        const QColor bottomRight = state == State::Pressed ? light : c.edge;
        painter.fillRect(0, 0, width(), 1, topLeft);
        painter.fillRect(0, 0, 1, height(), topLeft);
        painter.fillRect(0, height() - 1, width(), 1, bottomRight);
        painter.fillRect(width() - 1, 0, 1, height(), bottomRight);
    }

    // The picture grows with the font (its icon size), and the caption's place under it too.
    const double scale = DpiScale(*this);
    const auto scaled = [scale](int length) { return qRound(length * scale); };
    const int shift = state == State::Pressed ? 1 : 0;
    const QSize picture = iconSize();
    const QRect pictureRect(
        QPoint((width() - picture.width()) / 2 + shift, scaled(kPictureTop) + shift), picture);
    icon().paint(&painter, pictureRect, Qt::AlignCenter,
                 isEnabled() ? QIcon::Normal : QIcon::Disabled);
    const QRect textRect(0, pictureRect.bottom() + scaled(kCaptionGap) + shift, width() + 2 * shift,
                         height() - pictureRect.bottom() - scaled(kCaptionBottom));
    painter.setPen(c.text);
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());
    if (hasFocus()) {
        painter.setPen(QPen(c.text, 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

} // namespace quarvel
