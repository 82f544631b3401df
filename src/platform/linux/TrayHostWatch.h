// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

#include <xcb/xcb.h>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace quarvel {

class XcbConnection;

// Notices a notification area coming, without asking again and again: the X server tells when
// the system tray selection _NET_SYSTEM_TRAY_S<screen> gets an owner (XFixes), and the session
// bus tells when the StatusNotifierWatcher's name gets one. Both wait on their sockets in the
// event loop, so nothing runs while the desktop stays as it is.
class TrayHostWatch final : public QObject
{
    Q_OBJECT
public:
    // Opens the bus where the StatusNotifierWatcher would be.
    using BusOpener = std::function<QDBusConnection()>;

    // `display` empty: $DISPLAY. Without a display or a bus, that half simply stays silent. The
    // bus is opened from the event loop, not here: connecting to it would hold up start-up.
    TrayHostWatch(const QByteArray& display, BusOpener bus, QObject* parent = nullptr);
    ~TrayHostWatch() override;

signals:
    // A notification area has taken its place (again).
    void HostArrived();

private:
    bool WatchSelection();
    void ReadEvents();
    void WatchBus(const BusOpener& bus);

    std::unique_ptr<XcbConnection> m_x;
    QSocketNotifier* m_notifier = nullptr;
    quint8 m_xfixesFirstEvent = 0;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
};

} // namespace quarvel
