// The desktop clock on a real X server: what other programs (taskbar, pager) see of its window.
#include "taskbar/ClockModule.h"

#include "PrintTo.h"
#include "base/IniFile.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

private:
    xcb_connection_t* m_c;
};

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

} // namespace
} // namespace quarvel
