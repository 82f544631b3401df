// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Scripting.h"

#include "core/WireWindows.h"

#include <cstdio>

namespace quarvel {

std::unique_ptr<AlarmService> StartScripting(WiredWindows& windows, const QDBusConnection& bus)
{
    MainWindow& frmClock = *windows.frmClock;
    AlarmEditor& frmAlarm = *windows.frmAlarm;
    NotificationWindow& frmOnAlarm = *windows.frmOnAlarm;
    AlarmSound& sound = windows.dispatcher.Sound();
    // The first callback gives the notification window's tag only while that window is shown, and
    // no value otherwise.
    ScriptingHost host{
        [&frmOnAlarm]() -> std::optional<int> {
            if (!frmOnAlarm.isVisible())
                return std::nullopt;
            return frmOnAlarm.Tag();
        },
        [&frmOnAlarm](int minutes) { frmOnAlarm.Snooze(minutes); },
        [&frmOnAlarm] { frmOnAlarm.Confirm(); },
        [&sound] {
            // Plays with a default-constructed record, then puts back the volume the playing may
            // have changed.
            sound.PlayAlarmSound(AlarmRecord{}, true);
            sound.RestoreVolume();
        },
        [&frmClock] { frmClock.ShowMainWindow(); },
        [&frmClock](bool on) { frmClock.SetGlobalAlarmSwitch(on); },
        [&frmAlarm] { return frmAlarm.OpenAlarm(); },
    };
    // The service owns the host from here; the lambdas still point at the windows and the sound.
    auto service = std::make_unique<AlarmService>(windows.alarms, std::move(host));
    // On standard error, as the sound library's note: only scripts and the verbs miss the name.
    QObject::connect(service.get(), &AlarmService::NameRefused, [](const QString& text) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
        // Flushed at once, so the line shows up without waiting for more output.
        std::fflush(stderr);
    });
    // When publishing fails, the returned null frees the service and the connection above with it.
    if (!service->Publish(bus))
        return nullptr;
    // Reached only once the name is held.
    service->WatchAlarmEvent();
    return service;
}

} // namespace quarvel
