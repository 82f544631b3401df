#include "platform/linux/X11Screen.h"

#include "platform/linux/XcbConnection.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace quarvel {

namespace {

// Requests go out together and their replies are collected afterwards: the question comes every
// second, and each wait for the server is a wake-up of the program.
struct WindowAsked
{
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t state;
};

WindowAsked AskWindow(const XcbConnection& x, const X11Atoms& atoms, xcb_window_t window)
{
    xcb_connection_t* c = x.Get();
    return {xcb_get_geometry(c, window), xcb_translate_coordinates(c, window, x.Screen()->root, 0, 0),
            xcb_get_property(c, 0, window, atoms.state, XCB_ATOM_ATOM, 0, 64)};
}

bool HasAtom(const xcb_get_property_reply_t* reply, xcb_atom_t atom)
{
    if (reply == nullptr || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    return std::find(atoms, atoms + count, atom) != atoms + count;
}

// True when the window fills `monitor`: in the full-screen state and covering it, or exactly its
// rectangle.
bool WindowFills(const XcbConnection& x, const X11Atoms& atoms, const WindowAsked& asked,
                 const QRect& monitor)
{
    xcb_connection_t* c = x.Get();
    const auto geometry = XcbReply(xcb_get_geometry_reply(c, asked.geometry, nullptr));
    const auto origin = XcbReply(xcb_translate_coordinates_reply(c, asked.origin, nullptr));
    const auto state = XcbReply(xcb_get_property_reply(c, asked.state, nullptr));
    if (!geometry || !origin)
        return false;
    const QRect rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    return rect == monitor || (rect.contains(monitor) && HasAtom(state.get(), atoms.fullScreen));
}

xcb_get_property_cookie_t AskActiveWindow(const XcbConnection& x, const X11Atoms& atoms)
{
    xcb_connection_t* c = x.Get();
    return xcb_get_property(c, 0, x.Screen()->root, atoms.active, XCB_ATOM_WINDOW, 0, 1);
}

xcb_window_t ActiveWindow(const XcbConnection& x, xcb_get_property_cookie_t asked)
{
    const auto reply = XcbReply(xcb_get_property_reply(x.Get(), asked, nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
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

X11Atoms InternAtoms(const XcbConnection& x)
{
    xcb_connection_t* c = x.Get();
    const char* const names[] = {"_NET_ACTIVE_WINDOW", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN"};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(names[i])), names[i]);
    xcb_atom_t atoms[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const auto reply = XcbReply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return {atoms[0], atoms[1], atoms[2]};
}

} // namespace

// A full-screen question sent and not yet answered.
struct X11Screen::Asked
{
    MonitorsAsked monitors;
    xcb_get_property_cookie_t active;
    xcb_window_t window; // the window asked about: the active one at the question before
    WindowAsked windowAsked;
};

X11Screen::X11Screen(QByteArray display) : m_display(std::move(display)) {}

X11Screen::~X11Screen() = default;

const XcbConnection* X11Screen::Connection() const
{
    if (m_connection && m_connection->IsOpen() && !m_connection->IsBroken())
        return m_connection.get();
    m_asked.reset(); // its replies went with the old connection
    m_connection = std::make_unique<XcbConnection>(m_display);
    if (!m_connection->IsOpen())
        return nullptr;
    m_randrMonitors = HasRandrMonitors(*m_connection);
    m_atoms = InternAtoms(*m_connection);
    return m_connection.get();
}

X11Screen::MonitorsAsked X11Screen::AskMonitors(const XcbConnection& x) const
{
    xcb_connection_t* c = x.Get();
    const xcb_window_t root = x.Screen()->root;
    if (m_randrMonitors)
        return {xcb_randr_get_monitors(c, root, 1).sequence, true};
    return {xcb_get_geometry(c, root).sequence, false};
}

std::vector<QRect> X11Screen::MonitorsAnswer(const XcbConnection& x, MonitorsAsked asked) const
{
    xcb_connection_t* c = x.Get();
    std::vector<QRect> monitors;
    if (asked.randr) {
        const auto reply = XcbReply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors_cookie_t{asked.sequence}, nullptr));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
                 xcb_randr_monitor_info_next(&it))
                monitors.emplace_back(it.data->x, it.data->y, it.data->width, it.data->height);
        }
        // A server without monitors has the whole root screen.
        if (monitors.empty())
            return MonitorsAnswer(x, {xcb_get_geometry(c, x.Screen()->root).sequence, false});
    } else {
        // The root's size now: it may have changed since the connection was made.
        const auto geometry = XcbReply(
            xcb_get_geometry_reply(c, xcb_get_geometry_cookie_t{asked.sequence}, nullptr));
        if (geometry)
            monitors.emplace_back(0, 0, geometry->width, geometry->height);
    }
    if (x.IsBroken())
        return {}; // the server went away meanwhile: the next question connects anew
    return monitors;
}

std::vector<QRect> X11Screen::Monitors() const
{
    const XcbConnection* x = Connection();
    if (x == nullptr)
        return {};
    return MonitorsAnswer(*x, AskMonitors(*x));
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
    const xcb_window_t window = ActiveWindow(*x, AskActiveWindow(*x, m_atoms));
    return window != XCB_WINDOW_NONE &&
           WindowFills(*x, m_atoms, AskWindow(*x, m_atoms, window), monitor);
}

// The question comes every second; waiting for the server's answer would wake the program
// once more each time. So each call sends the next question and reads the answer to the one
// before, which has meanwhile waited in the connection: a window is seen full screen two or
// three seconds after it became so, and the program never waits for the server.
bool X11Screen::IsFullScreen(const QRect& clockArea) const
{
    const XcbConnection* x = Connection();
    if (x == nullptr)
        return false;
    bool full = false;
    xcb_window_t active = XCB_WINDOW_NONE;
    if (m_asked) {
        const QRect monitor = MonitorHolding(MonitorsAnswer(*x, m_asked->monitors), clockArea);
        active = ActiveWindow(*x, m_asked->active);
        // The window asked about was the active one before; it counts while it still is.
        if (m_asked->window != XCB_WINDOW_NONE)
            full = WindowFills(*x, m_atoms, m_asked->windowAsked, monitor) &&
                   m_asked->window == active;
    }
    auto next = std::make_unique<Asked>(Asked{AskMonitors(*x), AskActiveWindow(*x, m_atoms), active, {}});
    if (active != XCB_WINDOW_NONE)
        next->windowAsked = AskWindow(*x, m_atoms, active);
    xcb_flush(x->Get());
    m_asked = std::move(next);
    return full;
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
