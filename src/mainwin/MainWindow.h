// SPDX-License-Identifier: GPL-3.0-or-later
// The main window, MainWindow.
#pragma once

#include "alarms/AlarmEngine.h"
#include "mainwin/AlarmListPage.h"
#include "mainwin/Settings.h"
#include "platform/Folders.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAbstractButton;

namespace Ui {
class MainWindow;
}

namespace quarvel {

class Autostart;
class CalendarFileService;
class HelpService;
class SettingsBackupService;
class Clock;
class ClockModule;
class Dialogs;
class Documents;
class Screen;
class SkinsPage;
class SyncPage;
class TaskbarControl;
enum class ClockOption;
struct ClockOptions;
class TrayIcon;
class WakeTimer;
class CalendarWindow;
class GradientPanel;
class TimeSync;
class ZonePage;

// The alarm editor, as the alarm list's New and Edit commands open it. An unset one does
// nothing.
struct AlarmEditing
{
    std::function<void()> newAlarm;
    std::function<void(int id)> editAlarm;
};

// What the main window shows and works through, made by start-up. All outlive the window.
struct MainWindowParts
{
    AlarmEngine& alarms;
    const Clock& clock;
    ClockModule& module;
    // The program folder (ProgramPaths::From) and Quarvel.ini, beside the alarm file.
    QString programFolder;
    QString settingsPath;
    // Modal dialogs, the desktop's launcher (web and mail addresses, the date and time
    // settings), the autostart entry and the time synchronisation.
    Dialogs& dialogs;
    Documents& documents;
    Autostart& autostart;
    TimeSync& timeSync;
    // The notification area and the screen of the desktop clock.
    TrayIcon& tray;
    const Screen& screen;
    // Tells whether the computer can be woken for alarms; where it cannot, the options page
    // offers to say why and how to allow it.
    const WakeTimer& wakeTimer;
    // The File menu's and the help key's commands.
    SettingsBackupService& backup;
    CalendarFileService& calendarFiles;
    HelpService& help;
    // The alarm editor the alarm list opens, and what its Test command does.
    AlarmEditing editing;
    AlarmTestEffects testEffects;
    // The calendar window whose options the settings file keeps; none for a window tested
    // alone.
    CalendarWindow* calendar = nullptr;
};

// The main window: the settings dialog, a view of the alarm engine, and the receiver of the
// desktop clock's messages. Its controls hold the settings while the program runs; the
// settings whose pages are not on it yet are held beside them. Closing it only hides it; the
// exit command ends the program.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    // Makes the pages (alarms, skins, time zone, synchronisation) over `parts`.
    explicit MainWindow(const MainWindowParts& parts, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Turns the desktop clock on as the loaded settings say.
    void StartTaskbarClock();
    // Starts the desktop clock's repaint, which follows the clock's switch.
    void StartClockTimer();
    // Local time jumped: the desktop clock is drawn and timed anew.
    void ClockChanged();

    // Exit command: close the desktop clock, then close for good.
    void ExitCommand();
    // A message the clock module posted.
    void HandleModuleMessage(unsigned message, long wParam);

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
    SyncPage& Sync() { return *m_syncPage; }

    // Shows the window above the others (topmost when "Поверх всех окон" is checked), restored
    // when it was minimised, and makes it active.
    void ShowMainWindow();
    void setVisible(bool visible) override;

    AlarmEngine& Alarms() { return m_alarms; }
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
    void GatherDateTab();
    void SetUpLook();
    void MakeKeyboardReachable();
    void LoadPictures();
    void BuildMainMenu();
    void StyleCaptionBar(GradientPanel* bar) const;
    void ConnectControls();
    void SetUpTaskbar();
    ClockOptions ClockOptionsShown() const;
    void SetClockOption(ClockOption option, bool on);
    void CreateAlarmPage(AlarmEditing editing, AlarmTestEffects testEffects);
    void CreateTimePages();
    void ConnectCalendar();
    void OptionChanged();
    void ApplySettings(const SettingsValues& values);
    SettingsValues CurrentSettings();

    void SaveAndHide();
    void MakeBackup();
    void ChooseBackupToRestore();
    void ExportToICalendar();
    void ImportFromICalendar();
    void OpenHelp();
    void WriteToSupport();
    void OpenSkinsDownloadPage();
    void ShowWakeAvailability();
    void ExplainWakeUnavailable();
    void ExplainWayBack();

    std::unique_ptr<Ui::MainWindow> ui;
    AlarmEngine& m_alarms;
    const Clock& m_clock;
    ClockModule& m_module;
    const ProgramPaths m_paths;
    const QString m_settingsPath;
    Dialogs& m_dialogs;
    Documents& m_documents;
    Autostart& m_autostart;
    TimeSync& m_timeSync;
    const WakeTimer& m_wakeTimer;
    SettingsBackupService& m_backup;
    CalendarFileService& m_calendarFiles;
    HelpService& m_help;
    CalendarWindow* const m_calendar;
    // Children of their panels.
    AlarmListPage* m_alarmPage = nullptr;
    QWidget* m_dateTab = nullptr; // the date and time options, a page like the zone's
    ZonePage* m_zonePage = nullptr;
    SyncPage* m_syncPage = nullptr;
    // What has no control of its own (the synchronisation's times among them): kept from load
    // to save unchanged.
    SettingsValues m_held = InitialSettings();
    SkinsPage* m_skinsPage = nullptr;
    TaskbarControl* m_taskbar = nullptr;
    bool m_exiting = false;
    bool m_placed = false;
    bool m_wayBackExplained = false;
    int m_optionsTab = 0; // 0 date and time, 1 zone, 2 synchronisation
};

} // namespace quarvel
