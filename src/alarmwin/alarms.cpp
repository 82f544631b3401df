/*
 * Builds the alarm editor as a top-level window that owns an alarm sound made from the player,
 * mute and clock.
 */
#include "alarmwin/alarms.h"

namespace quarvel {

TfrmAlarm::TfrmAlarm(MediaPlayer& player, MasterMute& mute, const Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window), m_sound(player, mute, clock)
{
    setWindowTitle(QStringLiteral("Кварвел"));
}

} // namespace quarvel
