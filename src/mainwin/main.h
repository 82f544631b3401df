#pragma once

#include "alarms/clalarms.h"
#include "platform/Folders.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;

namespace quarvel {

class AlarmSound;
class Clock;
class ClockModule;
class Documents;
class IniFile;
class TfrmOnAlarm;
class XReboot;

// What a fired alarm acts through: the notification window, the alarm sound, the power
// actions and the desktop's document launcher. All outlive the main window.
struct AlarmEffects
{
    TfrmOnAlarm& window;
    AlarmSound& sound;
    XReboot& power;
    Documents& documents;
};

// The main window: the settings dialog, owner of the alarm engine, and the receiver of the
// desktop clock's messages. Closing it only hides it; the exit command ends the program.
class TfrmClock final : public QWidget
{
    Q_OBJECT
public:
    // Messages of the clock module.
    static constexpr unsigned kMsgExit = 0x0464;

    TfrmClock(IniFile& alarmFile, const Clock& clock, ClockModule& module,
              QWidget* parent = nullptr);
    ~TfrmClock() override;

    // Where fired alarms go; set before FirstInit.
    void SetAlarmEffects(const AlarmEffects& effects) { m_effects.emplace(effects); }
    // First initialisation: program folder and paths, the engine and its alarm handler.
    void FirstInit(const QString& programFolder);
    // Second initialisation: the desktop clock, the first-run chime, the alarm list.
    void SecondInit();
    // Starts the once-a-second repaint of the desktop clock.
    void StartClockTimer();

    // Exit command: close the desktop clock, then close for good.
    void ExitCommand();
    // A message the clock module posted.
    void HandleModuleMessage(unsigned message, long wParam);
    // The engine's alarm event: the message, the sound, then (unless missed) the document and
    // the power action. A sound device failure propagates and ends the rest for this alarm.
    void AlarmsAlarm(TAlarms& sender, const TAlRecord& rec);

    TAlarms& Alarms() { return *m_alarms; }
    const ProgramPaths& Paths() const { return m_paths; }
    bool Exiting() const { return m_exiting; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateDefaultChimes();
    void PerformPowerAction(const QString& name);
    void TimerTimer();

    IniFile& m_alarmFile;
    const Clock& m_clock;
    ClockModule& m_module;
    ProgramPaths m_paths;
    QByteArray m_schemeText;
    QByteArray m_skinFolderText;
    std::unique_ptr<TAlarms> m_alarms;
    std::optional<AlarmEffects> m_effects;
    QCheckBox* chbEnAlarms = nullptr;
    QTimer Timer;
    bool m_exiting = false;
};

} // namespace quarvel
