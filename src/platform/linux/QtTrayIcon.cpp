#include "platform/linux/QtTrayIcon.h"

#include "base/ErrorReport.h"

namespace quarvel {

quint32 QtTrayIcon::EventFor(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return kLeftButtonDown;
    case QSystemTrayIcon::Context:
        return kRightButtonDown;
    case QSystemTrayIcon::DoubleClick:
        return kLeftButtonDoubleClick;
    case QSystemTrayIcon::MiddleClick:
        return kMiddleButtonDown;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return 0;
}

QtTrayIcon::QtTrayIcon(QObject* parent, const QByteArray& display, const QDBusConnection& bus)
    : TrayIcon(parent), m_icon(this), m_hosts(display, bus, this)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, &QtTrayIcon::OnActivated);
    connect(&m_hosts, &TrayHostWatch::HostArrived, this, &TrayIcon::TaskbarCreated);
}

bool QtTrayIcon::Show(const QIcon& icon, const QString& tip)
{
    m_icon.setIcon(icon);
    m_icon.setToolTip(tip.left(kMaxTipLength));
    m_icon.show();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::Remove()
{
    m_icon.hide();
}

void QtTrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason)
{
    Guarded([&] {
        if (const quint32 event = EventFor(reason); event != 0)
            emit IconMessage(kCallbackMessage, kIconId, event);
    });
}

} // namespace quarvel
