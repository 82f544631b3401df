// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/QtTrayIcon.h"

#include "base/ErrorReport.h"

#include <memory>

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

void QtTrayIcon::SetMenu(QMenu& menu)
{
    m_menu = &menu;
    if (m_icon != nullptr)
        ExportMenu();
}

// A tray over D-Bus (StatusNotifierItem) draws the icon's menu itself, from the items the
// program exports (com.canonical.dbusmenu): Qt exports the icon's context menu there. On an X
// tray Qt would pop that menu up itself, beside the owner's own; there the icon keeps none.
// Which kind the icon went to shows in whether Qt gave the menu a D-Bus side. The exported menu
// is a second menu over the same actions, so that the owner's own keeps popping up as a plain
// menu.
void QtTrayIcon::ExportMenu()
{
    if (m_menu == nullptr || m_exported != nullptr)
        return;
    auto exported = std::make_unique<QMenu>();
    exported->addActions(m_menu->actions());
    m_icon->setContextMenu(exported.get());
    if (exported->platformMenu() == nullptr) {
        m_icon->setContextMenu(nullptr);
        return;
    }
    m_exported = exported.release();
}

// The icon first: it holds on to the exported menu's D-Bus side until it goes.
QtTrayIcon::~QtTrayIcon()
{
    delete m_icon;
    delete m_exported;
}

bool QtTrayIcon::Show(const QIcon& icon, const QString& tip)
{
    QSystemTrayIcon& shown = Icon();
    ExportMenu();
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
        // The tray shows the exported menu itself.
        if (reason == QSystemTrayIcon::Context && m_exported != nullptr)
            return;
        if (const quint32 event = EventFor(reason); event != 0)
            emit IconMessage(kCallbackMessage, kIconId, event);
    });
}

} // namespace quarvel
