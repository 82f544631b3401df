// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clockmodule/ClockFace.h"
#include "clockmodule/ClockSettings.h"
#include "clockmodule/ClockSkin.h"
#include "clockmodule/X11Desktop.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace quarvel {

class CompositorWatch;
class InputCover;

// The desktop clock: a small frameless window without a taskbar entry, on top of the others or
// below them all, in the bottom-right corner of what the panels leave free on the primary screen
// or where the user dragged it; at a side of the screen and on top it keeps its strip free of
// maximised windows, as a dock. It shows the picture DrawClock makes and is exactly its size;
// clicks and its new places go to the program through `Hooks`.
class ClockWindow final : public QWidget
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<void(unsigned message, long wParam)> post;
        std::function<void()> openDateTimeSettings;
    };

    explicit ClockWindow(Hooks hooks);
    ~ClockWindow() override;

    // Takes new settings and a new skin, and redraws.
    void Apply(const ClockSettings& settings, ClockSkin skin);
    // Shows the present moment.
    void Repaint();
    // Shows the clock without a taskbar or pager entry.
    void Show();
    // What the face shows, as a reader speaks it.
    QString SpokenText() const;
    // The left click's action, from the keyboard or a reader.
    void Press();
    // The clock's menu, under the clock.
    void ShowMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Dragged(QMouseEvent* event);
    void Released(QMouseEvent* event);
    void Dropped();
    void BuildMenu();
    void SyncMenu();
    void LeftClick();
    void Place();
    void Reserve(const std::optional<ScreenStrip>& strip);
    void SetOnTop(bool onTop);
    void SetDock(bool dock);
    void Shape();
    void SetTranslucent(bool translucent);

    Hooks m_hooks;
    ClockSettings m_settings;
    ClockSkin m_skin;
    QImage m_image;
    std::optional<ClockTexts> m_shown; // what m_image shows; none: draw anew
    QString m_spokenTime;              // the hour and minute a reader last heard
    ClockFaceCache m_face;
    QMenu* m_menu = nullptr;                 // a child, deleted with the window
    CompositorWatch* m_compositor = nullptr; // a child
    InputCover* m_cover = nullptr;           // a child
    Qt::MouseButton m_pressed = Qt::NoButton;
    QPoint m_pressedAt; // where on the desktop the button went down
    QPoint m_grip;      // where in the clock the pointer holds it
    bool m_dragging = false;
    std::optional<ScreenStrip> m_strip; // what the clock keeps free of maximised windows
    WId m_reservedOn = 0;               // the native window that holds m_strip
    bool m_dock = false;                // the native window is made as a dock
};

} // namespace quarvel
