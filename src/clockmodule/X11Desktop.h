#pragma once

#include <QRect>

#include <optional>

class QWidget;

namespace quarvel {

// What the clock asks of an X11 desktop. Off X11 (the offscreen platform of the tests) each
// call does nothing and the answer is no.

// Keeps `window` out of the taskbar and the pager: a hidden window gets the EWMH states on its
// native window (Qt keeps them when it maps it); for a shown one the window manager is asked.
void SkipTaskbarAndPager(QWidget& window);

// True while a compositing manager runs on the default screen, so that per-pixel alpha shows.
bool CompositorRunning();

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
