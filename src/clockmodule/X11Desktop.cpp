// SPDX-License-Identifier: GPL-3.0-or-later
#include "clockmodule/X11Desktop.h"

#include "base/ErrorReport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <QtMath>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace quarvel {

namespace {

xcb_connection_t* Connection()
{
    const auto* x11 = qGuiApp == nullptr
                          ? nullptr
                          : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

template <std::size_t N>
std::array<xcb_atom_t, N> Atoms(xcb_connection_t* c, const char* const (&names)[N])
{
    std::array<xcb_intern_atom_cookie_t, N> cookies{};
    for (std::size_t i = 0; i < N; ++i)
        cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    std::array<xcb_atom_t, N> atoms{};
    for (std::size_t i = 0; i < N; ++i) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, cookies[i], nullptr), &std::free);
        atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    return atoms;
}

const xcb_screen_t* ScreenOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

// The default screen: the one $DISPLAY names, as Qt opened it.
int ScreenNumber()
{
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    return screen;
}

xcb_window_t RootOf(xcb_connection_t* c, int number = 0)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && it.rem > 1; ++i)
        xcb_screen_next(&it);
    return it.data == nullptr ? xcb_window_t{XCB_WINDOW_NONE} : it.data->root;
}

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The window of `window`'s stack among the root's children: the frame a window manager put
// it in, or the window itself.
xcb_window_t TopLevelOf(xcb_connection_t* c, xcb_window_t window)
{
    for (;;) {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
        if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}

Qt::MouseButton ButtonOf(xcb_button_t detail)
{
    switch (detail) {
    case 1:
        return Qt::LeftButton;
    case 2:
        return Qt::MiddleButton;
    case 3:
        return Qt::RightButton;
    default:
        return Qt::NoButton; // the wheel's steps: the clock takes none
    }
}

Qt::MouseButtons ButtonsOf(uint16_t state)
{
    Qt::MouseButtons buttons;
    buttons.setFlag(Qt::LeftButton, (state & XCB_BUTTON_MASK_1) != 0);
    buttons.setFlag(Qt::MiddleButton, (state & XCB_BUTTON_MASK_2) != 0);
    buttons.setFlag(Qt::RightButton, (state & XCB_BUTTON_MASK_3) != 0);
    return buttons;
}

Qt::KeyboardModifiers ModifiersOf(uint16_t state)
{
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ShiftModifier, (state & XCB_MOD_MASK_SHIFT) != 0);
    modifiers.setFlag(Qt::ControlModifier, (state & XCB_MOD_MASK_CONTROL) != 0);
    modifiers.setFlag(Qt::AltModifier, (state & XCB_MOD_MASK_1) != 0);
    return modifiers;
}

bool IsXcbEvent(const QByteArray& eventType)
{
    return eventType == QByteArrayLiteral("xcb_generic_event_t");
}

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

PropertyReply Property(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    return PropertyReply(xcb_get_property_reply(c, cookie, nullptr), &std::free);
}

// The 32-bit items of a property; empty when it is unset.
std::vector<uint32_t> Cardinals(const PropertyReply& reply)
{
    if (!reply || reply->format != 32)
        return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

// The atoms of the strips, asked once: Qt's connection lasts as long as the program.
struct StripAtoms
{
    xcb_atom_t partial; // _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then their spans
    xcb_atom_t whole;   // _NET_WM_STRUT: the four sides alone, each over its whole length
    xcb_atom_t clients; // _NET_CLIENT_LIST of the root window
};

const StripAtoms& StripAtomsOf(xcb_connection_t* c)
{
    static const StripAtoms atoms = [c] {
        const auto a = Atoms(c, {"_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT", "_NET_CLIENT_LIST"});
        return StripAtoms{a[0], a[1], a[2]};
    }();
    return atoms;
}

constexpr std::size_t kSides = 4;
constexpr std::size_t kPartialItems = 12;

// One window's strips as the twelve items of _NET_WM_STRUT_PARTIAL; a plain _NET_WM_STRUT
// spans the whole of each side.
std::array<uint32_t, kPartialItems> StripsOf(const std::vector<uint32_t>& partial,
                                             const std::vector<uint32_t>& whole, QSize root)
{
    std::array<uint32_t, kPartialItems> items{};
    if (partial.size() >= kPartialItems) {
        std::copy_n(partial.begin(), kPartialItems, items.begin());
    } else if (whole.size() >= kSides) {
        std::copy_n(whole.begin(), kSides, items.begin());
        for (std::size_t side = 0; side < kSides; ++side)
            items[kSides + 2 * side + 1] =
                static_cast<uint32_t>((side < 2 ? root.height() : root.width()) - 1);
    }
    return items;
}

// Takes the strips of one window off `free`, where they reach into `screen` (root pixels).
void Narrow(QRect& free, const std::array<uint32_t, kPartialItems>& s, const QRect& screen,
            QSize root)
{
    // A side's strip as a band on the root window: thickness in from the side, span along it.
    const auto band = [&](ScreenStrip::Side side) {
        const auto at = static_cast<std::size_t>(side);
        const int thickness = static_cast<int>(s[at]);
        const int first = static_cast<int>(s[kSides + 2 * at]);
        const int length = static_cast<int>(s[kSides + 2 * at + 1]) - first + 1;
        switch (side) {
        case ScreenStrip::kLeft:
            return QRect(0, first, thickness, length);
        case ScreenStrip::kRight:
            return QRect(root.width() - thickness, first, thickness, length);
        case ScreenStrip::kTop:
            return QRect(first, 0, length, thickness);
        case ScreenStrip::kBottom:
            return QRect(first, root.height() - thickness, length, thickness);
        }
        return QRect();
    };
    const auto reaches = [&](const QRect& r) { return r.isValid() && r.intersects(screen); };
    if (const QRect r = band(ScreenStrip::kLeft); reaches(r))
        free.setLeft(std::max(free.left(), r.right() + 1));
    if (const QRect r = band(ScreenStrip::kRight); reaches(r))
        free.setRight(std::min(free.right(), r.left() - 1));
    if (const QRect r = band(ScreenStrip::kTop); reaches(r))
        free.setTop(std::max(free.top(), r.bottom() + 1));
    if (const QRect r = band(ScreenStrip::kBottom); reaches(r))
        free.setBottom(std::min(free.bottom(), r.top() - 1));
}

// X11 counts the screen's own pixels, the widgets Qt's device-independent ones.
QRect Scaled(const QRect& r, qreal factor)
{
    const QPoint topLeft(qRound(r.left() * factor), qRound(r.top() * factor));
    const QPoint end(qRound((r.right() + 1) * factor), qRound((r.bottom() + 1) * factor));
    return QRect(topLeft, end - QPoint(1, 1));
}

} // namespace

void SkipTaskbarAndPager(QWidget& window)
{
    xcb_connection_t* c = Connection();
    if (c == nullptr)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Asked once and all together: each answer waited for alone is a round trip at start-up.
    // Qt's connection lasts as long as the program, and so do the atoms.
    static const std::array<xcb_atom_t, 3> atoms =
        Atoms(c, {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    const xcb_atom_t state = atoms[0];
    const std::array<xcb_atom_t, 2> skip = {atoms[1], atoms[2]};
    if (!window.isVisible()) {
        // Qt keeps the states it finds here when it maps the window.
        xcb_change_property(c, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(skip.size()), skip.data());
    } else {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = state;
        event.data.data32[0] = 1; // add
        event.data.data32[1] = skip[0];
        event.data.data32[2] = skip[1];
        event.data.data32[3] = 1; // an ordinary application asks
        xcb_send_event(c, 0, RootOf(c),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(c);
}

void MarkAsDock(QWidget& window)
{
    xcb_connection_t* c = Connection();
    if (c == nullptr || window.isVisible())
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    static const std::array<xcb_atom_t, 2> atoms =
        Atoms(c, {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK"});
    // Only the dock: the types Qt puts after it (a utility window, KDE's borderless one) would
    // tell a window manager that knows no docks to treat the clock as one of those.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atoms[0], XCB_ATOM_ATOM, 32, 1, &atoms[1]);
    xcb_flush(c);
}

void ReserveStrip(QWidget& window, const std::optional<ScreenStrip>& strip)
{
    xcb_connection_t* c = Connection();
    if (c == nullptr)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const StripAtoms& atoms = StripAtomsOf(c);
    if (!strip) {
        xcb_delete_property(c, id, atoms.partial);
        xcb_delete_property(c, id, atoms.whole);
        xcb_flush(c);
        return;
    }
    const qreal ratio = window.devicePixelRatioF();
    const auto side = static_cast<std::size_t>(strip->side);
    std::array<uint32_t, kPartialItems> items{};
    items[side] = static_cast<uint32_t>(qRound(strip->thickness * ratio));
    items[kSides + 2 * side] = static_cast<uint32_t>(qRound(strip->first * ratio));
    items[kSides + 2 * side + 1] = static_cast<uint32_t>(qRound((strip->last + 1) * ratio) - 1);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atoms.partial, XCB_ATOM_CARDINAL, 32,
                        kPartialItems, items.data());
    // Window managers older than the partial strips take the whole side.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atoms.whole, XCB_ATOM_CARDINAL, 32, kSides,
                        items.data());
    xcb_flush(c);
}

std::optional<QRect> FreeArea(const QWidget& window, const QRect& screen)
{
    xcb_connection_t* c = Connection();
    if (c == nullptr)
        return std::nullopt;
    const StripAtoms& atoms = StripAtomsOf(c);
    const std::vector<uint32_t> clients = Cardinals(
        Property(c, xcb_get_property(c, 0, RootOf(c), atoms.clients, XCB_ATOM_WINDOW, 0, 4096)));
    if (clients.empty())
        return std::nullopt;
    // All asked before any answer is read: one round trip however many windows there are.
    const auto own = static_cast<xcb_window_t>(window.internalWinId());
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    for (const uint32_t client : clients)
        if (client != own)
            cookies.emplace_back(
                xcb_get_property(c, 0, client, atoms.partial, XCB_ATOM_CARDINAL, 0, kPartialItems),
                xcb_get_property(c, 0, client, atoms.whole, XCB_ATOM_CARDINAL, 0, kSides));
    const xcb_screen_t* x = ScreenOf(c);
    if (x == nullptr)
        return std::nullopt;
    const QSize root(x->width_in_pixels, x->height_in_pixels);
    const qreal ratio = window.devicePixelRatioF();
    const QRect native = Scaled(screen, ratio);
    QRect free = native;
    for (const auto& [partial, whole] : cookies)
        Narrow(free, StripsOf(Cardinals(Property(c, partial)), Cardinals(Property(c, whole)), root),
               native, root);
    return Scaled(free, 1 / ratio);
}

CompositorWatch::CompositorWatch(QObject* parent) : QObject(parent)
{
    xcb_connection_t* c = Connection();
    if (c == nullptr)
        return;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes == nullptr || !xfixes->present)
        return;
    // The server answers XFixes requests only after the client said which version it speaks.
    const auto version =
        xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION);
    const int screen = ScreenNumber();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const char* const names[] = {name.constData()};
    const xcb_atom_t selection = Atoms(c, names)[0];
    const Reply<xcb_xfixes_query_version_reply_t> spoken(
        xcb_xfixes_query_version_reply(c, version, nullptr), &std::free);
    if (!spoken || selection == XCB_ATOM_NONE)
        return;
    m_selection = selection;
    m_selectionNotify =
        static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    // Watched before the owner is asked, so that no change falls between the two.
    xcb_xfixes_select_selection_input(c, RootOf(c, screen), selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr),
        &std::free);
    m_running = owner && owner->owner != XCB_WINDOW_NONE;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

CompositorWatch::~CompositorWatch()
{
    if (m_selection != 0 && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// The notices go on to Qt, which follows the compositing manager for itself too.
bool CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!IsXcbEvent(eventType))
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != m_selectionNotify)
        return false;
    const auto* notify = static_cast<const xcb_xfixes_selection_notify_event_t*>(message);
    if (notify->selection != m_selection)
        return false;
    // On the owner's window or client going, the notice still names the old owner.
    const bool running = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                         notify->owner != XCB_WINDOW_NONE;
    if (running != m_running) {
        m_running = running;
        Guarded([this] { emit Changed(); });
    }
    return false;
}

InputCover::InputCover(QWidget& window) : QObject(&window), m_window(window)
{
    m_window.installEventFilter(this);
    if (Connection() != nullptr)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

InputCover::~InputCover()
{
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
    xcb_connection_t* c = Connection();
    if (c != nullptr && m_cover != 0) {
        xcb_destroy_window(c, m_cover);
        xcb_flush(c);
    }
}

void InputCover::SetOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    Place();
}

bool InputCover::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        Guarded([this] { Place(); });
        break;
    default:
        break;
    }
    return false;
}

// Placed just above the window's own stack entry: what the window manager raises over the
// clock goes over the cover too, and what it puts below stays below both.
void InputCover::Place()
{
    xcb_connection_t* c = Connection();
    if (c == nullptr)
        return;
    if (!m_on || !m_window.isVisible() || m_window.internalWinId() == 0) {
        if (m_cover != 0)
            xcb_unmap_window(c, m_cover);
        xcb_flush(c);
        return;
    }
    if (m_cover == 0) {
        m_cover = xcb_generate_id(c);
        const uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                          XCB_EVENT_MASK_POINTER_MOTION};
        xcb_create_window(c, 0, m_cover, RootOf(c, ScreenNumber()), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    }
    const auto own = static_cast<xcb_window_t>(m_window.internalWinId());
    m_below = TopLevelOf(c, own);
    // The window manager restacks its frame as it likes; each time, the cover follows. (The
    // window's own events are Qt's to select.)
    if (m_below != own && m_below != m_watchedFrame) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, m_below, XCB_CW_EVENT_MASK, &mask);
        m_watchedFrame = m_below;
    }
    Restack();
}

// Where the X server has the window now: Qt's idea of it lags behind while the window manager
// moves its frame.
void InputCover::Restack() const
{
    xcb_connection_t* c = Connection();
    const auto own = static_cast<xcb_window_t>(m_window.internalWinId());
    const Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, own, RootOf(c, ScreenNumber()), 0, 0), nullptr),
        &std::free);
    if (!at)
        return;
    // The X window has the window's size in device pixels.
    const qreal ratio = m_window.devicePixelRatio();
    const uint32_t values[] = {static_cast<uint32_t>(static_cast<int32_t>(at->dst_x)),
                               static_cast<uint32_t>(static_cast<int32_t>(at->dst_y)),
                               static_cast<uint32_t>(qRound(m_window.width() * ratio)),
                               static_cast<uint32_t>(qRound(m_window.height() * ratio)),
                               m_below,
                               XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, m_cover,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_SIBLING |
                             XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
    xcb_map_window(c, m_cover);
    xcb_flush(c);
}

bool InputCover::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!IsXcbEvent(eventType))
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY:
        // The frame moved or was restacked.
        if (m_on && m_cover != 0 && m_window.isVisible() &&
            static_cast<const xcb_configure_notify_event_t*>(message)->window == m_watchedFrame &&
            m_watchedFrame == m_below)
            Guarded([this] { Restack(); });
        return false;
    case XCB_REPARENT_NOTIFY: {
        // A window manager took the window into a frame: the cover goes above that instead.
        const auto* reparent = static_cast<const xcb_reparent_notify_event_t*>(message);
        if (m_on && reparent->window == static_cast<xcb_window_t>(m_window.internalWinId()))
            Guarded([this] { Place(); });
        return false;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
        // Button and motion events share their layout.
        if (m_cover == 0 || static_cast<const xcb_button_press_event_t*>(message)->event != m_cover)
            return false;
        Guarded([&] { Pass(message); });
        return true;
    default:
        return false;
    }
}

// To the window's QWindow, which hands it to the widget under the pointer as its own events.
void InputCover::Pass(const void* message) const
{
    QWindow* target = m_window.windowHandle();
    if (target == nullptr)
        return;
    const auto* event = static_cast<const xcb_button_press_event_t*>(message);
    const uint8_t kind = event->response_type & 0x7f;
    const Qt::MouseButton button =
        kind == XCB_MOTION_NOTIFY ? Qt::NoButton : ButtonOf(event->detail);
    if (kind != XCB_MOTION_NOTIFY && button == Qt::NoButton)
        return;
    // The state is the one before the event.
    Qt::MouseButtons buttons = ButtonsOf(event->state);
    if (kind == XCB_BUTTON_PRESS)
        buttons |= button;
    else if (kind == XCB_BUTTON_RELEASE)
        buttons &= ~Qt::MouseButtons(button);
    const QEvent::Type type = kind == XCB_BUTTON_PRESS     ? QEvent::MouseButtonPress
                              : kind == XCB_BUTTON_RELEASE ? QEvent::MouseButtonRelease
                                                           : QEvent::MouseMove;
    // The cover lies exactly over the window: its coordinates are the window's own, which Qt's
    // idea of where the window is may not yet be while the window manager places it. They are
    // device pixels; Qt's events carry logical ones.
    const qreal ratio = m_window.devicePixelRatio();
    const QPointF local(event->event_x / ratio, event->event_y / ratio);
    const QPointF global(event->root_x / ratio, event->root_y / ratio);
    QMouseEvent mouse(type, local, local, global, button, buttons, ModifiersOf(event->state));
    QCoreApplication::sendEvent(target, &mouse);
}

} // namespace quarvel
