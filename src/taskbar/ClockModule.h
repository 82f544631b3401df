// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clockmodule/ClockModuleApi.h"

#include <QByteArray>
#include <QLibrary>
#include <QObject>
#include <QString>

#include <functional>

namespace quarvel {

// The program's side of the desktop clock module libClock.so: loads it (the program folder
// first, then the library search path), resolves its four exports and passes calls on. The
// module's messages arrive as MessagePosted, always later from the event loop. A missing,
// incomplete or mismatched module makes every call a no-op, as if the clock were switched off,
// and is reported once on standard error.
class ClockModule final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kFileName = "libClock.so";

    // `programFolder` is searched first; `settingsPath` is the Quarvel.ini the module reads.
    ClockModule(const QString& programFolder, const QString& settingsPath,
                QObject* parent = nullptr);
    ~ClockModule() override;
    ClockModule(const ClockModule&) = delete;
    ClockModule& operator=(const ClockModule&) = delete;

    // True while a module with all four exports is loaded and has not refused the program.
    bool IsAvailable() const { return m_library.isLoaded(); }

    // Shows the clock. The texts are the skin folder and the colour scheme; the module copies
    // what it keeps.
    void SetClockTray30(int mode, const QByteArray& skinFolder, const QByteArray& scheme);
    // Makes the clock re-read Quarvel.ini and redraw.
    void Restart(const QByteArray& skinFolder);
    // Redraws the clock with the current time.
    void Repaint();
    // Closes the clock.
    void KillHooks();
    // Unloads the module (closing its clock), loads it again and resolves its exports again.
    void Reload();
    // What the clock's request for the date and time settings does; like MessagePosted it runs
    // later from the event loop. Until set, the request is ignored.
    void SetOpenDateTimeSettings(std::function<void()> open)
    {
        m_openDateTimeSettings = std::move(open);
    }

signals:
    // A message of the module to the main window, delivered queued on the UI thread.
    void MessagePosted(unsigned message, long wParam);

private:
    void Load();
    bool Resolve();
    void Unload();
    void TurnOff(const QString& reason);
    static void Post(void* context, unsigned message, long wParam);
    static void OpenDateTimeSettings(void* context);

    QString m_programFolder;
    QByteArray m_settingsPath;
    QuarvelClockHost m_host{};
    QLibrary m_library;
    QString m_loadedName;
    QuarvelSetClockTray30Fn m_setClockTray30 = nullptr;
    QuarvelRestartFn m_restart = nullptr;
    QuarvelRepainClockFn m_repainClock = nullptr;
    QuarvelKillHooksFn m_killHooks = nullptr;
    bool m_shown = false;
    bool m_reported = false;
    std::function<void()> m_openDateTimeSettings;
};

} // namespace quarvel
