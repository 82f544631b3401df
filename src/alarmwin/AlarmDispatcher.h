// SPDX-License-Identifier: GPL-3.0-or-later
// What a fired alarm does beyond the engine: AlarmDispatcher.
#pragma once

#include "alarmwin/AlarmSound.h"
#include "alarmwin/PowerActions.h"

namespace quarvel {

class AlarmEngine;
class Documents;
class NotificationWindow;
struct AlarmRecord;

// Carries out a fired alarm: a used silent one-shot goes, then the message, the sound, and
// (unless the alarm is late) the document and the power action. It owns the alarm sound, which
// the notification window and the editor's preview play through, and the power actions.
class AlarmDispatcher final
{
public:
    AlarmDispatcher(MediaPlayer& player, MasterMute& mute, const Clock& clock, Power& power,
                    Documents& documents);

    // `rec` fired in `sender`; its message goes to `window`. A sound device failure propagates
    // and ends the rest for this alarm.
    void Dispatch(AlarmEngine& sender, const AlarmRecord& rec, NotificationWindow& window);

    AlarmSound& Sound() { return m_sound; }
    // The inputs of the last power request.
    const PowerActions& Actions() const { return m_power; }

private:
    // At once and without asking; a name outside the table requests nothing.
    void PerformPowerAction(const QString& name);

    AlarmSound m_sound;
    PowerActions m_power;
    Documents& m_documents;
};

} // namespace quarvel
