// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/QtTrayIcon.h"

#include <QPixmap>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quarvel {
namespace {

// The QSystemTrayIcon child is made only by Show. Each known activation reason becomes one
// IconMessage with three unsigned arguments: the first two are the same for all reasons, the third
// differs per reason. Unknown emits nothing.
TEST(QtTrayIconTest, ClicksBecomeTheIconMessage)
{
    QtTrayIcon tray;
    QSignalSpy spy(&tray, &TrayIcon::IconMessage);
    EXPECT_EQ(tray.findChild<QSystemTrayIcon*>(), nullptr) << "made before it is needed";
    tray.Show(QIcon(), QStringLiteral("Кварвел"));
    auto* icon = tray.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);

    const struct
    {
        QSystemTrayIcon::ActivationReason reason;
        quint32 event;
    } cases[] = {{QSystemTrayIcon::Trigger, 0x0201},
                 {QSystemTrayIcon::Context, 0x0204},
                 {QSystemTrayIcon::DoubleClick, 0x0203},
                 {QSystemTrayIcon::MiddleClick, 0x0207}};
    for (const auto& c : cases) {
        // Emitting activated directly acts as a click on the icon.
        emit icon->activated(c.reason);
        ASSERT_EQ(spy.size(), 1);
        // takeFirst empties the spy, so each round again expects exactly one message.
        const QList<QVariant> message = spy.takeFirst();
        EXPECT_EQ(message[0].toUInt(), 0x069Au);
        EXPECT_EQ(message[1].toUInt(), 1000u);
        EXPECT_EQ(message[2].toUInt(), c.event);
    }
    emit icon->activated(QSystemTrayIcon::Unknown);
    EXPECT_EQ(spy.size(), 0);
}

TEST(QtTrayIconTest, WithoutNotificationAreaShowFailsQuietly)
{
    // The offscreen platform, like a bare X server, has no notification area.
    QtTrayIcon tray;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    EXPECT_FALSE(tray.Show(QIcon(pixmap), QString(80, u'x')));
    // Show fails but still creates the icon, and the 80-character tooltip is cut to 63.
    EXPECT_EQ(tray.findChild<QSystemTrayIcon*>()->toolTip().size(), 63);
    tray.Remove();
}

} // namespace
} // namespace quarvel
