// SPDX-License-Identifier: GPL-3.0-or-later
// A clock module that draws nothing and writes each call, one name a line, to calls.log beside
// the settings file it is given, so that a test sees what the program asked of the clock.
#include "clockmodule/ClockModuleApi.h"

#include <cstdio>
#include <string>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_log;

void Remember(const QuarvelClockHost* host)
{
    const std::string settings = host->settingsPath;
    g_log = settings.substr(0, settings.find_last_of('/') + 1) + "calls.log";
}

void Record(const char* call)
{
    if (g_log.empty())
        return;
    if (std::FILE* f = std::fopen(g_log.c_str(), "a")) {
        std::fprintf(f, "%s\n", call);
        std::fclose(f);
    }
}

} // namespace

STUB_EXPORT int SetClockTray30(const QuarvelClockHost* host, int, const char*, const char*)
{
    Remember(host);
    Record("SetClockTray30");
    return 1;
}

STUB_EXPORT void Restart(const QuarvelClockHost* host, const char*)
{
    Remember(host);
    Record("Restart");
}

STUB_EXPORT void RepainClock(void)
{
    Record("RepainClock");
}

STUB_EXPORT void KillHooks(const QuarvelClockHost* host)
{
    Remember(host);
    Record("KillHooks");
}
