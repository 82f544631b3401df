#pragma once

#include <QRect>

namespace quarvel {

// What the desktop's screen is doing.
class Screen
{
public:
    virtual ~Screen() = default;

    // True when the active window fills the monitor that holds `clockArea` (in the full-screen
    // state and covering it, or exactly its size); false when it does not, or when there is no
    // display to ask. With several monitors, a full-screen window on another one does not count.
    // Asked every second, it may answer from what it learnt at the two questions before, so that
    // asking never waits for the display.
    virtual bool IsFullScreen(const QRect& clockArea) const = 0;
    // True when top-level windows can have per-pixel alpha, that is when a compositing manager
    // runs; without one, translucent pixels would show garbage.
    virtual bool PerPixelAlphaAvailable() const = 0;
};

} // namespace quarvel
