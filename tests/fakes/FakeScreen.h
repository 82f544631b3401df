#pragma once

#include "platform/Screen.h"

namespace quarvel {

// A screen whose answers the test sets.
class FakeScreen final : public Screen
{
public:
    bool fullScreen = false;
    bool perPixelAlpha = false;

    bool IsFullScreen(const QRect&) const override { return fullScreen; }
    bool PerPixelAlphaAvailable() const override { return perPixelAlpha; }
};

} // namespace quarvel
