// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/TrayHostWatch.h"

#include "base/ErrorReport.h"
#include "platform/linux/XcbConnection.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xfixes.h>

namespace quarvel {

TrayHostWatch::TrayHostWatch(const QByteArray& display, BusOpener bus, QObject* parent)
    : QObject(parent), m_x(std::make_unique<XcbConnection>(display))
{
    // The opener is moved into the lambda and called on the first pass of the event loop; the X
    // half below is set up now.
    QTimer::singleShot(0, this, [this, bus = std::move(bus)] { Guarded([&] { WatchBus(bus); }); });
    // On any failure the connection is dropped and no notifier is made, so the X half stays
    // silent.
    if (!WatchSelection()) {
        m_x.reset();
        return;
    }
    m_notifier =
        new QSocketNotifier(xcb_get_file_descriptor(m_x->Get()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this,
            [this] { Guarded([this] { ReadEvents(); }); });
    ReadEvents(); // events that came with the replies above are already read off the socket
}

TrayHostWatch::~TrayHostWatch() = default;

bool TrayHostWatch::WatchSelection()
{
    if (!m_x->IsOpen())
        return false;
    xcb_connection_t* c = m_x->Get();
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes == nullptr || !xfixes->present)
        return false;
    // The server answers XFixes requests only after the client said which version it speaks.
    const auto version = XcbReply(xcb_xfixes_query_version_reply(
        c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    // The selection is per screen; on screen 0 the name is "_NET_SYSTEM_TRAY_S0".
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(m_x->ScreenNumber());
    m_selection = m_x->Atom(name.constData());
    if (!version || m_selection == XCB_ATOM_NONE)
        return false;
    // XFixes event codes are offsets from this base; ReadEvents adds XCB_XFIXES_SELECTION_NOTIFY
    // to it.
    m_xfixesFirstEvent = xfixes->first_event;
    const xcb_void_cookie_t selected = xcb_xfixes_select_selection_input_checked(
        c, m_x->Screen()->root, m_selection, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    // The checked request returns an error through xcb_request_check; a null error means the root
    // now reports owner changes.
    return XcbReply(xcb_request_check(c, selected)) == nullptr;
}

void TrayHostWatch::WatchBus(const BusOpener& bus)
{
    // Registration only: a watcher leaving the bus is not reported.
    m_watcher =
        std::make_unique<QDBusServiceWatcher>(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                              bus(), QDBusServiceWatcher::WatchForRegistration);
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceRegistered, this,
            [this] { Guarded([this] { emit HostArrived(); }); });
}

void TrayHostWatch::ReadEvents()
{
    xcb_connection_t* c = m_x->Get();
    while (const auto event = XcbReply(xcb_poll_for_event(c))) {
        // The 0x7f mask clears the high bit that marks events delivered by SendEvent, so such
        // events match too.
        if ((event->response_type & 0x7f) != m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY)
            continue;
        const auto* notify =
            reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event.get());
        // A new owner of NONE means the tray went away, and that does not count as an arrival.
        if (notify->selection == m_selection &&
            notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
            notify->owner != XCB_WINDOW_NONE)
            emit HostArrived();
    }
    // A closed connection would wake the loop for ever with nothing to read.
    if (m_x->IsBroken())
        m_notifier->setEnabled(false);
}

} // namespace quarvel
