#include "platform/linux/XcbConnection.h"

#include <cstring>

namespace quarvel {

XcbConnection::XcbConnection(const QByteArray& display)
{
    xcb_connection_t* c =
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), &m_screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem > 0 && i < m_screenNumber; ++i)
        xcb_screen_next(&it);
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

xcb_atom_t XcbConnection::Atom(const char* name, bool onlyIfExists) const
{
    const auto reply = XcbReply(xcb_intern_atom_reply(
        m_connection,
        xcb_intern_atom(m_connection, onlyIfExists ? 1 : 0, uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace quarvel
