#pragma once

namespace quarvel {

// What the desktop's screen is doing.
class Screen
{
public:
    virtual ~Screen() = default;

    // True when the active window is in the full-screen state and covers the whole screen;
    // false when it does not, or when there is no display to ask.
    virtual bool IsFullScreen() const = 0;
    // True when top-level windows can have per-pixel alpha, that is when a compositing manager
    // runs; without one, translucent pixels would show garbage.
    virtual bool PerPixelAlphaAvailable() const = 0;
};

} // namespace quarvel
