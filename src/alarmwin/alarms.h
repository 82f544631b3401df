#pragma once

#include "alarmwin/AlarmSound.h"

#include <QWidget>

namespace quarvel {

class Clock;
class MasterMute;
class MediaPlayer;

// The alarm editor: creates and changes alarms. It owns the alarm sound, which plays whether
// or not the editor is shown.
class TfrmAlarm final : public QWidget
{
    Q_OBJECT
public:
    TfrmAlarm(MediaPlayer& player, MasterMute& mute, const Clock& clock, QWidget* parent = nullptr);

    AlarmSound& Sound() { return m_sound; }

private:
    AlarmSound m_sound;
};

} // namespace quarvel
