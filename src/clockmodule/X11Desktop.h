#pragma once

class QWidget;

namespace quarvel {

// What the clock asks of an X11 desktop. Off X11 (the offscreen platform of the tests) each
// call does nothing and the answer is no.

// Keeps `window` out of the taskbar and the pager: a hidden window gets the EWMH states on its
// native window (Qt keeps them when it maps it); for a shown one the window manager is asked.
void SkipTaskbarAndPager(QWidget& window);

// True while a compositing manager runs on the default screen, so that per-pixel alpha shows.
bool CompositorRunning();

} // namespace quarvel
