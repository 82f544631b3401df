// SPDX-License-Identifier: GPL-3.0-or-later
#include "taskbar/ClockModule.h"

#include "PrintTo.h"
#include "base/IniFile.h"

#include <QApplication>
#include <QGuiApplication>
#include <QAction>
#include <QLibrary>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quarvel {
namespace {

// kScheme is passed as the scheme text on every show. kNoSkins is a folder the tests never create;
// only the fault test uses it, where no skin is expected to load.
const QByteArray kScheme = "Colored";
const QByteArray kNoSkins = "/nowhere/skins/";

// The module's window, or nullptr when none is there.
QWidget* ClockWindowShown()
{
    // The window is found by object name among the top-level widgets. The tests rely on a nullptr
    // here after KillHooks, Reload, library unload and in TearDown.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("QuarvelClock"))
            return widget;
    }
    return nullptr;
}

QRgb PixelOf(QWidget* window, int x, int y)
{
    // grab renders the widget into a pixmap, so the pixel is what the window paints, whatever lies
    // over it on screen. The tests that probe (1,1) switch BorderClock off first.
    return window->grab().toImage().pixel(x, y);
}

// Loads the built libClock.so directly, past the program's loader, and resolves its show call.
void LoadRealModule(QLibrary& library, QuarvelSetClockTray30Fn& setClockTray30)
{
    // This is the same folder the fixture hands to ClockModule, so the module under test and this
    // direct load use one file.
    library.setFileName(QStringLiteral(CLOCK_MODULE_DIR "/libClock.so"));
    // ASSERT_* in a void helper returns only from the helper. The callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so the test itself stops when the library does not load or lacks
    // SetClockTray30.
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    // resolve gives null when the export is absent, which the next check turns into a failure
    // instead of a call through null.
    setClockTray30 = reinterpret_cast<QuarvelSetClockTray30Fn>(library.resolve("SetClockTray30"));
    ASSERT_NE(setClockTray30, nullptr);
}

int CountOffReports(const std::string& text)
{
    // Each match counts once, and the search resumes one character past where the last match
    // began. A capture with the line twice gives 2; the fault test demands exactly 1.
    int count = 0;
    const std::string line = "Quarvel: the desktop clock is off: ";
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

// Each test gets a fresh temporary folder holding one Red skin, plus a settings path whose file
// does not exist until a test writes a key. The module is loaded from the real build folder with
// that settings path.
class ClockModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Everything below writes inside this folder, so a failed temporary folder must stop the
        // test.
        ASSERT_TRUE(m_data.isValid());
        // A skin of one flat colour, to see which skin is drawn.
        ASSERT_TRUE(QDir(m_data.path()).mkpath(QStringLiteral("skins/Red")));
        QFile skin(m_data.filePath(QStringLiteral("skins/Red/skin.ini")));
        ASSERT_TRUE(skin.open(QIODevice::WriteOnly));
        // The background #ff0000 is what the pixel checks compare with qRgb(255, 0, 0).
        skin.write("[Skin]\nBackground=#ff0000\nPadding=6\n");
        skin.close();
        // The folder text ends with a slash, as kNoSkins does, and is kept for every Show and
        // Restart.
        m_skinFolder = m_data.filePath(QStringLiteral("skins/")).toUtf8();
        m_module = std::make_unique<ClockModule>(QStringLiteral(CLOCK_MODULE_DIR), IniPath());
        // A working module is a precondition of every fixture test; the broken-module cases are in
        // ClockModuleFaults, which builds its own modules.
        ASSERT_TRUE(m_module->IsAvailable());
    }

    void TearDown() override
    {
        // The module is released before the check, so a window left behind after the module is
        // gone fails the test.
        m_module.reset();
        EXPECT_EQ(ClockWindowShown(), nullptr) << "the clock outlived its module";
    }

    QString IniPath() const { return m_data.filePath(QStringLiteral("Quarvel.ini")); }

    void WriteOption(const char* key, const QString& value)
    {
        // Each call builds its own IniFile on the test's path; the fixture caches no settings.
        IniFile(IniPath()).WriteString(QStringLiteral("Options"), QLatin1String(key), value);
    }

    QWidget* Show()
    {
        // Show returns whatever window exists after the call, so callers assert on nullptr
        // themselves.
        m_module->SetClockTray30(-1, m_skinFolder, kScheme);
        return ClockWindowShown();
    }

    void Restart() { m_module->Restart(m_skinFolder); }

    QTemporaryDir m_data;
    QByteArray m_skinFolder;
    // m_module is declared after m_data, so it is destroyed first, while the temporary folder
    // still exists.
    std::unique_ptr<ClockModule> m_module;
};

TEST_F(ClockModuleTest, ShowsFramelessOnTopWindowInBottomRightCorner)
{
    QWidget* clock = Show();
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->isVisible());
    const Qt::WindowFlags flags = clock->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Qt::Tool is a window-type value made of several bits, so testFlag would not pin it down.
    // Masking with WindowType_Mask compares the whole type.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The window's bottom-right pixel must sit exactly on the corner of the primary screen's
    // available area.
    EXPECT_EQ(clock->geometry().bottomRight(), area.bottomRight());
    EXPECT_GT(clock->width(), 0);
}

TEST_F(ClockModuleTest, RestartRereadsTheKeysAndKeepsTheCorner)
{
    QWidget* clock = Show();
    ASSERT_NE(clock, nullptr);
    const QSize first = clock->size();
    // The available area is read afresh on each call, so every check follows the screen as it is
    // at that moment.
    auto corner = [&] {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_EQ(clock->geometry().bottomRight(), area.bottomRight());
    };
    corner();

    WriteOption("ShowDate", QStringLiteral("0"));
    WriteOption("WeekShow", QStringLiteral("0"));
    Restart();
    // With date and weekday off, only the time line remains, so the window gets shorter and is
    // then re-anchored to the corner.
    EXPECT_LT(clock->height(), first.height()) << "date and weekday gone";
    corner();
    const QSize timeOnly = clock->size();

    WriteOption("ShowSeconds", QStringLiteral("0"));
    Restart();
    // Dropping seconds narrows the time text; the height must stay as it was.
    EXPECT_LT(clock->width(), timeOnly.width()) << "seconds gone";
    EXPECT_EQ(clock->height(), timeOnly.height());
    corner();

    // The border is switched off so that pixel (1,1) falls on the skin's background.
    WriteOption("BorderClock", QStringLiteral("0"));
    WriteOption("SkinName", QStringLiteral("Red"));
    Restart();
    EXPECT_EQ(PixelOf(clock, 1, 1), qRgb(255, 0, 0)) << "the Red skin";
    WriteOption("SkinName", QStringLiteral("NoSuchSkin"));
    Restart();
    // A skin name with no folder falls back to the built-in look instead of keeping the Red one.
    EXPECT_NE(PixelOf(clock, 1, 1), qRgb(255, 0, 0)) << "built-in look for a missing skin";

    WriteOption("ShowSeconds", QStringLiteral("yes")); // unreadable: the default, seconds shown
    WriteOption("ShowDate", QStringLiteral("1"));
    WriteOption("WeekShow", QStringLiteral("1"));
    WriteOption("BorderClock", QStringLiteral("1"));
    Restart();
    // SkinName is left at NoSuchSkin, while the first show had no SkinName key at all; both give
    // the built-in look, so the size still matches.
    EXPECT_EQ(clock->size(), first) << "back as at first";
    corner();
}

// The program hands its texts over for the call alone: the module keeps copies, so the program's
// buffers may change or go as soon as a call returns.
TEST_F(ClockModuleTest, ModuleCopiesTheTextsItIsGiven)
{
    WriteOption("BorderClock", QStringLiteral("0"));
    WriteOption("SkinName", QStringLiteral("Red"));
    QLibrary library;
    QuarvelSetClockTray30Fn setClockTray30 = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadRealModule(library, setClockTray30));
    const auto restart = reinterpret_cast<QuarvelRestartFn>(library.resolve("Restart"));
    const auto killHooks = reinterpret_cast<QuarvelKillHooksFn>(library.resolve("KillHooks"));
    ASSERT_NE(restart, nullptr);
    ASSERT_NE(killHooks, nullptr);
    QByteArray settingsPath = IniPath().toUtf8();
    // Both buffers own their bytes. Filling them with 'X' after the call overwrites exactly what
    // the module was handed, and the fixture's m_skinFolder stays intact.
    QByteArray skinFolder(m_skinFolder.constData(), m_skinFolder.size()); // a buffer of its own
    // The fields go in order: size, version, a null pointer, the post callback, the opener and the
    // settings path. The refusal test shows that a null opener is rejected.
    const QuarvelClockHost host{sizeof(QuarvelClockHost),
                                QUARVEL_CLOCK_HOST_VERSION,
                                nullptr,
                                [](void*, unsigned, long) {},
                                [](void*) {},
                                settingsPath.constData()};
    // 1 means the host was accepted; the refusal test expects 0.
    ASSERT_EQ(setClockTray30(&host, -1, skinFolder.constData(), kScheme.constData()), 1);
    settingsPath.fill('X');
    skinFolder.fill('X');
    restart(nullptr, nullptr); // reads the settings and the skin again, from what the module kept
    QWidget* clock = ClockWindowShown();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(PixelOf(clock, 1, 1), qRgb(255, 0, 0)) << "the Red skin, named in Quarvel.ini";
    // KillHooks runs before unload, so the window is gone before the library's code is released.
    killHooks(nullptr);
    library.unload();
}

TEST_F(ClockModuleTest, RepaintReadsNeitherSettingsNorSkin)
{
    WriteOption("BorderClock", QStringLiteral("0"));
    WriteOption("SkinName", QStringLiteral("Red"));
    QWidget* clock = Show();
    ASSERT_NE(clock, nullptr);
    const QSize size = clock->size();
    // Once the skin folder is deleted from disk, a red pixel after Repaint can only come from a
    // skin the module holds in memory.
    ASSERT_TRUE(QDir(m_data.filePath(QStringLiteral("skins/Red"))).removeRecursively());
    WriteOption("ShowDate", QStringLiteral("0"));
    // ShowDate is changed on disk as well, so an unchanged size proves Repaint did not reread the
    // settings.
    m_module->Repaint();
    EXPECT_EQ(PixelOf(clock, 1, 1), qRgb(255, 0, 0)) << "the skin is kept";
    EXPECT_EQ(clock->size(), size) << "the settings are kept";
    Restart();
    // Restart rereads both: the skin is missing now, so the built-in look shows, and the date is
    // gone, so the window is shorter.
    EXPECT_NE(PixelOf(clock, 1, 1), qRgb(255, 0, 0));
    EXPECT_LT(clock->height(), size.height());
}

// Counts the paints a widget gets.
class PaintCounter final : public QObject
{
public:
    int paints = 0;
    // Returning false lets every event through, so counting never stops the widget from painting.
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// An idle clock costs a wake-up a second; a redraw nobody can see is not worth more.
TEST_F(ClockModuleTest, RepaintDrawsOnlyWhenAShownTextChanges)
{
    WriteOption("ShowSeconds", QStringLiteral("0"));
    // With seconds and blinking off, the test expects no shown text to change within one minute.
    WriteOption("Blink", QStringLiteral("0"));
    QWidget* clock = Show();
    ASSERT_NE(clock, nullptr);
    PaintCounter counter;
    clock->installEventFilter(&counter);
    auto paintsOfRepaints = [&] {
        // Paints still queued from showing are drained before the counter is zeroed, so they are
        // not counted.
        QApplication::processEvents();
        counter.paints = 0;
        for (int i = 0; i < 5; ++i) {
            m_module->Repaint();
            QApplication::processEvents();
        }
        return counter.paints;
    };
    // The minute may turn while the clock repaints; it does not twice in a row.
    int unchanged = paintsOfRepaints();
    if (unchanged != 0)
        unchanged = paintsOfRepaints();
    EXPECT_EQ(unchanged, 0) << "hours and minutes alone did not change";

    WriteOption("ShowSeconds", QStringLiteral("1"));
    Restart();
    QApplication::processEvents();
    counter.paints = 0;
    const QTime start = QTime::currentTime();
    // The wait ends once the seconds tick over, so exactly one shown text differs from what
    // Restart drew. QTest::qWait keeps events flowing meanwhile.
    while (QTime::currentTime().second() == start.second())
        QTest::qWait(20);
    m_module->Repaint();
    QApplication::processEvents();
    // The counter was zeroed after the events from Restart had been processed, so this single
    // paint is the one Repaint caused.
    EXPECT_EQ(counter.paints, 1) << "the seconds changed";
}

TEST_F(ClockModuleTest, FollowsTheWorkAreaWhenItChanges)
{
    QWidget* clock = Show();
    ASSERT_NE(clock, nullptr);
    QScreen* screen = QGuiApplication::primaryScreen();
    clock->move(0, 0); // as if the corner had moved away from it
    // The signal is emitted by hand with an unchanged area, so the module must re-place the window
    // on the signal itself, not only when the area differs.
    emit screen->availableGeometryChanged(screen->availableGeometry());
    EXPECT_EQ(clock->geometry().bottomRight(), screen->availableGeometry().bottomRight());
}

TEST_F(ClockModuleTest, LeftClickPostsTheClickActionQueued)
{
    struct Case
    {
        const char* click;
        std::optional<unsigned> message;
    };
    // Item 1 posts nothing and calls the opener instead. "8" and "-1" post nothing and open
    // nothing.
    const Case cases[] = {
        {"0", 0x0465u},      {"1", std::nullopt},  {"2", 0x0467u}, {"3", 0x0468u},
        {"4", 0x0469u},      {"5", 0x046Fu},       {"6", 0x0474u}, {"7", 0x0470u},
        {"8", std::nullopt}, {"-1", std::nullopt}, {"x", 0x0465u}, // unreadable: item 0
    };
    int opened = 0;
    // The opener is set before Show, so the shown window is built with it.
    m_module->SetOpenDateTimeSettings([&] { ++opened; });
    QWidget* clock = Show();
    ASSERT_NE(clock, nullptr);
    // Each recorded emission holds the message as argument 0 and the value as argument 1.
    QSignalSpy posted(m_module.get(), &ClockModule::MessagePosted);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        posted.clear();
        opened = 0;
        WriteOption("Click", QLatin1String(c.click));
        // Restarting per case makes the module read the new Click key before the click.
        m_module->Restart(m_skinFolder);
        QTest::mouseClick(clock, Qt::LeftButton);
        EXPECT_EQ(posted.count(), 0) << "delivered inside the module's call";
        EXPECT_EQ(opened, 0) << "opened inside the module's call";
        // Delivering the posted events is what runs both the signal and the opener. The two checks
        // above prove neither ran during the click.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(opened, QLatin1String(c.click) == QLatin1String("1") ? 1 : 0)
            << "only item 1 opens the date and time settings";
        ASSERT_EQ(posted.count(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(posted.at(0).at(0).toUInt(), *c.message);
        }
    }
}

TEST_F(ClockModuleTest, RightClickOpensTheClocksMenuWhoseItemsPostQueued)
{
    WriteOption("Click", QStringLiteral("2"));
    WriteOption("ShowDate", QStringLiteral("0"));
    // These three keys fix the check states listed in the table below, for example an unchecked
    // first item and a checked transparency item.
    WriteOption("TransparentClock", QStringLiteral("1"));
    QWidget* clock = Show();
    ASSERT_NE(clock, nullptr);
    QSignalSpy posted(m_module.get(), &ClockModule::MessagePosted);
    QTest::mouseClick(clock, Qt::RightButton);
    auto* menu = clock->findChild<QMenu*>(QStringLiteral("QuarvelClockMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // The menu is hidden again; its actions are triggered directly below, so no menu loop has to
    // run.
    menu->hide();

    struct Item
    {
        const char* caption;
        bool checkable;
        bool checked; // as the settings above say
        unsigned message;
    };
    const Item items[] = {
        {"Показать дату", true, false, 0x046A},    {"Показать день недели", true, true, 0x046B},
        {"Показать секунды", true, true, 0x046C},  {"12 часовой режим", true, false, 0x046D},
        {"Прозрачный фон", true, true, 0x046E},    {"Поверх всех окон", true, true, 0x0475},
        {"Новый будильник", false, false, 0x0471}, {"Быстрое меню", false, false, 0x0470},
        {"Выключить часы", false, false, 0x0472},  {"Выход", false, false, 0x0464},
    };
    QList<QAction*> actions;
    // Separators are skipped so that the list index matches the table row.
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            actions.append(action);
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(items)));
    for (std::size_t i = 0; i < std::size(items); ++i) {
        const Item& item = items[i];
        QAction* action = actions[static_cast<qsizetype>(i)];
        SCOPED_TRACE(item.caption);
        EXPECT_EQ(action->text(), QString::fromUtf8(item.caption));
        EXPECT_EQ(action->isCheckable(), item.checkable);
        EXPECT_EQ(action->isChecked(), item.checked);
        posted.clear();
        action->trigger(); // a check item flips, then says what it has become
        EXPECT_EQ(posted.count(), 0);
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(posted.count(), 1);
        EXPECT_EQ(posted.at(0).at(0).toUInt(), item.message);
        // A check item reports what it has become: an unchecked item becomes checked and reports
        // 1, a checked one reports 2, and plain items report 0. For example, the first item starts
        // unchecked because ShowDate is 0, so its trigger posts 1.
        const long expected = !item.checkable ? 0L : (item.checked ? 2L : 1L);
        EXPECT_EQ(posted.at(0).at(1).value<long>(), expected);
    }
}

TEST_F(ClockModuleTest, KillHooksRemovesTheWindowAndReloadStartsAfresh)
{
    ASSERT_NE(Show(), nullptr);
    m_module->KillHooks();
    EXPECT_EQ(ClockWindowShown(), nullptr);
    m_module->Repaint(); // nothing to repaint, nothing to break
    // After KillHooks, Restart does not bring the window back; only the Show call below does.
    m_module->Restart(m_skinFolder);
    EXPECT_EQ(ClockWindowShown(), nullptr);

    ASSERT_NE(Show(), nullptr);
    m_module->Reload(); // the window must not outlive the unloaded code
    EXPECT_EQ(ClockWindowShown(), nullptr);
    // Reload must leave a usable module, since the next Show needs it.
    ASSERT_TRUE(m_module->IsAvailable());
    QWidget* clock = Show();
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->isVisible());
}

TEST(ClockModuleHost, ModuleRefusesMismatchedHost)
{
    QLibrary library;
    QuarvelSetClockTray30Fn setClockTray30 = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadRealModule(library, setClockTray30));
    const auto post = [](void*, unsigned, long) {};
    const auto open = [](void*) {};
    struct Case
    {
        const char* name;
        unsigned size;
        unsigned version;
    };
    // The cases are a version one above, a version one below, and a struct one pointer shorter
    // than the header's. Each must return 0 and show no window.
    const Case cases[] = {
        {"newer version", sizeof(QuarvelClockHost), QUARVEL_CLOCK_HOST_VERSION + 1},
        {"older version", sizeof(QuarvelClockHost), QUARVEL_CLOCK_HOST_VERSION - 1},
        {"short struct", sizeof(QuarvelClockHost) - sizeof(void*), QUARVEL_CLOCK_HOST_VERSION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuarvelClockHost host{c.size, c.version, nullptr, post, open, "/nowhere/Quarvel.ini"};
        EXPECT_EQ(setClockTray30(&host, -1, "", ""), 0);
        EXPECT_EQ(ClockWindowShown(), nullptr);
    }
    // A host that is right in size and version but has no opener is refused as well.
    const QuarvelClockHost noOpener{
        sizeof(QuarvelClockHost), QUARVEL_CLOCK_HOST_VERSION, nullptr, post, nullptr,
        "/nowhere/Quarvel.ini"};
    EXPECT_EQ(setClockTray30(&noOpener, -1, "", ""), 0);
    EXPECT_EQ(ClockWindowShown(), nullptr);
    // A null host pointer is refused without a window.
    EXPECT_EQ(setClockTray30(nullptr, -1, "", ""), 0);
    EXPECT_EQ(ClockWindowShown(), nullptr);
}

TEST(ClockModuleHost, ModuleUnloadedWithoutKillHooksTakesItsWindowAlong)
{
    QLibrary library;
    QuarvelSetClockTray30Fn setClockTray30 = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadRealModule(library, setClockTray30));
    const QuarvelClockHost host{sizeof(QuarvelClockHost),
                                QUARVEL_CLOCK_HOST_VERSION,
                                nullptr,
                                [](void*, unsigned, long) {},
                                [](void*) {},
                                "/nowhere/Quarvel.ini"};
    ASSERT_EQ(setClockTray30(&host, -1, "", ""), 1);
    ASSERT_NE(ClockWindowShown(), nullptr);
    // The window goes with the library even without a KillHooks call first.
    library.unload();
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
    // There are three broken modules: a folder with no libClock.so, one whose library lacks the
    // KillHooks export, and one whose library refuses the program's interface.
    const Case cases[] = {
        {empty.path(), empty.path().toStdString() + "/libClock.so is missing"},
        {QStringLiteral(LACKING_MODULE_DIR), "libClock.so lacks the export KillHooks"},
        {QStringLiteral(REFUSING_MODULE_DIR), "libClock.so refused the program's interface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        // Standard error is captured around the whole module lifetime, so reports from
        // construction, calls and destruction are all counted.
        testing::internal::CaptureStderr();
        {
            ClockModule module(c.folder, empty.filePath(QStringLiteral("Quarvel.ini")));
            QSignalSpy posted(&module, &ClockModule::MessagePosted);
            // The second round runs after Reload, and every call is made in both rounds. Despite
            // that, the off report must appear only once.
            for (int round = 0; round < 2; ++round) {
                if (round > 0)
                    module.Reload();
                module.SetClockTray30(-1, kNoSkins, kScheme);
                module.Restart(kNoSkins);
                module.Repaint();
                module.KillHooks();
            }
            EXPECT_FALSE(module.IsAvailable());
            // Posted events are flushed, so that a message queued by any call would show up in the
            // spy.
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(posted.count(), 0);
            EXPECT_EQ(ClockWindowShown(), nullptr);
        }
        // The capture ends after the block has destroyed the module.
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(CountOffReports(err), 1) << err;
        EXPECT_NE(err.find(c.report), std::string::npos) << err;
    }
}

} // namespace
} // namespace quarvel
