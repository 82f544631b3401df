// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/X11Screen.h"

#include "platform/linux/XcbConnection.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/randr.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace quarvel {

namespace {

// Requests go out together and their replies are collected afterwards: each wait for the server
// is a wake-up of the program.
struct WindowAsked
{
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t state;
};

WindowAsked AskWindow(const XcbConnection& x, const X11Atoms& atoms, xcb_window_t window)
{
    xcb_connection_t* c = x.Get();
    return {xcb_get_geometry(c, window),
            xcb_translate_coordinates(c, window, x.Screen()->root, 0, 0),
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

X11Screen::X11Screen(QByteArray display) : m_display(std::move(display)) {}

X11Screen::~X11Screen() = default;

const XcbConnection* X11Screen::Connection() const
{
    if (m_connection && m_connection->IsOpen() && !m_connection->IsBroken())
        return m_connection.get();
    // What was learnt and followed went with the old connection, and its socket with it.
    m_known.reset();
    m_followed = XCB_WINDOW_NONE;
    m_notifier.reset();
    m_connection = std::make_unique<XcbConnection>(m_display);
    if (!m_connection->IsOpen())
        return nullptr;
    m_randrMonitors = HasRandrMonitors(*m_connection);
    m_atoms = InternAtoms(*m_connection);
    if (m_changed)
        Listen(*m_connection);
    return m_connection.get();
}

// The window manager names the active window on the root.
void X11Screen::Listen(const XcbConnection& x) const
{
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x.Get(), x.Screen()->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x.Get());
    m_known.reset(); // learnt while nothing told of changes
    m_notifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x.Get()), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        // A broken connection reads as ever readable: it is left alone until the next question
        // replaces it.
        const bool broken = m_connection->IsBroken();
        if (broken)
            m_notifier->setEnabled(false);
        if ((broken || TakeEvents(*m_connection)) && m_changed)
            m_changed();
    });
}

// Nobody listening, the display sends nothing: no window's changes wake the program for nothing.
void X11Screen::StopListening(const XcbConnection& x) const
{
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(x.Get(), x.Screen()->root, XCB_CW_EVENT_MASK, &none);
    Follow(x, XCB_WINDOW_NONE);
    std::free(xcb_get_input_focus_reply(x.Get(), xcb_get_input_focus(x.Get()), nullptr));
    TakeEvents(x); // what came before the display heard
    m_notifier.reset();
    m_known.reset();
}

void X11Screen::WatchFullScreen(std::function<void()> changed) const
{
    m_changed = std::move(changed);
    if (!m_changed) {
        if (m_notifier)
            StopListening(*m_connection);
        return;
    }
    if (const XcbConnection* x = Connection(); x != nullptr && !m_notifier)
        Listen(*x);
}

bool X11Screen::TakeEvents(const XcbConnection& x) const
{
    bool change = false;
    const xcb_window_t root = x.Screen()->root;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x.Get())) {
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            change |= (e->window == root && e->atom == m_atoms.active) ||
                      (e->window == m_followed && e->atom == m_atoms.state);
            break;
        }
        case XCB_CONFIGURE_NOTIFY:
            change |=
                reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == m_followed;
            break;
        case XCB_UNMAP_NOTIFY:
            change |=
                reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == m_followed;
            break;
        case XCB_DESTROY_NOTIFY:
            change |=
                reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == m_followed;
            break;
        default:
            break; // errors of windows that went meanwhile among them
        }
        std::free(event);
    }
    if (change)
        m_known.reset();
    return change;
}

// The active window's own changes come to us, the one before's no longer.
void X11Screen::Follow(const XcbConnection& x, xcb_window_t window) const
{
    if (window == m_followed)
        return;
    xcb_connection_t* c = x.Get();
    if (m_followed != XCB_WINDOW_NONE) {
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(c, m_followed, XCB_CW_EVENT_MASK, &none);
    }
    if (window != XCB_WINDOW_NONE) {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    }
    m_followed = window;
}

// The window is followed before its place is asked, so that any change after the answer is told.
bool X11Screen::Ask(const XcbConnection& x, const QRect& clockArea) const
{
    const MonitorsAsked monitors = AskMonitors(x);
    const xcb_get_property_cookie_t activeAsked = AskActiveWindow(x, m_atoms);
    const QRect monitor = MonitorHolding(MonitorsAnswer(x, monitors), clockArea);
    const xcb_window_t active = ActiveWindow(x, activeAsked);
    if (m_notifier)
        Follow(x, active);
    return active != XCB_WINDOW_NONE &&
           WindowFills(x, m_atoms, AskWindow(x, m_atoms, active), monitor);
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
        const auto reply = XcbReply(xcb_randr_get_monitors_reply(
            c, xcb_randr_get_monitors_cookie_t{asked.sequence}, nullptr));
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
        const auto geometry =
            XcbReply(xcb_get_geometry_reply(c, xcb_get_geometry_cookie_t{asked.sequence}, nullptr));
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

bool X11Screen::IsFullScreen(const QRect& clockArea) const
{
    const XcbConnection* x = Connection();
    if (x == nullptr)
        return false;
    TakeEvents(*x);
    if (m_known && m_known->clockArea == clockArea)
        return m_known->full;
    const bool full = Ask(*x, clockArea);
    if (x->IsBroken())
        return false; // the server went away meanwhile: the next question connects anew
    if (!m_notifier)
        return full; // nothing would tell of a change: the next question asks again
    m_known = Known{clockArea, full};
    // A change told while the answers came in sits read in the connection, where the socket's
    // notice cannot see it: the watcher hears of it from the event loop.
    if (TakeEvents(*x) && m_changed)
        QTimer::singleShot(0, m_notifier.get(), [this] {
            if (m_changed)
                m_changed();
        });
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
