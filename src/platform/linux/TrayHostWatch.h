#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

#include <xcb/xcb.h>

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
    // `display` empty: $DISPLAY. Without a display or a bus, that half simply stays silent.
    TrayHostWatch(const QByteArray& display, const QDBusConnection& bus, QObject* parent = nullptr);
    ~TrayHostWatch() override;

signals:
    // A notification area has taken its place (again).
    void HostArrived();

private:
    bool WatchSelection();
    void ReadEvents();

    std::unique_ptr<XcbConnection> m_x;
    QSocketNotifier* m_notifier = nullptr;
    quint8 m_xfixesFirstEvent = 0;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    QDBusServiceWatcher m_watcher;
};

} // namespace quarvel
