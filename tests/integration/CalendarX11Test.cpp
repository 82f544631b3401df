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

// Another client of the display, as a taskbar or a compositing manager is.
class Other final
{
public:
    Other() : m_c(xcb_connect(nullptr, nullptr)) {}
    ~Other() { xcb_disconnect(m_c); }
    Other(const Other&) = delete;
    Other& operator=(const Other&) = delete;

    xcb_connection_t* c() const { return m_c; }
    xcb_atom_t Atom(const char* name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    bool HasState(xcb_window_t window, const char* state) const
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
                nullptr),
            &std::free);
        if (!reply || reply->format != 32)
            return false;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        return std::find(atoms, atoms + count, Atom(state)) != atoms + count;
    }
    // Takes the compositing manager's selection with a window of its own; none gives it up.
    void Composite(bool on)
    {
        if (on) {
            m_owner = xcb_generate_id(m_c);
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
            xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_owner, screen->root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            xcb_set_selection_owner(m_c, m_owner, Atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        } else {
            xcb_destroy_window(m_c, m_owner); // the selection goes with its window
        }
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_owner = XCB_WINDOW_NONE;
};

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
    const Other taskbar;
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
    Other compositor;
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
