#pragma once

#include "alarms/clalarms.h"
#include "platform/Folders.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class QCheckBox;

namespace quarvel {

class Clock;
class ClockModule;
class IniFile;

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
    // The engine's alarm event.
    void AlarmsAlarm(TAlarms& sender, const TAlRecord& rec);

    TAlarms& Alarms() { return *m_alarms; }
    const ProgramPaths& Paths() const { return m_paths; }
    bool Exiting() const { return m_exiting; }

signals:
    // An alarm was raised: the notification window, sound and actions take it from here.
    void AlarmRaised(const quarvel::TAlRecord& rec);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateDefaultChimes();
    void TimerTimer();

    IniFile& m_alarmFile;
    const Clock& m_clock;
    ClockModule& m_module;
    ProgramPaths m_paths;
    QByteArray m_schemeText;
    QByteArray m_skinFolderText;
    std::unique_ptr<TAlarms> m_alarms;
    QCheckBox* chbEnAlarms = nullptr;
    QTimer Timer;
    bool m_exiting = false;
};

} // namespace quarvel
