// SPDX-License-Identifier: GPL-3.0-or-later
// The notification window of a fired alarm, NotificationWindow.
#pragma once

#include "alarms/AlarmEngine.h"

#include <QElapsedTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QPlainTextEdit;

namespace Ui {
class NotificationWindow;
}

namespace quarvel {

class AlarmSound;
class ColumnMenu;
class Dialogs;

// The notification window of a fired alarm: caption with the alarm's date, its icon and
// message, OK, a snooze menu, Edit and Close. It keeps the id of the alarm it shows (its tag);
// 0 means none: after a test, or once a second alarm has been appended.
//
// It comes to the front without taking the keyboard from the window the user types in; should
// the window system give it the focus all the same, its keys wait out kKeyGuardMs first.
class NotificationWindow final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHyphens = 45;
    // How long after an alarm appears keys are ignored: an Enter or Space meant for another
    // window, typed as the alarm pops up, would otherwise dismiss it unseen. A second covers
    // a keystroke already on its way and the time to notice the window; the mouse, a screen
    // reader's action, D-Bus and the command line act at once.
    static constexpr int kKeyGuardMs = 1000;

    // OK and snooze act on `alarms`; `editor` is the alarm editor window, whose visibility
    // blocks Edit. All outlive the window.
    NotificationWindow(AlarmEngine& alarms, AlarmSound& sound, Dialogs& dialogs,
                       const QWidget& editor, QWidget* parent = nullptr);
    ~NotificationWindow() override;
    // Makes the controls and the snooze menu, once. An alarm may never fire in a run, so this
    // waits for the first alarm (or anything else that needs them) instead of start-up.
    void BuildControls();
    void setVisible(bool visible) override;

    // Shows `rec`'s message, or appends it when the window is already open.
    void ShowAlarm(const AlarmRecord& rec);
    // The Test command's look: `rec`'s icon and message, no alarm attached, no snooze button.
    void ShowTest(const AlarmRecord& rec);
    // The engine snoozed the window's alarm.
    void Postponed();
    // The snooze menu's choice of `minutes`, as if picked there (its caption, else "N мин.").
    void Snooze(int minutes);
    // The OK button.
    void Confirm() { Acknowledge(); }

    int Tag() const { return m_tag; }
    // Clears the icon to white and draws alarm icon `number` (0-32) into it.
    void ShowIcon(int number);
    // A vertical scroll bar exactly when the message has more lines than the memo shows.
    void UpdateScrollBar();
    // The memo's lines as it wraps them.
    static int LineCount(const QPlainTextEdit& memo);
    // Whole lines the memo's text area can show.
    static int VisibleLineCount(const QPlainTextEdit& memo);

    ColumnMenu& pmReminder();
    // Whether keys are still ignored after the window appeared or was activated.
    bool KeysGuarded() const;
    // The caption bar's text, which is also the window's title.
    QString Caption() const;

signals:
    // Edit was chosen for alarm `id` (the window has already closed and stopped the sound):
    // start-up connects the alarm editor's EditAlarm(id, not new) to it.
    void EditRequested(int id);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildSnoozeMenu();
    void ApplyLook();
    void PresentAtFront();
    void StopSound();

    void PrepareForShowing();
    void ResetAfterClosing();
    void Acknowledge();
    void CloseNotification();
    void EditFiredAlarm();
    void ShowSnoozeMenu();
    void ChooseNoSnooze();
    // The handler of every snooze item; the item carries its minutes.
    void ChooseSnooze(QAction* item);
    void StartDrag(QMouseEvent* press);
    void SetCaption(const QString& caption);
    void AnnounceAlarm();
    bool event(QEvent* event) override;

    // Null until BuildControls.
    std::unique_ptr<Ui::NotificationWindow> ui;
    ColumnMenu* m_pmReminder = nullptr;
    QAction* pmiNONE = nullptr;
    AlarmSound& m_sound;
    Dialogs& m_dialogs;
    const QWidget& m_editor;
    AlarmEngine& m_alarms;
    int m_tag = 0;
    // Where a drag grabbed the window, for window managers that cannot move it themselves.
    std::optional<QPoint> m_grab;
    // Since the window last appeared, or the window system activated it right after.
    QElapsedTimer m_keyGuard;
};

} // namespace quarvel
