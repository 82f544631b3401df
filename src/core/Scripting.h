#pragma once

#include "scripting/AlarmService.h"

#include <memory>

namespace quarvel {

class TfrmAlarm;
class TfrmClock;
class TfrmOnAlarm;

// The alarms on the session bus, wired to the windows: served while the program runs (the
// engine must outlive it). Nothing when there is no session bus.
std::unique_ptr<AlarmService> StartScripting(TfrmClock& frmClock, TfrmAlarm& frmAlarm,
                                             TfrmOnAlarm& frmOnAlarm);

} // namespace quarvel
