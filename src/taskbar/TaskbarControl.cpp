// SPDX-License-Identifier: GPL-3.0-or-later
#include "taskbar/TaskbarControl.h"

#include "base/ClockHour.h"
#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "platform/Clock.h"
#include "platform/Screen.h"
#include "platform/TrayIcon.h"
#include "taskbar/ClockModule.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quarvel {
namespace {

const QString kTip = QStringLiteral("Кварвел");

// From a clock that reads `nowMs` to its next whole multiple of `periodMs`: never before it, so
// that the face drawn then is the new one.
qint64 ToBoundary(qint64 nowMs, qint64 periodMs)
{
    return periodMs - nowMs % periodMs;
}

} // namespace

TaskbarControl::TaskbarControl(QWidget& owner, ClockModule& module, const Clock& clock,
                               TaskbarHost host)
    : QObject(&owner), m_owner(owner), m_module(module), m_clock(clock), m_host(std::move(host))
{
    CreateMenus();
    m_timer.setParent(this);
    m_timer.setObjectName(QStringLiteral("Timer"));
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % late: a face drawn 50 ms after its second is seen late.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { Guarded([this] { AdvanceFace(); }); });
}

TaskbarControl::~TaskbarControl() = default;

void TaskbarControl::Call(const std::function<void()>& f)
{
    if (f)
        f();
}

ClockOptions TaskbarControl::Options() const
{
    return m_host.options ? m_host.options() : ClockOptions{};
}

void TaskbarControl::Set(ClockOption option, bool on)
{
    if (m_host.setOption)
        m_host.setOption(option, on);
}

void TaskbarControl::CreateMenus()
{
    const auto item = [this](QMenu* menu, const char* name, const QString& text,
                             std::function<void()> action) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [action] { Guarded([&] { action(); }); });
        return a;
    };
    const auto host = [](const std::function<void()>& f) { return [&f] { Call(f); }; };

    m_fastMenu = new QMenu(&m_owner);
    m_fastMenu->setObjectName(QStringLiteral("pmFastMenu"));
    m_fastMenu->setDefaultAction(item(m_fastMenu, "imnShowMain", kTip, host(m_host.showMain)));
    item(m_fastMenu, "imnUpTime", QStringLiteral("Время/Длительность работы ПК"),
         [this] { ToggleUpTime(); });
    item(m_fastMenu, "imnUpTime5sec", QStringLiteral("Длительность работы ПК на 5 сек."),
         [this] { UpTimeFor5Seconds(); });
    item(m_fastMenu, "imnRndSkin", QStringLiteral("Случайный скин"), host(m_host.pickRandomSkin));
    item(m_fastMenu, "imnAtom", QStringLiteral("Атомные часы"), host(m_host.showSync));
    item(m_fastMenu, "imnDT", QStringLiteral("Установка Даты и Времени"),
         host(m_host.openDateTime));
    item(m_fastMenu, "imnCalendar", QStringLiteral("Календарь"), host(m_host.showCalendar));

    m_trayMenu = new QMenu(&m_owner);
    m_trayMenu->setObjectName(QStringLiteral("pmTray"));
    m_trayMenu->setDefaultAction(
        item(m_trayMenu, "spmMainDialog", QStringLiteral("Main dialog..."), host(m_host.showMain)));
    m_trayMenu->addSeparator();
    item(m_trayMenu, "spmNewAlarm", QStringLiteral("New Alarm"), host(m_host.newAlarm));
    item(m_trayMenu, "spmAtomicClock", QStringLiteral("Atomic Clock"), host(m_host.showSync));
    item(m_trayMenu, "spmTrayClock", QStringLiteral("Tray Clock"),
         [this] { SetTaskbarClockEnabled(true); });
    item(m_trayMenu, "spmDateTime", QStringLiteral("Date/Time Properties"),
         host(m_host.openDateTime));
    item(m_trayMenu, "spmCalendar", QStringLiteral("Calendar"), host(m_host.showCalendar));
    m_trayMenu->addSeparator();
    item(m_trayMenu, "spmExit", QStringLiteral("Exit"), host(m_host.exit))
        ->setShortcut(QKeySequence(QStringLiteral("Alt+F4")));
}

void TaskbarControl::SetDesktop(TrayIcon& tray, const Screen& screen)
{
    m_tray = &tray;
    m_screen = &screen;
    tray.SetMenu(*m_trayMenu);
    connect(&tray, &TrayIcon::IconMessage, this,
            [this](quint32 message, quint32 identifier, quint32 event) {
                Guarded([&] { HandleTrayMessage(message, identifier, event); });
            });
    connect(&tray, &TrayIcon::TaskbarCreated, this,
            [this] { Guarded([this] { TaskbarCreated(); }); });
    WatchScreen(Options().trayClock);
}

// Only a clock that is on needs to hear of full-screen windows.
void TaskbarControl::WatchScreen(bool on)
{
    if (m_screen == nullptr)
        return;
    if (on)
        m_screen->WatchFullScreen([this] { Guarded([this] { FullScreenChanged(); }); });
    else
        m_screen->WatchFullScreen({});
}

void TaskbarControl::SetTexts(const QByteArray& skinFolder, const QByteArray& scheme)
{
    m_skinFolder = skinFolder;
    m_scheme = scheme;
}

// There is no system clock beside ours to invalidate on this desktop: the restart is all.
void TaskbarControl::RefreshTaskbarClock()
{
    if (!Options().trayClock)
        return;
    m_module.Restart(m_skinFolder);
    m_module.Repaint();
    ArmTimer(); // the options that set how often the face changes may have changed
}

void TaskbarControl::SetTaskbarClockEnabled(bool on)
{
    Set(ClockOption::TrayClock, on);
    Call(m_host.updateSkinOptionStates);
    Call(m_host.saveSettings);
    m_covered = false; // a clock shown anew is asked about afresh at its first tick
    WatchScreen(on);
    if (on) {
        ShowClockOrIcon();
    } else {
        m_module.KillHooks();
        ShowTrayIcon();
    }
    ArmTimer();
}

// A module that is missing or turns the program down shows no clock: the icon stands in for it
// as for a clock switched off, and the switch keeps the user's choice for when the module is back.
void TaskbarControl::ShowClockOrIcon()
{
    m_module.SetClockTray30(-1, m_skinFolder, m_scheme);
    if (m_module.IsAvailable())
        RemoveTrayIcon();
    else
        ShowTrayIcon();
}

void TaskbarControl::TrayClockClicked()
{
    Call(m_host.updateSkinOptionStates);
    Call(m_host.saveSettings);
    RefreshTaskbarClock();
    SetTaskbarClockEnabled(Options().trayClock);
}

void TaskbarControl::ShowTrayIcon()
{
    if (!m_tray)
        return;
    // A desktop without a notification area gets the icon when one comes; until then the owner
    // hears that nothing of the program shows.
    m_nothingShown = !m_tray->Show(QIcon(QStringLiteral(":/art/app/tray_16.png")), kTip);
    if (m_nothingShown)
        Call(m_host.nothingShown);
}

void TaskbarControl::RemoveTrayIcon()
{
    m_nothingShown = false;
    if (m_tray)
        m_tray->Remove();
}

// The clock keeps to the bottom-right corner of the primary screen's free area: the monitor
// that holds that corner is the one a full-screen window would cover it on.
bool TaskbarControl::IsFullScreen() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!m_screen || primary == nullptr)
        return false;
    return m_screen->IsFullScreen(QRect(primary->availableGeometry().bottomRight(), QSize(1, 1)));
}

void TaskbarControl::StartTimer()
{
    m_timerStarted = true;
    ArmTimer();
}

// Nothing of the clock wakes the program while it is off or covered: a covered clock comes back
// when the screen tells of a change.
void TaskbarControl::ArmTimer()
{
    const ClockOptions options = Options();
    if (!m_timerStarted || !options.trayClock || m_covered) {
        m_timer.stop();
        return;
    }
    m_timer.start(MsToNextChange(options));
}

// The face changes each second with the seconds, the blinking separators or the 5-second
// uptime shown; else each minute of the wall clock (the time, the date, the second zone) and,
// for the uptime, of the boot clock.
int TaskbarControl::MsToNextChange(const ClockOptions& options) const
{
    const bool everySecond =
        options.blink || m_upTimeCountdown > 0 || (options.seconds && !options.upTime);
    const auto localMs = static_cast<qint64>(std::floor(m_clock.Now() * 86400000.0));
    qint64 wait = ToBoundary(localMs, everySecond ? 1000 : 60000);
    // The uptime counts on the boot clock, whose seconds do not begin with the wall clock's.
    const auto upMs = static_cast<qint64>(std::floor(m_clock.UpSeconds() * 1000.0));
    if (options.upTime)
        wait = std::min(wait, ToBoundary(upMs, options.seconds ? 1000 : 60000));
    return static_cast<int>(wait);
}

void TaskbarControl::AdvanceFace()
{
    if (!Options().trayClock)
        return;
    if (m_upTimeCountdown > 0 && --m_upTimeCountdown == 0) {
        Set(ClockOption::UpTime, false);
        Call(m_host.saveSettings);
        RefreshTaskbarClock();
    }
    Draw();
    ArmTimer();
}

// The full-screen question is asked only here, when the clock would be drawn.
void TaskbarControl::Draw()
{
    m_covered = IsFullScreen();
    if (!m_covered)
        m_module.Repaint();
    // The clock's width follows the length of the hour the face draws; the module measures only
    // on a restart. A leading zero keeps the hour two wide, so its length changes only without.
    const int hour = DecodeTime(m_clock.Now()).hour;
    const qsizetype length = HourText(DisplayHour(hour, Options().twelveHour), false).size();
    if (length != m_lastHourLength)
        RefreshTaskbarClock();
    m_lastHourLength = length;
}

void TaskbarControl::ClockChanged()
{
    if (!m_timer.isActive())
        return; // off, covered or not started: the next drawing reads the clock anew
    Draw();
    ArmTimer();
}

void TaskbarControl::FullScreenChanged()
{
    if (!m_covered || !Options().trayClock)
        return;
    Draw();
    ArmTimer();
}

void TaskbarControl::ToggleUpTime()
{
    Set(ClockOption::UpTime, !Options().upTime);
    Call(m_host.updateOptionStates);
    Call(m_host.saveSettings);
    RefreshTaskbarClock();
}

void TaskbarControl::UpTimeFor5Seconds()
{
    if (Options().upTime)
        return;
    m_upTimeCountdown = 5;
    Set(ClockOption::UpTime, true);
    Call(m_host.saveSettings);
    RefreshTaskbarClock();
}

void TaskbarControl::SetOption(ClockOption option, long wParam, const std::function<void()>& states)
{
    Set(option, wParam == 1);
    Call(states);
    Call(m_host.saveSettings);
    RefreshTaskbarClock();
}

void TaskbarControl::HandleModuleMessage(unsigned message, long wParam)
{
    switch (message) {
    case kMsgExit:
        Call(m_host.exit);
        break;
    case kMsgShowMain:
        Call(m_host.showMain);
        break;
    case kMsgShowSync:
        Call(m_host.showSync);
        break;
    case kMsgRandomSkin:
        Call(m_host.pickRandomSkin);
        break;
    case kMsgUpTime:
        ToggleUpTime();
        break;
    case kMsgUpTime5:
        UpTimeFor5Seconds();
        break;
    case kMsgDate:
        SetOption(ClockOption::Date, wParam, m_host.updateOptionStates);
        break;
    case kMsgWeek:
        SetOption(ClockOption::Week, wParam, m_host.updateOptionStates);
        break;
    case kMsgSeconds:
        SetOption(ClockOption::Seconds, wParam, m_host.updateOptionStates);
        break;
    case kMsgTwelveHour:
        SetOption(ClockOption::TwelveHour, wParam, m_host.updateOptionStates);
        break;
    case kMsgTransparent:
        SetOption(ClockOption::Transparent, wParam, m_host.updateSkinOptionStates);
        break;
    case kMsgCalendar:
        Call(m_host.showCalendar);
        break;
    case kMsgFastMenu:
        m_owner.raise();
        m_owner.activateWindow();
        m_fastMenu->popup(QCursor::pos());
        break;
    case kMsgNewAlarm:
        Call(m_host.newAlarm);
        break;
    case kMsgClockOff:
        SetTaskbarClockEnabled(false);
        break;
    case kMsgTimeZone:
        Call(m_host.toggleTimeZone);
        Call(m_host.saveSettings);
        RefreshTaskbarClock();
        break;
    // What the clock chose for itself is saved, and the clock restarted on it as on any option,
    // so that a restart asked meanwhile cannot leave it on the old value.
    case kMsgClockOnTop:
        if (m_host.holdClockOnTop)
            m_host.holdClockOnTop(wParam == 1);
        Call(m_host.saveSettings);
        RefreshTaskbarClock();
        break;
    case kMsgClockMoved:
        if (m_host.holdClockPlace)
            m_host.holdClockPlace(QPoint(QuarvelClockPlaceX(wParam), QuarvelClockPlaceY(wParam)));
        Call(m_host.saveSettings);
        RefreshTaskbarClock();
        break;
    default:
        break; // 0x0473 and anything else: not ours
    }
}

void TaskbarControl::HandleTrayMessage(quint32 message, quint32 identifier, quint32 event)
{
    if (message != TrayIcon::kCallbackMessage || identifier != TrayIcon::kIconId)
        return;
    if (event == TrayIcon::kRightButtonDown)
        m_trayMenu->popup(QCursor::pos());
    else if (event == TrayIcon::kLeftButtonDown)
        Call(m_host.showMain);
}

// The fresh module knows nothing of the old clock; what is shown again follows the switch, so
// that the clock and the icon never stand side by side.
void TaskbarControl::TaskbarCreated()
{
    m_module.Reload();
    if (Options().trayClock)
        ShowClockOrIcon();
    else
        ShowTrayIcon();
}

} // namespace quarvel
