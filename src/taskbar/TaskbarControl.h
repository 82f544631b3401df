#pragma once

#include "clockmodule/ClockModuleApi.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>

#include <functional>

class QAbstractButton;
class QMenu;
class QWidget;

namespace quarvel {

class Clock;
class ClockModule;
class Screen;
class TrayIcon;

// The option boxes of the main window that the desktop clock's messages and timer act on.
struct TaskbarBoxes
{
    QAbstractButton* trayClock; // chbTrayClock
    QAbstractButton* upTime;    // chbUpTime
    QAbstractButton* twelveHour;
    QAbstractButton* date;
    QAbstractButton* week;
    QAbstractButton* seconds;
    QAbstractButton* trans;
};

// What the main window does for the desktop clock's commands.
struct TaskbarHost
{
    std::function<void()> saveSettings;
    std::function<void()> updateOptionStates;
    std::function<void()> updateSkinOptionStates;
    std::function<void()> pickRandomSkin;
    std::function<void()> showMain;
    std::function<void()> showSync;       // the main window on the synchronisation tab
    std::function<void()> showCalendar;
    std::function<void()> newAlarm;
    std::function<void()> toggleTimeZone; // inverts the zone display box
    std::function<void()> openDateTime;   // the desktop's date and time settings
    std::function<void()> exit;
    // Hold the desktop clock's layer and the place the user dragged it to, for the next save.
    std::function<void(bool onTop)> holdClockOnTop;
    std::function<void(QPoint place)> holdClockPlace;
};

// The program's side of the desktop clock: exactly one of the module's clock and the
// notification icon is in effect, following `chbTrayClock`. It repaints the clock every second,
// runs the uptime countdown, answers the module's and the icon's messages, and owns the fast
// menu and the tray menu.
class TaskbarControl final : public QObject
{
    Q_OBJECT
public:
    // Messages of the clock module.
    enum Message : unsigned {
        kMsgExit = 0x0464,
        kMsgShowMain = 0x0465,
        kMsgShowSync = 0x0466,
        kMsgRandomSkin = 0x0467,
        kMsgUpTime = 0x0468,
        kMsgUpTime5 = 0x0469,
        kMsgDate = 0x046A,
        kMsgWeek = 0x046B,
        kMsgSeconds = 0x046C,
        kMsgTwelveHour = 0x046D,
        kMsgTransparent = 0x046E,
        kMsgCalendar = 0x046F,
        kMsgFastMenu = 0x0470,
        kMsgNewAlarm = 0x0471,
        kMsgClockOff = 0x0472,
        kMsgTimeZone = 0x0474,
        kMsgClockOnTop = QUARVEL_CLOCK_MSG_ON_TOP,
        kMsgClockMoved = QUARVEL_CLOCK_MSG_MOVED,
    };

    // `owner` is the main window (the menus' parent). The skin and scheme texts stay the
    // module's for as long as the clock is shown.
    TaskbarControl(QWidget& owner, ClockModule& module, const Clock& clock, TaskbarBoxes boxes,
                   TaskbarHost host);
    ~TaskbarControl() override;

    // The desktop's notification area and screen; until set there is no icon and no screen is
    // full.
    void SetDesktop(TrayIcon& tray, const Screen& screen);
    void SetTexts(const QByteArray& skinFolder, const QByteArray& scheme);

    // Makes the module re-read the settings and redraw, while the clock is on.
    void RefreshTaskbarClock();
    void SetTaskbarClockEnabled(bool on);
    void ShowTrayIcon();
    void RemoveTrayIcon();
    bool IsFullScreen() const;
    // One tick of the main window's second timer.
    void TimerTimer();
    void HandleModuleMessage(unsigned message, long wParam);
    // The notification icon's callback message.
    void HandleTrayMessage(quint32 message, quint32 identifier, quint32 event);
    // The notification area came back: the module is loaded afresh and the clock or the icon
    // shown again.
    void TaskbarCreated();
    // The "Время/Длительность работы ПК" toggle and the 5-second uptime display.
    void ToggleUpTime();
    void UpTimeFor5Seconds();
    // The switch's own click: the box already shows the new state.
    void TrayClockClicked();

    QMenu* pmFastMenu() const { return m_fastMenu; }
    QMenu* pmTray() const { return m_trayMenu; }
    quint8 UpTimeCountdown() const { return m_upTimeCountdown; }

private:
    void CreateMenus();
    void ShowClockOrIcon();
    void SetOption(QAbstractButton* box, long wParam, const std::function<void()>& states);
    static void Call(const std::function<void()>& f);

    QWidget& m_owner;
    ClockModule& m_module;
    const Clock& m_clock;
    TaskbarBoxes m_boxes;
    TaskbarHost m_host;
    TrayIcon* m_tray = nullptr;
    const Screen* m_screen = nullptr;
    QByteArray m_skinFolder;
    QByteArray m_scheme;
    quint8 m_upTimeCountdown = 0;
    quint16 m_lastHour = 0;
    QMenu* m_fastMenu = nullptr;
    QMenu* m_trayMenu = nullptr;
};

} // namespace quarvel
