// The main window, MainWindow.
#pragma once

#include "alarms/AlarmEngine.h"
#include "ical/ICalendar.h"
#include "mainwin/Settings.h"
#include "platform/Folders.h"

#include <QMainWindow>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QAbstractButton;

namespace Ui {
class MainWindow;
}

namespace quarvel {

class AlarmListPage;
class AlarmSound;
class Autostart;
class Clock;
class ClockModule;
class Dialogs;
class Documents;
class IniFile;
class Screen;
class SkinsPage;
class SyncPage;
class TaskbarControl;
enum class ClockOption;
struct ClockOptions;
class TrayIcon;
class WakeTimer;
class CalendarWindow;
class NotificationWindow;
class GradientPanel;
class TimeSync;
class PowerActions;
class ZonePage;

// What a fired alarm acts through: the notification window, the alarm sound, the power
// actions and the desktop's document launcher. All outlive the main window.
struct AlarmEffects
{
    NotificationWindow& window;
    AlarmSound& sound;
    PowerActions& power;
    Documents& documents;
};

// What the settings dialog works through: modal dialogs, the desktop's launcher (help, web
// and mail addresses, the date and time settings), the autostart entry and the time
// synchronisation. All outlive the main window.
struct WindowServices
{
    Dialogs& dialogs;
    Documents& documents;
    Autostart& autostart;
    TimeSync& timeSync;
};

// The alarm editor, as the alarm list's New and Edit commands open it. An unset one does
// nothing.
struct AlarmEditing
{
    std::function<void()> newAlarm;
    std::function<void(int id)> editAlarm;
};

// The main window: the settings dialog, owner of the alarm engine, and the receiver of the
// desktop clock's messages. Its controls hold the settings while the program runs; the
// settings whose pages are not on it yet are held beside them. Closing it only hides it; the
// exit command ends the program.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(IniFile& alarmFile, const Clock& clock, ClockModule& module,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Where fired alarms go; set before FirstInit.
    void SetAlarmEffects(const AlarmEffects& effects) { m_effects.emplace(effects); }
    // Dialogs, launcher, autostart and time synchronisation; set before FirstInit.
    void SetServices(const WindowServices& services) { m_services.emplace(services); }
    // The notification area and the screen; set before SecondInit. Both outlive the window.
    void SetDesktop(TrayIcon& tray, const Screen& screen);
    // The editor the alarm list opens.
    void SetAlarmEditing(AlarmEditing editing) { m_editing = std::move(editing); }
    // What tells whether the computer can be woken for alarms; where it cannot, the options
    // page offers to say why and how to allow it. Outlives the window.
    void SetWakeTimer(const WakeTimer& timer);
    // The calendar window whose options the settings file keeps; set before LoadSettings.
    void SetCalendar(CalendarWindow& calendar);
    // First initialisation: program folder and paths, the engine and its alarm handler, the
    // alarm, time zone and time synchronisation pages.
    void FirstInit(const QString& programFolder);
    // Second initialisation: the desktop clock, the first-run chime, the alarm list.
    void SecondInit();
    // Starts the desktop clock's repaint, which follows the clock's switch.
    void StartClockTimer();
    // Local time jumped: the desktop clock is drawn and timed anew.
    void ClockChanged();

    // Exit command: close the desktop clock, then close for good.
    void ExitCommand();
    // A message the clock module posted.
    void HandleModuleMessage(unsigned message, long wParam);
    // The engine's alarm event: the message, the sound, then (unless missed) the document and
    // the power action. A sound device failure propagates and ends the rest for this alarm.
    void AlarmsAlarm(AlarmEngine& sender, const AlarmRecord& rec);

    // ---- Settings ----------------------------------------------------------------------------
    // Quarvel.ini, beside the alarm file.
    QString SettingsPath() const;
    // Adds the missing keys, then puts every value into its holder.
    void LoadSettings();
    // Writes every holder back in one replacement of the file, then the autostart entry.
    void SaveSettings();
    // Saves the alarm file and the settings file together into a file the user names.
    void BackupSettings();
    // Replaces both files from a backup and takes them up; a file without "[**]" is refused.
    void RestoreSettings(const QString& file);
    // Backup/ in the data folder.
    QString BackupFolder() const;

    // ---- Pages ---------------------------------------------------------------------------------
    // 1 options, 2 skins, 3 alarms (each highlights its menu button), 4 about (the buttons
    // keep their look); any other number does nothing.
    void ShowPage(quint8 page);
    void ShowDateTab();
    void ShowZoneTab();
    void ShowSyncTab();
    // The options page's next (1) or previous (2) tab, when that page is in front.
    void StepOptionsTab(int step);
    // Enables the display options that the uptime display and their boxes leave meaningful.
    void UpdateOptionStates();

    // ---- Desktop clock -------------------------------------------------------------------------
    // Makes the clock module re-read the settings and redraw, while the clock is on.
    void RefreshTaskbarClock();
    // Turns the desktop clock on or off and saves the choice.
    void SetTaskbarClockEnabled(bool on);
    TaskbarControl& Taskbar() { return *m_taskbar; }
    SkinsPage& Skins() { return *m_skinsPage; }
    // Made by FirstInit.
    SyncPage& Sync() { return *m_syncPage; }

    // Shows the window above the others (topmost when "Поверх всех окон" is checked), restored
    // when it was minimised, and makes it active.
    void ShowMainWindow();
    void setVisible(bool visible) override;

    AlarmEngine& Alarms() { return *m_alarms; }
    // Turns the global alarm switch as its check box does.
    void SetGlobalAlarmSwitch(bool on);
    const ProgramPaths& Paths() const { return m_paths; }
    bool Exiting() const { return m_exiting; }

signals:
    // The "Календарь" menu asks for the calendar window.
    void CalendarRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpLook();
    void LoadPictures();
    void BuildMainMenu();
    void StyleCaptionBar(GradientPanel* bar) const;
    void ConnectControls();
    void SetUpTaskbar();
    ClockOptions ClockOptionsShown() const;
    void SetClockOption(ClockOption option, bool on);
    void CreateAlarmPage();
    void CreateTimePages();
    void OptionChanged();
    void ApplySettings(const SettingsValues& values);
    SettingsValues CurrentSettings();
    const WindowServices& Services() const;

    void SaveAndHide();
    void MakeBackup();
    void ChooseBackupToRestore();
    void ExportToICalendar();
    void ImportFromICalendar();
    // The file read on its worker thread, or why it could not be: its alarms added and the
    // report shown.
    void ImportRead(const std::variant<ImportResult, QString>& read);
    void OpenHelp();
    void WriteToSupport();
    void OpenSkinsDownloadPage();
    void ShowWakeAvailability();
    void ExplainWakeUnavailable();

    void CreateDefaultChimes();
    void PerformPowerAction(const QString& name);

    std::unique_ptr<Ui::MainWindow> ui;
    IniFile& m_alarmFile;
    const Clock& m_clock;
    ClockModule& m_module;
    ProgramPaths m_paths;
    std::unique_ptr<AlarmEngine> m_alarms;
    std::optional<AlarmEffects> m_effects;
    std::optional<WindowServices> m_services;
    AlarmEditing m_editing;
    // Made by FirstInit; children of their panels.
    AlarmListPage* m_alarmPage = nullptr;
    ZonePage* m_zonePage = nullptr;
    SyncPage* m_syncPage = nullptr;
    CalendarWindow* m_calendar = nullptr;
    const WakeTimer* m_wakeTimer = nullptr;
    // What has no control of its own (the synchronisation's times among them): kept from load
    // to save unchanged.
    SettingsValues m_held = InitialSettings();
    SkinsPage* m_skinsPage = nullptr;
    TaskbarControl* m_taskbar = nullptr;
    // Reads the calendar file being imported, off the GUI thread, so alarms fire meanwhile.
    std::unique_ptr<QThread> m_import;
    bool m_exiting = false;
    bool m_placed = false;
    int m_optionsTab = 0; // 0 date and time, 1 zone, 2 synchronisation
};

} // namespace quarvel
