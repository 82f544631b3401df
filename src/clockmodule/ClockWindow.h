#pragma once

#include "clockmodule/ClockSettings.h"

#include <QLabel>

namespace quarvel {

// The desktop clock: a small frameless window on top of the others, without a taskbar entry,
// in the bottom-right corner of the screen's work area. It shows the time and tells the program
// about clicks through `post`.
class ClockWindow final : public QLabel
{
    Q_OBJECT

public:
    using Post = void (*)(unsigned message, long wParam);

    explicit ClockWindow(Post post);

    // Takes new settings: size and place follow whether seconds are shown.
    void Apply(const ClockSettings& settings);
    // Shows the current time.
    void Repaint();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Released(QMouseEvent* event);
    QString TimeFormat() const;
    void Place();

    Post m_post;
    ClockSettings m_settings;
    Qt::MouseButton m_pressed = Qt::NoButton;
};

} // namespace quarvel
