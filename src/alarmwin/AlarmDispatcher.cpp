// SPDX-License-Identifier: GPL-3.0-or-later
// What a fired alarm does beyond the engine: AlarmDispatcher.
#include "alarmwin/AlarmDispatcher.h"

#include "alarms/AlarmEngine.h"
#include "alarmwin/NotificationWindow.h"

#include <exception>

namespace quarvel {

AlarmDispatcher::AlarmDispatcher(MediaPlayer& player, MasterMute& mute, const Clock& clock,
                                 Power& power, Documents& documents)
    : m_sound(player, mute, clock), m_power(power), m_documents(documents)
{
}

void AlarmDispatcher::Dispatch(AlarmEngine& sender, const AlarmRecord& rec,
                               NotificationWindow& window)
{
    // A used one-shot alarm without a message has nothing left to show; one with a message
    // goes when its window is confirmed.
    if (rec.Type == QLatin1String("Once") && rec.AutoDelete && !rec.MessageEn)
        sender.DeleteAlarm(rec.id);
    // The sound first: showing a window can take tens of milliseconds, and the sound is due on
    // the second. Its failure still lets the message show before it is passed on.
    std::exception_ptr soundFailure;
    m_sound.ForgetSavedVolume();
    if (rec.SoundEn) {
        try {
            m_sound.PlayAlarmSound(rec);
        } catch (...) {
            soundFailure = std::current_exception();
        }
    }
    if (rec.MessageEn)
        window.ShowAlarm(rec);
    if (soundFailure)
        std::rethrow_exception(soundFailure);
    // A late alarm only tells; opening things or switching off now would surprise the user.
    if (rec.Missed)
        return;
    if (rec.OpenfileEn)
        RunDocument(m_documents, rec.OpenFile, rec.ParamFile, rec.WindowStyle);
    if (rec.ShutdownEn)
        PerformPowerAction(rec.ShutDown);
}

// The alarm's force flag has no counterpart in the system's power requests, so it stays
// cleared.
void AlarmDispatcher::PerformPowerAction(const QString& name)
{
    m_power.PowerOffFlag = false;
    m_power.ForceFlag = false;
    for (const PowerAction& action : kPowerActions) {
        if (name != QLatin1String(action.name))
            continue;
        if (!action.code) {
            m_power.MonitorOff();
            return;
        }
        m_power.PowerActionCode = *action.code;
        m_power.PowerOffFlag = action.powerOff;
        m_power.ExecutePowerAction();
        return;
    }
}

} // namespace quarvel
