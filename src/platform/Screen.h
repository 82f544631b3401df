// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

#include <functional>

namespace quarvel {

// What the desktop's screen is doing.
class Screen
{
public:
    virtual ~Screen() = default;

    // True when the active window fills the monitor that holds `clockArea` (in the full-screen
    // state and covering it, or exactly its size); false when it does not, or when there is no
    // display to ask. With several monitors, a full-screen window on another one does not count.
    // While watched it answers from what it learnt before until the display tells of a change,
    // so that asking an idle desktop costs the display nothing.
    virtual bool IsFullScreen(const QRect& clockArea) const = 0;
    // From now on `changed` is called from the event loop whenever that answer may have changed:
    // another window became active, or the active one changed its state or size. Each call
    // replaces the one before; an empty one ends the watch, and with it the display's notices.
    virtual void WatchFullScreen(std::function<void()> changed) const = 0;
    // True when top-level windows can have per-pixel alpha, that is when a compositing manager
    // runs; without one, translucent pixels would show garbage.
    virtual bool PerPixelAlphaAvailable() const = 0;
};

} // namespace quarvel
