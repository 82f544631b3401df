#pragma once

#include "platform/Power.h"

#include <QByteArray>
#include <QDBusConnection>

namespace quarvel {

// Power and log-off through systemd-logind on the system bus; the display through X11 DPMS.
class LogindPower final : public Power
{
public:
    // `bus` is where logind is asked; `display` the X11 display to switch off (empty: $DISPLAY).
    explicit LogindPower(QDBusConnection bus = QDBusConnection::systemBus(),
                         QByteArray display = {});

    bool SetShutdownPrivilege(bool enable) override;
    bool Execute(Request request) override;
    bool MonitorOff() override;

private:
    bool Call(const QString& path, const QString& interface, const QString& method,
              const QVariantList& arguments);

    QDBusConnection m_bus;
    QByteArray m_display;
};

} // namespace quarvel
