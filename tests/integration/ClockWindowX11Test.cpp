// The desktop clock on a real X server: what other programs (taskbar, pager) see of its window.
#include "taskbar/ClockModule.h"

#include "PrintTo.h"
#include "base/IniFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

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

// A plain xcb client of its own, as a taskbar would be.
class Observer final
{
public:
    Observer() : m_c(xcb_connect(nullptr, nullptr)) {}
    ~Observer() { xcb_disconnect(m_c); }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    xcb_atom_t Atom(const char* name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    std::vector<xcb_atom_t> Atoms(xcb_window_t window, const char* property) const
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_c,
                                   xcb_get_property(m_c, 0, window, Atom(property),
                                                    XCB_ATOM_ATOM, 0, 64),
                                   nullptr),
            &std::free);
        if (!reply || reply->format != 32)
            return {};
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        return {data, data + xcb_get_property_value_length(reply.get()) / 4};
    }

    // Takes the compositing manager's selection with a window of its own; off gives it up.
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

bool WaitFor(const std::function<bool()>& holds, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!holds()) {
        if (timer.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QWidget* ClockWindowShown()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("QuarvelClock") && widget->isVisible())
            return widget;
    return nullptr;
}

class ClockWindowX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        m_module = std::make_unique<ClockModule>(QStringLiteral(CLOCK_MODULE_DIR), IniPath());
        ASSERT_TRUE(m_module->IsAvailable());
    }

    QString IniPath() const { return m_data.filePath(QStringLiteral("Quarvel.ini")); }

    QTemporaryDir m_data;
    std::unique_ptr<ClockModule> m_module;
};

TEST_F(ClockWindowX11, StaysOutOfTaskbarAndPager)
{
    m_module->SetClockTray30(-1, "/nowhere/skins/", "Colored");
    QWidget* clock = ClockWindowShown();
    ASSERT_NE(clock, nullptr);
    QApplication::processEvents();
    const Observer observer;
    const std::vector<xcb_atom_t> states =
        observer.Atoms(static_cast<xcb_window_t>(clock->winId()), "_NET_WM_STATE");
    for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                              "_NET_WM_STATE_ABOVE"}) {
        SCOPED_TRACE(state);
        EXPECT_NE(std::find(states.begin(), states.end(), observer.Atom(state)), states.end());
    }
}

TEST_F(ClockWindowX11, TransparentClockWithoutCompositorIsCutToItsText)
{
    IniFile(IniPath()).WriteString(QStringLiteral("Options"), QStringLiteral("TransparentClock"),
                                   QStringLiteral("1"));
    m_module->SetClockTray30(-1, "/nowhere/skins/", "Colored");
    QWidget* clock = ClockWindowShown();
    ASSERT_NE(clock, nullptr);
    const QRegion shape = clock->mask();
    ASSERT_FALSE(shape.isEmpty());
    EXPECT_FALSE(shape.contains(QPoint(0, 0))) << "a see-through corner is cut away";
    qint64 area = 0;
    for (const QRect& r : shape)
        area += qint64(r.width()) * r.height();
    EXPECT_LT(area, qint64(clock->width()) * clock->height() / 2);

    IniFile(IniPath()).WriteString(QStringLiteral("Options"), QStringLiteral("TransparentClock"),
                                   QStringLiteral("0"));
    m_module->Restart("/nowhere/skins/");
    EXPECT_TRUE(clock->mask().isEmpty()) << "an opaque clock is whole";
}

// Without a compositor the see-through clock is cut to its text, yet a click anywhere on its
// rectangle is a click on the clock, between the strokes as on them.
TEST_F(ClockWindowX11, TheCutClockTakesClicksOnItsWholeRectangle)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is not installed (deps.sh --tests installs it)";
    IniFile(IniPath()).WriteString(QStringLiteral("Options"), QStringLiteral("TransparentClock"),
                                   QStringLiteral("1"));
    std::vector<unsigned> posted;
    QObject::connect(m_module.get(), &ClockModule::MessagePosted,
                     [&](unsigned message, long) { posted.push_back(message); });
    m_module->SetClockTray30(-1, "/nowhere/skins/", "Colored");
    QWidget* clock = ClockWindowShown();
    ASSERT_NE(clock, nullptr);
    ASSERT_FALSE(clock->mask().contains(QPoint(1, 1))) << "the corner is cut away";
    const QRect place = clock->geometry();
    const QPoint onAStroke = place.topLeft() + clock->mask().begin()->center();
    for (const QPoint at : {onAStroke, place.topLeft() + QPoint(1, 1), place.center(),
                            place.bottomRight() - QPoint(1, 1)}) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(at.x()).arg(at.y()).toStdString());
        posted.clear();
        QApplication::processEvents();
        ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("mousemove"), QString::number(at.x()),
                                              QString::number(at.y()), QStringLiteral("click"),
                                              QStringLiteral("1")}),
                  0);
        // The first item of the click actions shows the main window.
        EXPECT_TRUE(WaitFor([&] { return !posted.empty(); }, 3000)) << "the click fell through";
        EXPECT_EQ(posted, std::vector<unsigned>{0x0465});
    }
}

// A compositing manager that starts or ends changes how the see-through clock is cut at once,
// with no repaint asked for.
TEST_F(ClockWindowX11, TheCutFollowsTheCompositingManager)
{
    IniFile(IniPath()).WriteString(QStringLiteral("Options"), QStringLiteral("TransparentClock"),
                                   QStringLiteral("1"));
    m_module->SetClockTray30(-1, "/nowhere/skins/", "Colored");
    QWidget* clock = ClockWindowShown();
    ASSERT_NE(clock, nullptr);
    ASSERT_FALSE(clock->mask().isEmpty()) << "a bare Xvfb has no compositor";
    Observer compositor;
    compositor.Composite(true);
    EXPECT_TRUE(WaitFor([&] { return clock->mask().isEmpty(); }, 5000)) << "compositor started";
    compositor.Composite(false);
    EXPECT_TRUE(WaitFor([&] { return !clock->mask().isEmpty(); }, 5000)) << "compositor ended";
    EXPECT_FALSE(clock->mask().contains(QPoint(0, 0)));
}

} // namespace
} // namespace quarvel
