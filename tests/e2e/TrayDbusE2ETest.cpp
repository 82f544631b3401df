// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon on a desktop whose notification area speaks D-Bus (StatusNotifierItem), as
// KDE Plasma's does and GNOME's with the AppIndicator extension: a watcher of the test's own on a
// private session bus, with a host registered, and the real program with the desktop clock off on
// an Xvfb without any X tray. The icon must reach the watcher with its picture and its menu, and
// come back when the watcher is restarted.
#include "PrintTo.h"
#include "DbusDaemon.h"
#include "ProgramRun.h"
#include "RunTests.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace quarvel {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// A StatusNotifierWatcher that takes every item and says a host is there.
class FakeWatcher final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)

public:
    bool HostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    QStringList Items() const { return m_items; }

    // The items as they registered: each the bus name that serves it and its object path.
    struct Item
    {
        QString service;
        QString path;
    };
    std::vector<Item> registered;

public slots:
    // An item names its well-known bus name, or only its path on the caller's connection.
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
    {
        Item item{service, QStringLiteral("/StatusNotifierItem")};
        if (service.startsWith(QLatin1Char('/')))
            item = Item{message.service(), service};
        registered.push_back(item);
        m_items.append(item.service + item.path);
        emit StatusNotifierItemRegistered(item.service + item.path);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

// A watcher on its own connection to the bus, as a desktop's tray process has; it goes with its
// connection.
class WatcherProcess final
{
public:
    WatcherProcess(const QString& address, const QString& name)
        : m_name(name), m_bus(QDBusConnection::connectToBus(address, name))
    {
    }
    ~WatcherProcess() { QDBusConnection::disconnectFromBus(m_name); }
    WatcherProcess(const WatcherProcess&) = delete;
    WatcherProcess& operator=(const WatcherProcess&) = delete;

    // Takes the watcher's and a host's names; false when the bus refuses.
    bool Start()
    {
        if (!m_exported)
            m_exported = m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                              QDBusConnection::ExportAllSlots |
                                                  QDBusConnection::ExportAllSignals |
                                                  QDBusConnection::ExportAllProperties);
        return m_exported && m_bus.registerService(kWatcher) &&
               m_bus.registerService(QStringLiteral("org.kde.StatusNotifierHost-%1")
                                         .arg(QCoreApplication::applicationPid()));
    }

    FakeWatcher watcher;

private:
    QString m_name;
    QDBusConnection m_bus;
    bool m_exported = false;
};

// One entry of a dbusmenu layout: (ia{sv}av).
struct MenuEntry
{
    int id = 0;
    QVariantMap properties;
    std::vector<MenuEntry> children;
};

MenuEntry ReadEntry(const QDBusArgument& argument)
{
    MenuEntry entry;
    argument.beginStructure();
    argument >> entry.id;
    argument >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children.push_back(ReadEntry(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

// The menu's entries as a tray shows them: each item's label, a separator as "-", hidden ones
// left out.
QStringList Labels(const MenuEntry& menu)
{
    QStringList labels;
    for (const MenuEntry& entry : menu.children) {
        if (!entry.properties.value(QStringLiteral("visible"), true).toBool())
            continue;
        if (entry.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator"))
            labels << QStringLiteral("-");
        else
            labels << entry.properties.value(QStringLiteral("label")).toString();
    }
    return labels;
}

class TrayDbusE2ETest : public ::testing::Test
{
protected:
    XvfbServer server;
    ProgramRun run{QString::fromLatin1(server.Display())};
    QProcess bus;
    QString address;

    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning()) << "Xvfb is not available";
        ASSERT_NO_FATAL_FAILURE(run.Prepare());
        EndsWithTheTest(bus);
        address = StartDbusDaemon(bus, {QStringLiteral("--session"),
                                        QStringLiteral("--address=unix:tmpdir=") + run.Root()});
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon is missing";
    }

    void TearDown() override
    {
        run.StopAll();
        bus.terminate();
        bus.waitForFinished(5000);
    }

    // The program with the desktop clock off, so that its icon is all it shows of itself.
    void StartProgram()
    {
        ASSERT_NO_FATAL_FAILURE(
            ProgramRun::WriteFile(run.Settings(), "[Options]\r\nTrayClock=0\r\n"));
        ProgramRun::Launch launch = run.DefaultLaunch();
        launch.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        launch.environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        program = &run.Start(launch);
    }

    QProcess* program = nullptr;

    // A call on the item's connection from a client of the test's own, as a tray host makes.
    QDBusMessage Call(const FakeWatcher::Item& item, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments)
    {
        QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("host"));
        QDBusMessage call = QDBusMessage::createMethodCall(item.service, path, interface, method);
        call.setArguments(arguments);
        // Waited for with the events running: the program may be calling the watcher, which
        // lives in this thread, meanwhile.
        const QDBusPendingCall pending = client.asyncCall(call, 5000);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 6000))
            return {};
        return pending.reply();
    }

    QVariant Property(const FakeWatcher::Item& item, const QString& name)
    {
        const QDBusMessage reply =
            Call(item, item.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {kItemInterface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().front().value<QDBusVariant>().variant();
    }
};

// The sizes of the pictures in IconPixmap, a(iiay), that have as many bytes as pixels take.
std::vector<QSize> PixmapSizes(const QVariant& value)
{
    std::vector<QSize> sizes;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType)
        return sizes;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        if (width > 0 && height > 0 && bytes.size() == qsizetype(width) * height * 4)
            sizes.emplace_back(width, height);
    }
    argument.endArray();
    return sizes;
}

TEST_F(TrayDbusE2ETest, TheIconAndItsMenuReachTheWatcherAndComeBackWithIt)
{
    auto first = std::make_unique<WatcherProcess>(address, QStringLiteral("watcher1"));
    ASSERT_TRUE(first->Start());
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->watcher.registered.empty(); }, 20000))
        << "the program registered no item with the watcher";
    const FakeWatcher::Item item = first->watcher.registered.back();

    // The icon: a picture of its own or a name in the icon theme.
    const QString iconName = Property(item, QStringLiteral("IconName")).toString();
    const std::vector<QSize> pictures = PixmapSizes(Property(item, QStringLiteral("IconPixmap")));
    EXPECT_TRUE(!iconName.isEmpty() || !pictures.empty()) << "the item has no icon";
    EXPECT_EQ(Property(item, QStringLiteral("ToolTip")).isValid(), true);

    // The menu: the same items as the X tray's menu, over dbusmenu.
    const QString menuPath = Property(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());
    ASSERT_NE(menuPath, QStringLiteral("/NO_DBUSMENU")) << "the item exports no menu";
    const QDBusMessage layout = Call(
        item, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"),
        {0, -1,
         QStringList{QStringLiteral("label"), QStringLiteral("type"), QStringLiteral("visible")}});
    ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
    ASSERT_EQ(layout.arguments().size(), 2);
    const MenuEntry root = ReadEntry(layout.arguments().at(1).value<QDBusArgument>());
    EXPECT_EQ(
        Labels(root),
        (QStringList{QStringLiteral("Main dialog..."), QStringLiteral("-"),
                     QStringLiteral("New Alarm"), QStringLiteral("Atomic Clock"),
                     QStringLiteral("Tray Clock"), QStringLiteral("Date/Time Properties"),
                     QStringLiteral("Calendar"), QStringLiteral("-"), QStringLiteral("Exit")}));

    // A click on the icon in the tray shows the main window, as on an X tray.
    const auto shownWindows = [&] {
        return run.ToolText(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), QStringLiteral("^Кварвел$")});
    };
    ASSERT_TRUE(shownWindows().isEmpty()) << "the program starts hidden";
    const QDBusMessage activated =
        Call(item, item.path, kItemInterface, QStringLiteral("Activate"), {10, 10});
    EXPECT_EQ(activated.type(), QDBusMessage::ReplyMessage)
        << activated.errorMessage().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownWindows().isEmpty(); }, 10000))
        << "a click on the icon showed no window";

    // The tray restarts: its new watcher hears of the item again, and its menu still acts.
    first.reset();
    auto second = std::make_unique<WatcherProcess>(address, QStringLiteral("watcher2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->Start(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second->watcher.registered.empty(); }, 20000))
        << "the item did not come back to the restarted watcher";
    const FakeWatcher::Item again = second->watcher.registered.back();
    const QString againMenu =
        Property(again, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    const QDBusMessage againLayout = Call(
        again, againMenu, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"),
        {0, -1, QStringList{QStringLiteral("label"), QStringLiteral("type")}});
    ASSERT_EQ(againLayout.arguments().size(), 2);
    const MenuEntry menu = ReadEntry(againLayout.arguments().at(1).value<QDBusArgument>());
    int exit = -1;
    for (const MenuEntry& entry : menu.children)
        if (entry.properties.value(QStringLiteral("label")).toString() == QLatin1String("Exit"))
            exit = entry.id;
    ASSERT_NE(exit, -1);
    // A click on "Exit" in the tray's menu ends the program, as the same item of its own menu
    // does.
    const QDBusMessage clicked =
        Call(again, againMenu, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
             {exit, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    EXPECT_EQ(clicked.type(), QDBusMessage::ReplyMessage) << clicked.errorMessage().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return program->state() == QProcess::NotRunning; }, 20000))
        << "the menu's Exit did not end the program";
}

} // namespace
} // namespace quarvel

int main(int argc, char** argv)
{
    // The test's own connections (the watcher and the host) need an event loop to be called.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return quarvel::RunTests();
}

#include "TrayDbusE2ETest.moc"
