#include "platform/linux/QtTrayIcon.h"

#include "base/ErrorReport.h"

#include <utility>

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

QtTrayIcon::QtTrayIcon(QObject* parent, Availability available, int pollMs)
    : TrayIcon(parent), m_icon(this), m_poll(this), m_available(std::move(available)),
      m_wasAvailable(m_available())
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, &QtTrayIcon::OnActivated);
    connect(&m_poll, &QTimer::timeout, this, &QtTrayIcon::Poll);
    m_poll.start(pollMs);
}

bool QtTrayIcon::Show(const QIcon& icon, const QString& tip)
{
    m_icon.setIcon(icon);
    m_icon.setToolTip(tip.left(kMaxTipLength));
    m_icon.show();
    return m_available();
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

void QtTrayIcon::Poll()
{
    Guarded([this] {
        const bool available = m_available();
        const bool appeared = available && !m_wasAvailable;
        m_wasAvailable = available;
        if (appeared)
            emit TaskbarCreated();
    });
}

} // namespace quarvel
