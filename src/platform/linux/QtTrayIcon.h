#pragma once

#include "platform/TrayIcon.h"

#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

namespace quarvel {

// QSystemTrayIcon behind our interface. Qt has no public notice of the notification area
// coming back (a panel restart), so it is watched by asking every couple of seconds whether
// one is there; a change from none to one is the "taskbar created" notice.
class QtTrayIcon final : public TrayIcon
{
    Q_OBJECT
public:
    using Availability = std::function<bool()>;

    // The mouse event that an activation of the icon stands for.
    static quint32 EventFor(QSystemTrayIcon::ActivationReason reason);

    explicit QtTrayIcon(QObject* parent = nullptr,
                        Availability available = &QSystemTrayIcon::isSystemTrayAvailable,
                        int pollMs = 2000);

    bool Show(const QIcon& icon, const QString& tip) override;
    void Remove() override;

private:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    void Poll();

    QSystemTrayIcon m_icon;
    QTimer m_poll;
    Availability m_available;
    bool m_wasAvailable;
};

} // namespace quarvel
