// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Power.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QTimer>

#include <memory>

namespace quarvel {

class XcbConnection;

// Power through systemd-logind on the system bus; log-off through the desktop's session manager
// on the session bus, else logind; the display through X11 DPMS.
class LogindPower final : public Power
{
public:
    // `systemBus` is where logind is asked, `sessionBus` where the desktop's session manager
    // is; `display` the X11 display to switch off (empty: $DISPLAY).
    explicit LogindPower(QDBusConnection systemBus = QDBusConnection::systemBus(),
                         QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                         QByteArray display = {});
    // Gives a display that is still off the user's "power management disabled" back.
    ~LogindPower() override;
    LogindPower(const LogindPower&) = delete;
    LogindPower& operator=(const LogindPower&) = delete;

    bool SetShutdownPrivilege(bool enable) override;
    bool Execute(Request request) override;
    bool MonitorOff() override;

private:
    bool Call(const QString& method);
    void DisableDpmsOnceTheDisplayIsOn();

    QDBusConnection m_system;
    QDBusConnection m_session;
    QByteArray m_display;
    // While the display is off with power management that we enabled: our watch on it.
    std::unique_ptr<XcbConnection> m_dpmsWatch;
    QTimer m_dpmsTimer;
};

} // namespace quarvel
