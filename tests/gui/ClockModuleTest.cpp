#include "taskbar/ClockModule.h"

#include "PrintTo.h"
#include "base/IniFile.h"
#include "platform/SharedLibrary.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quarvel {
namespace {

const QByteArray kSkinFolder = "/nowhere/skins/";
const QByteArray kScheme = "Colored";

// The module's window, or nullptr when none is there.
QLabel* ClockWindowShown()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("QuarvelClock"))
            return qobject_cast<QLabel*>(widget);
    }
    return nullptr;
}

// Loads the built libClock.so directly, past the program's loader, and resolves its show call.
void LoadRealModule(SharedLibrary& library, QuarvelSetClockTray30Fn& setClockTray30)
{
    ASSERT_TRUE(library.Load(QStringLiteral(CLOCK_MODULE_DIR "/libClock.so")))
        << library.ErrorText().toStdString();
    setClockTray30 = reinterpret_cast<QuarvelSetClockTray30Fn>(library.Resolve("SetClockTray30"));
    ASSERT_NE(setClockTray30, nullptr);
}

int CountOffReports(const std::string& text)
{
    int count = 0;
    const std::string line = "Quarvel: the desktop clock is off: ";
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

class ClockModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        m_module = std::make_unique<ClockModule>(QStringLiteral(CLOCK_MODULE_DIR), IniPath());
        ASSERT_TRUE(m_module->IsAvailable());
    }

    void TearDown() override
    {
        m_module.reset();
        EXPECT_EQ(ClockWindowShown(), nullptr) << "the clock outlived its module";
    }

    QString IniPath() const { return m_data.filePath(QStringLiteral("Quarvel.ini")); }

    void WriteOption(const char* key, const QString& value)
    {
        IniFile(IniPath()).WriteString(QStringLiteral("Options"), QLatin1String(key), value);
    }

    QLabel* Show()
    {
        m_module->SetClockTray30(-1, kSkinFolder, kScheme);
        return ClockWindowShown();
    }

    QTemporaryDir m_data;
    std::unique_ptr<ClockModule> m_module;
};

TEST_F(ClockModuleTest, ShowsFramelessOnTopWindowInBottomRightCorner)
{
    QLabel* clock = Show();
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->isVisible());
    const Qt::WindowFlags flags = clock->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(clock->geometry().bottomRight(), area.bottomRight());
    EXPECT_GT(clock->width(), 0);
}

TEST_F(ClockModuleTest, ShowsSecondsAsSettingsSayAndRereadsThemOnRestart)
{
    const QRegularExpression withSeconds(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    const QRegularExpression withoutSeconds(QStringLiteral("^\\d\\d:\\d\\d$"));
    struct Case
    {
        std::optional<QString> showSeconds; // nullopt: key missing
        bool seconds;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {QStringLiteral("0"), false},
        {QStringLiteral("1"), true},
        {QStringLiteral("0"), false},
        {QStringLiteral("yes"), true}, // unreadable: the default
    };
    QLabel* clock = Show();
    ASSERT_NE(clock, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.showSeconds.value_or(QStringLiteral("<missing>")).toStdString());
        if (c.showSeconds)
            WriteOption("ShowSeconds", *c.showSeconds);
        m_module->Restart(kSkinFolder);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_EQ(clock->geometry().bottomRight(), area.bottomRight());
        clock->clear();
        m_module->RepainClock();
        EXPECT_TRUE((c.seconds ? withSeconds : withoutSeconds).match(clock->text()).hasMatch())
            << clock->text().toStdString();
    }
}

TEST_F(ClockModuleTest, LeftClickPostsTheClickActionQueued)
{
    struct Case
    {
        const char* click;
        std::optional<unsigned> message;
    };
    const Case cases[] = {
        {"0", 0x0465u},   {"1", std::nullopt}, {"2", 0x0467u},  {"3", 0x0468u},
        {"4", 0x0469u},   {"5", 0x046Fu},      {"6", 0x0474u},  {"7", 0x0470u},
        {"8", std::nullopt}, {"-1", std::nullopt}, {"x", 0x0465u}, // unreadable: item 0
    };
    QLabel* clock = Show();
    ASSERT_NE(clock, nullptr);
    QSignalSpy posted(m_module.get(), &ClockModule::MessagePosted);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        posted.clear();
        WriteOption("Click", QLatin1String(c.click));
        m_module->Restart(kSkinFolder);
        QTest::mouseClick(clock, Qt::LeftButton);
        EXPECT_EQ(posted.count(), 0) << "delivered inside the module's call";
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(posted.count(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(posted.at(0).at(0).toUInt(), *c.message);
        }
    }
}

TEST_F(ClockModuleTest, RightClickPostsFastMenuQueued)
{
    WriteOption("Click", QStringLiteral("2"));
    QLabel* clock = Show();
    ASSERT_NE(clock, nullptr);
    QSignalSpy posted(m_module.get(), &ClockModule::MessagePosted);
    QTest::mouseClick(clock, Qt::RightButton);
    EXPECT_EQ(posted.count(), 0);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted.at(0).at(0).toUInt(), 0x0470u);
    EXPECT_EQ(posted.at(0).at(1).value<long>(), 0L);
}

TEST_F(ClockModuleTest, KillHooksRemovesTheWindowAndReloadStartsAfresh)
{
    ASSERT_NE(Show(), nullptr);
    m_module->KillHooks();
    EXPECT_EQ(ClockWindowShown(), nullptr);
    m_module->RepainClock(); // nothing to repaint, nothing to break
    m_module->Restart(kSkinFolder);
    EXPECT_EQ(ClockWindowShown(), nullptr);

    ASSERT_NE(Show(), nullptr);
    m_module->Reload(); // the window must not outlive the unloaded code
    EXPECT_EQ(ClockWindowShown(), nullptr);
    ASSERT_TRUE(m_module->IsAvailable());
    QLabel* clock = Show();
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->isVisible());
}

TEST(ClockModuleHost, ModuleRefusesMismatchedHost)
{
    SharedLibrary library;
    QuarvelSetClockTray30Fn setClockTray30 = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadRealModule(library, setClockTray30));
    const auto post = [](void*, unsigned, long) {};
    struct Case
    {
        const char* name;
        unsigned size;
        unsigned version;
    };
    const Case cases[] = {
        {"newer version", sizeof(QuarvelClockHost), QUARVEL_CLOCK_HOST_VERSION + 1},
        {"older version", sizeof(QuarvelClockHost), QUARVEL_CLOCK_HOST_VERSION - 1},
        {"short struct", sizeof(QuarvelClockHost) - sizeof(void*), QUARVEL_CLOCK_HOST_VERSION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuarvelClockHost host{c.size, c.version, nullptr, post, "/nowhere/Quarvel.ini"};
        EXPECT_EQ(setClockTray30(&host, -1, "", ""), 0);
        EXPECT_EQ(ClockWindowShown(), nullptr);
    }
    EXPECT_EQ(setClockTray30(nullptr, -1, "", ""), 0);
    EXPECT_EQ(ClockWindowShown(), nullptr);
}

TEST(ClockModuleHost, ModuleUnloadedWithoutKillHooksTakesItsWindowAlong)
{
    SharedLibrary library;
    QuarvelSetClockTray30Fn setClockTray30 = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadRealModule(library, setClockTray30));
    const QuarvelClockHost host{sizeof(QuarvelClockHost), QUARVEL_CLOCK_HOST_VERSION, nullptr,
                                [](void*, unsigned, long) {}, "/nowhere/Quarvel.ini"};
    ASSERT_EQ(setClockTray30(&host, -1, "", ""), 1);
    ASSERT_NE(ClockWindowShown(), nullptr);
    library.Unload();
    EXPECT_EQ(ClockWindowShown(), nullptr);
}

TEST(ClockModuleFaults, FaultyModuleTurnsTheClockOffAndSaysSoOnce)
{
    QTemporaryDir empty;
    struct Case
    {
        QString folder;
        std::string report;
    };
    const Case cases[] = {
        {empty.path(), empty.path().toStdString() + "/libClock.so is missing"},
        {QStringLiteral(LACKING_MODULE_DIR), "libClock.so lacks the export KillHooks"},
        {QStringLiteral(REFUSING_MODULE_DIR), "libClock.so refused the program's interface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        testing::internal::CaptureStderr();
        {
            ClockModule module(c.folder, empty.filePath(QStringLiteral("Quarvel.ini")));
            QSignalSpy posted(&module, &ClockModule::MessagePosted);
            for (int round = 0; round < 2; ++round) {
                if (round > 0)
                    module.Reload();
                module.SetClockTray30(-1, kSkinFolder, kScheme);
                module.Restart(kSkinFolder);
                module.RepainClock();
                module.KillHooks();
            }
            EXPECT_FALSE(module.IsAvailable());
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(posted.count(), 0);
            EXPECT_EQ(ClockWindowShown(), nullptr);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(CountOffReports(err), 1) << err;
        EXPECT_NE(err.find(c.report), std::string::npos) << err;
    }
}

} // namespace
} // namespace quarvel
