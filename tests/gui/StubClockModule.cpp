// SPDX-License-Identifier: GPL-3.0-or-later
// Faulty clock modules for the program's checks: STUB_LACKS_KILLHOOKS builds one without that
// export, STUB_REFUSES one that turns every host down.
#include "clockmodule/ClockModuleApi.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

STUB_EXPORT int SetClockTray30(const QuarvelClockHost*, int, const char*, const char*)
{
#ifdef STUB_REFUSES
    return 0;
#else
    return 1;
#endif
}

STUB_EXPORT void Restart(const QuarvelClockHost*, const char*) {}

STUB_EXPORT void RepainClock(void) {}

#ifndef STUB_LACKS_KILLHOOKS
STUB_EXPORT void KillHooks(const QuarvelClockHost*) {}
#endif
