#pragma once

#include "scripting/AlarmService.h"

#include <memory>

namespace quarvel {

class AlarmEditor;
class MainWindow;
class NotificationWindow;

// The alarms on `bus` (the session bus), wired to the windows: served while the program runs
// (the engine must outlive it). Nothing when the bus is not there. When another program holds
// the name, the program says so on standard error and serves nothing.
std::unique_ptr<AlarmService> StartScripting(MainWindow& frmClock, AlarmEditor& frmAlarm,
                                             NotificationWindow& frmOnAlarm,
                                             const QDBusConnection& bus);

} // namespace quarvel
