// SPDX-License-Identifier: GPL-3.0-or-later
// The calendar on a real X server: the states other programs read off its window, and how it
// follows a compositing manager that comes and goes.
#include "calendar/CalendarWindow.h"
#include "platform/linux/X11Screen.h"

#include "PrintTo.h"
#include "base/DateTime.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"
#include "RunEvents.h"
#include "XClient.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace quarvel {
namespace {

class CalendarX11 : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    X11Screen screen;
    FakeDialogs dialogs;
    FakeClock clock{EncodeDate(2026, 12, 15) + 0.5};
    std::unique_ptr<CalendarWindow> window;

    void SetUp() override
    {
        // A skin of a body with see-through corners; its config.ini gives the defaults.
        const QString folder = dir.filePath(QStringLiteral("Calendars/Test"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QImage picture(200, 160, QImage::Format_ARGB32);
        picture.fill(qRgba(250, 250, 240, 255));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                picture.setPixel(x, y, qRgba(0, 0, 0, 0));
        ASSERT_TRUE(picture.save(folder + QStringLiteral("/calendar.png")));
        QFile config(folder + QStringLiteral("/config.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[calendar]\r\n");
        config.close();
        window = std::make_unique<CalendarWindow>(screen, dialogs, clock,
                                                  dir.filePath(QStringLiteral("Calendars/")));
        CalendarSettings settings;
        settings.skin = QStringLiteral("Test");
        window->ApplySettings(settings);
    }

    QAction* OnTop() const { return window->findChild<QAction*>(QStringLiteral("mniCalOnTop")); }
    // The X window on the screen: Qt may have made a new one that the widget's id does not
    // name yet.
    xcb_window_t Shown() const
    {
        return static_cast<xcb_window_t>(window->windowHandle()->winId());
    }
};

// Qt makes the window anew when "Always on top" changes; the new one keeps off the taskbar too.
TEST_F(CalendarX11, StaysOffTheTaskbarAcrossAlwaysOnTop)
{
    const XClient taskbar;
    window->ShowCalendar();
    ASSERT_TRUE(RunEventsUntil([&] { return window->isVisible(); }, 5000));
    EXPECT_TRUE(taskbar.HasState(Shown(), "_NET_WM_STATE_SKIP_TASKBAR")) << "when first shown";
    for (const bool onTop : {false, true}) {
        SCOPED_TRACE(onTop ? "on top" : "not on top");
        OnTop()->trigger();
        ASSERT_EQ(OnTop()->isChecked(), onTop);
        EXPECT_TRUE(RunEventsUntil([&] { return window->isVisible(); }, 5000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(taskbar.HasState(Shown(), "_NET_WM_STATE_SKIP_TASKBAR"));
        EXPECT_EQ(taskbar.HasState(Shown(), "_NET_WM_STATE_ABOVE"), onTop);
    }
}

// The shown calendar is drawn again when a compositing manager starts or ends: with one its
// see-through corners are left to it, without one the window is cut to the picture.
// Opened, the calendar has the keyboard, on top of the others or not: the keys reach it through
// the window system, and Escape closes it.
TEST_F(CalendarX11, OpenedItTakesTheKeyboardAndEscapeClosesIt)
{
    for (const bool onTop : {true, false}) {
        SCOPED_TRACE(onTop ? "on top" : "not on top");
        if (OnTop()->isChecked() != onTop)
            OnTop()->trigger();
        window->ShowCalendar();
        ASSERT_TRUE(RunEventsUntil(
            [&] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 5000))
            << "the calendar did not get the keyboard";
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_PageDown);
        EXPECT_EQ(window->ShownMonth(), 1);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Home);
        EXPECT_EQ(window->ShownMonth(), 12);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        EXPECT_TRUE(RunEventsUntil([&] { return !window->isVisible(); }, 5000));
    }
}

TEST_F(CalendarX11, FollowsTheCompositingManager)
{
    XClient compositor;
    window->ShowCalendar();
    ASSERT_TRUE(RunEventsUntil([&] { return window->isVisible(); }, 5000));
    ASSERT_FALSE(window->IsLayered()) << "a bare Xvfb has no compositor";
    EXPECT_FALSE(window->mask().contains(QPoint(2, 2)));
    compositor.Composite(true);
    EXPECT_TRUE(RunEventsUntil([&] { return window->IsLayered(); }, 5000)) << "compositor started";
    EXPECT_TRUE(window->mask().isEmpty());
    compositor.Composite(false);
    EXPECT_TRUE(RunEventsUntil([&] { return !window->IsLayered(); }, 5000)) << "compositor ended";
    EXPECT_FALSE(window->mask().contains(QPoint(2, 2)));
    EXPECT_TRUE(window->mask().contains(QPoint(100, 80)));
}

} // namespace
} // namespace quarvel
