// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scripting/AlarmService.h"

#include <memory>

namespace quarvel {

struct WiredWindows;

// The alarms on `bus` (the session bus), wired to the windows: served while the program runs
// (the windows and their engine must outlive it). Nothing when the bus is not there. When another
// program holds the name, the program says so on standard error and serves nothing.
std::unique_ptr<AlarmService> StartScripting(WiredWindows& windows, const QDBusConnection& bus);

} // namespace quarvel
