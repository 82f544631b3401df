#pragma once

#include "clockmodule/ClockFace.h"
#include "clockmodule/ClockSettings.h"
#include "clockmodule/ClockSkin.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace quarvel {

class CompositorWatch;
class InputCover;

// The desktop clock: a small frameless window on top of the others, without a taskbar entry,
// in the bottom-right corner of the primary screen's work area. It shows the picture DrawClock
// makes and is exactly its size; clicks go to the program through `Hooks`.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Released(QMouseEvent* event);
    void BuildMenu();
    void SyncMenu();
    void LeftClick();
    void Place();
    void Shape();
    void SetTranslucent(bool translucent);

    Hooks m_hooks;
    ClockSettings m_settings;
    ClockSkin m_skin;
    QImage m_image;
    std::optional<ClockTexts> m_shown; // what m_image shows; none: draw anew
    ClockFaceCache m_face;
    QMenu* m_menu = nullptr; // a child, deleted with the window
    CompositorWatch* m_compositor = nullptr; // a child
    InputCover* m_cover = nullptr;           // a child
    Qt::MouseButton m_pressed = Qt::NoButton;
};

} // namespace quarvel
