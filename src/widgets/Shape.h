// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>

namespace quarvel {

// A filled shape over the whole widget: a rectangle or a rounded rectangle, with an edge.
class Shape : public QWidget
{
    Q_OBJECT
public:
    enum class Kind
    {
        Rectangle,
        RoundRect
    };

    explicit Shape(QWidget* parent = nullptr);

    void SetKind(Kind kind);
    void SetBrushColor(const QColor& color);
    // An invalid colour draws no edge.
    void SetPenColor(const QColor& color);
    QColor BrushColor() const { return m_brush; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind = Kind::Rectangle;
    QColor m_brush = Qt::white;
    QColor m_pen;
};

} // namespace quarvel
