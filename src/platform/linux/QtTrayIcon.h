// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/TrayIcon.h"
#include "platform/linux/TrayHostWatch.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

namespace quarvel {

// QSystemTrayIcon behind our interface. Qt has no public notice of the notification area
// coming back (a panel restart), so the tray hosts are watched here: one taking its place is
// the "taskbar created" notice.
class QtTrayIcon final : public TrayIcon
{
    Q_OBJECT
public:
    // The mouse event that an activation of the icon stands for.
    static quint32 EventFor(QSystemTrayIcon::ActivationReason reason);

    // `display` empty: $DISPLAY; `bus` opens the bus where the StatusNotifierWatcher would be.
    explicit QtTrayIcon(QObject* parent = nullptr, const QByteArray& display = {},
                        TrayHostWatch::BusOpener bus = &QDBusConnection::sessionBus);
    ~QtTrayIcon() override;
    QtTrayIcon(const QtTrayIcon&) = delete;
    QtTrayIcon& operator=(const QtTrayIcon&) = delete;

    bool Show(const QIcon& icon, const QString& tip) override;
    void Remove() override;
    void SetMenu(QMenu& menu) override;

private:
    // Made at the first Show: with the desktop clock on, the icon is never needed.
    QSystemTrayIcon& Icon();
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

    void ExportMenu();

    QSystemTrayIcon* m_icon = nullptr;
    QPointer<QMenu> m_menu;      // the owner's menu
    QMenu* m_exported = nullptr; // its items, as a tray over D-Bus shows them; owned
    TrayHostWatch m_hosts;
};

} // namespace quarvel
