// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/GradientPanel.h"

#include <QPainter>

namespace quarvel {

GradientPanel::GradientPanel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientPanel::SetCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

void GradientPanel::SetColors(const QColor& begin, const QColor& end)
{
    m_begin = begin;
    m_end = end;
    update();
}

QColor GradientPanel::BandColor(int band) const
{
    const auto mix = [band](int from, int to) { return from + (to - from) * band / (kBands - 1); };
    return QColor(mix(m_begin.red(), m_end.red()), mix(m_begin.green(), m_end.green()),
                  mix(m_begin.blue(), m_end.blue()));
}

void GradientPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    // Band edges are rounded so the bands tile the width without gaps at any size.
    for (int band = 0; band < kBands; ++band) {
        const int left = w * band / kBands;
        const int right = w * (band + 1) / kBands;
        if (right > left)
            painter.fillRect(left, 0, right - left, height(), BandColor(band));
    }
    painter.setFont(font());
    const QColor text = palette().color(QPalette::WindowText);
    const QRect place = rect().adjusted(kCaptionLeft, 0, 0, 0);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;
    // Light text runs onto the light end of the gradient: a one-pixel dark outline keeps every
    // letter readable on either end without changing the bar.
    if (text.lightness() > 127) {
        painter.setPen(kCaptionOutline);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx != 0 || dy != 0)
                    painter.drawText(place.translated(dx, dy), flags, m_caption);
    }
    painter.setPen(text);
    painter.drawText(place, flags, m_caption);
}

GradientPanel* AddCaptionBar(QWidget& parent, const QString& name, const QString& caption,
                             const QRect& place, const std::function<void(GradientPanel&)>& style)
{
    auto* bar = new GradientPanel(&parent);
    bar->setObjectName(name);
    bar->SetCaption(caption);
    bar->setGeometry(place);
    if (style)
        style(*bar);
    return bar;
}

} // namespace quarvel
