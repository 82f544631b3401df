// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop clock on a real X server: what other programs (taskbar, pager) see of its window.
#include "taskbar/ClockModule.h"

#include "PrintTo.h"
#include "base/IniFile.h"
#include "RunEvents.h"
#include "XClient.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegion>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <optional>
#include <utility>
#include <vector>

namespace quarvel {
namespace {

// A plain xcb client of its own, as a taskbar would be.
class Observer final : public XClient
{
public:
    bool Viewable(xcb_window_t window) const
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, window), nullptr),
            &std::free);
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // What a window manager sends when the user closes a window.
    void AskToClose(xcb_window_t window) const
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = Atom("WM_PROTOCOLS");
        event.data.data32[0] = Atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_c);
    }

    // The window's size in device pixels.
    QSize NativeSize(xcb_window_t window) const
    {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr), &std::free);
        return reply ? QSize(reply->width, reply->height) : QSize();
    }

    // What the window shows, pixel by pixel as the X server holds it; null when it cannot.
    QImage Picture(xcb_window_t window) const
    {
        const QSize size = NativeSize(window);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(m_c,
                                xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                              uint16_t(size.width()), uint16_t(size.height()), ~0U),
                                nullptr),
            &std::free);
        if (!reply || (reply->depth != 24 && reply->depth != 32) ||
            xcb_get_image_data_length(reply.get()) < size.width() * size.height() * 4)
            return {};
        return QImage(xcb_get_image_data(reply.get()), size.width(), size.height(),
                      size.width() * 4, QImage::Format_RGB32)
            .copy();
    }

    // The window's bounding shape in device pixels: its whole rectangle when it is not cut.
    QRegion Shape(xcb_window_t window) const
    {
        std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> reply(
            xcb_shape_get_rectangles_reply(
                m_c, xcb_shape_get_rectangles(m_c, window, XCB_SHAPE_SK_BOUNDING), nullptr),
            &std::free);
        QRegion region;
        if (!reply)
            return region;
        const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
            region += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
        return region;
    }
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
    for (const char* state :
         {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"}) {
        SCOPED_TRACE(state);
        EXPECT_NE(std::find(states.begin(), states.end(), observer.Atom(state)), states.end());
    }
}

// The clock never takes the keyboard by itself, but the user can give it the focus; then Return
// is its click and Shift+F10 its menu, and a reader hears the time.
TEST_F(ClockWindowX11, TakesTheFocusWhenGivenItAndAReaderHearsItsTime)
{
    m_module->SetClockTray30(-1, "/nowhere/skins/", "Colored");
    QWidget* clock = ClockWindowShown();
    ASSERT_NE(clock, nullptr);
    EXPECT_NE(QGuiApplication::focusWindow(), clock->windowHandle()) << "not on showing";

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(clock);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Clock);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}:\\d{2}"))
                    .match(face->text(QAccessible::Name))
                    .hasMatch())
        << face->text(QAccessible::Name).toStdString();
    ASSERT_NE(face->actionInterface(), nullptr);
    const QStringList actions = face->actionInterface()->actionNames();
    EXPECT_TRUE(actions.contains(QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(actions.contains(QAccessibleActionInterface::showMenuAction()));

    clock->activateWindow();
    ASSERT_TRUE(RunEventsUntil(
        [&] { return QGuiApplication::focusWindow() == clock->windowHandle(); }, 3000))
        << "the clock cannot take the focus";
    EXPECT_TRUE(clock->hasFocus());

    auto* menu = clock->findChild<QWidget*>(QStringLiteral("QuarvelClockMenu"));
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(clock->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(RunEventsUntil([&] { return menu->isVisible(); }, 3000)) << "Shift+F10: menu";
    menu->close();

    QSignalSpy posted(m_module.get(), &ClockModule::MessagePosted);
    clock->activateWindow();
    ASSERT_TRUE(RunEventsUntil(
        [&] { return QGuiApplication::focusWindow() == clock->windowHandle(); }, 3000));
    QTest::keyClick(clock->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(RunEventsUntil([&] { return !posted.isEmpty(); }, 3000)) << "Return: its click";

    // Unloaded, the module leaves nothing behind that a reader would call into.
    m_module.reset();
    QWidget other;
    EXPECT_NE(QAccessible::queryAccessibleInterface(&other), nullptr);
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

// The window manager's close is not the user's: the clock stays up until the program takes it
// down.
TEST_F(ClockWindowX11, ACloseRequestLeavesTheClockUp)
{
    m_module->SetClockTray30(-1, "/nowhere/skins/", "Colored");
    QWidget* clock = ClockWindowShown();
    ASSERT_NE(clock, nullptr);
    const auto id = static_cast<xcb_window_t>(clock->winId());
    const Observer observer;
    observer.AskToClose(id);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1000 && clock->isVisible())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ClockWindowShown(), clock);
    EXPECT_TRUE(observer.Viewable(id));
}

// On top at a side of the screen, the clock keeps its strip free of maximised windows: the
// thinner one in a corner, none away from the sides or below the windows. This X server has no
// panel: the whole screen is free.
TEST_F(ClockWindowX11, AtASideOfTheScreenTheClockReservesItsStrip)
{
    enum Side
    {
        kLeft,
        kRight,
        kTop,
        kBottom,
        kNone
    };
    struct Case
    {
        const char* keys;
        Side side;
        std::optional<QPoint> at; // where the clock's top-left corner is, when it is known
    };
    const Case cases[] = {
        {"", kBottom, {}}, // the corner of the taskbar's clock: lower than wide
        {"ClockX=0\nClockY=100", kLeft, QPoint(0, 100)},
        {"ClockX=0\nClockY=0", kTop, QPoint(0, 0)},
        {"ClockX=9999\nClockY=200", kRight, {}}, // kept on the screen
        {"ClockX=200\nClockY=150", kNone, QPoint(200, 150)},
        {"ClockOnTop=0", kNone, {}},
        {"ClockX=200\nClockY=yes", kBottom, {}}, // half a place is none
    };
    const Observer observer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        QFile::remove(IniPath());
        for (const QString& line : QString::fromLatin1(c.keys).split(u'\n', Qt::SkipEmptyParts))
            IniFile(IniPath()).WriteString(QStringLiteral("Options"), line.section(u'=', 0, 0),
                                           line.section(u'=', 1));
        m_module->SetClockTray30(-1, "/nowhere/skins/", "Colored");
        QWidget* clock = ClockWindowShown();
        ASSERT_NE(clock, nullptr);
        const QRect face = clock->geometry();
        const QRect screen = clock->screen()->geometry();
        ASSERT_TRUE(screen.contains(face));
        const std::vector<quint32> strut =
            observer.Cardinals(static_cast<xcb_window_t>(clock->winId()), "_NET_WM_STRUT_PARTIAL");
        if (c.side == kNone) {
            EXPECT_TRUE(strut.empty()) << strut.size() << " values";
        } else {
            ASSERT_EQ(strut.size(), 12u);
            std::vector<quint32> expected(12, 0);
            const bool across = c.side == kTop || c.side == kBottom;
            expected[c.side] = c.side == kLeft    ? face.right() + 1
                               : c.side == kRight ? screen.right() - face.left() + 1
                               : c.side == kTop   ? face.bottom() + 1
                                                  : screen.bottom() - face.top() + 1;
            expected[4 + 2 * c.side] = across ? face.left() : face.top();
            expected[5 + 2 * c.side] = across ? face.right() : face.bottom();
            EXPECT_EQ(strut, expected);
        }
        if (c.at) {
            EXPECT_EQ(face.topLeft(), *c.at);
        }
        m_module->KillHooks();
    }
}

// Dragged with the left button and let go near the right or the bottom side, the clock goes to
// that side, no click is taken, and the place the program is given keeps it at the side when it
// shrinks, with its strip.
TEST_F(ClockWindowX11, DraggedToASideTheClockStaysThereWhenItShrinks)
{
    struct Case
    {
        const char* shrinking; // the key switched off afterwards
        std::size_t side;      // the index of its strip in _NET_WM_STRUT_PARTIAL
    };
    const Case cases[] = {{"ShowSeconds", 1}, {"ShowDate", 3}};
    const Observer observer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shrinking);
        QFile::remove(IniPath());
        const bool right = c.side == 1;
        // On some days the weekday's line ("Понедельник") is wider than the time: without it and
        // the date the time alone sets the width, so dropping the seconds must narrow the face.
        if (right) {
            IniFile ini(IniPath());
            for (const char* line : {"ShowDate", "WeekShow"})
                ini.WriteString(QStringLiteral("Options"), QLatin1String(line),
                                QStringLiteral("0"));
        }
        m_module->SetClockTray30(-1, "/nowhere/skins/", "Colored");
        QWidget* clock = ClockWindowShown();
        ASSERT_NE(clock, nullptr);
        const QRect screen = clock->screen()->geometry();
        const QRect from = clock->geometry();
        // Held by its middle; let go 10 pixels short of the side, 100 pixels along it.
        const QPoint grip(from.width() / 2, from.height() / 2);
        const QPoint to = right ? QPoint(screen.right() - 10 - from.width() + 1, 100) + grip
                                : QPoint(100, screen.bottom() - 10 - from.height() + 1) + grip;
        std::vector<std::pair<unsigned, long>> posted;
        const QMetaObject::Connection listening = QObject::connect(
            m_module.get(), &ClockModule::MessagePosted,
            [&](unsigned message, long wParam) { posted.emplace_back(message, wParam); });
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(at - clock->pos()), QPointF(at),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(clock, &event);
        };
        send(QEvent::MouseButtonPress, from.topLeft() + grip, Qt::LeftButton);
        send(QEvent::MouseMove, (from.topLeft() + grip + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        QApplication::processEvents();
        QObject::disconnect(listening);
        ASSERT_EQ(posted.size(), 1u) << "a place, and no click";
        ASSERT_EQ(posted.front().first, QUARVEL_CLOCK_MSG_MOVED);
        EXPECT_EQ(right ? clock->geometry().right() : clock->geometry().bottom(),
                  right ? screen.right() : screen.bottom());

        // What the program does with the place, then a narrower or lower face.
        const long place = posted.front().second;
        IniFile ini(IniPath());
        ini.WriteString(QStringLiteral("Options"), QStringLiteral("ClockX"),
                        QString::number(QuarvelClockPlaceX(place)));
        ini.WriteString(QStringLiteral("Options"), QStringLiteral("ClockY"),
                        QString::number(QuarvelClockPlaceY(place)));
        ini.WriteString(QStringLiteral("Options"), QLatin1String(c.shrinking), QStringLiteral("0"));
        const QRect before = clock->geometry();
        m_module->Restart("/nowhere/skins/");
        const QRect after = clock->geometry();
        EXPECT_LT(right ? after.width() : after.height(), right ? before.width() : before.height());
        EXPECT_EQ(right ? after.right() : after.bottom(), right ? screen.right() : screen.bottom());
        EXPECT_EQ(right ? after.top() : after.left(), 100);
        const std::vector<quint32> strut =
            observer.Cardinals(static_cast<xcb_window_t>(clock->winId()), "_NET_WM_STRUT_PARTIAL");
        ASSERT_EQ(strut.size(), 12u);
        EXPECT_EQ(strut[c.side], quint32(right ? after.width() : after.height()));
        m_module->KillHooks();
    }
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
    // The pointer moves in device pixels.
    const qreal ratio = clock->devicePixelRatio();
    for (const QPoint logical : {onAStroke, place.topLeft() + QPoint(1, 1), place.center(),
                                 place.bottomRight() - QPoint(1, 1)}) {
        const QPoint at = (QPointF(logical) * ratio).toPoint();
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(at.x()).arg(at.y()).toStdString());
        posted.clear();
        QApplication::processEvents();
        ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("mousemove"), QString::number(at.x()),
                                              QString::number(at.y()), QStringLiteral("click"),
                                              QStringLiteral("1")}),
                  0);
        // The first item of the click actions shows the main window.
        EXPECT_TRUE(RunEventsUntil([&] { return !posted.empty(); }, 3000))
            << "the click fell through";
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
    EXPECT_TRUE(RunEventsUntil([&] { return clock->mask().isEmpty(); }, 5000))
        << "compositor started";
    compositor.Composite(false);
    EXPECT_TRUE(RunEventsUntil([&] { return !clock->mask().isEmpty(); }, 5000))
        << "compositor ended";
    EXPECT_FALSE(clock->mask().contains(QPoint(0, 0)));
}

// The same clock on a screen of two device pixels to the logical one (QT_SCALE_FACTOR=2, as
// clock_x11_scaled_tests runs it).
using ClockWindowX11Scaled = ClockWindowX11;

// The distinct colours in a picture.
std::size_t Colours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// What the X server shows of the clock has the detail of its device pixels: a picture drawn at
// one pixel per logical one and doubled would be the same again when every other pixel is
// dropped and the rest doubled.
TEST_F(ClockWindowX11Scaled, TheClockShowsDetailADoubledPictureCannotHave)
{
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";
    IniFile(IniPath()).WriteString(QStringLiteral("Options"), QStringLiteral("ShowDate"),
                                   QStringLiteral("1"));
    m_module->SetClockTray30(-1, "/nowhere/skins/", "Colored");
    QWidget* clock = ClockWindowShown();
    ASSERT_NE(clock, nullptr);
    const auto id = static_cast<xcb_window_t>(clock->winId());
    const Observer observer;
    EXPECT_TRUE(RunEventsUntil([&] { return observer.NativeSize(id) == clock->size() * 2; }, 5000))
        << "the X window has twice the logical size";
    QImage shown;
    ASSERT_TRUE(RunEventsUntil(
        [&] {
            shown = observer.Picture(id);
            return !shown.isNull() && Colours(shown) > 8;
        },
        5000))
        << "the clock is drawn";
    if (const QString folder = qEnvironmentVariable("QUARVEL_SCREENSHOTS"); !folder.isEmpty())
        shown.save(QDir(folder).filePath(QStringLiteral("clock-scale2.png")));
    const QSize half = shown.size() / 2;
    const QImage doubled = shown.scaled(half, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                               .scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    qint64 differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != doubled.pixel(x, y);
    EXPECT_GT(differing, qint64(shown.width()) * shown.height() / 50);
    EXPECT_GT(Colours(shown), Colours(doubled) + Colours(doubled) / 4);
}

// The see-through clock is cut to its drawing in whole logical pixels: the X shape is the
// window's mask at twice the size, within the window and far from all of it.
TEST_F(ClockWindowX11Scaled, TheCutIsTheMaskInDevicePixels)
{
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";
    IniFile(IniPath()).WriteString(QStringLiteral("Options"), QStringLiteral("TransparentClock"),
                                   QStringLiteral("1"));
    m_module->SetClockTray30(-1, "/nowhere/skins/", "Colored");
    QWidget* clock = ClockWindowShown();
    ASSERT_NE(clock, nullptr);
    const auto id = static_cast<xcb_window_t>(clock->winId());
    const QRegion mask = clock->mask();
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_TRUE(QRect(QPoint(0, 0), clock->size()).contains(mask.boundingRect()));
    QRegion scaled;
    for (const QRect& r : mask)
        scaled += QRect(r.topLeft() * 2, r.size() * 2);
    const Observer observer;
    QRegion shape;
    EXPECT_TRUE(RunEventsUntil(
        [&] {
            shape = observer.Shape(id);
            return shape == scaled;
        },
        5000));
    qint64 area = 0;
    for (const QRect& r : shape)
        area += qint64(r.width()) * r.height();
    EXPECT_GT(area, 0);
    EXPECT_LT(area, qint64(clock->width()) * clock->height() * 4 / 2);
}

} // namespace
} // namespace quarvel
