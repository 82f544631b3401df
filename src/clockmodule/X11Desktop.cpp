#include "clockmodule/X11Desktop.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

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

xcb_window_t RootOf(xcb_connection_t* c)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen == nullptr ? xcb_window_t{XCB_WINDOW_NONE} : screen->root;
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
