// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/AlarmEngine.h"
#include "mainwin/AlarmListModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QMenu;
class QPushButton;
class QTableView;

namespace Ui {
class AlarmListPage;
}

namespace quarvel {

class AlarmListHeader;
class Dialogs;

// What the Test command acts through. A test plays an alarm's effects without touching its
// schedule or its file entry: none of these may snooze, reschedule or power off, and there is
// deliberately no power action among them. An unset effect does nothing.
struct AlarmTestEffects
{
    // The notification window for a test: the record's icon and its message, the caption
    // "Сообщение будильника", no alarm attached (window alarm id 0), the snooze button hidden.
    std::function<void(const AlarmRecord&)> showTest;
    // Forgets the volume an earlier alarm sound saved (SavedVolume := none).
    std::function<void()> forgetSavedVolume;
    // Plays the record's sound as its sound fields say.
    std::function<void(const AlarmRecord&)> playSound;
    // Opens the record's OpenFile with its ParamFile and WindowStyle.
    std::function<void(const AlarmRecord&)> runDocument;
};

// The alarm page of the main window, below its caption bar with the global alarm switch: the list
// of every alarm with its check box, and the commands New, Edit, Delete and Test. The engine
// refills the list after every change of the alarm file; the page writes an alarm only for what
// the user changes.
class AlarmListPage final : public QWidget, public AlarmList
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 18; // at 96 dpi
    static constexpr int kIconSide = 16;  // at 96 dpi

    // Becomes the engine's list and fills itself at once.
    AlarmListPage(AlarmEngine& alarms, Dialogs& dialogs, QWidget* parent = nullptr);
    ~AlarmListPage() override;

    // Makes the list view, its buttons and its menu, once; the main window calls it before it
    // is first shown. The page keeps its rows, sort state and switch without them, so they wait
    // until then (or until something needs them): most runs never show the main window.
    void BuildControls();

    // The editor, opened for a new alarm or for the alarm of that id.
    std::function<void()> OnNewAlarm;
    std::function<void(int id)> OnEditAlarm;
    AlarmTestEffects TestEffects;

    // The sort state for the settings file. Setting it sorts the list without toggling.
    AlarmSortState SortState() const { return m_sort; }
    int AColumn() const { return m_sort.AColumn; }
    bool IsSortUp1() const { return m_sort.IsSortUp1; }
    bool IsSortUp2() const { return m_sort.IsSortUp2; }
    void SetSortState(const AlarmSortState& state);

    // Takes the main window's global alarm switch: the check box `chbEnAlarms` on the caption bar
    // `grpnAlarms`, both owned by the window and outliving the page. A click on the bar works the
    // box; whenever the box changes (also when the settings are loaded into it) the list and the
    // commands follow it; the engine reads it at every tick.
    void AttachGlobalSwitch(QAbstractButton& chbEnAlarms, QWidget& grpnAlarms);
    // The switch's state; on while none is attached.
    bool EnAlarms() const;

    void FillAlarmList(const std::vector<AlarmRow>& rows) override;
    // Sorts by `column` (0-2), inverting that column's direction when `toggle` is set, and marks
    // the header.
    void SortAlarmList(int column, bool toggle);
    // The look of header item `column`: with `image` right of its text when sorted.
    void MarkSortColumn(int column, bool sorted, int image);

    void AskForNewAlarm();
    void EditSelectedAlarm();
    void DeleteSelectedAlarm();
    void TestSelectedAlarm();
    // Edit, Delete and Test are offered exactly when a row is selected and alarms are on.
    void UpdateCommands();

    // The selected row's position, -1 for none, and its alarm.
    int SelectedRow() const;
    std::optional<int> SelectedId() const;
    void SelectRow(int row);

    QTableView& lvAlarms();
    AlarmListModel& Model() { return m_model; }
    AlarmListHeader& Header();
    QMenu& pmAlarms();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildList();
    void FitColumns();
    void BuildMenu();
    QAction* AddMenuItem(const char* name, const QString& text, const QKeySequence& key,
                         void (AlarmListPage::*command)());
    void FollowGlobalSwitch();
    void SortByColumn(int column);
    void EditDoubleClickedAlarm();
    void SwitchAlarm(int id, bool enabled);
    void MarkSortColumns(int image);

    // Null until BuildControls.
    std::unique_ptr<Ui::AlarmListPage> ui;
    AlarmEngine& m_alarms;
    // Whether the engine still exists when the page goes: a parent window may free it first.
    QPointer<AlarmEngine> m_engine;
    Dialogs& m_dialogs;
    AlarmListModel m_model;
    AlarmListHeader* m_header = nullptr;
    QMenu* m_pmAlarms = nullptr;
    QPointer<QAbstractButton> m_chbEnAlarms;
    QPointer<QWidget> m_grpnAlarms;
    bool m_switchAttached = false; // the engine asks this page for the switch
    QAction* pmiEdit = nullptr;
    QAction* pmiNew = nullptr;
    QAction* pmiDelete = nullptr;
    QAction* pmiTest = nullptr;
    AlarmSortState m_sort;
    CaptionCollation m_collation;
};

} // namespace quarvel
