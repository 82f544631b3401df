// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/* The plain C interface between the program and the clock module libClock.so.
   Shared by both sides; keep it C-compatible. */

#ifdef __cplusplus
extern "C" {
#endif

/* Raise when the host struct or an export's arguments change; a module built for another
   version refuses the host instead of misreading it. */
#define QUARVEL_CLOCK_HOST_VERSION 2

/* Posts `message` with `wParam` to the program's main window. The program delivers it later
   from its event loop, never while the module is still inside the call. */
typedef void (*QuarvelClockPostFn)(void* context, unsigned message, long wParam);
/* Opens the system's date and time settings. Like post, the program does it later from its
   event loop. */
typedef void (*QuarvelClockOpenFn)(void* context);

/* What the module knows of the program: it stands where the main window's handle would. */
typedef struct QuarvelClockHost
{
    unsigned size;    /* sizeof(QuarvelClockHost) as the program was built */
    unsigned version; /* QUARVEL_CLOCK_HOST_VERSION as the program was built */
    void* context;    /* passed back unchanged to post and openDateTimeSettings */
    QuarvelClockPostFn post;
    QuarvelClockOpenFn openDateTimeSettings;
    const char* settingsPath; /* UTF-8 path of Quarvel.ini, which the module reads */
} QuarvelClockHost;

/* Two messages of the clock beside those of the taskbar clock: 0x0475, "on top of all windows"
   switched (wParam 1 on, 2 off), and 0x0476, the user dragged the clock to a new place, which
   the wParam holds as below: the clock's corner toward the nearest corner of its screen, kept
   in ClockX and ClockY. A program that knows neither ignores them. */
#define QUARVEL_CLOCK_MSG_ON_TOP 0x0475u
#define QUARVEL_CLOCK_MSG_MOVED 0x0476u

/* A place on the desktop in a wParam: x in the low 16 bits, y in the next 16, each a signed
   16-bit number as X11 keeps window positions. */
static inline long QuarvelClockPlaceParam(int x, int y)
{
    return (long)(((unsigned long)(unsigned short)y << 16) | (unsigned long)(unsigned short)x);
}
static inline int QuarvelClockPlaceX(long wParam)
{
    return (int)(short)(unsigned short)((unsigned long)wParam & 0xFFFFu);
}
static inline int QuarvelClockPlaceY(long wParam)
{
    return (int)(short)(unsigned short)(((unsigned long)wParam >> 16) & 0xFFFFu);
}

/* Shows the clock and keeps posting its messages through `host`. `skinFolder` is the folder
   that holds one folder per skin; `mode` and `scheme` are reserved. Returns nonzero when the module
   accepted the host, 0 when it refused it (wrong version or size) and shows nothing. */
typedef int (*QuarvelSetClockTray30Fn)(const QuarvelClockHost* host, int mode,
                                       const char* skinFolder, const char* scheme);
/* Re-reads the settings and redraws the clock, if it is shown. */
typedef void (*QuarvelRestartFn)(const QuarvelClockHost* host, const char* skinFolder);
/* Redraws the clock with the current time. */
typedef void (*QuarvelRepainClockFn)(void);
/* Closes the clock; nothing of it stays on screen or in memory. */
typedef void (*QuarvelKillHooksFn)(const QuarvelClockHost* host);

#ifdef __cplusplus
}
#endif
