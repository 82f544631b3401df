// SPDX-License-Identifier: GPL-3.0-or-later
#include "taskbar/ClockModule.h"

#include "base/ErrorReport.h"

#include <QFileInfo>
#include <QMetaObject>

#include <cstdio>
#include <type_traits>

namespace quarvel {

ClockModule::ClockModule(const QString& programFolder, const QString& settingsPath, QObject* parent)
    : QObject(parent), m_programFolder(programFolder), m_settingsPath(settingsPath.toUtf8())
{
    // The module receives this struct, with its size and version, on each call that passes m_host.
    m_host.size = sizeof(QuarvelClockHost);
    m_host.version = QUARVEL_CLOCK_HOST_VERSION;
    // The static callbacks Post and OpenDateTimeSettings get this pointer back as their context
    // and cast it to reach the object.
    m_host.context = this;
    m_host.post = &ClockModule::Post;
    m_host.openDateTimeSettings = &ClockModule::OpenDateTimeSettings;
    // Points into m_settingsPath's own buffer, which this class never reassigns, so the pointer
    // stays valid for the object's lifetime.
    m_host.settingsPath = m_settingsPath.constData();
    // Every symbol bound at load: a module that lacks one fails here, not at a later call.
    m_library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    Load();
}

ClockModule::~ClockModule()
{
    Unload();
}

void ClockModule::SetClockTray30(int mode, const QByteArray& skinFolder, const QByteArray& scheme)
{
    if (!IsAvailable())
        return;
    // A zero return is taken as the module refusing the interface version: TurnOff unloads it, so
    // IsAvailable turns false and later calls do nothing.
    if (m_setClockTray30(&m_host, mode, skinFolder.constData(), scheme.constData()) == 0) {
        TurnOff(QStringLiteral("%1 refused the program's interface version %2")
                    .arg(m_loadedName)
                    .arg(QUARVEL_CLOCK_HOST_VERSION));
        return;
    }
    // Unload reads this flag to decide whether the window has to be closed before the library goes
    // away.
    m_shown = true;
}

void ClockModule::Restart(const QByteArray& skinFolder)
{
    if (IsAvailable())
        m_restart(&m_host, skinFolder.constData());
}

void ClockModule::Repaint()
{
    if (IsAvailable())
        m_repainClock();
}

void ClockModule::KillHooks()
{
    if (IsAvailable())
        m_killHooks(&m_host);
    // Cleared even when no module is loaded, so a later Unload does not try to close a window a
    // second time.
    m_shown = false;
}

void ClockModule::Reload()
{
    Unload();
    Load();
}

void ClockModule::Load()
{
    const QString local = m_programFolder + QLatin1Char('/') + QLatin1String(kFileName);
    // A copy in the program folder wins; otherwise the bare file name is handed to QLibrary, which
    // then searches the library path.
    m_loadedName = QFileInfo::exists(local) ? local : QString::fromLatin1(kFileName);
    m_library.setFileName(m_loadedName);
    if (!m_library.load()) {
        // If the local file existed, QLibrary's own error explains the failure; otherwise the
        // message names both places that were tried.
        TurnOff(m_loadedName == local
                    ? m_library.errorString()
                    : QStringLiteral("%1 is missing and %2 is not on the library path")
                          .arg(local, m_loadedName));
        return;
    }
    // Resolve's result can be ignored here: on failure it has already called TurnOff.
    Resolve();
}

bool ClockModule::Resolve()
{
    // Each address is cast to the slot's own function-pointer type. The && chain stops at the
    // first missing export, so only that export is reported and the rest stay null.
    const auto find = [this](const char* name, auto& slot) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(m_library.resolve(name));
        if (slot == nullptr)
            TurnOff(
                QStringLiteral("%1 lacks the export %2").arg(m_loadedName, QLatin1String(name)));
        return slot != nullptr;
    };
    return find("SetClockTray30", m_setClockTray30) && find("Restart", m_restart) &&
           find("RepainClock", m_repainClock) && find("KillHooks", m_killHooks);
}

// The module's window runs the module's code: it must be gone before the code is unloaded.
void ClockModule::Unload()
{
    if (m_shown)
        KillHooks();
    m_library.unload();
    // Nulling the pointers keeps none of them pointing into code that has been unloaded.
    m_setClockTray30 = nullptr;
    m_restart = nullptr;
    m_repainClock = nullptr;
    m_killHooks = nullptr;
}

void ClockModule::TurnOff(const QString& reason)
{
    Unload();
    // The report goes out at most once per object, including across Reload.
    if (m_reported)
        return;
    m_reported = true;
    std::fprintf(stderr, "Quarvel: the desktop clock is off: %s\n", qUtf8Printable(reason));
    std::fflush(stderr);
}

void ClockModule::Post(void* context, unsigned message, long wParam)
{
    auto* self = static_cast<ClockModule*>(context);
    // A queued call makes the module's callback return before any slot connected to MessagePosted
    // runs, and the signal is delivered on the object's thread.
    QMetaObject::invokeMethod(
        self,
        [self, message, wParam] { Guarded([&] { emit self->MessagePosted(message, wParam); }); },
        Qt::QueuedConnection);
}

void ClockModule::OpenDateTimeSettings(void* context)
{
    auto* self = static_cast<ClockModule*>(context);
    QMetaObject::invokeMethod(
        self,
        [self] {
            // The function is checked only when the queued call runs, so one set after the request
            // arrived but before delivery still takes effect.
            if (self->m_openDateTimeSettings)
                Guarded(self->m_openDateTimeSettings);
        },
        Qt::QueuedConnection);
}

} // namespace quarvel
