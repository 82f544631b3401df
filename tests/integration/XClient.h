// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Another client of the test's display, as a taskbar, a pager or a compositing manager is.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace quarvel {

// Holds a connection of its own to the display, so what it reads and changes goes through the X
// server as any other client's requests would. Copying is deleted because each object owns one
// connection and disconnects it when destroyed.
class XClient
{
public:
    // A null display name makes xcb_connect use the DISPLAY environment variable, so the object
    // must be built after DISPLAY points at the test's server.
    XClient() : m_c(xcb_connect(nullptr, nullptr)) {}
    ~XClient() { xcb_disconnect(m_c); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    xcb_connection_t* c() const { return m_c; }

    xcb_atom_t Atom(const char* name) const
    {
        // Waits for the server's reply. The atom is created when it does not exist yet, because
        // only_if_exists is 0, so a name never used before still gets an atom. The reply is freed
        // with free.
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // A 32-bit list property of `type`; empty when the window has none.
    template <typename T>
    std::vector<T> Values(xcb_window_t window, const char* property, xcb_atom_t type) const
    {
        // The length is counted in 32-bit units, so at most 64 values come back. If the property
        // exists with another type, the server sends no value bytes, and the result is empty.
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, window, Atom(property), type, 0, 64), nullptr),
            &std::free);
        if (!reply || reply->format != 32)
            return {};
        const auto* data = static_cast<const T*>(xcb_get_property_value(reply.get()));
        // The value length is in bytes, so dividing by 4 gives the number of 32-bit items; three
        // atoms are 12 bytes, which gives 3 values.
        return {data, data + xcb_get_property_value_length(reply.get()) / 4};
    }
    std::vector<xcb_atom_t> Atoms(xcb_window_t window, const char* property) const
    {
        return Values<xcb_atom_t>(window, property, XCB_ATOM_ATOM);
    }
    std::vector<uint32_t> Cardinals(xcb_window_t window, const char* property) const
    {
        return Values<uint32_t>(window, property, XCB_ATOM_CARDINAL);
    }

    // Compares atoms, not names, so `state` is interned the same way the window manager's own atom
    // was.
    bool HasState(xcb_window_t window, const char* state) const
    {
        const std::vector<xcb_atom_t> states = Atoms(window, "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), Atom(state)) != states.end();
    }

    // Takes the compositing manager's selection with a window of its own; off gives it up.
    void Composite(bool on)
    {
        // The owner is a 1x1 window under the root of the setup's first screen. It owns
        // _NET_WM_CM_S0, the manager selection for screen 0.
        if (on) {
            m_owner = xcb_generate_id(m_c);
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
            xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_owner, screen->root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            xcb_set_selection_owner(m_c, m_owner, Atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        } else {
            xcb_destroy_window(m_c, m_owner); // the selection goes with its window
        }
        // GetInputFocus waits for a reply, so the server has handled every earlier request before
        // this returns. Other clients can therefore see the new owner, or its absence, before the
        // test goes on.
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

protected:
    // Protected, so derived test clients send their own requests on the same connection.
    xcb_connection_t* m_c;

private:
    // XCB_WINDOW_NONE until Composite(true) creates the owner window.
    xcb_window_t m_owner = XCB_WINDOW_NONE;
};

} // namespace quarvel
