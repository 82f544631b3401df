// SPDX-License-Identifier: GPL-3.0-or-later
// The four exports of libClock.so. Everything else in the module is hidden.
#include "clockmodule/ClockModuleApi.h"
#include "clockmodule/ClockSettings.h"
#include "clockmodule/ClockWindow.h"

#include "base/ErrorReport.h"

#include <QApplication>

#include <memory>
#include <type_traits>

namespace quarvel {
namespace {

// The module's whole state; it lives in the program's process and uses its QApplication.
struct Module
{
    QuarvelClockHost host{};
    QString settingsPath;
    QString skinsFolder;
    std::unique_ptr<ClockWindow> window;

    ~Module()
    {
        // Unloaded without KillHooks: take the window down before its code goes. At the very end of
        // the process the application may be gone already, and a widget must not outlive it.
        if (QCoreApplication::instance() == nullptr)
            static_cast<void>(window.release());
    }
};

Module& State()
{
    static Module module;
    return module;
}

bool Accepts(const QuarvelClockHost* host)
{
    return host != nullptr && host->version == QUARVEL_CLOCK_HOST_VERSION &&
           host->size >= sizeof(QuarvelClockHost) && host->post != nullptr &&
           host->openDateTimeSettings != nullptr && host->settingsPath != nullptr;
}

void TakeHost(const QuarvelClockHost& host, const char* skinsFolder)
{
    Module& module = State();
    if (skinsFolder != nullptr)
        module.skinsFolder = QString::fromUtf8(skinsFolder);
    module.host = host;
    module.settingsPath = QString::fromUtf8(host.settingsPath);
    module.host.settingsPath = nullptr; // the copy above is the one used
}

// Posting goes through the program's queue, so the program never runs inside a module call.
void PostToProgram(unsigned message, long wParam)
{
    const QuarvelClockHost& host = State().host;
    if (host.post != nullptr)
        host.post(host.context, message, wParam);
}

void OpenDateTimeSettings()
{
    const QuarvelClockHost& host = State().host;
    if (host.openDateTimeSettings != nullptr)
        host.openDateTimeSettings(host.context);
}

// Settings and skin are read here, once per start or restart, never while drawing.
void ApplySettings()
{
    Module& module = State();
    const ClockSettings settings = ClockSettings::Read(module.settingsPath);
    module.window->Apply(settings,
                         ClockSkin::Load(ClockSkin::Find(module.skinsFolder, settings.skinName)));
}

} // namespace
} // namespace quarvel

using quarvel::State;

#define QUARVEL_CLOCK_EXPORT extern "C" __attribute__((visibility("default")))

QUARVEL_CLOCK_EXPORT int SetClockTray30(const QuarvelClockHost* host, int /*mode*/,
                                        const char* skinFolder, const char* /*scheme*/)
{
    if (!quarvel::Accepts(host) ||
        qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return 0;
    int accepted = 0;
    quarvel::Guarded([&] {
        quarvel::TakeHost(*host, skinFolder);
        auto& module = State();
        if (module.window == nullptr)
            module.window = std::make_unique<quarvel::ClockWindow>(quarvel::ClockWindow::Hooks{
                &quarvel::PostToProgram, &quarvel::OpenDateTimeSettings});
        quarvel::ApplySettings();
        module.window->Show();
        accepted = 1;
    });
    return accepted;
}

QUARVEL_CLOCK_EXPORT void Restart(const QuarvelClockHost* host, const char* skinFolder)
{
    quarvel::Guarded([&] {
        if (quarvel::Accepts(host))
            quarvel::TakeHost(*host, skinFolder);
        if (State().window != nullptr)
            quarvel::ApplySettings();
    });
}

QUARVEL_CLOCK_EXPORT void RepainClock(void)
{
    quarvel::Guarded([] {
        auto& module = State();
        if (module.window != nullptr)
            module.window->Repaint();
    });
}

QUARVEL_CLOCK_EXPORT void KillHooks(const QuarvelClockHost* /*host*/)
{
    quarvel::Guarded([] {
        auto& module = State();
        module.window.reset();
        module.host = QuarvelClockHost{};
    });
}

static_assert(std::is_same_v<decltype(&SetClockTray30), QuarvelSetClockTray30Fn>);
static_assert(std::is_same_v<decltype(&Restart), QuarvelRestartFn>);
static_assert(std::is_same_v<decltype(&RepainClock), QuarvelRepainClockFn>);
static_assert(std::is_same_v<decltype(&KillHooks), QuarvelKillHooksFn>);
