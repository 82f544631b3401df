#include "platform/linux/X11Screen.h"

#include "platform/linux/XcbConnection.h"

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

// The window's rectangle in root coordinates reaches every edge of the screen.
bool CoversScreen(const XcbConnection& x, xcb_window_t window)
{
    xcb_connection_t* c = x.Get();
    const xcb_screen_t* screen = x.Screen();
    const auto geometry =
        XcbReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    const auto origin = XcbReply(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr));
    if (!geometry || !origin)
        return false;
    const int left = origin->dst_x;
    const int top = origin->dst_y;
    return left <= 0 && top <= 0 && left + geometry->width >= screen->width_in_pixels &&
           top + geometry->height >= screen->height_in_pixels;
}

} // namespace

X11Screen::X11Screen(QByteArray display) : m_display(std::move(display)) {}

bool X11Screen::IsFullScreen() const
{
    const XcbConnection x(m_display);
    if (!x.IsOpen())
        return false;
    const xcb_window_t window = ActiveWindow(x);
    return window != XCB_WINDOW_NONE && HasFullScreenState(x, window) && CoversScreen(x, window);
}

bool X11Screen::PerPixelAlphaAvailable() const
{
    const XcbConnection x(m_display);
    if (!x.IsOpen())
        return false;
    // A compositing manager owns the selection _NET_WM_CM_S<screen number>.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(x.ScreenNumber());
    const xcb_atom_t selection = x.Atom(name.constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_connection_t* c = x.Get();
    const auto owner = XcbReply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace quarvel
