// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm editor, AlarmEditor.
#pragma once

#include "alarmwin/AlarmEditorLogic.h"
#include "alarmwin/AlarmSound.h"
#include "base/LocaleInfo.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QPixmap>

#include <memory>
#include <optional>

class QCheckBox;
class QMenu;
class QTimeEdit;

namespace Ui {
class AlarmEditor;
}

namespace quarvel {

class Clock;
class ColumnMenu;
class Dialogs;
class AlarmEngine;
class WakeTimer;

// The alarm editor: the dialog, modal to the main window, that creates and changes alarms through
// the engine, previews sounds through the alarm sound, and holds the alarm icon list.
class AlarmEditor final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kNewIcon = 5;

    // `programFolder` is the folder of the program's data (ProgramDataFolder), which holds the
    // default sound folder "Sounds/"; message boxes and file choosers go through `dialogs`;
    // `wakeTimer` tells whether the computer can be woken for an alarm. All outlive the editor.
    AlarmEditor(AlarmEngine& alarms, AlarmSound& sound, const Clock& clock, Dialogs& dialogs,
                const WakeTimer& wakeTimer, const QString& programFolder,
                QWidget* parent = nullptr);
    ~AlarmEditor() override;
    // The 33 alarm icons, 32 x 32, by number.
    const QList<QPixmap>& ImageList();

    // Opens the editor for a new alarm (`isNew`, `id` ignored) or alarm `id`, modal to its
    // parent (the main window) only, and returns at once; the alarm engine goes on firing
    // alarms and the notification window stays usable meanwhile. OK stores the alarm when the
    // user presses it. A stored alarm that cannot be read throws, and the editor stays closed.
    void EditAlarm(bool isNew, int id);
    // The alarm the open editor holds: nothing while it is closed, 0 for a new alarm.
    std::optional<int> OpenAlarm() const;
    // Makes the controls, menus and icons, once. Most runs never open the editor, so it is
    // done the first time the editor is needed (opening, showing, the icon list) instead of at
    // start-up.
    void BuildControls();
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fills the weekday and month lists from the locale; each selects its first item.
    void FillNameLists();
    void FillSoundList(const QString& folder);
    void ShowRecurrencePanels(Recurrence recurrence);
    void SelectIcon(int number);
    void EnableAlarmGroup(bool enabled);
    void EnableMessageGroup(bool enabled);
    void EnableSoundGroup(bool enabled);
    void EnableVolumeGroup(bool enabled);
    void EnableActionGroup(bool enabled);
    void EnableActiveTimeGroup(bool enabled);
    void ShiftByMinutes(bool add, int minutes);
    void ShiftByHours(bool add, int hours);
    void SetWholeHour(int hour);

    void SetupLook();
    void ConnectControls();
    void LoadDefaults();
    void LoadAlarm(const AlarmRecord& rec);
    void LoadRecurrence(const AlarmRecord& rec);
    void LoadSound(const AlarmRecord& rec);
    void ApplyGroups();
    // The wake-up box is there only when the computer can be woken; else it says why.
    void ShowWakeAvailability();
    AlarmRecord RecordFromControls() const;
    RecurrenceInput RecurrenceFromControls() const;
    Recurrence CheckedRecurrence() const;
    QString CheckedPowerAction() const;
    QString SelectedSoundFile() const;
    double WorkingDateTime() const;
    void ShowWorkingDateTime(double dateTime);
    void SetStoredTime(QTimeEdit& edit, double& stored, double timeOfDay);
    static double TimeValue(const QTimeEdit& edit, double stored);
    void PopUpAtCursor(QMenu& menu);
    void BringToFront(QWidget& panel);

    void SaveAndClose();
    void CancelEditing();
    void PlaySelectedSound();
    void ChooseSoundFolder();
    void ChooseFileToOpen();
    void ShowVolumeLevels();
    void ShowOpenDocumentAction();
    void ShowShutdownAction();
    void FollowOwnVolume();

    // Null until BuildControls.
    std::unique_ptr<Ui::AlarmEditor> ui;
    AlarmEngine& m_alarms;
    AlarmSound& m_sound;
    const Clock& m_clock;
    Dialogs& m_dialogs;
    const WakeTimer& m_wakeTimer;
    const QString m_programFolder;
    const LocaleInfo m_locale;
    QList<QPixmap> m_imageList;
    // The sound list's item picture, as large as the list shows it.
    QIcon m_soundIcon;
    ColumnMenu* pmIcons = nullptr;
    QMenu* pmAt = nullptr;

    bool IsNewAlarm = true;
    int EditedAlarmId = 0;
    int IconIndex = kNewIcon;
    // The exact stored active-period times, kept while the pickers show them unchanged.
    double m_afterTime = 0;
    double m_beforeTime = 0;
};

} // namespace quarvel
