// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

namespace quarvel {

// A flat button drawn in its own colours: a face, a one-pixel edge and the text, for each of
// the normal, hover, pressed and disabled states, with an optional glyph at its right end
// (a drop-down arrow).
class XiButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class State
    {
        Normal,
        Hover,
        Pressed,
        Disabled
    };
    struct Colors
    {
        QColor face;
        QColor edge;
        QColor text;
    };

    static constexpr int kTextMargin = 6;
    static constexpr int kGlyphMargin = 6;

    explicit XiButton(QWidget* parent = nullptr);

    void SetColors(State state, const Colors& colors);
    Colors ColorsOf(State state) const;
    // The state the button is drawn in now.
    State CurrentState() const;
    void SetGlyph(const QPixmap& glyph);
    const QPixmap& Glyph() const { return m_glyph; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Colors m_colors[4];
    QPixmap m_glyph;
    bool m_hover = false;
};

} // namespace quarvel
