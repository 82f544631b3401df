// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Screen.h"

#include <utility>

namespace quarvel {

// A screen whose answers the test sets.
class FakeScreen final : public Screen
{
public:
    bool fullScreen = false;
    bool perPixelAlpha = false;

    mutable std::function<void()> changed; // what the watcher asked to be called with

    bool IsFullScreen(const QRect&) const override { return fullScreen; }
    void WatchFullScreen(std::function<void()> c) const override { changed = std::move(c); }
    bool PerPixelAlphaAvailable() const override { return perPixelAlpha; }
};

} // namespace quarvel
