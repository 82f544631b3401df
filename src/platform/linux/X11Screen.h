#pragma once

#include "platform/Screen.h"

#include <QByteArray>

namespace quarvel {

// Asks the X11 display through the window manager's EWMH properties. Each question opens its
// own short connection, so a display that comes or goes later is simply seen as it is.
class X11Screen final : public Screen
{
public:
    // `display` empty: $DISPLAY.
    explicit X11Screen(QByteArray display = {});

    bool IsFullScreen() const override;
    bool PerPixelAlphaAvailable() const override;

private:
    QByteArray m_display;
};

} // namespace quarvel
