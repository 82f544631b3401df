// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/LogindPower.h"
#include "platform/linux/QtTrayIcon.h"
#include "platform/linux/X11Screen.h"

#include "DbusDaemon.h"
#include "PrintTo.h"
#include "RunEvents.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QPixmap>
#include <QProcess>
#include <QTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <vector>

namespace quarvel {
namespace {

// A plain xcb client on the test's display, standing in for other programs and for the
// window manager: it makes windows and sets the properties a window manager would set.
class Client final
{
public:
    // Connects to the display that DISPLAY names, since the name passed is null, and keeps the
    // first screen of the server's setup; every size and root window below refers to that screen.
    Client() : m_c(xcb_connect(nullptr, nullptr))
    {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    }
    // Copying is deleted, so each connection has one owner and is disconnected exactly once.
    ~Client() { xcb_disconnect(m_c); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    xcb_connection_t* c() const { return m_c; }
    xcb_window_t Root() const { return m_screen->root; }
    QSize ScreenSize() const { return {m_screen->width_in_pixels, m_screen->height_in_pixels}; }

    // Interning with only_if_exists set to 0 creates the atom if the server lacks it. Each call is
    // one round trip, and the reply is freed before its value is returned.
    xcb_atom_t Atom(const char* name) const
    {
        auto* reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }
    // Creates an unbordered child of the root with the root visual and maps it at once. The
    // rectangle is narrowed to the 16-bit fields the protocol uses.
    xcb_window_t Window(QRect rect)
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, Root(), int16_t(rect.x()),
                          int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        xcb_map_window(m_c, w);
        return w;
    }
    // Replaces the whole property with 32-bit items, one per value. It serves for atom lists such
    // as _NET_WM_STATE and for window ids such as _NET_ACTIVE_WINDOW.
    void SetAtoms(xcb_window_t w, const char* property, xcb_atom_t type,
                  const std::vector<uint32_t>& values)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, Atom(property), type, 32,
                            uint32_t(values.size()), values.data());
    }
    // Replies arrive in request order, so by the time this round trip returns, the server has
    // handled every earlier request. Only then can another connection, such as X11Screen's, see
    // the change.
    void Sync() const
    {
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

private:
    xcb_connection_t* m_c;
    xcb_screen_t* m_screen = nullptr;
};

// The screen split into two monitors side by side, as a wide desktop on two displays is.
QRect LeftHalf(QSize screen)
{
    return {0, 0, screen.width() / 2, screen.height()};
}
QRect RightHalf(QSize screen)
{
    // The width is the rest rather than half again, so odd widths leave no gap. A width of 1025
    // gives a left half 512 wide and a right half from 512 that is 513 wide.
    return {screen.width() / 2, 0, screen.width() - screen.width() / 2, screen.height()};
}

// One row of the parameterised table: where the active window lies, whether it has the full-screen
// flag, which monitor holds the clock, and what ActiveWindowFills should answer.
struct FullScreenCase
{
    const char* name;
    QRect (*active)(QSize);  // the active window
    bool fullScreenState;    // it carries _NET_WM_STATE_FULLSCREEN
    QRect (*monitor)(QSize); // the monitor that holds the clock
    bool expected;
};

QRect Whole(QSize screen)
{
    return {QPoint(0, 0), screen};
}

class FullScreenTest : public ::testing::TestWithParam<FullScreenCase>
{
};

// Each case makes its window, marks it active on the root and syncs before a fresh X11Screen is
// asked. It then destroys the window and clears the active property, so the next case starts with
// no active window.
TEST_P(FullScreenTest, ActiveWindowMustFillTheClocksMonitor)
{
    const FullScreenCase& c = GetParam();
    Client x;
    const QSize size = x.ScreenSize();
    const xcb_window_t window = x.Window(c.active(size));
    // _NET_WM_STATE_ABOVE is set in both branches, so a case without the flag still carries a
    // state property, just not the full-screen atom.
    x.SetAtoms(window, "_NET_WM_STATE", XCB_ATOM_ATOM,
               c.fullScreenState ? std::vector<uint32_t>{x.Atom("_NET_WM_STATE_ABOVE"),
                                                         x.Atom("_NET_WM_STATE_FULLSCREEN")}
                                 : std::vector<uint32_t>{x.Atom("_NET_WM_STATE_ABOVE")});
    x.SetAtoms(x.Root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {window});
    x.Sync();

    EXPECT_EQ(X11Screen().ActiveWindowFills(c.monitor(size)), c.expected) << c.name;
    xcb_destroy_window(x.c(), window);
    xcb_delete_property(x.c(), x.Root(), x.Atom("_NET_ACTIVE_WINDOW"));
    x.Sync();
}

// By the expected column, the flag counts when the window covers the clock's monitor, even if it
// spills past it ("across both"). Without the flag only an exact match counts, so Whole against
// LeftHalf is false. A flagged window that is smaller or shifted by 10 pixels is also false.
INSTANTIATE_TEST_SUITE_P(
    Windows, FullScreenTest,
    ::testing::Values(
        FullScreenCase{"full-screen on the clock's monitor", LeftHalf, true, LeftHalf, true},
        FullScreenCase{"full-screen on the other monitor", LeftHalf, true, RightHalf, false},
        FullScreenCase{"full-screen across both", Whole, true, RightHalf, true},
        FullScreenCase{"exactly the monitor, no state", RightHalf, false, RightHalf, true},
        FullScreenCase{"exactly the screen, no state", Whole, false, Whole, true},
        FullScreenCase{"larger than the monitor, no state", Whole, false, LeftHalf, false},
        FullScreenCase{"full-screen state, smaller", [](QSize) { return QRect(0, 0, 100, 80); },
                       true, LeftHalf, false},
        FullScreenCase{"full-screen state, moved off",
                       [](QSize s) { return LeftHalf(s).translated(10, 0); }, true, LeftHalf,
                       false},
        FullScreenCase{"normal window", [](QSize) { return QRect(20, 20, 200, 100); }, false,
                       LeftHalf, false}));

// The monitor is picked by the clock's centre. {1000, 740, 100, 28} has its centre x at 1050, so
// it belongs to the right monitor. A centre on no monitor goes by the larger overlap, and with no
// overlap at all the first monitor is the answer.
TEST(X11ScreenTest, TheClocksMonitorIsTheOneHoldingItsCentre)
{
    const std::vector<QRect> two{{0, 0, 1024, 768}, {1024, 0, 1024, 768}};
    const struct
    {
        const char* name;
        QRect clock;
        QRect expected;
    } cases[] = {{"right, bottom corner", {1900, 740, 100, 28}, two[1]},
                 {"left, bottom corner", {10, 740, 100, 28}, two[0]},
                 {"across the seam, centre right", {1000, 740, 100, 28}, two[1]},
                 {"centre outside, mostly left", {-60, 740, 100, 28}, two[0]},
                 {"centre outside, mostly right", {2000, 740, 60, 28}, two[1]},
                 {"nowhere near", {5000, 5000, 10, 10}, two[0]}};
    for (const auto& c : cases)
        EXPECT_EQ(X11Screen::MonitorHolding(two, c.clock), c.expected) << c.name;
    // With no monitors the answer is an empty rectangle.
    EXPECT_TRUE(X11Screen::MonitorHolding({}, QRect(0, 0, 10, 10)).isEmpty());
}

// On this single-screen server, Monitors is asked to report the whole screen as its one monitor.
TEST(X11ScreenTest, OneMonitorIsTheWholeScreen)
{
    Client x;
    const QRect screen(QPoint(0, 0), x.ScreenSize());
    X11Screen answer;
    ASSERT_EQ(answer.Monitors(), std::vector<QRect>{screen});
    const xcb_window_t full = x.Window(screen);
    x.SetAtoms(full, "_NET_WM_STATE", XCB_ATOM_ATOM, {x.Atom("_NET_WM_STATE_FULLSCREEN")});
    x.SetAtoms(x.Root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {full});
    x.Sync();
    // QRect::right() is x + width − 1. On a 1024x768 screen this clock is (943, 743, 80, 24),
    // which lies within the last column and row.
    const QRect clock(screen.right() - 80, screen.bottom() - 24, 80, 24);
    // Asking twice checks that a second question gives the same answer as the first.
    EXPECT_TRUE(answer.IsFullScreen(clock)) << "at the first question";
    EXPECT_TRUE(answer.IsFullScreen(clock));
    xcb_delete_property(x.c(), x.Root(), x.Atom("_NET_ACTIVE_WINDOW"));
    x.Sync();
    EXPECT_FALSE(answer.IsFullScreen(clock)) << "full-screen, but nothing says it is active";
    EXPECT_FALSE(answer.IsFullScreen(clock));
    xcb_destroy_window(x.c(), full);
    x.Sync();
}

// Watched, the full-screen answer is asked again only when the display tells of a change, and
// the watcher hears of each change: the window leaving full screen, shrinking, going, another
// one active. Nothing comes while nothing changes, nor after the watch ends.
TEST(X11ScreenTest, TheWatcherHearsOfEachChangeAndOfNothingElse)
{
    Client x;
    const QRect screen(QPoint(0, 0), x.ScreenSize());
    const QRect clock(screen.right() - 80, screen.bottom() - 24, 80, 24);
    const xcb_atom_t state = x.Atom("_NET_WM_STATE");
    const xcb_atom_t full = x.Atom("_NET_WM_STATE_FULLSCREEN");
    const auto fullWindow = [&] {
        // adjusted(0,0,0,1) makes the window one pixel taller than the screen. Only the flag makes
        // it full screen, so dropping the flag must flip the answer.
        const xcb_window_t w = x.Window(screen.adjusted(0, 0, 0, 1)); // not exactly the screen
        x.SetAtoms(w, "_NET_WM_STATE", XCB_ATOM_ATOM, {full});
        x.SetAtoms(x.Root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {w});
        return w;
    };
    xcb_window_t window = fullWindow();
    x.Sync();
    X11Screen answer;
    int told = 0;
    // The callback only counts notices, so told shows how many the display's changes caused.
    answer.WatchFullScreen([&] { ++told; });
    ASSERT_TRUE(answer.IsFullScreen(clock));
    RunEventsFor(300);
    EXPECT_EQ(told, 0) << "nothing changed";

    // Each lambda is one way to stop being full screen: drop the flag, shrink to half height,
    // destroy the window, or make a new 100x100 window active.
    const std::function<void()> changes[] = {
        [&] { xcb_delete_property(x.c(), window, state); },
        [&] {
            const uint32_t height = uint32_t(screen.height() / 2);
            xcb_configure_window(x.c(), window, XCB_CONFIG_WINDOW_HEIGHT, &height);
        },
        [&] { xcb_destroy_window(x.c(), window); },
        [&] {
            x.SetAtoms(x.Root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW,
                       {x.Window(QRect(0, 0, 100, 100))});
        },
    };
    // Making a fresh full window is itself a change. The events are run and told is reset before
    // the change, so only the change's own notices are counted.
    for (const auto& change : changes) {
        window = fullWindow();
        x.Sync();
        RunEventsFor(100);
        ASSERT_TRUE(answer.IsFullScreen(clock));
        told = 0;
        change();
        x.Sync();
        QElapsedTimer waited;
        waited.start();
        // Waits up to five seconds in 20 ms slices, stopping at the first notice.
        while (told == 0 && waited.elapsed() < 5000)
            RunEventsFor(20);
        // The pointer difference is the change's index in the array, printed to name the failing
        // case.
        EXPECT_GE(told, 1) << "change " << (&change - changes);
        EXPECT_FALSE(answer.IsFullScreen(clock)) << "change " << (&change - changes);
    }
    // An empty function ends the watch.
    answer.WatchFullScreen({});
    told = 0;
    window = fullWindow();
    x.Sync();
    RunEventsFor(300);
    EXPECT_EQ(told, 0) << "the watch has ended";
    EXPECT_TRUE(answer.IsFullScreen(clock)) << "unwatched, each question asks";
    xcb_destroy_window(x.c(), window);
    x.Sync();
}

// An X server on a display number of the test's choosing, so that it can come back there.
class XvfbOn final
{
public:
    // Xvfb is started on the chosen display. Readiness is then probed by connecting up to 100
    // times, 50 ms apart, which is about five seconds at most.
    XvfbOn(const QByteArray& display, const QString& size)
    {
        m_server.start(QStringLiteral("Xvfb"),
                       {QString::fromLatin1(display), QStringLiteral("-screen"),
                        QStringLiteral("0"), size, QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"),
                        // the probe below leaving must not reset the server
                        QStringLiteral("-noreset")});
        for (int i = 0; i < 100; ++i) {
            xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
            const bool up = xcb_connection_has_error(c) == 0;
            xcb_disconnect(c);
            if (up)
                return;
            RunEventsFor(50);
        }
    }
    // Asks the server to terminate and waits up to five seconds for it to exit.
    ~XvfbOn()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    XvfbOn(const XvfbOn&) = delete;
    XvfbOn& operator=(const XvfbOn&) = delete;

private:
    QProcess m_server;
};

TEST(X11ScreenTest, AConnectionThatBrokeIsReplacedAtTheNextQuestion)
{
    // The display number is 300 plus the pid modulo 300, so it falls in 300–599, stepping past
    // numbers that already have a lock file. A pid of 12345 starts at :345.
    int number = 300 + int(::getpid() % 300);
    while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
        ++number;
    const QByteArray display = ':' + QByteArray::number(number);
    // The X11Screen is bound to the display name before any server runs there.
    const X11Screen screen(display);
    {
        // The server lives only in this block, so the next question meets a connection whose
        // server has gone.
        XvfbOn server(display, QStringLiteral("640x480x24"));
        EXPECT_EQ(screen.Monitors(), std::vector<QRect>{QRect(0, 0, 640, 480)});
    }
    EXPECT_TRUE(screen.Monitors().empty()) << "the server has gone";
    // The new server has another size, so 800x600 shows that a fresh connection was made, not a
    // stale answer reused.
    XvfbOn again(display, QStringLiteral("800x600x24"));
    EXPECT_EQ(screen.Monitors(), std::vector<QRect>{QRect(0, 0, 800, 600)});
}

TEST(X11ScreenTest, NoDisplayIsNotFullScreen)
{
    // An unreachable display gives false or empty answers instead of failing.
    const X11Screen nowhere("nowhere:99");
    EXPECT_FALSE(nowhere.IsFullScreen(QRect(0, 0, 80, 24)));
    EXPECT_FALSE(nowhere.PerPixelAlphaAvailable());
    EXPECT_TRUE(nowhere.Monitors().empty());
}

// Per-pixel alpha is decided by whether anyone owns _NET_WM_CM_S0. A fresh X11Screen is made for
// each question.
TEST(X11ScreenTest, PerPixelAlphaFollowsTheCompositingManagerSelection)
{
    EXPECT_FALSE(X11Screen().PerPixelAlphaAvailable()) << "a bare Xvfb has no compositor";
    Client compositor;
    const xcb_window_t owner = compositor.Window(QRect(0, 0, 1, 1));
    xcb_set_selection_owner(compositor.c(), owner, compositor.Atom("_NET_WM_CM_S0"),
                            XCB_CURRENT_TIME);
    compositor.Sync();
    EXPECT_TRUE(X11Screen().PerPixelAlphaAvailable());
    xcb_destroy_window(compositor.c(), owner); // the selection goes with its window
    compositor.Sync();
    EXPECT_FALSE(X11Screen().PerPixelAlphaAvailable());
}

// Debian's Xvfb is built without DPMS, so here the display has no power control to switch;
// on a server with DPMS the same test checks that the display was forced off.
TEST(LogindPowerTest, MonitorOffForcesTheDisplayOffWhereTheServerCan)
{
    Client x;
    // The extension data is null or not present when the server lacks DPMS; that decides which
    // branch runs below.
    const xcb_query_extension_reply_t* dpms = xcb_get_extension_data(x.c(), &xcb_dpms_id);
    // No D-Bus is needed for the display: the buses are never used here.
    const QDBusConnection unused(QStringLiteral("unused"));
    LogindPower power(unused, unused);
    // With a display that cannot be reached, MonitorOff reports failure.
    EXPECT_FALSE(LogindPower(unused, unused, "nowhere:99").MonitorOff());
    if (dpms == nullptr || !dpms->present) {
        EXPECT_FALSE(power.MonitorOff()) << "nothing to switch is no success";
        return;
    }
    EXPECT_TRUE(power.MonitorOff());
    // Reads the server's DPMS state back. The power level must be off and DPMS enabled.
    auto* after = xcb_dpms_info_reply(x.c(), xcb_dpms_info(x.c()), nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->power_level, XCB_DPMS_DPMS_MODE_OFF);
    EXPECT_TRUE(after->state);
    std::free(after);
    // The display is forced on again so later tests on the same server do not start with it off.
    xcb_dpms_force_level(x.c(), XCB_DPMS_DPMS_MODE_ON);
    x.Sync();
}

// A notification area of the X kind: it takes the tray selection while it runs.
class TrayPanel final
{
public:
    // m_x is declared before m_owner, so it is built first, and m_owner's initialiser relies on
    // that. The 1x1 window owns the tray selection for the panel's lifetime.
    TrayPanel() : m_owner(m_x.Window(QRect(0, 0, 1, 1)))
    {
        xcb_set_selection_owner(m_x.c(), m_owner, m_x.Atom("_NET_SYSTEM_TRAY_S0"),
                                XCB_CURRENT_TIME);
        m_x.Sync();
    }
    ~TrayPanel()
    {
        xcb_destroy_window(m_x.c(), m_owner); // the selection goes with its window
        m_x.Sync();
    }
    TrayPanel(const TrayPanel&) = delete;
    TrayPanel& operator=(const TrayPanel&) = delete;

private:
    Client m_x;
    xcb_window_t m_owner;
};

// Show fails while no panel owns the selection. Two rounds then check that each panel start emits
// TaskbarCreated once and that its exit emits nothing.
TEST(QtTrayIconTest, EachStartOfTheXNotificationAreaIsOneNotice)
{
    QtTrayIcon tray;
    QSignalSpy created(&tray, &TrayIcon::TaskbarCreated);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    EXPECT_FALSE(tray.Show(QIcon(pixmap), QStringLiteral("Кварвел"))) << "no tray yet";

    for (int start = 1; start <= 2; ++start) {
        {
            TrayPanel panel;
            // Runs events until the count reaches this round's start number.
            RunEventsUntil([&] { return created.size() >= start; });
            EXPECT_EQ(created.size(), start);
        }
        RunEventsFor(200);
        EXPECT_EQ(created.size(), start) << "the area going away is no news";
    }
    // Removes the icon before the tray goes out of scope.
    tray.Remove();
}

// A session bus of a dbus-daemon of the test's own.
class PrivateSessionBus final
{
public:
    // StartDbusDaemon runs a daemon with --session and returns the address used by Connect.
    PrivateSessionBus() { m_address = StartDbusDaemon(m_daemon, {QStringLiteral("--session")}); }
    // Each named connection is dropped before the daemon is killed, then up to five seconds are
    // allowed for it to exit.
    ~PrivateSessionBus()
    {
        for (const QString& name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // The name is recorded so the destructor can disconnect it.
    QDBusConnection Connect(const QString& name)
    {
        m_names.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

TEST(QtTrayIconTest, EachStartOfTheStatusNotifierWatcherIsOneNotice)
{
    PrivateSessionBus bus;
    const QDBusConnection program = bus.Connect(QStringLiteral("tray-program"));
    QDBusConnection panel = bus.Connect(QStringLiteral("tray-panel"));
    ASSERT_TRUE(program.isConnected());
    ASSERT_TRUE(panel.isConnected());
    // The third argument is a function returning the program's connection, so the tray talks over
    // this private bus.
    QtTrayIcon tray(nullptr, {}, [program] { return program; });
    QSignalSpy created(&tray, &TrayIcon::TaskbarCreated);
    RunEventsFor(300); // the bus learns what the watch asks for

    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    for (int start = 1; start <= 2; ++start) {
        // Owning the watcher's well-known name is what the tray sees as a watcher starting;
        // unregistering it is the watcher going away.
        ASSERT_TRUE(panel.registerService(watcher));
        RunEventsUntil([&] { return created.size() >= start; });
        EXPECT_EQ(created.size(), start);
        ASSERT_TRUE(panel.unregisterService(watcher));
        RunEventsFor(200);
        EXPECT_EQ(created.size(), start) << "the watcher going away is no news";
    }
}

TEST(QtTrayIconTest, WaitingForANotificationAreaWakesNothing)
{
    QtTrayIcon tray;
    // Start-up work is drained first, so it is not counted as a wake.
    RunEventsFor(100); // what start-up left to do
    int wakes = 0;
    // Counts every wake of the event dispatcher while the loop below idles.
    const QMetaObject::Connection counting = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++wakes; });
    // Longer than any sensible polling period; the end of the wait is the one wake-up.
    QEventLoop loop;
    // The single-shot timer's firing is the one wake expected.
    QTimer::singleShot(2500, &loop, &QEventLoop::quit);
    loop.exec();
    // The lambda holds wakes by reference. Disconnecting stops counting before the check and keeps
    // the lambda from outliving the local.
    QObject::disconnect(counting);
    EXPECT_LE(wakes, 1) << "the program was woken while nothing happened";
}

} // namespace
} // namespace quarvel
