// The four exports of libClock.so. Everything else in the module is hidden.
#include "clockmodule/ClockModuleApi.h"
#include "clockmodule/ClockSettings.h"
#include "clockmodule/ClockWindow.h"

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
           host->settingsPath != nullptr;
}

void TakeHost(const QuarvelClockHost& host)
{
    Module& module = State();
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

} // namespace
} // namespace quarvel

using quarvel::State;

#define QUARVEL_CLOCK_EXPORT extern "C" __attribute__((visibility("default")))

QUARVEL_CLOCK_EXPORT int SetClockTray30(const QuarvelClockHost* host, int /*mode*/,
                                        const char* /*skinFolder*/, const char* /*scheme*/)
{
    if (!quarvel::Accepts(host) || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return 0;
    quarvel::TakeHost(*host);
    auto& module = State();
    if (module.window == nullptr)
        module.window = std::make_unique<quarvel::ClockWindow>(&quarvel::PostToProgram);
    module.window->Apply(quarvel::ClockSettings::Read(module.settingsPath));
    module.window->show();
    return 1;
}

QUARVEL_CLOCK_EXPORT void Restart(const QuarvelClockHost* host, const char* /*skinFolder*/)
{
    if (quarvel::Accepts(host))
        quarvel::TakeHost(*host);
    auto& module = State();
    if (module.window != nullptr)
        module.window->Apply(quarvel::ClockSettings::Read(module.settingsPath));
}

QUARVEL_CLOCK_EXPORT void RepainClock(void)
{
    auto& module = State();
    if (module.window != nullptr)
        module.window->Repaint();
}

QUARVEL_CLOCK_EXPORT void KillHooks(const QuarvelClockHost* /*host*/)
{
    auto& module = State();
    module.window.reset();
    module.host = QuarvelClockHost{};
}

static_assert(std::is_same_v<decltype(&SetClockTray30), QuarvelSetClockTray30Fn>);
static_assert(std::is_same_v<decltype(&Restart), QuarvelRestartFn>);
static_assert(std::is_same_v<decltype(&RepainClock), QuarvelRepainClockFn>);
static_assert(std::is_same_v<decltype(&KillHooks), QuarvelKillHooksFn>);
