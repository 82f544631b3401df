// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a desktop as its users have one: Openbox as window manager, a tint2
// panel at the bottom with a taskbar and a system tray, and the picom compositor, all on a
// 24-bit Xvfb of the test's own; and GNOME's compositor, mutter, with the program on its XWayland.
// What is looked at is what the desktop's own parts see: the window tree, the window manager's
// lists and the composited screen.
#include "base/IniFile.h"
#include "platform/linux/XcbConnection.h"

#include "ProgramRun.h"
#include "RunTests.h"
#include "XvfbServer.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

using namespace quarvel;

namespace {

// A colour no part of the stack draws with: where the screen shows it, the desktop shows.
const QColor kDesktop(0x6a, 0x3d, 0x9a);
// The task buttons of our tint2 configuration: blocks of this colour.
const QColor kTaskButton(0x3c, 0x78, 0xd8);
const QString kName = QStringLiteral("Кварвел");

bool Near(QRgb pixel, const QColor& colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// The X server as a window manager or a panel sees it.
class Desktop final
{
public:
    explicit Desktop(const QByteArray& display) : m_x(display) {}

    bool IsOpen() const { return m_x.IsOpen(); }
    xcb_window_t Root() const { return m_x.Screen()->root; }

    // The values of a property of 32-bit items (windows, atoms, cardinals); empty when unset.
    std::vector<quint32> Values(xcb_window_t window, const char* property) const
    {
        const auto reply =
            XcbReply(xcb_get_property_reply(c(),
                                            xcb_get_property(c(), 0, window, m_x.Atom(property),
                                                             XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                            nullptr));
        if (!reply || reply->format != 32)
            return {};
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
        return {data, data + xcb_get_property_value_length(reply.get()) / 4};
    }
    // _NET_WM_NAME, or WM_NAME for programs that know no other.
    QString Name(xcb_window_t window) const
    {
        const QString name = Text(window, "_NET_WM_NAME", m_x.Atom("UTF8_STRING"));
        return name.isEmpty() ? Text(window, "WM_NAME", XCB_ATOM_STRING) : name;
    }
    qint64 Pid(xcb_window_t window) const
    {
        const std::vector<quint32> pid = Values(window, "_NET_WM_PID");
        return pid.empty() ? -1 : pid.front();
    }
    // The names of the atoms in `property`, e.g. the states in _NET_WM_STATE.
    QStringList AtomNames(xcb_window_t window, const char* property) const
    {
        QStringList names;
        for (const quint32 atom : Values(window, property)) {
            const auto reply =
                XcbReply(xcb_get_atom_name_reply(c(), xcb_get_atom_name(c(), atom), nullptr));
            if (reply)
                names << QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                                             xcb_get_atom_name_name_length(reply.get()));
        }
        return names;
    }
    xcb_window_t SelectionOwner(const char* selection) const
    {
        const auto reply = XcbReply(xcb_get_selection_owner_reply(
            c(), xcb_get_selection_owner(c(), m_x.Atom(selection)), nullptr));
        return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
    }
    xcb_window_t Parent(xcb_window_t window) const
    {
        const auto reply =
            XcbReply(xcb_query_tree_reply(c(), xcb_query_tree(c(), window), nullptr));
        return reply ? reply->parent : xcb_window_t{XCB_WINDOW_NONE};
    }
    std::vector<xcb_window_t> Children(xcb_window_t window) const
    {
        const auto reply =
            XcbReply(xcb_query_tree_reply(c(), xcb_query_tree(c(), window), nullptr));
        if (!reply)
            return {};
        const xcb_window_t* children = xcb_query_tree_children(reply.get());
        return {children, children + xcb_query_tree_children_length(reply.get())};
    }
    // `window` and every window below it.
    std::vector<xcb_window_t> Tree(xcb_window_t window) const
    {
        std::vector<xcb_window_t> all{window};
        for (std::size_t i = 0; i < all.size(); ++i) {
            const std::vector<xcb_window_t> children = Children(all[i]);
            all.insert(all.end(), children.begin(), children.end());
        }
        return all;
    }
    bool Viewable(xcb_window_t window) const
    {
        const auto reply = Attributes(window);
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // A window that the window manager leaves alone, as menus are.
    bool OverrideRedirect(xcb_window_t window) const
    {
        const auto reply = Attributes(window);
        return reply && reply->override_redirect;
    }
    // Where `window` is on the screen.
    QRect Rect(xcb_window_t window) const
    {
        const auto size =
            XcbReply(xcb_get_geometry_reply(c(), xcb_get_geometry(c(), window), nullptr));
        const auto at = XcbReply(xcb_translate_coordinates_reply(
            c(), xcb_translate_coordinates(c(), window, Root(), 0, 0), nullptr));
        if (!size || !at)
            return {};
        return QRect(at->dst_x, at->dst_y, size->width, size->height);
    }
    // Windows come from the client that made them: the server hands each client its own range
    // of ids.
    bool SameClient(xcb_window_t a, xcb_window_t b) const
    {
        const quint32 mask = xcb_get_setup(c())->resource_id_mask;
        return (a & ~mask) == (b & ~mask);
    }
    // The window manager's lists of the windows it manages, the second bottom to top.
    std::vector<quint32> Clients() const { return Values(Root(), "_NET_CLIENT_LIST"); }
    std::vector<quint32> Stacking() const { return Values(Root(), "_NET_CLIENT_LIST_STACKING"); }
    xcb_window_t Active() const
    {
        const std::vector<quint32> active = Values(Root(), "_NET_ACTIVE_WINDOW");
        return active.empty() ? xcb_window_t{XCB_WINDOW_NONE} : active.front();
    }

    // The window manager's frame around a client: its ancestor right below the root.
    xcb_window_t Frame(xcb_window_t window) const
    {
        for (xcb_window_t parent = Parent(window); parent != XCB_WINDOW_NONE && parent != Root();
             parent = Parent(window))
            window = parent;
        return window;
    }
    // Asks the window manager for `message` about `window` as a pager or wmctrl asks.
    void Ask(xcb_window_t window, const char* message, const std::array<quint32, 5>& data) const
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_x.Atom(message);
        std::copy(data.begin(), data.end(), event.data.data32);
        xcb_send_event(c(), 0, Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        Sync();
    }
    void Maximise(xcb_window_t window) const
    {
        Ask(window, "_NET_WM_STATE",
            {1, m_x.Atom("_NET_WM_STATE_MAXIMIZED_VERT"), m_x.Atom("_NET_WM_STATE_MAXIMIZED_HORZ"),
             2, 0});
    }
    // What wmctrl -c and a panel's close send.
    void Close(xcb_window_t window) const { Ask(window, "_NET_CLOSE_WINDOW", {0, 2, 0, 0, 0}); }

    // Makes the desktop one colour in the way wallpaper setters do, so that a compositor,
    // which draws the desktop itself, finds it too. The picture lives with this connection.
    void PaintDesktop(const QColor& colour) const
    {
        const xcb_screen_t* screen = m_x.Screen();
        const xcb_pixmap_t pixmap = xcb_generate_id(c());
        xcb_create_pixmap(c(), screen->root_depth, pixmap, Root(), screen->width_in_pixels,
                          screen->height_in_pixels);
        const xcb_gcontext_t gc = xcb_generate_id(c());
        const quint32 foreground = colour.rgb() & 0xffffff; // a 24-bit TrueColor screen
        xcb_create_gc(c(), gc, pixmap, XCB_GC_FOREGROUND, &foreground);
        const xcb_rectangle_t all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
        xcb_poly_fill_rectangle(c(), pixmap, gc, 1, &all);
        xcb_free_gc(c(), gc);
        xcb_change_window_attributes(c(), Root(), XCB_CW_BACK_PIXMAP, &pixmap);
        xcb_clear_area(c(), 0, Root(), 0, 0, 0, 0);
        for (const char* property : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
            xcb_change_property(c(), XCB_PROP_MODE_REPLACE, Root(), m_x.Atom(property),
                                XCB_ATOM_PIXMAP, 32, 1, &pixmap);
        Sync();
    }

private:
    xcb_connection_t* c() const { return m_x.Get(); }
    XcbPtr<xcb_get_window_attributes_reply_t> Attributes(xcb_window_t window) const
    {
        return XcbReply(
            xcb_get_window_attributes_reply(c(), xcb_get_window_attributes(c(), window), nullptr));
    }
    QString Text(xcb_window_t window, const char* property, xcb_atom_t type) const
    {
        const auto reply = XcbReply(xcb_get_property_reply(
            c(), xcb_get_property(c(), 0, window, m_x.Atom(property), type, 0, 1024), nullptr));
        if (!reply)
            return {};
        return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
    }
    // Returns once the server has done every request sent before.
    void Sync() const
    {
        XcbReply(xcb_get_input_focus_reply(c(), xcb_get_input_focus(c()), nullptr));
    }

    XcbConnection m_x;
};

// The program on one desktop: the parts of the desktop the test starts, and the program's
// windows as the window manager lists them.
class ProgramOnDesktop : public ::testing::Test
{
protected:
    explicit ProgramOnDesktop(const QByteArray& display) : run(QString::fromLatin1(display)) {}

    ProgramRun run;
    std::unique_ptr<Desktop> desktop;
    std::vector<std::unique_ptr<QProcess>> stack; // started in this order, ended in reverse
    QStringList logs;
    QProcess* program = nullptr;

    void TearDown() override
    {
        run.StopAll();
        for (auto part = stack.rbegin(); part != stack.rend(); ++part) {
            (*part)->terminate();
            if (!(*part)->waitForFinished(5000))
                (*part)->kill();
            (*part)->waitForFinished(5000);
        }
        if (HasFailure())
            for (const QString& log : logs) {
                QFile f(log);
                if (f.open(QIODevice::ReadOnly))
                    std::cerr << log.toStdString() << ":\n" << f.readAll().toStdString();
            }
    }

    // One part of the desktop; what it says goes to a log that a failure shows.
    QProcess& StartPart(const QStringList& command)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(run.Environment());
        logs << run.Path(QStringLiteral("%1-%2.log").arg(stack.size()).arg(command.front()));
        p->setStandardOutputFile(logs.back());
        p->setStandardErrorFile(logs.back());
        EndsWithTheTest(*p);
        p->start(command.front(), command.mid(1));
        EXPECT_TRUE(p->waitForStarted(5000)) << command.front().toStdString();
        stack.push_back(std::move(p));
        return *stack.back();
    }

    // Starts the program on a settings file of these lines, without a session bus, so that
    // its tray icon takes the X11 way into the panel.
    void Start(const QByteArray& options)
    {
        ASSERT_NO_FATAL_FAILURE(ProgramRun::WriteFile(run.Settings(), "[Options]\r\n" + options));
        StartAgain();
    }
    // Starts the program on the settings file as the last run left it.
    void StartAgain()
    {
        ProgramRun::Launch launch = run.DefaultLaunch();
        launch.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                  QStringLiteral("unix:path=/nonexistent/quarvel-test-bus"));
        program = &run.Start(launch);
    }

    // The mapped windows the window manager manages for the program.
    std::vector<xcb_window_t> ProgramWindows() const
    {
        std::vector<xcb_window_t> windows;
        for (const quint32 client : desktop->Clients())
            if (desktop->Pid(client) == program->processId() && desktop->Viewable(client))
                windows.push_back(client);
        return windows;
    }
    // The main window: shown, named "Кварвел", and 532 pixels wide.
    xcb_window_t MainWindow() const
    {
        for (const xcb_window_t w : ProgramWindows())
            if (desktop->Name(w) == kName && desktop->Rect(w).width() == 532)
                return w;
        return XCB_WINDOW_NONE;
    }
    // With the main window hidden, the program's one managed window is the desktop clock.
    xcb_window_t Clock() const
    {
        const std::vector<xcb_window_t> windows = ProgramWindows();
        return windows.size() == 1 ? windows.front() : xcb_window_t{XCB_WINDOW_NONE};
    }
    // Drags `window` with the left button by `by`, a few steps at a time, as a hand would.
    void Drag(xcb_window_t window, const QPoint& by)
    {
        const QPoint from = desktop->Rect(window).center();
        QStringList steps{QStringLiteral("mousemove"), QString::number(from.x()),
                          QString::number(from.y()), QStringLiteral("mousedown"),
                          QStringLiteral("1")};
        for (int step = 1; step <= 8; ++step) {
            const QPoint at = from + by * step / 8;
            steps << QStringLiteral("sleep") << QStringLiteral("0.05")
                  << QStringLiteral("mousemove") << QString::number(at.x())
                  << QString::number(at.y());
        }
        steps << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mouseup")
              << QStringLiteral("1");
        run.Tool(QStringLiteral("xdotool"), steps);
    }
    // The maximised frame of `window`, once the window manager has made it so.
    QRect Maximised(xcb_window_t window) const
    {
        const QStringList states = desktop->AtomNames(window, "_NET_WM_STATE");
        if (!states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")) ||
            !states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ")))
            return {};
        return desktop->Rect(desktop->Frame(window));
    }
    // The program's shown pop-up menus: its top-level windows beside the window manager.
    int PopupMenus() const
    {
        int menus = 0;
        for (const xcb_window_t w : desktop->Children(desktop->Root()))
            menus += desktop->Pid(w) == program->processId() && desktop->Viewable(w) &&
                     desktop->OverrideRedirect(w);
        return menus;
    }
    // Opens the menu under the right button at `at` and takes its `item`th item (separators
    // not counted) with the keyboard.
    void ChooseFromMenu(const QPoint& at, int item)
    {
        run.Tool(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                  QStringLiteral("click"), QStringLiteral("3")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return PopupMenus() == 1; }, 10000)) << "no menu";
        // With the pointer off the menu no item is current: the first Down takes the first.
        run.Tool(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        QStringList keys;
        for (int i = 0; i < item; ++i)
            keys << QStringLiteral("Down");
        run.Tool(QStringLiteral("xdotool"),
                 QStringList{QStringLiteral("key")} + keys + QStringList{QStringLiteral("Return")});
    }
    QString Stored(const char* key) const
    {
        return IniFile(run.Settings())
            .ReadString(QStringLiteral("Options"), QLatin1String(key), {});
    }
    // A window of another program, named `title`, in `place` (its frame's top left and the
    // client's size), made the active one.
    xcb_window_t OrdinaryWindow(const QString& title, const QRect& place)
    {
        StartPart({QStringLiteral("xmessage"), QStringLiteral("-title"), title,
                   QStringLiteral("-geometry"),
                   QStringLiteral("%1x%2+%3+%4")
                       .arg(place.width())
                       .arg(place.height())
                       .arg(place.x())
                       .arg(place.y()),
                   QStringLiteral("An ordinary window of another program")});
        xcb_window_t window = XCB_WINDOW_NONE;
        const auto found = [&] {
            for (const quint32 client : desktop->Clients())
                if (desktop->Viewable(client) && desktop->Name(client) == title)
                    window = client;
            return window != XCB_WINDOW_NONE;
        };
        EXPECT_TRUE(QTest::qWaitFor(found, 20000)) << "xmessage did not come up";
        const QString id = QString::number(window);
        run.Tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), id});
        run.Tool(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), id});
        EXPECT_TRUE(QTest::qWaitFor([&] { return desktop->Active() == window; }, 10000))
            << "the window manager did not activate it";
        return window;
    }

    // A maximised window's frame beside the clock's face, for a failure's message.
    static std::string Placement(const QRect& frame, const QRect& face)
    {
        return QStringLiteral("window %1,%2 %3x%4, clock %5,%6 %7x%8")
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height())
            .arg(face.x())
            .arg(face.y())
            .arg(face.width())
            .arg(face.height())
            .toStdString();
    }
    // The program ended and started again: its clock comes back on `face`.
    void ClockComesBackOn(const QRect& face)
    {
        run.StopAll();
        StartAgain();
        xcb_window_t clock = XCB_WINDOW_NONE;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (clock = Clock()) != XCB_WINDOW_NONE; }, 20000))
            << "no desktop clock after a new start";
        EXPECT_TRUE(QTest::qWaitFor([&] { return desktop->Rect(clock) == face; }, 10000))
            << "not where it was left: " << desktop->Rect(clock).x() << ","
            << desktop->Rect(clock).y();
    }

    // Holds while `holds` does for `ms`; false as soon as it does not.
    template <typename Holds> static bool Keeps(Holds holds, int ms)
    {
        return !QTest::qWaitFor([&] { return !holds(); }, ms);
    }
};

// Gives the X server to the run, which is made before the fixture's own members.
struct OwnXvfb
{
    XvfbServer server;
};

class DesktopStackTest : protected OwnXvfb, public ProgramOnDesktop
{
protected:
    DesktopStackTest() : ProgramOnDesktop(server.Display()) {}

    QProcess* compositor = nullptr;
    QProcess* tint2 = nullptr;
    xcb_window_t panel = XCB_WINDOW_NONE;

    void SetUp() override
    {
        for (const char* tool :
             {"Xvfb", "openbox", "tint2", "picom", "xdotool", "xmessage", "import"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                << tool << " is not installed (deps.sh --tests installs it)";
        ASSERT_TRUE(server.IsRunning()) << "Xvfb did not start";
        ASSERT_NO_FATAL_FAILURE(run.Prepare());
        desktop = std::make_unique<Desktop>(server.Display());
        ASSERT_TRUE(desktop->IsOpen());
        desktop->PaintDesktop(kDesktop);

        StartPart({QStringLiteral("openbox")});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return desktop->SelectionOwner("WM_S0") != XCB_WINDOW_NONE; }, 20000))
            << "Openbox did not take the screen";
        compositor = &StartPart({QStringLiteral("picom"), QStringLiteral("--backend"),
                                 QStringLiteral("xrender"), QStringLiteral("--config"),
                                 QStringLiteral("/dev/null")});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return desktop->SelectionOwner("_NET_WM_CM_S0") != XCB_WINDOW_NONE; }, 20000))
            << "picom did not start compositing";
        ASSERT_NO_FATAL_FAILURE(StartPanel());
    }

    void StartPanel()
    {
        tint2 = &StartPart(
            {QStringLiteral("tint2"), QStringLiteral("-c"), QStringLiteral(TINT2_CONFIG)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return (panel = Panel()) != XCB_WINDOW_NONE; }, 20000))
            << "no tint2 panel with a system tray";
    }

    // tint2's panel: the mapped window the window manager manages for the client that owns
    // the system tray.
    xcb_window_t Panel() const
    {
        const xcb_window_t tray = desktop->SelectionOwner("_NET_SYSTEM_TRAY_S0");
        if (tray == XCB_WINDOW_NONE)
            return XCB_WINDOW_NONE;
        for (const quint32 client : desktop->Clients())
            if (desktop->SameClient(client, tray) && desktop->Viewable(client))
                return client;
        return XCB_WINDOW_NONE;
    }

    // The window sits in the bottom-right corner of what the panel leaves free: on the panel,
    // not under it. (The desktop's work area leaves out the clock's own strip too.)
    bool InTheCorner(xcb_window_t window) const
    {
        const std::vector<quint32> strut = desktop->Values(panel, "_NET_WM_STRUT_PARTIAL");
        if (strut.size() < 12)
            return false;
        const QRect root = desktop->Rect(desktop->Root());
        const QPoint corner(root.right() - static_cast<int>(strut[1]),
                            root.bottom() - static_cast<int>(strut[3]));
        const QRect place = desktop->Rect(window);
        return place.bottomRight() == corner && !place.intersects(desktop->Rect(panel));
    }
    // Whether the desktop shows through the clock in `face` between its drawn strokes; what
    // was counted goes to `seen`.
    bool SeeThrough(const QRect& face, std::string& seen) const
    {
        const QImage screen = Screen();
        if (screen.isNull())
            return false;
        int desktopPixels = 0;
        int drawn = 0;
        for (int y = face.top(); y <= face.bottom(); ++y)
            for (int x = face.left(); x <= face.right(); ++x) {
                const QRgb pixel = screen.pixel(x, y);
                desktopPixels += Near(pixel, kDesktop, 2);
                drawn += !Near(pixel, kDesktop, 60);
            }
        seen = QStringLiteral("%1 pixels of the desktop's colour and %2 drawn ones among %3")
                   .arg(desktopPixels)
                   .arg(drawn)
                   .arg(face.width() * face.height())
                   .toStdString();
        return desktopPixels >= face.width() * face.height() / 3 && drawn >= 50;
    }

    // The program's windows inside tint2's panel: docked tray icons.
    std::vector<xcb_window_t> IconsInThePanel() const
    {
        std::vector<xcb_window_t> icons;
        for (const xcb_window_t w : desktop->Tree(panel))
            if (desktop->Pid(w) == program->processId())
                icons.push_back(w);
        return icons;
    }

    QImage Screen() const { return run.Grab(QStringLiteral("root")); }

    // The task buttons tint2 shows: runs of columns of the panel holding the button colour.
    int TaskButtons(const QImage& screen) const
    {
        const QRect area = desktop->Rect(panel);
        int buttons = 0;
        int width = 0;
        for (int x = area.left(); x <= area.right(); ++x) {
            int coloured = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                coloured += screen.pixel(x, y) == kTaskButton.rgb();
            if (coloured >= 4) {
                ++width;
                continue;
            }
            buttons += width >= 10;
            width = 0;
        }
        return buttons + (width >= 10);
    }
};

// GNOME's compositor as a Debian GNOME session runs it, on no screen: mutter as the Wayland
// compositor of a virtual monitor, in a session bus of its own and, as root would not be let in
// there, in an unprivileged account; the program and the test's tools are X clients of its
// XWayland. While it runs, its X display's key (XAUTHORITY) is this process's, so that what the
// test starts reaches the display too.
class MutterServer final
{
public:
    MutterServer()
    {
        for (const char* tool : {"mutter", "Xwayland", "dbus-run-session", "setpriv"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                m_problem = QLatin1String(tool) +
                            QStringLiteral(" is not installed (deps.sh --tests installs it)");
                return;
            }
        // mutter wants a runtime folder and a home of the account it runs as.
        const QString runtime = m_root.filePath(QStringLiteral("run"));
        const QString home = m_root.filePath(QStringLiteral("home"));
        const bool root = ::getuid() == 0;
        // The account passes through the test's folder into its own two.
        QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ExeGroup |
                                                 QFile::ExeOther);
        for (const QString& folder : {runtime, home})
            if (!QDir().mkpath(folder) ||
                !QFile::setPermissions(folder,
                                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
                (root && ::chown(QFile::encodeName(folder).constData(), kNobody, kNobody) != 0)) {
                m_problem = QStringLiteral("cannot make ") + folder;
                return;
            }
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        m_process.setProcessEnvironment(environment);
        const QString log = m_root.filePath(QStringLiteral("mutter.log"));
        m_process.setStandardOutputFile(log);
        m_process.setStandardErrorFile(log);
        EndsWithTheTest(m_process);
        // The death signal goes with the test to the bus's runner and from it to mutter, which
        // takes its XWayland along.
        QStringList command{QStringLiteral("dbus-run-session"),
                            QStringLiteral("--"),
                            QStringLiteral("setpriv"),
                            QStringLiteral("--pdeathsig"),
                            QStringLiteral("TERM"),
                            QStringLiteral("--"),
                            QStringLiteral("mutter"),
                            QStringLiteral("--headless"),
                            QStringLiteral("--wayland"),
                            QStringLiteral("--virtual-monitor"),
                            QStringLiteral("1280x800")};
        if (root)
            command = QStringList{QStringLiteral("setpriv"),
                                  QStringLiteral("--reuid=%1").arg(kNobody),
                                  QStringLiteral("--regid=%1").arg(kNobody),
                                  QStringLiteral("--clear-groups"),
                                  QStringLiteral("--pdeathsig"),
                                  QStringLiteral("TERM"),
                                  QStringLiteral("--")} +
                      command;
        m_process.start(command.front(), command.mid(1));
        if (!m_process.waitForStarted(5000)) {
            m_problem = QStringLiteral("mutter did not start");
            return;
        }
        // mutter names its X display once XWayland's sockets are there; the key comes beside.
        const QRegularExpression named(QStringLiteral("Using public X11 display (:\\d+)"));
        QString display;
        QStringList keys;
        const auto started = [&] {
            QFile f(log);
            const QRegularExpressionMatch m = named.match(
                f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString());
            display = m.captured(1);
            keys = QDir(runtime).entryList({QStringLiteral(".mutter-Xwaylandauth.*")},
                                           QDir::Files | QDir::Hidden);
            return (!display.isEmpty() && !keys.isEmpty()) ||
                   m_process.state() == QProcess::NotRunning;
        };
        if (!QTest::qWaitFor(started, 30000) || display.isEmpty() || keys.isEmpty()) {
            QFile f(log);
            m_problem = QStringLiteral("mutter gave no X display: ") +
                        (f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : log);
            return;
        }
        qputenv("XAUTHORITY", QFile::encodeName(QDir(runtime).filePath(keys.front())));
        m_display = display.toLatin1();
    }
    ~MutterServer()
    {
        qunsetenv("XAUTHORITY");
        if (m_process.state() == QProcess::NotRunning)
            return;
        // mutter, its XWayland and the bus end before the next test's mutter wants the display.
        const std::vector<pid_t> parts = Descendants(static_cast<pid_t>(m_process.processId()));
        for (const pid_t part : parts)
            ::kill(part, SIGTERM);
        if (!QTest::qWaitFor([&] { return std::all_of(parts.begin(), parts.end(), Gone); }, 10000))
            for (const pid_t part : parts)
                ::kill(part, SIGKILL);
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    MutterServer(const MutterServer&) = delete;
    MutterServer& operator=(const MutterServer&) = delete;

    // ":N", or empty when it did not start; then what went wrong.
    QByteArray Display() const { return m_display; }
    const QString& Problem() const { return m_problem; }

private:
    static constexpr uid_t kNobody = 65534;

    // The processes below `pid`, as the kernel lists each thread's children.
    static std::vector<pid_t> Descendants(pid_t pid)
    {
        std::vector<pid_t> all;
        std::vector<pid_t> next{pid};
        while (!next.empty()) {
            const pid_t parent = next.back();
            next.pop_back();
            const QString tasks = QStringLiteral("/proc/%1/task").arg(parent);
            for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile f(tasks + u'/' + task + QStringLiteral("/children"));
                if (!f.open(QIODevice::ReadOnly))
                    continue;
                for (const QByteArray& word : f.readAll().simplified().split(' '))
                    if (const pid_t child = word.toInt(); child > 0) {
                        all.push_back(child);
                        next.push_back(child);
                    }
            }
        }
        return all;
    }
    // Ended: no longer there, or a zombie its new parent has not reaped.
    static bool Gone(pid_t pid)
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return true;
        const QByteArray stat = f.readAll();
        const qsizetype name = stat.lastIndexOf(')');
        return name < 0 || stat.mid(name + 2, 1) == "Z";
    }

    QTemporaryDir m_root;
    QProcess m_process;
    QByteArray m_display;
    QString m_problem;
};

struct OwnMutter
{
    MutterServer mutter;
};

// The program on GNOME's compositor, which keeps every window but a dock inside the work area and
// leaves the tray out: the desktop clock is all of the program there is to see.
class GnomeStackTest : protected OwnMutter, public ProgramOnDesktop
{
protected:
    GnomeStackTest() : ProgramOnDesktop(mutter.Display()) {}

    void SetUp() override
    {
        for (const char* tool : {"xdotool", "xmessage", "import"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                << tool << " is not installed (deps.sh --tests installs it)";
        ASSERT_FALSE(mutter.Display().isEmpty()) << mutter.Problem().toStdString();
        ASSERT_NO_FATAL_FAILURE(run.Prepare());
        desktop = std::make_unique<Desktop>(mutter.Display());
        ASSERT_TRUE(desktop->IsOpen());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return desktop->SelectionOwner("WM_S0") != XCB_WINDOW_NONE; }, 20000))
            << "mutter does not manage its XWayland";
    }

    // What `window` shows, captured alone: XWayland under mutter gives no picture of the whole
    // screen. Kept beside the run's files.
    QImage Capture(xcb_window_t window, const QString& name) const
    {
        const QImage image = run.DrawnGrab(QString::number(window));
        if (!image.isNull())
            image.save(run.Path(name + QStringLiteral(".png")));
        return image;
    }
};

} // namespace

// Clock off: the icon goes into tint2's system tray; the right button opens its menu there, the
// left one shows the main window.
TEST_F(DesktopStackTest, TheTrayIconDocksInThePanelAndAClickShowsTheMainWindow)
{
    Start("TrayClock=0");
    std::vector<xcb_window_t> icons;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            icons = IconsInThePanel();
            return icons.size() == 1 && desktop->Viewable(icons.front());
        },
        20000))
        << "the program's icon did not come into the panel";
    const xcb_window_t icon = icons.front();
    // Its new parent belongs to the system tray's owner, tint2, and it shows inside the panel.
    const xcb_window_t tray = desktop->SelectionOwner("_NET_SYSTEM_TRAY_S0");
    EXPECT_TRUE(desktop->SameClient(desktop->Parent(icon), tray));
    EXPECT_TRUE(desktop->SameClient(panel, tray));
    const QRect place = desktop->Rect(icon);
    EXPECT_TRUE(desktop->Rect(panel).contains(place))
        << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
    EXPECT_GE(place.width(), 16);
    EXPECT_EQ(MainWindow(), XCB_WINDOW_NONE) << "the program starts hidden";
    EXPECT_EQ(Clock(), XCB_WINDOW_NONE) << "no desktop clock beside the icon";

    const auto click = [&](const char* button) {
        run.Tool(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QString::number(place.center().x()),
                  QString::number(place.center().y()), QStringLiteral("click"),
                  QLatin1String(button)});
    };
    // The right button opens the tray menu, Escape closes it.
    click("3");
    EXPECT_TRUE(QTest::qWaitFor([&] { return PopupMenus() == 1; }, 10000)) << "no tray menu";
    run.Tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return PopupMenus() == 0; }, 10000)) << "the menu stays";
    EXPECT_EQ(MainWindow(), XCB_WINDOW_NONE);

    click("1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return MainWindow() != XCB_WINDOW_NONE; }, 10000))
        << "a click on the icon did not show a window named " << kName.toStdString();
}

// A panel that ends and starts again gets back what it had: the icon, or nothing beside the
// clock, which keeps to the corner above the panel.
TEST_F(DesktopStackTest, AfterAPanelRestartTheIconOrTheClockIsBackAlone)
{
    for (const bool clockOn : {false, true}) {
        SCOPED_TRACE(clockOn ? "clock on" : "clock off");
        Start(clockOn ? "TrayClock=1" : "TrayClock=0");
        const auto settled = [&] {
            const std::vector<xcb_window_t> icons = IconsInThePanel();
            const bool iconShown = icons.size() == 1 && desktop->Viewable(icons.front());
            const xcb_window_t clock = Clock();
            return iconShown != clockOn && (clock != XCB_WINDOW_NONE) == clockOn &&
                   ProgramWindows().size() == (clockOn ? 1u : 0u) &&
                   (!clockOn || InTheCorner(clock));
        };
        ASSERT_TRUE(QTest::qWaitFor(settled, 20000)) << "not as started";

        tint2->terminate();
        ASSERT_TRUE(tint2->waitForFinished(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Panel() == XCB_WINDOW_NONE; }, 10000));
        ASSERT_NO_FATAL_FAILURE(StartPanel());
        const auto state = [&] {
            const xcb_window_t clock = Clock();
            return QStringLiteral("%1 icons, %2 windows, clock %3")
                .arg(IconsInThePanel().size())
                .arg(ProgramWindows().size())
                .arg(clock == XCB_WINDOW_NONE ? QStringLiteral("none")
                     : InTheCorner(clock)     ? QStringLiteral("in the corner")
                                              : QStringLiteral("out of the corner"))
                .toStdString();
        };
        EXPECT_TRUE(QTest::qWaitFor(settled, 20000)) << state();
        // Nothing more comes a while later.
        EXPECT_TRUE(Keeps(settled, 2000)) << state();
        run.StopAll();
    }
}

// The clock's own menu switches it off, and the icon's menu brings it back: each time exactly
// one of the two is on the desktop, and the settings file keeps the choice.
TEST_F(DesktopStackTest, TheMenusSwitchBetweenClockAndIcon)
{
    Start("TrayClock=1");
    xcb_window_t clock = XCB_WINDOW_NONE;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (clock = Clock()) != XCB_WINDOW_NONE; }, 20000))
        << "no desktop clock";
    const auto stored = [&] { return Stored("TrayClock"); };
    const auto icon = [&] {
        const std::vector<xcb_window_t> icons = IconsInThePanel();
        return icons.size() == 1 && desktop->Viewable(icons.front())
                   ? icons.front()
                   : xcb_window_t{XCB_WINDOW_NONE};
    };

    // "Выключить часы", the ninth of the clock's items.
    ChooseFromMenu(desktop->Rect(clock).center(), 9);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return icon() != XCB_WINDOW_NONE && Clock() == XCB_WINDOW_NONE; }, 10000))
        << "switched off: " << IconsInThePanel().size() << " icons, " << ProgramWindows().size()
        << " windows";
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored() == QStringLiteral("0"); }, 5000))
        << stored().toStdString();

    // "Tray Clock", the fourth of the icon's items.
    ASSERT_NE(icon(), XCB_WINDOW_NONE);
    ChooseFromMenu(desktop->Rect(icon()).center(), 4);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return icon() == XCB_WINDOW_NONE && Clock() != XCB_WINDOW_NONE; }, 10000))
        << "switched on: " << IconsInThePanel().size() << " icons, " << ProgramWindows().size()
        << " windows";
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored() == QStringLiteral("1"); }, 5000))
        << stored().toStdString();
}

// Clock on: an ordinary window that covers the clock and is made active stays below it.
TEST_F(DesktopStackTest, TheClockStaysAboveAnActivatedWindow)
{
    // An opaque face that stands still between two looks.
    Start("TrayClock=1\r\nTransparentClock=0\r\nShowSeconds=0\r\nBlink=0");
    xcb_window_t clock = XCB_WINDOW_NONE;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (clock = Clock()) != XCB_WINDOW_NONE; }, 20000))
        << "no desktop clock";
    EXPECT_EQ(desktop->Name(clock), kName);
    const QRect face = desktop->Rect(clock);
    EXPECT_TRUE(InTheCorner(clock)) << face.right() << "," << face.bottom();
    const QRect over = face.adjusted(-60, -60, 20, 20).intersected(desktop->Rect(desktop->Root()));
    const xcb_window_t other = OrdinaryWindow(QStringLiteral("Other"), over);
    ASSERT_NE(other, XCB_WINDOW_NONE);
    ASSERT_TRUE(desktop->Rect(other).intersects(face)) << "the window does not cover the clock";

    const auto above = [&] {
        const std::vector<quint32> order = desktop->Stacking();
        const auto clockAt = std::find(order.begin(), order.end(), clock);
        const auto otherAt = std::find(order.begin(), order.end(), other);
        return clockAt != order.end() && otherAt != order.end() && clockAt > otherAt;
    };
    EXPECT_TRUE(Keeps(above, 1500))
        << "the window manager stacks the active window over the clock; its states: "
        << desktop->AtomNames(clock, "_NET_WM_STATE").join(QLatin1Char(' ')).toStdString();
    // On the screen: the clock's rectangle shows the clock's own picture, while the window
    // shows beside it.
    QImage own;
    QImage screen;
    int same = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            own = run.Grab(QString::number(clock));
            screen = Screen();
            if (own.size() != face.size() || screen.isNull())
                return false;
            same = 0;
            for (int y = 0; y < face.height(); ++y)
                for (int x = 0; x < face.width(); ++x)
                    same += (own.pixel(x, y) & 0xffffff) ==
                            (screen.pixel(face.x() + x, face.y() + y) & 0xffffff);
            return same >= face.width() * face.height() * 95 / 100;
        },
        10000))
        << same << " of " << face.width() * face.height() << " pixels are the clock's";
    const QPoint beside = desktop->Rect(other).topLeft() + QPoint(20, 20);
    EXPECT_FALSE(face.contains(beside));
    EXPECT_FALSE(Near(screen.pixel(beside), kDesktop, 8)) << "the window is not on the screen";
}

// A main window the user minimised comes back from a second start and from a click on the
// clock: a window that is only iconified counts as shown, so showing it alone left it there.
TEST_F(DesktopStackTest, AMinimisedMainWindowComesBackFromASecondStartAndAClickOnTheClock)
{
    Start("TrayClock=1\r\nClick=0"); // a click on the clock shows the main window
    xcb_window_t clock = XCB_WINDOW_NONE;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (clock = Clock()) != XCB_WINDOW_NONE; }, 20000))
        << "no desktop clock";
    const QPoint onClock = desktop->Rect(clock).center();
    const auto clickTheClock = [&] {
        run.Tool(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QString::number(onClock.x()),
                  QString::number(onClock.y()), QStringLiteral("click"), QStringLiteral("1")});
    };
    const auto startASecondCopy = [&] {
        ProgramRun::Launch launch = run.DefaultLaunch();
        launch.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                  QStringLiteral("unix:path=/nonexistent/quarvel-test-bus"));
        QProcess& second = run.Start(launch);
        EXPECT_TRUE(second.waitForFinished(10000));
        EXPECT_EQ(second.exitCode(), 255);
    };
    clickTheClock();
    xcb_window_t main = XCB_WINDOW_NONE;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (main = MainWindow()) != XCB_WINDOW_NONE; }, 10000))
        << "a click on the clock did not show the main window";

    // ICCCM's WM_STATE, set by the window manager: 1 normal, 3 iconic.
    const auto state = [&] {
        const std::vector<quint32> values = desktop->Values(main, "WM_STATE");
        return values.empty() ? 0u : values.front();
    };
    const struct
    {
        const char* way;
        std::function<void()> bringBack;
    } ways[] = {{"a second start", startASecondCopy}, {"a click on the clock", clickTheClock}};
    for (const auto& w : ways) {
        run.Tool(QStringLiteral("xdotool"),
                 {QStringLiteral("windowminimize"), QString::number(main)});
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return state() == 3 && !desktop->Viewable(main); }, 10000))
            << "the window manager did not minimise the main window";
        w.bringBack();
        EXPECT_TRUE(QTest::qWaitFor([&] { return state() == 1 && desktop->Viewable(main); }, 10000))
            << w.way << " left the main window minimised";
    }
}

// Clock on: no button in tint2's taskbar, while an ordinary window gets one.
TEST_F(DesktopStackTest, TheClockHasNoTaskbarButton)
{
    QImage screen = Screen();
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(TaskButtons(screen), 0) << "an empty desktop";
    ASSERT_NE(OrdinaryWindow(QStringLiteral("Other"), QRect(40, 40, 200, 100)), XCB_WINDOW_NONE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TaskButtons(screen = Screen()) == 1; }, 10000))
        << "tint2 shows no button for an ordinary window";
    const QRect bar = desktop->Rect(panel);
    const QImage withOther = screen.copy(bar);

    Start("TrayClock=1");
    xcb_window_t clock = XCB_WINDOW_NONE;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (clock = Clock()) != XCB_WINDOW_NONE; }, 20000))
        << "no desktop clock";
    const QStringList states = desktop->AtomNames(clock, "_NET_WM_STATE");
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")))
        << states.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")))
        << states.join(QLatin1Char(' ')).toStdString();
    // tint2 reads the lists as soon as the window manager changes them; give it time to draw.
    EXPECT_TRUE(Keeps(
        [&] {
            screen = Screen();
            return TaskButtons(screen) == 1 && screen.copy(bar) == withOther;
        },
        3000))
        << "the panel changed with the clock: " << TaskButtons(screen) << " buttons";
}

// Clock on with a transparent background: the desktop shows between the strokes, under picom
// and, once picom has gone, without a compositor too.
TEST_F(DesktopStackTest, TheTransparentBackgroundShowsTheDesktop)
{
    // Without seconds the face is drawn anew once a minute only; the way it is cut must follow
    // the compositor all the same.
    Start("TrayClock=1\r\nTransparentClock=1\r\nShowSeconds=0\r\nBlink=0");
    xcb_window_t clock = XCB_WINDOW_NONE;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (clock = Clock()) != XCB_WINDOW_NONE; }, 20000))
        << "no desktop clock";
    const QRect face = desktop->Rect(clock);
    ASSERT_GT(face.width() * face.height(), 500) << "too small to tell";
    std::string seen;
    EXPECT_TRUE(QTest::qWaitFor([&] { return SeeThrough(face, seen); }, 10000))
        << "with picom: " << seen;

    compositor->terminate();
    ASSERT_TRUE(compositor->waitForFinished(10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return desktop->SelectionOwner("_NET_WM_CM_S0") == XCB_WINDOW_NONE; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return SeeThrough(face, seen); }, 10000))
        << "without a compositor: " << seen;
}

// The clock's menu switches the transparent background, for which the clock's native window is
// made anew; the clock that shows it is still the only one, on top, in its corner and out of the
// taskbar.
TEST_F(DesktopStackTest, SwitchingTheBackgroundKeepsTheClocksPlace)
{
    ASSERT_NE(OrdinaryWindow(QStringLiteral("Other"), QRect(40, 40, 200, 100)), XCB_WINDOW_NONE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TaskButtons(Screen()) == 1; }, 10000))
        << "tint2 shows no button for an ordinary window";
    Start("TrayClock=1\r\nTransparentClock=0");
    // The panel lists a new window at once; a clock that gets its states only afterwards
    // keeps a button there, but not every time: two rounds.
    for (const char* transparent : {"1", "0", "1", "0"}) {
        SCOPED_TRACE(transparent);
        xcb_window_t clock = XCB_WINDOW_NONE;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (clock = Clock()) != XCB_WINDOW_NONE; }, 20000))
            << "no desktop clock";
        // "Прозрачный фон", the fifth of the clock's items.
        ChooseFromMenu(desktop->Rect(clock).center(), 5);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Stored("TransparentClock") == transparent; }, 10000));
        // The clock may be made anew for the other background; the window manager takes a
        // moment to manage a new one.
        std::string seen;
        QStringList states;
        const auto settled = [&] {
            clock = Clock();
            if (clock == XCB_WINDOW_NONE)
                return false;
            states = desktop->AtomNames(clock, "_NET_WM_STATE");
            return states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) &&
                   states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")) &&
                   states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")) && InTheCorner(clock) &&
                   SeeThrough(desktop->Rect(clock), seen) == (transparent[0] == '1');
        };
        EXPECT_TRUE(QTest::qWaitFor(settled, 10000))
            << "states " << states.join(QLatin1Char(' ')).toStdString() << "; " << seen;
        EXPECT_TRUE(Keeps([&] { return TaskButtons(Screen()) == 1; }, 2000))
            << TaskButtons(Screen()) << " task buttons";
    }
}

// Clock on: a maximised window of another program ends above the clock in its corner; dragged
// to a side of the screen, the clock stays there, the window ends beside it, and the next start
// finds the clock where it was left.
TEST_F(DesktopStackTest, MaximisedWindowsEndBesideTheClockWhereverItIsKept)
{
    Start("TrayClock=1\r\nShowSeconds=0\r\nBlink=0");
    xcb_window_t clock = XCB_WINDOW_NONE;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (clock = Clock()) != XCB_WINDOW_NONE && InTheCorner(clock); }, 20000))
        << "no desktop clock in the corner";
    const xcb_window_t other = OrdinaryWindow(QStringLiteral("Other"), QRect(40, 40, 200, 100));
    ASSERT_NE(other, XCB_WINDOW_NONE);
    desktop->Maximise(other);
    const QRect root = desktop->Rect(desktop->Root());
    QRect face = desktop->Rect(clock);
    QRect frame;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            frame = Maximised(other);
            return frame.width() == root.width() && frame.top() == 0 &&
                   frame.bottom() == face.top() - 1;
        },
        10000))
        << "not above the clock: " << Placement(frame, face);

    // To the left side, half way up: let go near the side, it goes to the side.
    Drag(clock, QPoint(8 - face.left(), root.height() / 2 - face.bottom()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            face = desktop->Rect(clock);
            return face.left() == 0 && face.bottom() < root.height() / 2 + 10 &&
                   Stored("ClockX") == QStringLiteral("0") &&
                   Stored("ClockY") == QString::number(face.top());
        },
        10000))
        << "clock " << face.x() << "," << face.y() << ", stored " << Stored("ClockX").toStdString()
        << "," << Stored("ClockY").toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            frame = Maximised(other);
            return frame.left() == face.right() + 1 && frame.right() == root.right() &&
                   frame.top() == 0 && !frame.intersects(desktop->Rect(panel));
        },
        10000))
        << "not beside the clock: " << Placement(frame, face);

    ClockComesBackOn(face);
}

// "Поверх всех окон" off, from the clock's menu: the clock lives below the windows and keeps no
// strip, so that a maximised window covers it; the next start keeps it so.
TEST_F(DesktopStackTest, BelowTheWindowsTheClockReservesNothing)
{
    Start("TrayClock=1\r\nShowSeconds=0\r\nBlink=0");
    xcb_window_t clock = XCB_WINDOW_NONE;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (clock = Clock()) != XCB_WINDOW_NONE; }, 20000))
        << "no desktop clock";
    // "Поверх всех окон", the sixth of the clock's items.
    ChooseFromMenu(desktop->Rect(clock).center(), 6);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Stored("ClockOnTop") == QStringLiteral("0"); }, 10000));
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "after a new start" : "switched from the menu");
        QStringList states;
        const auto below = [&] {
            clock = Clock();
            if (clock == XCB_WINDOW_NONE)
                return false;
            states = desktop->AtomNames(clock, "_NET_WM_STATE");
            return states.contains(QStringLiteral("_NET_WM_STATE_BELOW")) &&
                   !states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")) &&
                   states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) &&
                   desktop->Values(clock, "_NET_WM_STRUT_PARTIAL").empty() && InTheCorner(clock);
        };
        EXPECT_TRUE(QTest::qWaitFor(below, 10000)) << states.join(QLatin1Char(' ')).toStdString();
        const QRect face = desktop->Rect(clock);
        const xcb_window_t other = OrdinaryWindow(QStringLiteral("Other"), QRect(40, 40, 200, 100));
        ASSERT_NE(other, XCB_WINDOW_NONE);
        desktop->Maximise(other);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Maximised(other).contains(face); }, 10000))
            << "the maximised window leaves the clock's corner free";
        const std::vector<quint32> order = desktop->Stacking();
        EXPECT_LT(std::find(order.begin(), order.end(), clock),
                  std::find(order.begin(), order.end(), other))
            << "the clock is not below the window";
        desktop->Close(other);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->Viewable(other); }, 10000));
        if (!again) {
            run.StopAll();
            StartAgain();
        }
    }
}

// The window manager's close, as wmctrl -c or a panel asks for it, closes an ordinary window but
// leaves the clock up.
TEST_F(DesktopStackTest, TheWindowManagersCloseLeavesTheClockUp)
{
    Start("TrayClock=1");
    xcb_window_t clock = XCB_WINDOW_NONE;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (clock = Clock()) != XCB_WINDOW_NONE; }, 20000))
        << "no desktop clock";
    const xcb_window_t other = OrdinaryWindow(QStringLiteral("Other"), QRect(40, 40, 200, 100));
    ASSERT_NE(other, XCB_WINDOW_NONE);
    desktop->Close(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->Viewable(other); }, 10000))
        << "the window manager closes no window";
    desktop->Close(clock);
    EXPECT_TRUE(Keeps([&] { return Clock() == clock && desktop->Viewable(clock); }, 3000))
        << "the clock went with the close";
}

// No libClock.so beside the program and the clock switched on: the icon docks in the panel, as
// for a clock switched off.
TEST_F(DesktopStackTest, WithoutTheClockModuleTheIconShows)
{
    ASSERT_TRUE(QFile::remove(run.ProgramFolder() + QStringLiteral("/libClock.so")));
    Start("TrayClock=1");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<xcb_window_t> icons = IconsInThePanel();
            return icons.size() == 1 && desktop->Viewable(icons.front());
        },
        20000))
        << "nothing of the program on the desktop: " << ProgramWindows().size() << " windows";
}

// Clock on with a transparent background and no compositor: the clock is cut to its strokes, and
// a click between them is the clock's all the same (the click action shows the main window).
TEST_F(DesktopStackTest, AClickBetweenTheStrokesOfTheCutClockIsTheClocks)
{
    compositor->terminate();
    ASSERT_TRUE(compositor->waitForFinished(10000));
    Start("TrayClock=1\r\nTransparentClock=1\r\nShowSeconds=0\r\nBlink=0\r\nClick=0");
    xcb_window_t clock = XCB_WINDOW_NONE;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (clock = Clock()) != XCB_WINDOW_NONE; }, 20000))
        << "no desktop clock";
    const QRect face = desktop->Rect(clock);
    std::string seen;
    ASSERT_TRUE(QTest::qWaitFor([&] { return SeeThrough(face, seen); }, 10000)) << seen;
    // A point of the desktop's colour inside the clock, away from its edge.
    const QImage screen = Screen();
    QPoint gap(-1, -1);
    for (int y = face.top() + 2; y < face.bottom() - 1 && gap.x() < 0; ++y)
        for (int x = face.left() + 2; x < face.right() - 1 && gap.x() < 0; ++x)
            if (Near(screen.pixel(x, y), kDesktop, 2))
                gap = QPoint(x, y);
    ASSERT_GE(gap.x(), 0) << "no gap between the strokes";
    run.Tool(QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QString::number(gap.x()), QString::number(gap.y()),
              QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return MainWindow() != XCB_WINDOW_NONE; }, 10000))
        << "the click at " << gap.x() << "," << gap.y() << " fell through the clock";
}

// The calendar, opened from the icon's menu while the main window is hidden, has no taskbar
// button, also after "Always on top" has made its window anew, both ways.
TEST_F(DesktopStackTest, TheCalendarHasNoTaskbarButtonAcrossAlwaysOnTop)
{
    const QString skin = run.ProgramFolder() + QStringLiteral("/Calendars/Vista2");
    ASSERT_TRUE(QDir().mkpath(skin));
    QImage picture(200, 160, QImage::Format_ARGB32);
    picture.fill(qRgba(250, 250, 240, 255));
    ASSERT_TRUE(picture.save(skin + QStringLiteral("/calendar.png")));
    ASSERT_NO_FATAL_FAILURE(
        ProgramRun::WriteFile(skin + QStringLiteral("/config.ini"), "[calendar]\r\n"));
    Start("TrayClock=0");
    std::vector<xcb_window_t> icons;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            icons = IconsInThePanel();
            return icons.size() == 1 && desktop->Viewable(icons.front());
        },
        20000))
        << "no icon in the panel";
    // "Calendar", the sixth of the icon's items.
    ChooseFromMenu(desktop->Rect(icons.front()).center(), 6);
    const auto calendar = [&] {
        for (const xcb_window_t w : ProgramWindows())
            if (desktop->Name(w).startsWith(QStringLiteral("Calendar")))
                return w;
        return xcb_window_t{XCB_WINDOW_NONE};
    };
    QStringList states;
    const auto offTheTaskbar = [&](bool onTop) {
        const xcb_window_t w = calendar();
        if (w == XCB_WINDOW_NONE)
            return false;
        states = desktop->AtomNames(w, "_NET_WM_STATE");
        return states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) &&
               states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")) == onTop;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return offTheTaskbar(true); }, 10000))
        << "opened: " << states.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(Keeps([&] { return TaskButtons(Screen()) == 0; }, 2000))
        << TaskButtons(Screen()) << " task buttons";
    for (const bool onTop : {false, true}) {
        SCOPED_TRACE(onTop ? "on top" : "not on top");
        // "Always on top", the sixth of the calendar's items.
        ChooseFromMenu(desktop->Rect(calendar()).center(), 6);
        EXPECT_TRUE(QTest::qWaitFor([&] { return offTheTaskbar(onTop); }, 10000))
            << states.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(Keeps([&] { return TaskButtons(Screen()) == 0; }, 2000))
            << TaskButtons(Screen()) << " task buttons";
    }
}

// Clock on, under GNOME's compositor: the clock takes the bottom-right corner of the screen itself,
// inside the strip it keeps free; a maximised window ends above it, and beside it once it is
// dragged to the left side; the next start finds it where it was left.
TEST_F(GnomeStackTest, TheClockStaysInItsStripAndMaximisedWindowsEndBesideIt)
{
    Start("TrayClock=1\r\nShowSeconds=0\r\nBlink=0");
    const QRect root = desktop->Rect(desktop->Root());
    xcb_window_t clock = XCB_WINDOW_NONE;
    QRect face;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clock = Clock();
            face = clock == XCB_WINDOW_NONE ? QRect() : desktop->Rect(clock);
            return face.bottomRight() == root.bottomRight();
        },
        20000))
        << "no desktop clock in the screen's corner: " << face.x() << "," << face.y() << " "
        << face.width() << "x" << face.height() << " on " << root.width() << "x" << root.height();
    EXPECT_FALSE(Capture(clock, QStringLiteral("clock")).isNull()) << "the clock shows nothing";
    const QStringList states = desktop->AtomNames(clock, "_NET_WM_STATE");
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")))
        << states.join(QLatin1Char(' ')).toStdString();

    const xcb_window_t other = OrdinaryWindow(QStringLiteral("Other"), QRect(40, 40, 200, 100));
    ASSERT_NE(other, XCB_WINDOW_NONE);
    desktop->Maximise(other);
    QRect frame;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            frame = Maximised(other);
            return frame.width() == root.width() && frame.bottom() == face.top() - 1;
        },
        10000))
        << "not above the clock: " << Placement(frame, face);

    // To the left side, half way up: let go near the side, it goes to the side.
    Drag(clock, QPoint(8 - face.left(), root.height() / 2 - face.bottom()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            face = desktop->Rect(clock);
            return face.left() == 0 && face.bottom() < root.height() / 2 + 10 &&
                   Stored("ClockX") == QStringLiteral("0");
        },
        10000))
        << "clock " << face.x() << "," << face.y() << ", stored " << Stored("ClockX").toStdString()
        << "," << Stored("ClockY").toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            frame = Maximised(other);
            return frame.left() == face.right() + 1 && frame.right() == root.right() &&
                   frame.height() == root.height();
        },
        10000))
        << "not beside the clock: " << Placement(frame, face);

    ClockComesBackOn(face);
}

// Under GNOME's compositor a click on the clock (its action: the main window) opens the main
// window.
TEST_F(GnomeStackTest, AClickOnTheClockOpensTheMainWindow)
{
    Start("TrayClock=1\r\nClick=0");
    xcb_window_t clock = XCB_WINDOW_NONE;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (clock = Clock()) != XCB_WINDOW_NONE; }, 20000))
        << "no desktop clock";
    const QPoint at = desktop->Rect(clock).center();
    run.Tool(QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
              QStringLiteral("click"), QStringLiteral("1")});
    xcb_window_t main = XCB_WINDOW_NONE;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (main = MainWindow()) != XCB_WINDOW_NONE; }, 10000))
        << "the click at " << at.x() << "," << at.y() << " opened no main window";
    EXPECT_FALSE(Capture(main, QStringLiteral("main")).isNull()) << "the main window shows nothing";
}

// Stock GNOME has no notification area. With the clock off the program, started hidden as the
// session starts it, says how to get its window back; a start from the launcher (--show) brings
// the window, and hidden again the program does not say it twice.
TEST_F(GnomeStackTest, WithTheClockOffTheProgramSaysOnceHowToGetItsWindowBack)
{
    Start("TrayClock=0");
    const auto message = [&] {
        for (const xcb_window_t w : ProgramWindows())
            if (desktop->Name(w) == kName && desktop->Rect(w).width() != 532)
                return w;
        return xcb_window_t{XCB_WINDOW_NONE};
    };
    xcb_window_t box = XCB_WINDOW_NONE;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = message()) != XCB_WINDOW_NONE; }, 20000))
        << "nothing says how to get the window: " << ProgramWindows().size() << " windows";
    EXPECT_EQ(MainWindow(), XCB_WINDOW_NONE);
    EXPECT_FALSE(Capture(box, QStringLiteral("message")).isNull());
    desktop->Close(box);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->Viewable(box); }, 10000));

    ProgramRun::Launch launch = run.DefaultLaunch();
    launch.arguments = QStringList{QStringLiteral("--show")};
    QProcess& second = run.Start(launch);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 255);
    xcb_window_t main = XCB_WINDOW_NONE;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (main = MainWindow()) != XCB_WINDOW_NONE; }, 10000))
        << "the launcher's start shows no main window";
    desktop->Close(main);
    ASSERT_TRUE(QTest::qWaitFor([&] { return MainWindow() == XCB_WINDOW_NONE; }, 10000));
    EXPECT_TRUE(Keeps([&] { return (box = message()) == XCB_WINDOW_NONE; }, 3000))
        << "said twice: " << desktop->Rect(box).width() << "x" << desktop->Rect(box).height() << " "
        << desktop->Name(box).toStdString();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RunTests();
}
