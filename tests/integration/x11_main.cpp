// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry for tests that need a real X server: starts a private Xvfb, points DISPLAY at it
// and makes the QApplication on Qt's xcb platform there.
#include "RunTests.h"
#include "XvfbServer.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    quarvel::XvfbServer server;
    if (!server.IsRunning()) {
        std::puts("Xvfb did not start (deps.sh --tests installs it)");
        return 1;
    }
    qputenv("DISPLAY", server.Display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // No desktop session: nothing here may reach the user's real one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quarvel-test-bus");
    qunsetenv("WAYLAND_DISPLAY");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return quarvel::RunTests();
}
