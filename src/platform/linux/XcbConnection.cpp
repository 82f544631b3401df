// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/XcbConnection.h"

#include <xcb/dpms.h>

#include <cstring>

namespace quarvel {

// On any failure m_connection stays null, so IsOpen reports false. The connection is kept only
// once both the server and the named screen have been found.
XcbConnection::XcbConnection(const QByteArray& display)
{
    // xcb_connect stores the screen number from the display name in m_screenNumber, so ":0.1"
    // gives 1. A null name makes xcb read $DISPLAY.
    xcb_connection_t* c =
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), &m_screenNumber);
    // xcb_connect returns a connection object even when it failed, and that object still has to be
    // freed with xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps through the server's list of root screens up to the one numbered m_screenNumber,
    // stopping early if the list runs out first.
    for (int i = 0; it.rem > 0 && i < m_screenNumber; ++i)
        xcb_screen_next(&it);
    // rem is zero when the display name asked for a screen number the server does not have.
    if (it.rem == 0) {
        xcb_disconnect(c);
        return;
    }
    m_connection = c;
    m_screen = it.data;
}

XcbConnection::~XcbConnection()
{
    if (m_connection != nullptr)
        xcb_disconnect(m_connection);
}

bool XcbConnection::IsBroken() const
{
    // A connection that never opened does not count as broken. Only one that opened and later hit
    // an error does.
    return m_connection != nullptr && xcb_connection_has_error(m_connection) != 0;
}

xcb_atom_t XcbConnection::Atom(const char* name, bool onlyIfExists) const
{
    // Blocks until the server answers. With onlyIfExists, a name the server has never interned
    // comes back as NONE instead of being created. A failed request gives a null reply and also
    // NONE.
    const auto reply = XcbReply(xcb_intern_atom_reply(
        m_connection,
        xcb_intern_atom(m_connection, onlyIfExists ? 1 : 0, uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<XcbConnection::DisplayPower> XcbConnection::Dpms() const
{
    const auto capable =
        XcbReply(xcb_dpms_capable_reply(m_connection, xcb_dpms_capable(m_connection), nullptr));
    // The info request is sent only to a server that reports DPMS as capable.
    if (!capable || !capable->capable)
        return std::nullopt;
    const auto info =
        XcbReply(xcb_dpms_info_reply(m_connection, xcb_dpms_info(m_connection), nullptr));
    if (!info)
        return std::nullopt;
    return DisplayPower{info->state != 0, info->power_level == XCB_DPMS_DPMS_MODE_ON};
}

void XcbConnection::SetDpmsEnabled(bool enabled) const
{
    const xcb_void_cookie_t done =
        enabled ? xcb_dpms_enable_checked(m_connection) : xcb_dpms_disable_checked(m_connection);
    XcbReply(xcb_request_check(m_connection, done)); // waits until the server has done it
}

bool XcbConnection::ForceDisplayOff() const
{
    const xcb_void_cookie_t off =
        xcb_dpms_force_level_checked(m_connection, XCB_DPMS_DPMS_MODE_OFF);
    // xcb_request_check returns null when the server carried out the request, and an error that is
    // freed unread when it did not.
    return XcbReply(xcb_request_check(m_connection, off)) == nullptr;
}

} // namespace quarvel
