// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>

#include <cstdint>
#include <optional>

class QWidget;

namespace quarvel {

// What the clock asks of an X11 desktop, on Qt's own connection to it. Off X11 (the offscreen
// platform of the tests) each call does nothing and the answer is no.

// Keeps `window` out of the taskbar and the pager: a hidden window gets the EWMH states on its
// native window (Qt keeps them when it maps it); for a shown one the window manager is asked.
void SkipTaskbarAndPager(QWidget& window);

// Makes the hidden `window` a dock (_NET_WM_WINDOW_TYPE_DOCK) for the window manager, which reads
// the type when it maps the window.
void MarkAsDock(QWidget& window);

// Whether a compositing manager runs on the default screen, so that per-pixel alpha shows. The
// owner of the selection _NET_WM_CM_S<screen> is asked once; after that the X server reports each
// change (XFixes), so that knowing costs no round trip.
class CompositorWatch final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit CompositorWatch(QObject* parent = nullptr);
    ~CompositorWatch() override;

    bool Running() const { return m_running; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // A compositing manager started or ended.
    void Changed();

private:
    std::uint32_t m_selection = 0;
    std::uint8_t m_selectionNotify = 0; // the event code of XFixes' selection notice
    bool m_running = false;
};

// Takes the pointer over the whole of `window` while its shape is cut. X clips a window's input
// to its bounding shape, so a cut window lets clicks fall through its gaps to whatever lies below;
// an input-only window of the same place, stacked just above it, catches them instead and hands
// the buttons and moves on to `window` as if they had come there.
class InputCover final : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit InputCover(QWidget& window);
    ~InputCover() override;

    // On: the cover lies over the window while that is shown.
    void SetOn(bool on);
    // The cover's X window; 0 when there is none.
    std::uint32_t Window() const { return m_cover; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void Place();
    void Restack() const;
    void Pass(const void* event) const;

    QWidget& m_window;
    std::uint32_t m_cover = 0;
    std::uint32_t m_below = 0;        // the window's stack entry: its frame, or itself
    std::uint32_t m_watchedFrame = 0; // the frame whose restacking the cover follows
    bool m_on = false;
};

// A strip along one side of the X screen that a window keeps free of maximised windows
// (_NET_WM_STRUT_PARTIAL): `thickness` pixels in from that side, over [first, last] along it.
struct ScreenStrip
{
    enum Side
    {
        kLeft,
        kRight,
        kTop,
        kBottom
    };
    Side side;
    int thickness;
    int first;
    int last;

    bool operator==(const ScreenStrip&) const = default;
};

// Reserves `strip` for `window`, or gives its strip up when there is none.
void ReserveStrip(QWidget& window, const std::optional<ScreenStrip>& strip);

// The part of `screen` that the strips of the other managed windows (panels, docks) leave
// free, as the window manager counts it; `window`'s own strip does not count. Nothing without
// a window manager that lists its windows.
std::optional<QRect> FreeArea(const QWidget& window, const QRect& screen);

} // namespace quarvel
