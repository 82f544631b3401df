// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/WakeTimer.h"

#include <optional>
#include <vector>

namespace quarvel {

// A wake timer that records what it is asked to hold; available unless the test says otherwise.
class FakeWakeTimer final : public WakeTimer
{
public:
    bool available = true;
    QString reason;
    QString remedy;
    // Every request in order: a second, or nothing for Cancel.
    std::vector<std::optional<std::int64_t>> requests;

    bool Available() const override { return available; }
    QString Unavailable() const override { return available ? QString() : reason; }
    QString Remedy() const override { return available ? QString() : remedy; }
    void WakeAt(std::int64_t second) override { requests.emplace_back(second); }
    void Cancel() override { requests.emplace_back(std::nullopt); }
    // The helper's timer expired.
    void Fire() { emit Fired(); }
};

} // namespace quarvel
