#include "platform/linux/X11Screen.h"

#include "platform/linux/XcbConnection.h"

#include <xcb/randr.h>

#include <utility>

namespace quarvel {

namespace {

xcb_window_t ActiveWindow(const XcbConnection& x)
{
    xcb_connection_t* c = x.Get();
    const xcb_atom_t active = x.Atom("_NET_ACTIVE_WINDOW", true);
    if (active == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    const auto reply = XcbReply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, x.Screen()->root, active, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

bool HasFullScreenState(const XcbConnection& x, xcb_window_t window)
{
    xcb_connection_t* c = x.Get();
    const xcb_atom_t state = x.Atom("_NET_WM_STATE", true);
    const xcb_atom_t fullScreen = x.Atom("_NET_WM_STATE_FULLSCREEN", true);
    if (state == XCB_ATOM_NONE || fullScreen == XCB_ATOM_NONE)
        return false;
    const auto reply = XcbReply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == fullScreen)
            return true;
    }
    return false;
}

// The window's rectangle in root coordinates; empty when it cannot be had.
QRect RootRect(const XcbConnection& x, xcb_window_t window)
{
    xcb_connection_t* c = x.Get();
    const auto geometry = XcbReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    const auto origin = XcbReply(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, x.Screen()->root, 0, 0), nullptr));
    if (!geometry || !origin)
        return {};
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

bool HasRandrMonitors(const XcbConnection& x)
{
    xcb_connection_t* c = x.Get();
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr == nullptr || !randr->present)
        return false;
    const auto version =
        XcbReply(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    return version && (version->major_version > 1 ||
                       (version->major_version == 1 && version->minor_version >= 5));
}

} // namespace

X11Screen::X11Screen(QByteArray display) : m_display(std::move(display)) {}

X11Screen::~X11Screen() = default;

const XcbConnection* X11Screen::Connection() const
{
    if (m_connection && m_connection->IsOpen() && !m_connection->IsBroken())
        return m_connection.get();
    m_connection = std::make_unique<XcbConnection>(m_display);
    if (!m_connection->IsOpen())
        return nullptr;
    m_randrMonitors = HasRandrMonitors(*m_connection);
    return m_connection.get();
}

std::vector<QRect> X11Screen::Monitors() const
{
    const XcbConnection* x = Connection();
    if (x == nullptr)
        return {};
    std::vector<QRect> monitors;
    xcb_connection_t* c = x->Get();
    const xcb_window_t root = x->Screen()->root;
    if (m_randrMonitors) {
        const auto reply =
            XcbReply(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
                 xcb_randr_monitor_info_next(&it))
                monitors.emplace_back(it.data->x, it.data->y, it.data->width, it.data->height);
        }
    }
    if (monitors.empty()) {
        // The root's size now: it may have changed since the connection was made.
        const auto geometry =
            XcbReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr));
        if (geometry)
            monitors.emplace_back(0, 0, geometry->width, geometry->height);
    }
    if (x->IsBroken())
        return {}; // the server went away meanwhile: the next question connects anew
    return monitors;
}

QRect X11Screen::MonitorHolding(const std::vector<QRect>& monitors, const QRect& area)
{
    if (monitors.empty())
        return {};
    const QRect* best = &monitors.front();
    qint64 bestOverlap = 0;
    for (const QRect& monitor : monitors) {
        if (monitor.contains(area.center()))
            return monitor;
        const QRect overlap = monitor.intersected(area);
        const qint64 size = qint64(overlap.width()) * overlap.height();
        if (size > bestOverlap) {
            bestOverlap = size;
            best = &monitor;
        }
    }
    return *best;
}

bool X11Screen::ActiveWindowFills(const QRect& monitor) const
{
    const XcbConnection* x = Connection();
    if (x == nullptr || monitor.isEmpty())
        return false;
    const xcb_window_t window = ActiveWindow(*x);
    if (window == XCB_WINDOW_NONE)
        return false;
    const QRect rect = RootRect(*x, window);
    return rect == monitor || (rect.contains(monitor) && HasFullScreenState(*x, window));
}

bool X11Screen::IsFullScreen(const QRect& clockArea) const
{
    return ActiveWindowFills(MonitorHolding(Monitors(), clockArea));
}

bool X11Screen::PerPixelAlphaAvailable() const
{
    const XcbConnection* x = Connection();
    if (x == nullptr)
        return false;
    // A compositing manager owns the selection _NET_WM_CM_S<screen number>.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(x->ScreenNumber());
    const xcb_atom_t selection = x->Atom(name.constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_connection_t* c = x->Get();
    const auto owner =
        XcbReply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace quarvel
