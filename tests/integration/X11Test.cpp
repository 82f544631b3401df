#include "platform/linux/LogindPower.h"
#include "platform/linux/QtTrayIcon.h"
#include "platform/linux/X11Screen.h"

#include "PrintTo.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QPixmap>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace quarvel {
namespace {

// A plain xcb client on the test's display, standing in for other programs and for the
// window manager: it makes windows and sets the properties a window manager would set.
class Client final
{
public:
    Client() : m_c(xcb_connect(nullptr, nullptr))
    {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    }
    ~Client() { xcb_disconnect(m_c); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    xcb_connection_t* c() const { return m_c; }
    xcb_window_t Root() const { return m_screen->root; }
    QSize ScreenSize() const { return {m_screen->width_in_pixels, m_screen->height_in_pixels}; }

    xcb_atom_t Atom(const char* name) const
    {
        auto* reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }
    xcb_window_t Window(QRect rect)
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, Root(), int16_t(rect.x()),
                          int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        xcb_map_window(m_c, w);
        return w;
    }
    void SetAtoms(xcb_window_t w, const char* property, xcb_atom_t type,
                  const std::vector<uint32_t>& values)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, Atom(property), type, 32,
                            uint32_t(values.size()), values.data());
    }
    void Sync() const { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

private:
    xcb_connection_t* m_c;
    xcb_screen_t* m_screen = nullptr;
};

void RunEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct FullScreenCase
{
    const char* name;
    QRect active;         // the active window
    bool fullScreenState; // it carries _NET_WM_STATE_FULLSCREEN
    bool expected;
};

class FullScreenTest : public ::testing::TestWithParam<FullScreenCase>
{
};

TEST_P(FullScreenTest, ActiveWindowMustBeFullScreenAndCoverTheScreen)
{
    const FullScreenCase& c = GetParam();
    Client x;
    const QSize size = x.ScreenSize();
    const QRect rect = c.active.isValid() ? c.active : QRect(QPoint(0, 0), size);
    const xcb_window_t window = x.Window(rect);
    x.SetAtoms(window, "_NET_WM_STATE", XCB_ATOM_ATOM,
               c.fullScreenState ? std::vector<uint32_t>{x.Atom("_NET_WM_STATE_ABOVE"),
                                                         x.Atom("_NET_WM_STATE_FULLSCREEN")}
                                 : std::vector<uint32_t>{x.Atom("_NET_WM_STATE_ABOVE")});
    x.SetAtoms(x.Root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {window});
    x.Sync();

    EXPECT_EQ(X11Screen().IsFullScreen(), c.expected) << c.name;
    xcb_destroy_window(x.c(), window);
    xcb_delete_property(x.c(), x.Root(), x.Atom("_NET_ACTIVE_WINDOW"));
    x.Sync();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FullScreenTest,
    ::testing::Values(FullScreenCase{"full-screen window", QRect(), true, true},
                      FullScreenCase{"screen-sized but normal", QRect(), false, false},
                      FullScreenCase{"full-screen state, smaller", QRect(0, 0, 320, 240), true, false},
                      FullScreenCase{"full-screen state, moved off", QRect(10, 0, 640, 480), true, false},
                      FullScreenCase{"normal window", QRect(20, 20, 200, 100), false, false}));

TEST(X11ScreenTest, NoActiveWindowOrNoDisplayIsNotFullScreen)
{
    Client x;
    const xcb_window_t full = x.Window(QRect(QPoint(0, 0), x.ScreenSize()));
    x.SetAtoms(full, "_NET_WM_STATE", XCB_ATOM_ATOM, {x.Atom("_NET_WM_STATE_FULLSCREEN")});
    x.Sync();
    EXPECT_FALSE(X11Screen().IsFullScreen()) << "full-screen, but nothing says it is active";
    EXPECT_FALSE(X11Screen("nowhere:99").IsFullScreen());
    EXPECT_FALSE(X11Screen("nowhere:99").PerPixelAlphaAvailable());
    xcb_destroy_window(x.c(), full);
    x.Sync();
}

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
    const xcb_query_extension_reply_t* dpms = xcb_get_extension_data(x.c(), &xcb_dpms_id);
    // No D-Bus is needed for the display: the buses are never used here.
    const QDBusConnection unused(QStringLiteral("unused"));
    LogindPower power(unused, unused);
    EXPECT_FALSE(LogindPower(unused, unused, "nowhere:99").MonitorOff());
    if (dpms == nullptr || !dpms->present) {
        EXPECT_FALSE(power.MonitorOff()) << "nothing to switch is no success";
        return;
    }
    EXPECT_TRUE(power.MonitorOff());
    auto* after = xcb_dpms_info_reply(x.c(), xcb_dpms_info(x.c()), nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->power_level, XCB_DPMS_DPMS_MODE_OFF);
    EXPECT_TRUE(after->state);
    std::free(after);
    xcb_dpms_force_level(x.c(), XCB_DPMS_DPMS_MODE_ON);
    x.Sync();
}

TEST(QtTrayIconTest, TrayArrivingOnTheDisplayIsTheTaskbarCreatedNotice)
{
    QtTrayIcon tray(nullptr, &QSystemTrayIcon::isSystemTrayAvailable, 20);
    QSignalSpy created(&tray, &TrayIcon::TaskbarCreated);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    EXPECT_FALSE(tray.Show(QIcon(pixmap), QStringLiteral("Кварвел"))) << "no tray yet";

    // A notification area appears: it owns the tray selection and announces itself to the
    // root window, as the system tray protocol says.
    Client panel;
    const xcb_window_t owner = panel.Window(QRect(0, 0, 1, 1));
    const xcb_atom_t selection = panel.Atom("_NET_SYSTEM_TRAY_S0");
    xcb_set_selection_owner(panel.c(), owner, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = panel.Root();
    manager.type = panel.Atom("MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = owner;
    xcb_send_event(panel.c(), 0, panel.Root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&manager));
    panel.Sync();

    for (int i = 0; i < 100 && created.isEmpty(); ++i)
        RunEventsFor(20);
    EXPECT_EQ(created.size(), 1);
    tray.Remove();
    xcb_destroy_window(panel.c(), owner);
    panel.Sync();
}

} // namespace
} // namespace quarvel
