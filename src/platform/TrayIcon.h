// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;

namespace quarvel {

// The program's icon in the desktop's notification area. Clicks reach the owner as the icon's
// callback message with the icon's identifier and the mouse event, like any other window
// message of the main window.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    static constexpr quint32 kCallbackMessage = 0x069A;
    static constexpr quint32 kIconId = 1000;
    static constexpr quint32 kLeftButtonDown = 0x0201;
    static constexpr quint32 kLeftButtonDoubleClick = 0x0203;
    static constexpr quint32 kRightButtonDown = 0x0204;
    static constexpr quint32 kMiddleButtonDown = 0x0207;
    static constexpr int kMaxTipLength = 63;

    using QObject::QObject;
    ~TrayIcon() override = default;

    // Shows `icon` with the tip `tip` (its first 63 characters). False when the desktop has no
    // notification area now; the icon then appears once one comes, or after TaskbarCreated.
    virtual bool Show(const QIcon& icon, const QString& tip) = 0;
    // Takes the icon away; nothing when it is not shown.
    virtual void Remove() = 0;
    // The menu the icon's right button opens. A notification area that draws menus itself
    // (StatusNotifierItem over D-Bus) is given its items; elsewhere the owner pops it up on
    // the right button's event.
    virtual void SetMenu(QMenu& menu) { Q_UNUSED(menu); }

signals:
    // A click on the icon: `message` is kCallbackMessage, `identifier` kIconId, `event` one of
    // the mouse events above.
    void IconMessage(quint32 message, quint32 identifier, quint32 event);
    // The notification area has come (back) after being away: icons must be shown again.
    void TaskbarCreated();
};

} // namespace quarvel
