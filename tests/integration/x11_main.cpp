// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry for tests that need a real X server: starts a private Xvfb, points DISPLAY at it
// and makes the QApplication on Qt's xcb platform there.
#include "RunTests.h"
#include "XvfbServer.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace {

// Puts "Xft.dpi: <dpi>" into the X resources of the default screen's root window, on a
// connection that must stay open: the X server forgets its resources when its last client goes.
// Null when it cannot.
std::shared_ptr<xcb_connection_t> SetXftDpi(const QByteArray& dpi)
{
    std::shared_ptr<xcb_connection_t> c(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(c.get()) != 0)
        return nullptr;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
    const QByteArray resources = "Xft.dpi:\t" + dpi + "\n";
    xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, screen->root, XCB_ATOM_RESOURCE_MANAGER,
                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(resources.size()),
                        resources.constData());
    std::free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    quarvel::XvfbServer server;
    if (!server.IsRunning()) {
        std::puts("Xvfb did not start (deps.sh --tests installs it)");
        return 1;
    }
    qputenv("DISPLAY", server.Display());
    // The desktop's font resolution, as a desktop session sets it (Xft.dpi), when the run asks
    // for one: Qt scales its windows by it.
    std::shared_ptr<xcb_connection_t> resources;
    if (const QByteArray dpi = qgetenv("QUARVEL_TEST_XFT_DPI"); !dpi.isEmpty()) {
        resources = SetXftDpi(dpi);
        if (resources == nullptr) {
            std::puts("could not set Xft.dpi on the X server");
            return 1;
        }
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // No desktop session: nothing here may reach the user's real one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quarvel-test-bus");
    qunsetenv("WAYLAND_DISPLAY");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return quarvel::RunTests();
}
