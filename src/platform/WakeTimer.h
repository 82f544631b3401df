// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

namespace quarvel {

// A timer that wakes the computer from sleep at a moment of the wall clock. It may be missing
// (the system refuses the privilege it takes); then it says why, in words for the user.
class WakeTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~WakeTimer() override = default;

    // Whether the computer can be woken. Until the system has answered it cannot, with a reason
    // that says so; AvailabilityChanged tells when the answer comes.
    virtual bool Available() const = 0;
    // Why the computer cannot be woken, in Russian; empty when it can.
    virtual QString Unavailable() const = 0;
    // What the user can do about it, in Russian; empty when nothing.
    virtual QString Remedy() const = 0;
    // Wakes the computer, should it sleep, at `second` of the wall clock (seconds since 1970).
    // Replaces the moment before; does nothing while unavailable.
    virtual void WakeAt(std::int64_t second) = 0;
    // No wake-up at all.
    virtual void Cancel() = 0;

signals:
    void AvailabilityChanged();
    // The moment came (the computer is awake now); nothing is armed any more.
    void Fired();
};

} // namespace quarvel
