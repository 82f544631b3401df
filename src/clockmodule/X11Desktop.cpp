#include "clockmodule/X11Desktop.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtMath>

#include <xcb/xcb.h>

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

xcb_window_t RootOf(xcb_connection_t* c)
{
    const xcb_screen_t* screen = ScreenOf(c);
    return screen == nullptr ? xcb_window_t{XCB_WINDOW_NONE} : screen->root;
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

bool CompositorRunning()
{
    xcb_connection_t* c = Connection();
    if (c == nullptr)
        return false;
    // Qt's connection lasts as long as the program, and so does the atom.
    static const xcb_atom_t selection = Atoms(c, {"_NET_WM_CM_S0"})[0];
    if (selection == XCB_ATOM_NONE)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr),
        &std::free);
    return reply && reply->owner != XCB_WINDOW_NONE;
}

} // namespace quarvel
