// SPDX-License-Identifier: GPL-3.0-or-later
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

QtTrayIcon::QtTrayIcon(QObject* parent, const QByteArray& display, TrayHostWatch::BusOpener bus)
    : TrayIcon(parent), m_hosts(display, std::move(bus), this)
{
    connect(&m_hosts, &TrayHostWatch::HostArrived, this, &TrayIcon::TaskbarCreated);
}

QSystemTrayIcon& QtTrayIcon::Icon()
{
    if (m_icon == nullptr) {
        m_icon = new QSystemTrayIcon(this);
        connect(m_icon, &QSystemTrayIcon::activated, this, &QtTrayIcon::OnActivated);
    }
    return *m_icon;
}

bool QtTrayIcon::Show(const QIcon& icon, const QString& tip)
{
    QSystemTrayIcon& shown = Icon();
    shown.setIcon(icon);
    shown.setToolTip(tip.left(kMaxTipLength));
    shown.show();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::Remove()
{
    if (m_icon != nullptr)
        m_icon->hide();
}

void QtTrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason)
{
    Guarded([&] {
        if (const quint32 event = EventFor(reason); event != 0)
            emit IconMessage(kCallbackMessage, kIconId, event);
    });
}

} // namespace quarvel
