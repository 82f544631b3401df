// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the offscreen platform: the settings its controls hold from load to save,
// page switching, the options' enabling, the menu commands, backups, closing, and the alarm,
// time zone and time synchronisation pages it embeds.
#include "mainwin/MainWindow.h"

#include "mainwin/AlarmListHeader.h"
#include "mainwin/AlarmListPage.h"
#include "base/DateTime.h"
#include "calendar/CalendarWindow.h"
#include "base/ErrorReport.h"
#include "base/Errors.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "base/ValueText.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeDocuments.h"
#include "fakes/FakeScreen.h"
#include "fakes/FakeSystemClockSetter.h"
#include "fakes/FakeWakeTimer.h"
#include "mainwin/MenuButton.h"
#include "platform/linux/XdgAutostart.h"
#include "taskbar/ClockModule.h"
#include "taskbar/TaskbarControl.h"
#include "timesync/SyncPage.h"
#include "widgets/GradientPanel.h"
#include "zones/ZonePage.h"

#include "FakeServices.h"
#include "PrintTo.h"
#include "RunEvents.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace quarvel;

namespace {

// Name of the settings section that Stored reads back; LoadWith writes the same section header as
// a literal, so the two must stay in step.
const QString kOptions = QStringLiteral("Options");
// The fixed present handed to FakeServices. Alarm sections in these tests are placed relative to
// it (kNow + kHour, kNow - kMinute), and the backup test expects the suggested file name to carry
// this date.
const double kNow = EncodeDate(2026, 12, 13) + EncodeTime(8, 0, 0);

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty expectation. The before-and-after byte comparisons below rely on reading whole files
// exactly, line ends included.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file. If it cannot be opened, the ASSERT records a fatal failure and returns
// from this helper only, without writing anything.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test gets a fresh window wired to the fakes, in a temporary folder. Members not declared
// here (dir, file, dialogs, documents, wakeTimer, windows, programFolder, frmClock, frmAlarm,
// Wire, CloseWindows) are used as FakeServices provides them.
class MainWindowTest : public ::testing::Test, protected FakeServices
{
protected:
    // program is already a path inside dir when this body runs, because member initializers run
    // before the constructor body. So programFolder points into the temporary folder before SetUp
    // wires the window.
    MainWindowTest() : FakeServices(kNow) { programFolder = program; }

    // Program folder inside the temporary folder. It is created only by the tests that need it:
    // the zone table subclass and the help test. Otherwise it does not exist.
    QString program = dir.filePath(QStringLiteral("program"));
    // The settings file that LoadWith overwrites and Stored reads back. Each Stored call opens it
    // anew, so it always sees what the last save put on disk.
    QString settingsPath = dir.filePath(QStringLiteral("Quarvel.ini"));
    // Folder under which the autostart test expects the desktop entries to appear and disappear.
    QString autostartFolder = dir.filePath(QStringLiteral("autostart"));
    // A reference to the fixture's alarm file. Writing through it (WriteString) and writing its
    // Path() with WriteBytes touch the same file.
    IniFile& alarmFile = file;
    // Made by SetUp.
    MainWindow* window = nullptr;

    // The order matters. The locale comes first so the captions built during wiring are the
    // Russian ones the tests compare against. The program folder comes before Wire. window is only
    // an alias of frmClock.
    void SetUp() override
    {
        SetCurrentLocale(LocaleInfo::Russian());
        // Before the window is made, since the zone page reads its table from the program folder.
        SetUpProgramFolder();
        // After Wire, frmClock is the main window every test drives. It is not shown here; tests
        // that need visibility or focus show it themselves.
        Wire();
        window = frmClock;
    }
    // Hook for subclasses. The default leaves the program folder uncreated; MainWindowZoneTest
    // writes a two-zone table into it.
    virtual void SetUpProgramFolder() {}
    // The window is closed only when SetUp got as far as assigning it. Hiding it afterwards leaves
    // the next test a window that is not shown.
    void TearDown() override
    {
        if (window != nullptr) {
            CloseWindows();
            window->hide();
        }
    }

    // Loads a settings file that holds `options` (lines of the Options section).
    void LoadWith(const QByteArray& options)
    {
        // The given lines follow the section header after a CRLF, and the whole file is replaced.
        // Each call therefore starts from only those keys. For example, "Click=99" becomes
        // "[Options]\r\nClick=99" before LoadSettings reads it.
        WriteBytes(settingsPath, "[Options]\r\n" + options);
        window->LoadSettings();
    }
    QString Stored(const QString& key)
    {
        return IniFile(settingsPath).ReadString(kOptions, key, QStringLiteral("<none>"));
    }
    template <typename T> T* Child(const char* name)
    {
        // A missing child is recorded as a non-fatal failure with its name, and null is returned.
        // The test goes on, so one wrong name shows up in the output alongside the other checks.
        T* child = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QWidget* Page() const
    {
        // Returns the first of the four pages visible relative to the window. isVisibleTo answers
        // even while the window itself is hidden, which lets tests check pages before any show().
        for (const char* name : {"pnOptions", "pnSkins", "pnAlarms", "pnAbout"})
            if (auto* page = window->findChild<QWidget*>(QLatin1String(name));
                page->isVisibleTo(window))
                return page;
        // None of the four pages is visible to the window.
        return nullptr;
    }
    QString Highlighted()
    {
        // Concatenates the names of the highlighted menu buttons. It gives "" when none is
        // highlighted (the about page), and both names run together if two were, so an exact
        // comparison also proves only one is highlighted.
        QString names;
        for (const char* name : {"bOptions", "bSkins", "bAlarms"})
            if (Child<MenuButton>(name)->IsHighlighted())
                names += QLatin1String(name);
        return names;
    }
    // Fires the action directly, as a menu click would. The menu bar does not need to exist or be
    // shown.
    void Trigger(const char* action) { Child<QAction>(action)->trigger(); }
    template <typename T> T& Embedded()
    {
        // Throwing makes gtest report the test as failed with this message, rather than going on
        // with a null reference.
        T* page = window->findChild<T*>();
        if (!page)
            throw std::runtime_error("page not embedded");
        return *page;
    }
    // Places and sizes of the form, drawn for 96 dpi, at the font resolution of this run (CTest
    // runs at 96): each edge scaled on its own, as the form's are.
    int Scaled(int designed) const { return qRound(designed * window->logicalDpiY() / 96.0); }
    // Each coordinate is scaled on its own with qRound.
    QPoint Scaled(QPoint designed) const { return {Scaled(designed.x()), Scaled(designed.y())}; }
    // Width and height are scaled independently, like single lengths.
    QSize Scaled(QSize designed) const
    {
        return {Scaled(designed.width()), Scaled(designed.height())};
    }
    // The two corners are scaled and the size is taken as their difference, so edges line up as
    // the form's do. At 144 dpi (factor 1.5), a rect at x 1 with width 1 gives from 2 and to 3, so
    // width 1. Scaling the width alone would give 2.
    QRect Scaled(QRect designed) const
    {
        const QPoint from = Scaled(designed.topLeft());
        const QPoint to = Scaled(designed.topLeft() + QPoint(designed.width(), designed.height()));
        return {from, QSize(to.x() - from.x(), to.y() - from.y())};
    }
};

} // namespace

// The fixture writes no settings file beforehand, so this load starts from nothing. The key count
// pins how many keys the defaults write.
TEST_F(MainWindowTest, FirstStartWritesTheDefaultsAndTheOptionsComeUpFromThem)
{
    window->LoadSettings();
    IniFile file(settingsPath);
    // 44 is the number of keys the first load writes. A new default key changes this count.
    EXPECT_EQ(file.KeyNames(kOptions).size(), 44);
    EXPECT_EQ(Stored(QStringLiteral("EnglishTime")), QStringLiteral("0"));
    EXPECT_FALSE(Child<QRadioButton>("rbDateLarge")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>("rbDateSmall")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("chbOnTop")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("chbBlink")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>("chbSeconds")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>("rbNameWeek")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>("rbNumWeek")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>("chbStartup")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>("chbEnAlarms")->isChecked());
    EXPECT_EQ(Child<QComboBox>("cbClick")->currentIndex(), 0);
    // With no stored ActivePage, the options page comes up and its button is the one highlighted.
    EXPECT_EQ(Page(), Child<QWidget>("pnOptions"));
    EXPECT_EQ(Highlighted(), QStringLiteral("bOptions"));
}

TEST_F(MainWindowTest, TheWindowIsTheFixedSettingsDialog)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Кварвел"));
    // The client area has a fixed design size of 532 by 344, scaled to this run's font resolution.
    EXPECT_EQ(Child<QWidget>("centralwidget")->size(), Scaled(QSize(532, 344)));
    EXPECT_EQ(Child<QCheckBox>("chbStartup")->text(),
              QStringLiteral("&Запускать \"Кварвел\" при входе в систему"));
    // The click action list holds eight entries (indexes 0 to 7). Stored values outside it are
    // handled by the Click cases below.
    EXPECT_EQ(Child<QComboBox>("cbClick")->count(), 8);
    EXPECT_EQ(Child<QLabel>("lbVer")->text(), QStringLiteral("Кварвел v4.2"));
    EXPECT_EQ(Child<QLabel>("Label13")->text(), QStringLiteral("https://quarvel.example/"));
    // Shortcuts are checked on the actions themselves, which exist before any menu bar is built.
    EXPECT_EQ(Child<QAction>("Hide1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
    EXPECT_EQ(Child<QAction>("Exit1")->shortcut(), QKeySequence(QStringLiteral("Alt+F4")));
    EXPECT_EQ(Child<QAction>("mnHelp")->shortcut(), QKeySequence(Qt::Key_F1));
}

// Reading the pictures and making the menu bar at start-up would hold up the desktop clock; they
// come with the first showing.
TEST_F(MainWindowTest, PicturesAndMenuComeWithTheFirstShowing)
{
    // Each tab has two pictures, 0 and 1. The other tests read which one is in front as the
    // selected state.
    const char* tabs[] = {"tabDate0", "tabDate1", "tabZone0", "tabZone1", "tabAtom0", "tabAtom1"};
    const char* buttons[] = {"bOptions", "bAlarms", "bSkins"};
    // A null pixmap proves nothing was read before the first show.
    for (const char* tab : tabs)
        EXPECT_TRUE(Child<QLabel>(tab)->pixmap().isNull()) << tab << " read at start-up";
    for (const char* button : buttons)
        EXPECT_TRUE(Child<MenuButton>(button)->icon().isNull()) << button << " read at start-up";
    // No menu bar at all before the first show; it is built then.
    EXPECT_EQ(window->findChild<QMenuBar*>(), nullptr);
    // Shown, hidden and shown again. The single-bar check further down fails if the second showing
    // builds the pictures or menu a second time.
    window->show();
    window->hide();
    window->show(); // made once
    for (const char* tab : tabs)
        EXPECT_EQ(Child<QLabel>(tab)->pixmap().height(), Scaled(17)) << tab;
    for (const char* button : buttons)
        EXPECT_FALSE(Child<MenuButton>(button)->icon().pixmap(40, 40).isNull()) << button;

    ASSERT_EQ(window->findChildren<QMenuBar*>().size(), 1);
    // Lists separators as "-" and other actions by object name, so the order checks below cover
    // where the separators fall.
    const auto names = [](const QList<QAction*>& actions) {
        QStringList list;
        for (const QAction* action : actions)
            list << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        return list;
    };
    const QList<QAction*> menus = Child<QMenuBar>("MainMenu")->actions();
    QStringList titles;
    for (const QAction* menu : menus)
        titles << menu->text();
    // The menu titles carry mnemonics; the keyboard test checks they do not clash with other
    // captions.
    EXPECT_EQ(titles, (QStringList{"&Файл", "&Календарь", "&Время", "&Помощь"}));
    EXPECT_EQ(names(Child<QMenu>("mnFile")->actions()),
              (QStringList{"Buckup1", "Restore1", "-", "ExportICalendar1", "ImportICalendar1", "-",
                           "Hide1", "Exit1"}));
    EXPECT_EQ(names(Child<QMenu>("mnTime")->actions()),
              (QStringList{"Synctime1", "DateTimeProperties1"}));
    EXPECT_EQ(names(Child<QMenu>("mnHelpMenu")->actions()),
              (QStringList{"SendFeedback1", "-", "About1"}));
    // The client area keeps its size under the menu.
    EXPECT_EQ(Child<QWidget>("centralwidget")->size(), Scaled(QSize(532, 344)));
    // The window grows by the menu bar's height rather than shrinking the client area, which keeps
    // its designed 344.
    EXPECT_EQ(window->height(), Scaled(344) + Child<QMenuBar>("MainMenu")->height());
}

// What the file says and what the next save writes for values that need care.
TEST_F(MainWindowTest, StoredValuesComeBackAsTheirHoldersHoldThem)
{
    // Cases near the screen edge are derived from the offscreen screen's size, so they hold
    // whatever size the platform reports.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case
    {
        QByteArray stored;
        const char* key;
        QString saved;
    };
    // Each row is: stored lines, the key to check, and what the next save writes. For instance,
    // Click=99 is outside the eight entries and saves as 0. ItemZone=500 is kept as is. Server=9
    // and Every=-2 both save as -1. CalendarX=5000 comes back as 200. IsMonFirst=1 saves
    // firstSunday as 0.
    const Case cases[] = {
        {"Click=99", "Click", "0"},
        {"Click=5", "Click", "5"},
        {"ItemZone=500\r\nGMT=7", "ItemZone", "500"},
        {"ItemZone=500\r\nGMT=7", "GMT", "7"},
        {"Server=9", "Server", "-1"},
        {"Every=7", "Every", "-1"},
        {"Every=-2", "Every", "-1"},
        {"Server=4\r\nEvery=6", "Every", "6"},
        {"Server=4\r\nEvery=6", "Server", "4"},
        {"CalendarTr=7", "CalendarTr", "0"},
        {"CalendarTr=3", "CalendarTr", "3"},
        {"CalendarX=5000", "CalendarX", "200"},
        {"CalendarX=" + QByteArray::number(screen.width() - 20), "CalendarX",
         QString::number(screen.width() - 20)},
        {"CalendarY=" + QByteArray::number(screen.height() - 19), "CalendarY", "200"},
        {"ActivePage=3", "ActivePage", "3"},
        {"SkinName=\r\nTrayClock=0\r\nColor1=255", "SkinName", ""},
        {"SkinName=\r\nTrayClock=0\r\nColor1=255", "TrayClock", "0"},
        {"SkinName=\r\nTrayClock=0\r\nColor1=255", "Color1", "255"},
        {"IsMonFirst=1", "firstSunday", "0"},
        {"NextSync=13.12.2026 10:00:00", "NextSync", "13.12.2026 10:00:00"},
        {"Mode=2", "Mode", "0"},
        {"AllUser=1\r\nAColumn=2\r\nIsSortUp2=0", "AColumn", "2"},
        {"AllUser=1\r\nAColumn=2\r\nIsSortUp2=0", "IsSortUp2", "0"},
        {"AllUser=1\r\nAColumn=2\r\nIsSortUp2=0", "AllUser", "1"},
    };
    // Every case rewrites the whole file before loading, then saves, and compares only the named
    // key. Other keys in the file are not checked here.
    for (const Case& c : cases) {
        LoadWith(c.stored);
        window->SaveSettings();
        EXPECT_EQ(Stored(QLatin1String(c.key)), c.saved) << c.stored.toStdString();
    }
}

TEST_F(MainWindowTest, LoadingShowsTheStoredPage)
{
    // 4 is the about page, which has no menu button of its own.
    LoadWith("ActivePage=4");
    EXPECT_EQ(Page(), Child<QWidget>("pnAbout"));
    EXPECT_FALSE(Child<QLabel>("imgAbout")->pixmap().isNull()) << "the page comes with its picture";
    EXPECT_EQ(Highlighted(), QString()) << "the about page highlights none";
    window->SaveSettings();
    EXPECT_EQ(Stored(QStringLiteral("ActivePage")), QStringLiteral("4")) << "left as it was";
    // 259 is 256 + 3, so only the low byte selects the page.
    LoadWith("ActivePage=259"); // low byte 3
    EXPECT_EQ(Page(), Child<QWidget>("pnAlarms"));
    EXPECT_EQ(Highlighted(), QStringLiteral("bAlarms"));
    // 0 is outside 1 to 4, so the alarm page from the previous load stays in front.
    LoadWith("ActivePage=0");
    EXPECT_EQ(Page(), Child<QWidget>("pnAlarms")) << "outside 1-4 leaves the pages";
}

TEST_F(MainWindowTest, ClickOutsideTheListShowsNoSelection)
{
    // 99 is past the eight entries, so the box shows no current item (index -1), while the save
    // writes 0, as in the StoredValues cases.
    LoadWith("Click=99");
    EXPECT_EQ(Child<QComboBox>("cbClick")->currentIndex(), -1);
}

// The about page says the program is free software and under which licence, in one line of its
// own that fits its box and covers neither the version nor the link.
TEST_F(MainWindowTest, AboutPageNamesTheLicence)
{
    window->LoadSettings();
    Trigger("About1");
    const QLabel* licence = Child<QLabel>("lbLicense");
    ASSERT_NE(licence, nullptr);
    EXPECT_EQ(licence->text(), QStringLiteral("Свободная программа по лицензии GPL-3.0-or-later"));
    EXPECT_TRUE(licence->isVisibleTo(Child<QWidget>("pnAbout")));
    // Fits inside the about page and overlaps neither the version label nor the link.
    EXPECT_TRUE(Child<QWidget>("pnAbout")->rect().contains(licence->geometry()));
    for (const char* other : {"lbVer", "Label13"})
        EXPECT_FALSE(licence->geometry().intersects(Child<QLabel>(other)->geometry())) << other;
    // The text is measured with the label's own font, so it is checked at the font resolution of
    // this run.
    EXPECT_LE(licence->fontMetrics().horizontalAdvance(licence->text()), licence->width());
    EXPECT_LE(licence->fontMetrics().height(), licence->height());
}

// About shows its page but leaves the skins button highlighted. The next save writes 2, the skins
// page number, not 4.
TEST_F(MainWindowTest, AboutKeepsTheHighlightedPageForTheNextSave)
{
    window->LoadSettings();
    Child<MenuButton>("bSkins")->click();
    Trigger("About1");
    EXPECT_EQ(Page(), Child<QWidget>("pnAbout"));
    EXPECT_EQ(Child<QLabel>("imgAbout")->pixmap().size(), Scaled(QSize(431, 248)));
    EXPECT_EQ(Highlighted(), QStringLiteral("bSkins"));
    window->SaveSettings();
    EXPECT_EQ(Stored(QStringLiteral("ActivePage")), QStringLiteral("2"));
}

TEST_F(MainWindowTest, AutostartEntryFollowsTheBoxAtEachSave)
{
    // The current entry name and an older one. Both live in the autostart folder the fixture
    // points to.
    const QString entry = autostartFolder + QStringLiteral("/Vellamor.desktop");
    const QString older = autostartFolder + QStringLiteral("/VellamorLite.desktop");
    window->LoadSettings();
    window->SaveSettings();
    ASSERT_TRUE(QFile::exists(entry));
    // The entry starts the program from the fixture's program folder, so it follows programFolder
    // rather than a fixed install path.
    EXPECT_TRUE(ReadBytes(entry).contains(program.toUtf8() + "/Quarvel"));

    // The older entry is planted before the box is turned off, to see which save removes it.
    WriteBytes(older, "[Desktop Entry]\n");
    // Turning the box off removes only the current entry and stores Startup=0. The older entry is
    // left.
    Child<QCheckBox>("chbStartup")->setChecked(false);
    window->SaveSettings();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(QFile::exists(older)) << "turning it off leaves the older entry";
    EXPECT_EQ(Stored(QStringLiteral("Startup")), QStringLiteral("0"));

    // Turning it back on writes the current entry again and deletes the older one.
    Child<QCheckBox>("chbStartup")->setChecked(true);
    window->SaveSettings();
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_FALSE(QFile::exists(older)) << "turning it on deletes the older entry";
}

TEST_F(MainWindowTest, UptimeDisplayDisablesTheClockOptions)
{
    window->LoadSettings();
    struct Case
    {
        bool upTime, date, week;
    };
    // These boxes are enabled exactly when the uptime display is off.
    const char* const dateBoxes[] = {"chbDate", "chb12hour", "chbWeek", "chbShowZero"};
    // The four combinations cover each box and radio group. With uptime off, date off and week on,
    // for example, the date radios are disabled and the week radios enabled.
    for (const Case c : {Case{true, true, true}, Case{false, true, false}, Case{false, false, true},
                         Case{true, false, false}}) {
        Child<QCheckBox>("chbDate")->setChecked(c.date);
        Child<QCheckBox>("chbWeek")->setChecked(c.week);
        Child<QCheckBox>("chbUpTime")->setChecked(c.upTime);
        // Called directly, so the check does not depend on whether setChecked alone brings the
        // update.
        window->UpdateOptionStates();
        const std::string at = "uptime " + std::to_string(c.upTime) + " date " +
                               std::to_string(c.date) + " week " + std::to_string(c.week);
        for (const char* box : dateBoxes)
            EXPECT_EQ(Child<QWidget>(box)->isEnabled(), !c.upTime) << box << " " << at;
        for (const char* radio : {"rbDateLarge", "rbDateSmall"})
            EXPECT_EQ(Child<QWidget>(radio)->isEnabled(), c.date && !c.upTime)
                << radio << " " << at;
        for (const char* radio : {"rbNameWeek", "rbNumWeek"})
            EXPECT_EQ(Child<QWidget>(radio)->isEnabled(), c.week && !c.upTime)
                << radio << " " << at;
        // These stay enabled in every case, including the uptime box that drives the others.
        for (const char* stays : {"chbSeconds", "chbBlink", "chbUpTime"})
            EXPECT_TRUE(Child<QWidget>(stays)->isEnabled()) << stays << " " << at;
    }
}

TEST_F(MainWindowTest, ClickingAnOptionSavesAtOnce)
{
    window->LoadSettings();
    window->show();
    // A real click saves at once. Mode=1 means the uptime display is on, and the date options are
    // disabled right away.
    QTest::mouseClick(Child<QCheckBox>("chbUpTime"), Qt::LeftButton);
    EXPECT_EQ(Stored(QStringLiteral("Mode")), QStringLiteral("1"));
    EXPECT_FALSE(Child<QWidget>("chbDate")->isEnabled());
    // A click on a disabled radio reaches no handler, so BigDate keeps its saved 0.
    QTest::mouseClick(Child<QRadioButton>("rbDateLarge"), Qt::LeftButton);
    EXPECT_EQ(Stored(QStringLiteral("BigDate")), QStringLiteral("0")) << "disabled: no click";
    // Uptime off again re-enables the radio, and its click saves BigDate=1.
    QTest::mouseClick(Child<QCheckBox>("chbUpTime"), Qt::LeftButton);
    QTest::mouseClick(Child<QRadioButton>("rbDateLarge"), Qt::LeftButton);
    EXPECT_EQ(Stored(QStringLiteral("BigDate")), QStringLiteral("1"));
    // The click action has no event of its own: it waits for the next save.
    Child<QComboBox>("cbClick")->setCurrentIndex(4);
    EXPECT_EQ(Stored(QStringLiteral("Click")), QStringLiteral("0"));
}

TEST_F(MainWindowTest, EscHidesFromAFocusedListAndTheCloseSavesTheClickAction)
{
    window->LoadSettings();
    // A list placed on the alarm page, so Esc is pressed while a list widget has the focus.
    auto* list = new QListWidget(Child<QWidget>("pnAlarms"));
    list->addItems({QStringLiteral("one"), QStringLiteral("two")});
    Child<MenuButton>("bAlarms")->click();
    window->show();
    window->activateWindow();
    // The window must be active before setFocus can give the list the focus. The wait below allows
    // 2000 ms for it to arrive.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 2000));
    // An unsaved choice of click action. It should reach the file only through the closing save
    // that Esc triggers.
    Child<QComboBox>("cbClick")->setCurrentIndex(3);

    // Esc hides the window without exiting. The closing save writes both the pending Click=3 and
    // the current page 3.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Exiting());
    EXPECT_EQ(Stored(QStringLiteral("Click")), QStringLiteral("3"));
    EXPECT_EQ(Stored(QStringLiteral("ActivePage")), QStringLiteral("3"));
}

TEST_F(MainWindowTest, OkSavesAndHides)
{
    window->LoadSettings();
    window->show();
    Child<QCheckBox>("chbOnTop")->setChecked(true);
    // OK both saves (OnTop=1) and hides.
    QTest::mouseClick(Child<QWidget>("bOK"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Stored(QStringLiteral("OnTop")), QStringLiteral("1"));
}

TEST_F(MainWindowTest, OnTopTakesEffectAtTheNextShowing)
{
    window->LoadSettings();
    // Reads the stay-on-top flag from the window's current flags.
    const auto onTop = [&] { return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint); };
    Child<QCheckBox>("chbOnTop")->setChecked(true);
    window->ShowMainWindow();
    EXPECT_TRUE(onTop());
    Child<QCheckBox>("chbOnTop")->setChecked(false);
    // Unchecking while shown leaves the flag as set; it is applied only at the next
    // ShowMainWindow.
    EXPECT_TRUE(onTop()) << "no change while shown";
    EXPECT_TRUE(window->isVisible());
    window->hide();
    window->ShowMainWindow();
    EXPECT_FALSE(onTop());
}

TEST_F(MainWindowTest, TabsSwitchTheSubPagesAndShowingResetsToDateTime)
{
    window->LoadSettings();
    window->show();
    auto* zone = Child<QWidget>("pnTimeZone");
    auto* sync = Child<QWidget>("pnAtom");
    auto* tabs = Child<QWidget>("gradientPanel1");
    // Names the child at design x and y 8 on the tab strip. Each x holds either a tab's 0 or 1
    // picture, and the selected tab shows its 1 picture. After clicking the zone tab, the three
    // read tabDate0tabZone1tabAtom0.
    const auto front = [&](int x) { return tabs->childAt(Scaled(QPoint(x, 8)))->objectName(); };

    QTest::mouseClick(Child<QWidget>("tabZone0"), Qt::LeftButton);
    EXPECT_TRUE(zone->isVisible());
    EXPECT_FALSE(sync->isVisible());
    EXPECT_EQ(front(10) + front(120) + front(220), QStringLiteral("tabDate0tabZone1tabAtom0"));

    QTest::mouseClick(Child<QWidget>("tabAtom0"), Qt::LeftButton);
    EXPECT_FALSE(zone->isVisible());
    EXPECT_TRUE(sync->isVisible());
    EXPECT_EQ(front(10) + front(120) + front(220), QStringLiteral("tabDate0tabZone0tabAtom1"));

    // Hiding and showing again returns to the date tab: both sub-pages are hidden and tabDate1 is
    // in front.
    window->hide();
    window->show();
    EXPECT_FALSE(zone->isVisible());
    EXPECT_FALSE(sync->isVisible());
    EXPECT_EQ(front(10) + front(120) + front(220), QStringLiteral("tabDate1tabZone0tabAtom0"));

    // The sync command works from another page: it brings up the options page with its sync tab.
    Child<MenuButton>("bSkins")->click();
    Trigger("Synctime1");
    EXPECT_EQ(Page(), Child<QWidget>("pnOptions"));
    EXPECT_TRUE(sync->isVisible());
}

// Every page can be had without the mouse: Tab reaches the menu strip's buttons, Space shows a
// button's page, and Ctrl+Tab steps through the options page's tabs.
TEST_F(MainWindowTest, EveryPageAndTabIsReachedFromTheKeyboard)
{
    window->LoadSettings();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Presses Tab from whatever has the focus until the named control has it. It gives up after 80
    // presses so a control Tab never reaches ends the loop, and returns whether it got there.
    const auto tabTo = [&](const char* name) {
        for (int i = 0; i < 80 && QApplication::focusWidget() != Child<QWidget>(name); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget() == Child<QWidget>(name);
    };
    // Starts on an options checkbox so the first Tab presses move from a known place.
    Child<QWidget>("chbSeconds")->setFocus();
    // Each button in turn is reached by Tab, and Space shows its page. Options comes last, so the
    // tab checks below run on the options page.
    for (const auto& [button, page] :
         {std::pair{"bAlarms", "pnAlarms"}, {"bSkins", "pnSkins"}, {"bOptions", "pnOptions"}}) {
        ASSERT_TRUE(tabTo(button)) << button << " takes no focus";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(Page(), Child<QWidget>(page)) << button;
    }

    auto* tabs = Child<QWidget>("gradientPanel1");
    const auto front = [&] {
        QString names;
        for (int x : {10, 120, 220})
            names += tabs->childAt(Scaled(QPoint(x, 8)))->objectName();
        return names;
    };
    // Splits the combination into key and modifiers and sends them to whatever has the focus, as a
    // user's keystroke would go.
    const auto press = [&](QKeyCombination keys) {
        QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
    };
    // Ctrl+Tab steps date, zone, sync and wraps to date. Ctrl+Shift+Backtab from date goes back to
    // sync.
    press(Qt::CTRL | Qt::Key_Tab);
    EXPECT_EQ(front(), QStringLiteral("tabDate0tabZone1tabAtom0"));
    EXPECT_TRUE(Child<QWidget>("pnTimeZone")->isVisible());
    press(Qt::CTRL | Qt::Key_Tab);
    EXPECT_EQ(front(), QStringLiteral("tabDate0tabZone0tabAtom1"));
    press(Qt::CTRL | Qt::Key_Tab);
    EXPECT_EQ(front(), QStringLiteral("tabDate1tabZone0tabAtom0")) << "round to the first";
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab);
    EXPECT_EQ(front(), QStringLiteral("tabDate0tabZone0tabAtom1")) << "and back to the last";

    // On the alarm page Ctrl+Tab must not switch pages or bring back the options tabs.
    ASSERT_TRUE(tabTo("bAlarms"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    press(Qt::CTRL | Qt::Key_Tab);
    EXPECT_EQ(Page(), Child<QWidget>("pnAlarms")) << "the tabs belong to the options page";
}

TEST_F(MainWindowTest, BackupThenRestoreGivesBothFilesBackLineForLine)
{
    window->LoadSettings();
    // The alarm file is written directly, in the CRLF form the engine writes.
    WriteBytes(alarmFile.Path(), "[Alarm1]\r\nid=1\r\nType=Once\r\nDateTime=46368,5\r\n"
                                 "Enabled=1\r\n");
    // A character outside Windows-1251 makes the alarm file UTF-8 as a whole.
    alarmFile.WriteString(QStringLiteral("Alarm1"), QStringLiteral("Message"),
                          QStringLiteral("Позвонить маме 🍵"));
    Child<QCheckBox>("chbBlink")->setChecked(true);
    // Saved so the settings file holds Blink=1 before both files are snapshot.
    window->SaveSettings();
    const QByteArray alarms = ReadBytes(alarmFile.Path());
    const QByteArray settings = ReadBytes(settingsPath);

    // The queued name answers the next file dialog. It differs from the suggested name the dialog
    // is shown with.
    const QString backup = dir.filePath(QStringLiteral("Backup/mine.bak"));
    dialogs.fileNames.push_back(backup);
    // The save dialog is shown with a suggested name in the Backup folder carrying kNow's date,
    // and the backup goes to the queued path.
    window->BackupSettings();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, QStringLiteral("save"));
    EXPECT_EQ(dialogs.shown[0].text, dir.filePath(QStringLiteral("Backup/13_дек_2026.bak")));
    ASSERT_TRUE(QFile::exists(backup));

    // Both files change after the backup...
    WriteBytes(alarmFile.Path(), "[Alarm9]\r\nid=9\r\n");
    Child<QCheckBox>("chbBlink")->setChecked(false);
    window->SaveSettings();
    ASSERT_NE(ReadBytes(settingsPath), settings);

    // ...and the restore brings both back and takes them up.
    window->RestoreSettings(backup);
    EXPECT_EQ(ReadBytes(alarmFile.Path()), alarms);
    EXPECT_EQ(ReadBytes(settingsPath), settings);
    // The checkbox and the engine's schedule both reload. Only alarm 1 is left, so the Alarm9
    // written after the backup is gone.
    EXPECT_TRUE(Child<QCheckBox>("chbBlink")->isChecked());
    ASSERT_EQ(window->Alarms().Schedule().size(), 1u);
    EXPECT_EQ(window->Alarms().Schedule()[0].id, 1);
}

// A restore replaces both files or neither: here the settings file cannot be replaced (a folder
// has its name), so the alarm file must stay as it was, with nothing left beside it.
TEST_F(MainWindowTest, RestoreThatCannotReplaceBothFilesChangesNeither)
{
    window->LoadSettings();
    WriteBytes(alarmFile.Path(), "[Alarm1]\r\nid=1\r\n");
    const QString backup = dir.filePath(QStringLiteral("good.bak"));
    // This backup carries the [**] marker line between its parts. bad.bak in the marker test has
    // the same content without it.
    WriteBytes(backup, "[Alarm5]\r\nid=5\r\n[**][Options]\r\nBlink=1\r\n");
    // A folder with the settings file's name makes replacing that file fail.
    ASSERT_TRUE(QFile::remove(settingsPath));
    ASSERT_TRUE(QDir().mkdir(settingsPath));
    // The listing includes hidden entries, so a temporary file left behind by the failed restore
    // would make it differ.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);

    // The failure surfaces as a FileError thrown out of RestoreSettings. The alarm file keeps its
    // old bytes and the folder its old entries.
    EXPECT_THROW(window->RestoreSettings(backup), FileError);
    EXPECT_EQ(ReadBytes(alarmFile.Path()), QByteArray("[Alarm1]\r\nid=1\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    EXPECT_TRUE(QFileInfo(settingsPath).isDir());
}

TEST_F(MainWindowTest, BackupIsCancelledOrRefusedWithoutWritingAnything)
{
    window->LoadSettings();
    // No alarm file yet: the backup names it and writes nothing.
    EXPECT_THROW(window->BackupSettings(), FileError);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "the error comes before the dialog";
    WriteBytes(alarmFile.Path(), "[Alarm1]\r\nid=1\r\n");
    // No name is queued, so the save dialog comes back with none. Nothing is written, and the
    // Backup folder holds no file.
    window->BackupSettings(); // cancelled
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("Backup"))).isEmpty());
}

TEST_F(MainWindowTest, RestoringAFileWithoutTheMarkerChangesNothing)
{
    window->LoadSettings();
    WriteBytes(alarmFile.Path(), "[Alarm1]\r\nid=1\r\n");
    const QByteArray alarms = ReadBytes(alarmFile.Path());
    const QByteArray settings = ReadBytes(settingsPath);
    const QString bad = dir.filePath(QStringLiteral("bad.bak"));
    WriteBytes(bad, "[Alarm5]\r\nid=5\r\n[Options]\r\nBlink=1\r\n");

    // Restore through the menu shows the open dialog starting in the Backup folder. The file
    // without the marker then brings a message, and neither file changes.
    dialogs.fileNames.push_back(bad);
    Trigger("Restore1");
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].kind, QStringLiteral("open"));
    EXPECT_EQ(dialogs.shown[0].text, dir.filePath(QStringLiteral("Backup")));
    EXPECT_EQ(dialogs.shown[1].kind, QStringLiteral("message"));
    EXPECT_EQ(dialogs.shown[1].caption, QStringLiteral("Кварвел"));
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("Неверный восстановочный файл."));
    EXPECT_EQ(ReadBytes(alarmFile.Path()), alarms);
    EXPECT_EQ(ReadBytes(settingsPath), settings);

    // This open dialog gets no queued name, so the only new dialog is that one, and nothing else
    // happens.
    Trigger("Restore1"); // a cancelled dialog does nothing
    EXPECT_EQ(dialogs.shown.size(), 3);
    EXPECT_EQ(ReadBytes(settingsPath), settings);
}

// The File menu writes every alarm to a calendar file and reads calendar files in through the
// engine, telling what it left out.
TEST_F(MainWindowTest, ICalendarExportAndImportGoThroughTheFileMenu)
{
    window->LoadSettings();
    window->show();
    EXPECT_EQ(Child<QAction>("ExportICalendar1")->text(), QStringLiteral("Экспорт в iCalendar…"));
    EXPECT_EQ(Child<QAction>("ImportICalendar1")->text(), QStringLiteral("Импорт из iCalendar…"));
    // Two alarms, a daily one and a one-off, loaded into the engine before any export.
    WriteBytes(alarmFile.Path(), "[Alarm1]\r\nid=1\r\nType=Daily\r\nWeeks=0111110\r\n"
                                 "DateTime=46370,3125\r\nMessage=Подъём#13на работу\r\n"
                                 "Enabled=1\r\nMessageEn=1\r\nSoundEn=1\r\nIcon=12\r\n"
                                 "[Alarm2]\r\nid=2\r\nType=Once\r\nDateTime=46380,75\r\n"
                                 "Weeks=\r\nMessage=Врач\r\nEnabled=1\r\nMessageEn=1\r\n");
    window->Alarms().LoadAlarms();
    const QString ics = dir.filePath(QStringLiteral("alarms.ics"));

    // No name is queued, so the dialog is cancelled, no file appears, and the dialog still counts
    // in dialogs.shown.
    Trigger("ExportICalendar1"); // cancelled: nothing is written
    EXPECT_FALSE(QFile::exists(ics));
    dialogs.fileNames.push_back(ics);
    Trigger("ExportICalendar1");
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].kind, QStringLiteral("save"));
    EXPECT_EQ(dialogs.shown[1].caption, QStringLiteral("Экспорт в iCalendar"));
    // One VEVENT per alarm in the file.
    EXPECT_EQ(ReadBytes(ics).count("BEGIN:VEVENT"), 2);

    // Read back, both are there already (the file names no power action: the default one is
    // the same), and nothing is added twice. The file is read on a thread of its own; the
    // command is off meanwhile.
    dialogs.fileNames.push_back(ics);
    // Import reads on its own thread. The action stays disabled until the report arrives as the
    // fourth dialog, then comes back on.
    Trigger("ImportICalendar1");
    EXPECT_FALSE(Child<QAction>("ImportICalendar1")->isEnabled());
    ASSERT_TRUE(RunEventsUntil([&] { return dialogs.shown.size() == 4; }));
    EXPECT_TRUE(Child<QAction>("ImportICalendar1")->isEnabled());
    EXPECT_EQ(dialogs.shown[2].kind, QStringLiteral("open"));
    EXPECT_EQ(dialogs.shown[2].caption, QStringLiteral("Импорт из iCalendar"));
    EXPECT_EQ(dialogs.shown[3].kind, QStringLiteral("report"));
    // Both events match existing alarms, so none is added and each is listed with the number of
    // the alarm it matches.
    EXPECT_EQ(dialogs.shown[3].text,
              QStringLiteral("Добавлено будильников: 0.\n\nНе перенесено:\n"
                             "«Подъём на работу»: такой будильник уже есть (номер 1)\n"
                             "«Врач»: такой будильник уже есть (номер 2)"));
    ASSERT_EQ(window->Alarms().Schedule().size(), 2u);

    // Another program's file: what maps is added, the rest is listed.
    dialogs.fileNames.push_back(QStringLiteral(QUARVEL_TEST_DATA "/ical/outlook.ics"));
    Trigger("ImportICalendar1");
    ASSERT_TRUE(RunEventsUntil([&] { return dialogs.shown.size() == 6; }));
    EXPECT_EQ(dialogs.shown[5].caption, QStringLiteral("Кварвел"));
    EXPECT_EQ(dialogs.shown[5].text,
              QStringLiteral("Добавлено будильников: 1.\n\nНе перенесено:\n"
                             "«Отчёт отделу»: у повторения «FREQ=MONTHLY;BYDAY=2TU» нет "
                             "соответствия в будильнике\n"
                             "«Обед»: нет напоминания"));
    ASSERT_EQ(window->Alarms().Schedule().size(), 3u);
    EXPECT_EQ(window->Alarms().ReadAlarm(3).Type, QStringLiteral("Monthly"));
    EXPECT_EQ(window->Alarms().ReadAlarm(3).Message, QStringLiteral("Оплата аренды"));

    // Nothing is queued, so the dialog is cancelled. The short event run gives any started import
    // a chance to add before the count is checked.
    Trigger("ImportICalendar1"); // cancelled: nothing is added
    RunEventsFor(100);
    EXPECT_EQ(window->Alarms().Schedule().size(), 3u);
}

// A section that cannot be read costs only itself: the others are written, and the user is told
// once which was left out.
TEST_F(MainWindowTest, ICalendarExportWritesTheReadableAlarmsAndNamesTheBrokenOne)
{
    // Three one-off alarms. The middle one's DateTime cannot be read, so only the first and third
    // can be exported.
    WriteBytes(alarmFile.Path(), "[Alarm1]\r\nid=1\r\nType=Once\r\nDateTime=46380,75\r\n"
                                 "Message=Врач\r\nEnabled=1\r\n"
                                 "[Alarm2]\r\nid=2\r\nType=Once\r\nDateTime=никогда\r\n"
                                 "Message=Сломанный\r\nEnabled=1\r\n"
                                 "[Alarm3]\r\nid=3\r\nType=Once\r\nDateTime=46381,75\r\n"
                                 "Message=Стоматолог\r\nEnabled=1\r\n");
    window->Alarms().LoadAlarms();
    QStringList reports;
    // Reports go to the list instead of a dialog. The guard clears the sink when the test ends,
    // even after a failed ASSERT returns early.
    SetErrorSink([&](const QString& text) { reports << text; });
    const auto restore = qScopeGuard([] { SetErrorSink({}); });
    const QString ics = dir.filePath(QStringLiteral("alarms.ics"));
    dialogs.fileNames.push_back(ics);
    Trigger("ExportICalendar1");
    const QByteArray written = ReadBytes(ics);
    // The two readable alarms are written and the broken one is not. A single report names both
    // the target file and the alarm file.
    EXPECT_EQ(written.count("BEGIN:VEVENT"), 2);
    EXPECT_TRUE(written.contains("Стоматолог"));
    EXPECT_FALSE(written.contains("Сломанный"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], QStringLiteral("В файл %1 не записаны будильники, которые не удалось "
                                         "прочитать:\nБудильник [Alarm2] в файле %2 не прочитан: "
                                         "значение DateTime «никогда» не является датой и временем")
                              .arg(ics, alarmFile.Path()));
}

TEST_F(MainWindowTest, HelpOpensAUtf8CopyOfTheReadme)
{
    // The cache location is pointed into the temporary folder for the one command that reads it,
    // and unset right after.
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
    QDir().mkpath(program);
    // "Справка" in Windows-1251.
    WriteBytes(program + QStringLiteral("/Readme.txt"),
               QByteArray("\xD1\xEF\xF0\xE0\xE2\xEA\xE0\r\nline 2\r\n"));
    Trigger("mnHelp");
    qunsetenv("XDG_CACHE_HOME");
    // The readme is not opened in place. A UTF-8 copy with LF line ends is written under the cache
    // folder and that copy's path is opened.
    ASSERT_EQ(documents.addresses.size(), 1);
    const QString copy = documents.addresses[0];
    EXPECT_EQ(copy, dir.filePath(QStringLiteral("cache/Quarvel/Readme.txt")));
    EXPECT_EQ(QString::fromUtf8(ReadBytes(copy)), QStringLiteral("Справка\nline 2\n"));
}

TEST_F(MainWindowTest, MenuAndLinkOpenTheDesktopsHandlers)
{
    // Three handlers in a known order: feedback opens a mail address, the link click opens a web
    // address, and the date and time settings are counted apart from the addresses.
    Trigger("SendFeedback1");
    QTest::mouseClick(Child<QLabel>("Label13"), Qt::LeftButton);
    Trigger("DateTimeProperties1");
    ASSERT_EQ(documents.addresses.size(), 2);
    // The subject is percent-encoded UTF-8.
    EXPECT_EQ(
        documents.addresses[0],
        QStringLiteral(
            "mailto:support@quarvel.example?subject=%D0%9A%D0%B2%D0%B0%D1%80%D0%B2%D0%B5%D0%BB"));
    EXPECT_EQ(documents.addresses[1], QStringLiteral("https://quarvel.example/skins/"));
    // The date and time settings go through their own call, not the address list.
    EXPECT_EQ(documents.dateTimeSettingsCount, 1);
}

TEST_F(MainWindowTest, GlobalSwitchComesFromTheSettings)
{
    // A one-off alarm due a minute ago, with its message off.
    WriteBytes(alarmFile.Path(), QStringLiteral("[Alarm1]\r\nid=1\r\nType=Once\r\nEnabled=1\r\n"
                                                "MessageEn=0\r\nDateTime=%1\r\n")
                                     .arg(FormatGeneral(kNow - kMinute))
                                     .toUtf8());
    int fired = 0;
    // Counts firings instead of showing anything.
    window->Alarms().OnAlarm = [&](AlarmEngine&, const AlarmRecord&) { ++fired; };
    // Snapshot to prove a switched-off check leaves the file alone as well as firing nothing.
    const QByteArray due = ReadBytes(alarmFile.Path());
    // The switch is loaded off before the alarms are loaded and checked.
    LoadWith("EnAlarms=0");
    window->Alarms().LoadAlarms();
    window->Alarms().CheckAlarms();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(ReadBytes(alarmFile.Path()), due) << "switched off: not fired";
    EXPECT_FALSE(Child<QCheckBox>("chbEnAlarms")->isChecked());
    window->SaveSettings();
    EXPECT_EQ(Stored(QStringLiteral("EnAlarms")), QStringLiteral("0"));

    // Turning the box on is enough for the next check to fire the overdue alarm.
    Child<QCheckBox>("chbEnAlarms")->setChecked(true);
    window->Alarms().CheckAlarms();
    EXPECT_EQ(fired, 1) << "switched on: fired";
}

// The page header and the menu strip as drawn.
TEST_F(MainWindowTest, HeadersAndMenuButtonsDrawTheirLook)
{
    const QImage header = Child<QWidget>("headerOptions")->grab().toImage();
    const QColor band = QColor(0x9D, 0x9D, 0xA1); // 0xA19D9D as 0x00BBGGRR
    // A point in the header's band area, compared against the band colour.
    EXPECT_EQ(header.pixelColor(Scaled(QPoint(300, 45))), band);
    // Counts pixels in the area, both edges included, for which the test holds.
    const auto count = [](const QImage& image, QRect area, auto test) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += test(image.pixelColor(x, y));
        return n;
    };
    const auto white = [](const QColor& c) { return c == Qt::white; };
    const auto black = [](const QColor& c) { return c == Qt::black; };
    // White title pixels, and black shadow pixels in the same area moved 2 design pixels down and
    // right.
    EXPECT_GT(count(header, Scaled(QRect(8, 5, 200, 38)), white), 100) << "the title";
    EXPECT_GT(count(header, Scaled(QRect(10, 7, 200, 38)), black), 20) << "its shadow";
    // Within the 48-pixel square at the right of the header, most pixels differ from the band, so
    // the picture is drawn there.
    EXPECT_GT(
        count(header, Scaled(QRect(379, 1, 48, 48)), [&](const QColor& c) { return c != band; }),
        500)
        << "the picture";

    // The skins button is highlighted and the options button is plain, so the two grabs show both
    // looks.
    Child<MenuButton>("bSkins")->click();
    const QImage skins = Child<QWidget>("bSkins")->grab().toImage();
    const QImage options = Child<QWidget>("bOptions")->grab().toImage();
    // The caption runs under the 40 pixel picture; the corner is on the right and bottom edges.
    const QRect caption(0, 52, skins.width(), skins.height() - 52);
    const QPoint corner(skins.width() - 1, skins.height() - 1);
    EXPECT_GT(count(skins, caption, white), 10) << "highlighted: white caption";
    EXPECT_EQ(count(options, caption, white), 0) << "plain: dark caption";
    // Only a highlighted button has the dark edge in its bottom-right corner; a plain one shows
    // the band colour there.
    EXPECT_EQ(skins.pixelColor(corner), QColor(0x4D, 0x4D, 0x51)) << "dark edge 0x514D4D";
    EXPECT_EQ(options.pixelColor(corner), band) << "no edge on a plain button";
}

// The calendar's options live on the calendar window; the settings file keeps them there and back.
TEST_F(MainWindowTest, CalendarOptionsGoToTheCalendarAndComeBackFromIt)
{
    // The calendar window the settings go to, from the fixture's windows.
    CalendarWindow& calendar = *windows->frmCalendar2;
    // CalendarX=5000 is off the screen, so the loaded position comes back at 200 while
    // CalendarY=30 is kept.
    LoadWith("CalendarSkin=Dark\r\nCalendarTr=2\r\nIsMonFirst=1\r\nCalendarOnTop=0\r\n"
             "CalendarX=5000\r\nCalendarY=30\r\n");
    CalendarSettings loaded = calendar.CurrentSettings();
    EXPECT_EQ(loaded.skin, QStringLiteral("Dark"));
    EXPECT_EQ(loaded.transparency, 2);
    EXPECT_TRUE(loaded.mondayFirst);
    EXPECT_FALSE(loaded.onTop);
    EXPECT_EQ(loaded.position, QPoint(200, 30)) << "off the screen: back at 200";

    // A choice made on the calendar is saved at once.
    calendar.ApplySettings({QStringLiteral("Paper"), 4, true, false, QPoint(40, 50)});
    emit calendar.SettingsChanged();
    const std::pair<const char*, const char*> stored[] = {
        {"CalendarSkin", "Paper"}, {"CalendarTr", "4"}, {"IsMonFirst", "0"},
        {"CalendarOnTop", "1"},    {"CalendarX", "40"}, {"CalendarY", "50"},
    };
    for (const auto& [key, value] : stored)
        EXPECT_EQ(Stored(QLatin1String(key)), QLatin1String(value)) << key;
}

// ---- The embedded pages --------------------------------------------------------------------

namespace {

// Builds an enabled one-off section with its message shown. Both %1 take the id, and the date is
// written with FormatGeneral.
QByteArray AlarmSection(int id, const QString& message, double at)
{
    return QStringLiteral("[Alarm%1]\r\nid=%1\r\nType=Once\r\nEnabled=1\r\nMessageEn=1\r\n"
                          "Message=%2\r\nDateTime=%3\r\n")
        .arg(id)
        .arg(message)
        .arg(FormatGeneral(at))
        .toUtf8();
}

} // namespace

TEST_F(MainWindowTest, AlarmPageListsTheAlarmFileBelowTheSwitchBar)
{
    // Two alarms, one and two hours ahead, with ids 4 and 9.
    WriteBytes(alarmFile.Path(), AlarmSection(4, QStringLiteral("Врач"), kNow + kHour) +
                                     AlarmSection(9, QStringLiteral("Поезд"), kNow + 2 * kHour));
    window->LoadSettings();
    window->Alarms().LoadAlarms();
    AlarmListPage& page = Embedded<AlarmListPage>();
    EXPECT_EQ(page.parentWidget(), Child<QWidget>("pnAlarms"));
    // The page sits in the alarms panel just below the switch bar, at the scaled design rectangle.
    EXPECT_EQ(page.geometry(), Scaled(QRect(0, 65, 433, 232))) << "right below grpnAlarms";
    ASSERT_EQ(page.Model().rowCount(), 2);
    // Rows as drawn, 18 pixels at 96 dpi, scaled with the form.
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(page.lvAlarms().rowHeight(row), Scaled(18)) << row;
    // The ids are sorted before comparing because the list's row order depends on the current
    // sort.
    QList<int> ids;
    for (const AlarmListRow& row : page.Model().Rows())
        ids << row.id;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int>{4, 9}));

    // The switch on the bar is the page's now: switched off, the list and its commands go.
    Child<QCheckBox>("chbEnAlarms")->click();
    EXPECT_FALSE(page.lvAlarms().isEnabled());
    window->SaveSettings();
    EXPECT_EQ(Stored(QStringLiteral("EnAlarms")), QStringLiteral("0"));
}

// The list view is made at the window's first showing; what the settings, the alarm file and
// the switch did before then is all there when it comes.
TEST_F(MainWindowTest, AlarmListMadeAtFirstShowingShowsWhatCameBefore)
{
    WriteBytes(alarmFile.Path(), AlarmSection(4, QStringLiteral("Врач"), kNow + kHour) +
                                     AlarmSection(9, QStringLiteral("Поезд"), kNow + 2 * kHour));
    // Before any showing: the alarm page, sort column 1 descending, and alarms switched off.
    LoadWith("ActivePage=3\r\nAColumn=1\r\nIsSortUp1=0\r\nEnAlarms=0");
    window->Alarms().LoadAlarms();
    // The table view does not exist until the window is first shown.
    ASSERT_EQ(window->findChild<QTableView*>(QStringLiteral("lvAlarms")), nullptr)
        << "made before the window was shown";

    window->show();
    auto* view = Child<QTableView>("lvAlarms");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->model()->rowCount(), 2);
    AlarmListPage& page = Embedded<AlarmListPage>();
    // The descending mark is on the date column, and the message column has none.
    EXPECT_EQ(page.Header().Mark(kDateTimeColumn), kSortDownImage) << "latest first";
    EXPECT_EQ(page.Header().Mark(kMessageColumn), -1);
    // The switch loaded off shows on the new view and its New button.
    EXPECT_FALSE(view->isEnabled()) << "alarms are switched off";
    EXPECT_FALSE(Child<QPushButton>("bNew")->isEnabled());

    Child<QCheckBox>("chbEnAlarms")->click();
    EXPECT_TRUE(view->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("bNew")->isEnabled());
    // Edit needs a selected row. The view starts with none; SelectRow(0) enables it.
    EXPECT_FALSE(Child<QPushButton>("bEdit")->isEnabled()) << "nothing selected yet";
    page.SelectRow(0);
    EXPECT_TRUE(Child<QPushButton>("bEdit")->isEnabled());
}

TEST_F(MainWindowTest, AlarmListOrderRoundTripsThroughTheSettingsFile)
{
    // The load puts the sort column and both directions into the page.
    LoadWith("AColumn=2\r\nIsSortUp1=0\r\nIsSortUp2=0");
    AlarmListPage& page = Embedded<AlarmListPage>();
    EXPECT_EQ(page.AColumn(), 2);
    EXPECT_FALSE(page.IsSortUp1());
    EXPECT_FALSE(page.IsSortUp2());

    // The page is re-sorted, and its own state afterwards is what the save must write.
    page.SortAlarmList(1, true);
    const AlarmSortState sorted = page.SortState();
    EXPECT_EQ(sorted.AColumn, 1);
    window->SaveSettings();
    EXPECT_EQ(Stored(QStringLiteral("AColumn")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("IsSortUp1")), QString::number(sorted.IsSortUp1 ? 1 : 0));
    EXPECT_EQ(Stored(QStringLiteral("IsSortUp2")), QString::number(sorted.IsSortUp2 ? 1 : 0));

    // Loading the file the save wrote gives the page the saved column and direction back.
    window->LoadSettings();
    EXPECT_EQ(page.AColumn(), 1) << "read back as saved";
    EXPECT_EQ(page.IsSortUp1(), sorted.IsSortUp1);
}

TEST_F(MainWindowTest, NewAndEditOpenTheEditor)
{
    WriteBytes(alarmFile.Path(), AlarmSection(7, QStringLiteral("Звонок"), kNow + kHour));
    window->LoadSettings();
    window->Alarms().LoadAlarms();
    window->ShowPage(3);
    // The list's buttons exist from the window's first showing on.
    window->show(); // the list's buttons are there from the window's first showing on
    AlarmListPage& page = Embedded<AlarmListPage>();

    Child<QPushButton>("bNew")->click();
    // New opens the editor with 0; Edit opens it with the selected alarm's id, 7. Each editor is
    // rejected before the next click.
    EXPECT_EQ(frmAlarm->OpenAlarm(), std::optional<int>(0)) << "a new alarm";
    frmAlarm->reject();

    page.SelectRow(0);
    ASSERT_TRUE(Child<QPushButton>("bEdit")->isEnabled());
    Child<QPushButton>("bEdit")->click();
    EXPECT_EQ(frmAlarm->OpenAlarm(), std::optional<int>(7));
    frmAlarm->reject();
}

namespace {

// A program folder with a zone table of two zones that keep their offset all year.
class MainWindowZoneTest : public MainWindowTest
{
protected:
    // Writes the table before the window is wired. The first zone is 4.5 hours off and the second
    // 9, both unchanged all year.
    void SetUpProgramFolder() override
    {
        ASSERT_TRUE(QDir().mkpath(program));
        WriteBytes(program + QStringLiteral("/TimeZones.ini"),
                   "[Kabul]\r\nGMT=+04:30\r\nGmtSummer=4.5\r\nGmtWinter=4.5\r\n"
                   "[Tokyo]\r\nGMT=+09:00\r\nGmtSummer=9\r\nGmtWinter=9\r\n");
    }
};

} // namespace

TEST_F(MainWindowZoneTest, ZonePageComesUpFromTheSettingsAndTheChoiceIsSavedAtOnce)
{
    // A stored zone index of 0 with GMT 4,5, the comma form the settings file uses for the table's
    // 4.5.
    LoadWith("ShowZone=1\r\nShowZDate=0\r\nPrefix=KABUL\r\nItemZone=0\r\nGMT=4,5");
    ZonePage& page = Embedded<ZonePage>();
    EXPECT_EQ(page.parentWidget(), Child<QWidget>("pnTimeZone"));
    window->show();
    // The zone page exists in its panel, but its list is built only when its tab is shown.
    EXPECT_EQ(page.findChild<QListWidget*>(), nullptr) << "made only when its tab is shown";
    window->ShowZoneTab();
    ASSERT_TRUE(Child<QListWidget>("ListZones")->isVisible());
    EXPECT_TRUE(Child<QCheckBox>("chbShowTimeZone")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("chbShowZDate")->isChecked());
    EXPECT_EQ(Child<QLineEdit>("edPrefix")->text(), QStringLiteral("KABUL"));
    ASSERT_EQ(Child<QListWidget>("ListZones")->count(), 2);
    EXPECT_EQ(Child<QListWidget>("ListZones")->currentRow(), 0);

    // The prefix has no handler of its own: the zone choice's save takes it along.
    Child<QLineEdit>("edPrefix")->setText(QStringLiteral("TOKYO"));
    Child<QListWidget>("ListZones")->setCurrentRow(1);
    page.ChooseZone();
    EXPECT_EQ(Stored(QStringLiteral("ItemZone")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("GMT")), QStringLiteral("9"));
    EXPECT_EQ(Stored(QStringLiteral("Prefix")), QStringLiteral("TOKYO"));

    // The zone's switches are options like the clock's: a click saves.
    Child<QCheckBox>("chbShowTimeZone")->click();
    EXPECT_EQ(Stored(QStringLiteral("ShowZone")), QStringLiteral("0"));
    Child<QCheckBox>("chbShowZDate")->click();
    EXPECT_EQ(Stored(QStringLiteral("ShowZDate")), QStringLiteral("1"));

    // A new load goes into the controls, and the desktop clock's toggle works the box.
    LoadWith("ShowZone=0\r\nShowZDate=1\r\nPrefix=LONDON\r\nItemZone=7\r\nGMT=0");
    EXPECT_EQ(Child<QLineEdit>("edPrefix")->text(), QStringLiteral("LONDON"));
    EXPECT_TRUE(Child<QListWidget>("ListZones")->selectedItems().isEmpty());
    // The desktop clock's time zone message turns the box back on and saves ShowZone=1.
    window->HandleModuleMessage(TaskbarControl::kMsgTimeZone, 0);
    EXPECT_TRUE(Child<QCheckBox>("chbShowTimeZone")->isChecked());
    EXPECT_EQ(Stored(QStringLiteral("ShowZone")), QStringLiteral("1"));
}

// Most runs never show the zone page, so it has no controls; a load and a save still write the
// zone keys as the controls would: GMT from the table for a zone in it, and ItemZone and GMT as
// stored for none.
TEST_F(MainWindowZoneTest, ZoneKeysComeBackWithoutThePageEverShown)
{
    struct Case
    {
        QByteArray stored;
        QString itemZone;
        QString gmt;
    };
    // Each row holds stored lines, then the expected ItemZone and GMT after a save. With a zone in
    // the table, GMT comes from it (0 gives 4,5 and 1 gives 9, whatever was stored). Index 2 and
    // -1 are outside the table, so GMT is kept as stored. With no ItemZone line, 26 is written.
    const Case cases[] = {
        {"ShowZone=1\r\nShowZDate=0\r\nPrefix=KABUL\r\nItemZone=0\r\nGMT=3", "0", "4,5"},
        {"ShowZone=0\r\nShowZDate=1\r\nPrefix=TOKYO\r\nItemZone=1\r\nGMT=-7", "1", "9"},
        {"ShowZone=1\r\nShowZDate=1\r\nPrefix=\r\nItemZone=2\r\nGMT=-3", "2", "-3"},
        {"ShowZone=0\r\nShowZDate=0\r\nPrefix=X Y\r\nItemZone=-1\r\nGMT=2", "-1", "2"},
        {"ShowZone=1\r\nShowZDate=0\r\nPrefix=GMT\r\nGMT=5,5", "26", "5,5"},
    };
    for (const Case& c : cases) {
        LoadWith(c.stored);
        window->SaveSettings();
        const std::string name = c.stored.toStdString();
        EXPECT_EQ(Stored(QStringLiteral("ItemZone")), c.itemZone) << name;
        EXPECT_EQ(Stored(QStringLiteral("GMT")), c.gmt) << name;
        // Every other stored key comes back unchanged. Trimming each line removes the \r left by
        // splitting on '\n'.
        for (const QByteArray& line : c.stored.split('\n')) {
            const QString text = QString::fromLatin1(line.trimmed());
            const QString key = text.section(QLatin1Char('='), 0, 0);
            if (key != QStringLiteral("ItemZone") && key != QStringLiteral("GMT")) {
                EXPECT_EQ(Stored(key), text.section(QLatin1Char('='), 1)) << name;
            }
        }
    }
}

TEST_F(MainWindowZoneTest, AStoredZoneOutsideTheTableSelectsNoneAndKeepsItsKeys)
{
    // Index 40 is outside the table, so no row is current, and the save keeps both stored keys.
    LoadWith("ItemZone=40\r\nGMT=-3");
    window->ShowZoneTab();
    EXPECT_EQ(Child<QListWidget>("ListZones")->currentRow(), -1);
    window->SaveSettings();
    EXPECT_EQ(Stored(QStringLiteral("ItemZone")), QStringLiteral("40"));
    EXPECT_EQ(Stored(QStringLiteral("GMT")), QStringLiteral("-3"));
}

TEST_F(MainWindowTest, SyncPageRoundTripsServerAndScheduleAndRunsOnlyOnItsTab)
{
    LoadWith("Server=3\r\nEvery=2");
    SyncPage& page = Embedded<SyncPage>();
    EXPECT_EQ(page.parentWidget(), Child<QWidget>("pnAtom"));
    window->ShowSyncTab();
    auto* cbServer = Child<QComboBox>("cbServer");
    auto* cbEvery = Child<QComboBox>("cbEvery");
    ASSERT_TRUE(cbServer && cbEvery);
    // Stored indexes 3 and 2 come up in the boxes; after the change the save writes 1 and 5.
    EXPECT_EQ(cbServer->currentIndex(), 3);
    EXPECT_EQ(cbEvery->currentIndex(), 2);
    cbServer->setCurrentIndex(1);
    cbEvery->setCurrentIndex(5);
    window->SaveSettings();
    EXPECT_EQ(Stored(QStringLiteral("Server")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("Every")), QStringLiteral("5"));

    // The timer runs only while the sync tab is shown in a shown window. The checks step through
    // tab changes, a page change and a hide.
    const QTimer* timerAtom = Child<QTimer>("TimerAtom");
    ASSERT_TRUE(timerAtom);
    EXPECT_FALSE(timerAtom->isActive()) << "the window is not shown";
    window->show(); // on the date tab
    EXPECT_FALSE(timerAtom->isActive());
    window->ShowSyncTab();
    EXPECT_TRUE(timerAtom->isActive()) << "the clocks tick on the sync tab";
    window->ShowZoneTab();
    EXPECT_FALSE(timerAtom->isActive());
    window->ShowSyncTab();
    window->ShowPage(3);
    EXPECT_FALSE(timerAtom->isActive()) << "the alarm page hides the options";
    window->ShowPage(1);
    EXPECT_TRUE(timerAtom->isActive());
    window->hide();
    EXPECT_FALSE(timerAtom->isActive()) << "the window closed";
}

TEST_F(MainWindowTest, TimePagesFillTheirPanelsWithTheWindowsCaptionBars)
{
    window->LoadSettings();
    window->ShowZoneTab();
    window->ShowSyncTab();
    for (QWidget* page : {static_cast<QWidget*>(&Embedded<ZonePage>()),
                          static_cast<QWidget*>(&Embedded<SyncPage>())}) {
        // The layout is activated so the pages get their geometry without waiting for a show.
        page->parentWidget()->layout()->activate();
        EXPECT_EQ(page->geometry(), Scaled(QRect(0, 0, 431, 230)))
            << page->parentWidget()->objectName().toStdString();
    }
    // The time pages' bars take their colours from the alarm page's bar, and those colours are not
    // black.
    const GradientPanel* own = Child<GradientPanel>("grpnAlarms");
    for (const char* bar : {"grpnTimezone", "grpnSettings"}) {
        EXPECT_EQ(Child<GradientPanel>(bar)->BeginColor(), own->BeginColor()) << bar;
        EXPECT_EQ(Child<GradientPanel>(bar)->EndColor(), own->EndColor()) << bar;
        EXPECT_NE(Child<GradientPanel>(bar)->BeginColor(), QColor(Qt::black)) << bar;
    }
}

// Most runs never show the window: a load and a save with nothing shown in between write back
// every value the file held, whichever page or control keeps it.
TEST_F(MainWindowZoneTest, SettingsLoadedAndSavedWithoutShowingTheWindowComeBackUnchanged)
{
    // Every key the window reads, with values other than the defaults, in one section.
    const QByteArray options =
        "LClockStyle=1\r\nLayeredTray=1\r\nEnglishTime=1\r\nShowSeconds=0\r\nShowDate=0\r\n"
        "BigDate=1\r\nTransparentClock=1\r\nGradientClock=1\r\nStartup=0\r\nAllUser=1\r\n"
        "WeekShow=0\r\nOnTop=1\r\nNameWeek=0\r\nGradientHoriz=0\r\nBlink=1\r\nShowZone=1\r\n"
        "ShowZDate=1\r\nShowZero=1\r\nfirstSunday=0\r\nEnAlarms=0\r\nBorderClock=0\r\n"
        "LowBorder=0\r\nTrayClock=0\r\nClick=3\r\nMode=1\r\nCalendarStyle=2\r\n"
        "BeginColor=1234\r\nEndColor=5678\r\nColor1=255\r\nColor2=65280\r\nItemZone=1\r\n"
        "Server=2\r\nEvery=3\r\nActivePage=3\r\nSkinName=Dark\r\nPrefix=TOKYO\r\nGMT=9\r\n"
        "IsSortUp1=0\r\nIsSortUp2=1\r\nAColumn=2\r\nCalendarOnTop=0\r\nIsMonFirst=1\r\n"
        "CalendarSkin=Paper\r\nIsFirstMonth=0\r\nCalendarX=300\r\nCalendarY=250\r\n"
        "CalendarTr=2\r\nNextSync=14.12.2026 09:30:00\r\nLastSync=13.12.2026 07:00:00";
    LoadWith(options);
    window->SaveSettings();
    ASSERT_FALSE(window->isVisible());
    // The time pages' controls are never built here, yet their keys still come back unchanged.
    for (const char* control : {"ListZones", "edPrefix", "cbServer", "lbLastSync"})
        EXPECT_EQ(window->findChild<QWidget*>(QLatin1String(control)), nullptr)
            << control << ": the time pages make their controls when first shown";
    const QList<QByteArray> lines = options.split('\n');
    // Same number of keys as lines, and every line comes back unchanged, so the save adds no key
    // and drops none.
    EXPECT_EQ(IniFile(settingsPath).KeyNames(kOptions).size(), lines.size()) << "no key added";
    for (const QByteArray& line : lines) {
        const QString text = QString::fromLatin1(line.trimmed());
        const QString key = text.section(QLatin1Char('='), 0, 0);
        EXPECT_EQ(Stored(key), text.section(QLatin1Char('='), 1)) << key.toStdString();
    }
}

// Where the computer cannot be woken, the options page says so and, on a click, how to allow it.
TEST_F(MainWindowTest, TheOptionsPageTellsHowToAllowWakingTheComputer)
{
    FakeWakeTimer& wake = wakeTimer;
    // The fake reports that waking is unavailable, with a reason and a remedy. The signal tells
    // the window about the change.
    wake.available = false;
    wake.reason = QStringLiteral("У помощника quarvel-wake нет права будить компьютер.");
    wake.remedy = QStringLiteral("sudo setcap cap_wake_alarm+ep /opt/quarvel/quarvel-wake");
    emit wake.AvailabilityChanged();
    window->show();
    window->ShowPage(1);
    auto* label = Child<QLabel>("lbWakeUp");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->text().contains(QStringLiteral("Как разрешить будить компьютер")));
    // A click on the label shows one dialog holding both the reason and the remedy.
    QTest::mouseClick(label, Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.contains(wake.reason)) << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.contains(wake.remedy)) << dialogs.shown[0].text.toStdString();

    // When waking becomes available again, the label hides.
    wake.available = true;
    emit wake.AvailabilityChanged();
    EXPECT_FALSE(label->isVisible());
}
