// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clockmodule/ClockModuleApi.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>

class QMenu;
class QWidget;

namespace quarvel {

class Clock;
class ClockModule;
class Screen;
class TrayIcon;

// The main window's options that the desktop clock's messages set and its timer follows.
enum class ClockOption
{
    TrayClock,
    UpTime,
    TwelveHour,
    Date,
    Week,
    Seconds,
    Blink,
    Transparent
};

// What those options are now.
struct ClockOptions
{
    bool trayClock = false; // the desktop clock is on (else the notification icon)
    bool upTime = false;    // the uptime instead of the time of day
    bool twelveHour = false;
    bool seconds = false;
    bool blink = false; // the separators blink every second
};

// What the main window does for the desktop clock's commands.
struct TaskbarHost
{
    std::function<ClockOptions()> options;
    std::function<void(ClockOption option, bool on)> setOption;
    std::function<void()> saveSettings;
    std::function<void()> updateOptionStates;
    std::function<void()> updateSkinOptionStates;
    std::function<void()> pickRandomSkin;
    std::function<void()> showMain;
    std::function<void()> showSync; // the main window on the synchronisation tab
    std::function<void()> showCalendar;
    std::function<void()> newAlarm;
    std::function<void()> toggleTimeZone; // inverts the zone display box
    std::function<void()> openDateTime;   // the desktop's date and time settings
    std::function<void()> exit;
    // Hold the desktop clock's layer and the place the user dragged it to, for the next save.
    std::function<void(bool onTop)> holdClockOnTop;
    std::function<void(QPoint place)> holdClockPlace;
    // The icon stands in for the clock, but the desktop has no notification area to show it in.
    std::function<void()> nothingShown;
};

// The program's side of the desktop clock: exactly one of the module's clock and the
// notification icon is in effect, following `chbTrayClock`. It repaints the clock when its face
// changes (each second with seconds or blinking shown, else each minute) and sleeps while the
// clock is off or a full-screen window covers it; it runs the uptime countdown, answers the
// module's and the icon's messages, and owns the fast menu and the tray menu.
class TaskbarControl final : public QObject
{
    Q_OBJECT
public:
    // Messages of the clock module.
    enum Message : unsigned
    {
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
    TaskbarControl(QWidget& owner, ClockModule& module, const Clock& clock, TaskbarHost host);
    ~TaskbarControl() override;

    // The desktop's notification area and screen; until set there is no icon and no screen is
    // full. A screen that tells of a window leaving full screen brings a covered clock back.
    void SetDesktop(TrayIcon& tray, const Screen& screen);
    void SetTexts(const QByteArray& skinFolder, const QByteArray& scheme);

    // Makes the module re-read the settings and redraw, while the clock is on.
    void RefreshTaskbarClock();
    void SetTaskbarClockEnabled(bool on);
    void ShowTrayIcon();
    void RemoveTrayIcon();
    bool IsFullScreen() const;
    // Neither the clock nor the icon is on the desktop: the icon's turn came on a desktop
    // without a notification area.
    bool NothingShown() const { return m_nothingShown; }
    // From now on the clock is redrawn by the timer `Timer`, which runs only while the clock is
    // on and shown.
    void StartTimer();
    // Arms `Timer` for the next change of the clock's face, or stops it.
    void ArmTimer();
    // One tick of that timer: the countdown, and the clock drawn unless a full-screen window
    // covers it.
    void AdvanceFace();
    // Local time jumped (the clock was set, the zone changed): the clock is drawn anew and timed
    // from the new time.
    void ClockChanged();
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
    void SetOption(ClockOption option, long wParam, const std::function<void()>& states);
    ClockOptions Options() const;
    void Set(ClockOption option, bool on);
    int MsToNextChange(const ClockOptions& options) const;
    void WatchScreen(bool on);
    void Draw();
    void FullScreenChanged();
    static void Call(const std::function<void()>& f);

    QWidget& m_owner;
    ClockModule& m_module;
    const Clock& m_clock;
    TaskbarHost m_host;
    QTimer m_timer;
    bool m_timerStarted = false;
    bool m_covered = false; // a full-screen window was over the clock at the last tick
    TrayIcon* m_tray = nullptr;
    const Screen* m_screen = nullptr;
    QByteArray m_skinFolder;
    QByteArray m_scheme;
    quint8 m_upTimeCountdown = 0;
    bool m_nothingShown = false;
    qsizetype m_lastHourLength = 1; // the characters of the hour last drawn
    QMenu* m_fastMenu = nullptr;
    QMenu* m_trayMenu = nullptr;
};

} // namespace quarvel
