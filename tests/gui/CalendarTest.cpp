// SPDX-License-Identifier: GPL-3.0-or-later
// The calendar window on the offscreen platform: navigation, the context menu's options, the
// skins submenu, and what a missing or damaged skin does.
#include "calendar/CalendarWindow.h"

#include "base/DateTime.h"
#include "base/LocaleInfo.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeScreen.h"

#include <QKeySequence>
#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quarvel {
namespace {

// The skin picture is this size, and the window takes the picture's size:
// `ShowsTheCurrentMonthFrameless` expects a 280 x 230 window.
constexpr int kWidth = 280, kHeight = 230;

// A skin made here: an opaque body with transparent corners, button areas along the bottom,
// the close area at (245, 20), 17 x 17.
QByteArray TestConfig()
{
    // Each button's Right and Bottom are read as a width and a height, not as edges: ButClose
    // 245/20/17/17 becomes `QRect(245, 20, 17, 17)` in `ButtonAreasArePlacedByTheSkin`.
    // `CurBorderColor` $808080 is the grey that `MarkShown` looks for, and the Day keys place the
    // day grid that `MarkShown` works out its pixel from.
    return "[calendar]\r\n"
           "FontDay=DejaVu Sans\r\nFontMonth=DejaVu Sans\r\nFontWeek=DejaVu Sans\r\n"
           "FontNWeek=DejaVu Sans\r\nSizeDay=7\r\nSizeMonth=7\r\nSizeWeek=7\r\nSizeNWeek=7\r\n"
           "MonthAlign=l\r\nMonthX=5\r\nMonthY=2\r\nWeekX=40\r\nWeekY=20\r\nWeekInc=30\r\n"
           "WeekNX=4\r\nWeekNY=40\r\nWeekNInc=20\r\nDayX=40\r\nDayY=40\r\nDayIncX=30\r\n"
           "DayIncY=20\r\nColorDay=$0000FF\r\nColorDay2=-1\r\nColorDisDay=$FF0000\r\n"
           "ColorDisDay2=-1\r\nColorToday=$00AA00\r\nColorToday2=-1\r\n"
           "CurColor=$00FFFF\r\nCurBorderColor=$808080\r\nCurWidth=22\r\nCurHeight=18\r\n"
           "CurHorOff=-3\r\nCurVerOff=-1\r\n"
           "ButBack.Left=10\r\nButBack.Top=200\r\nButBack.Right=20\r\nButBack.Bottom=20\r\n"
           "ButCenter.Left=100\r\nButCenter.Top=200\r\nButCenter.Right=40\r\n"
           "ButCenter.Bottom=20\r\n"
           "ButForw.Left=240\r\nButForw.Top=200\r\nButForw.Right=20\r\nButForw.Bottom=20\r\n"
           "ButClose.Left=245\r\nButClose.Top=20\r\nButClose.Right=17\r\nButClose.Bottom=17\r\n";
}

// With `alpha`, the picture is ARGB32 with a transparent 6 x 6 block at the top-left only. Without
// it, the picture is RGB32, so every pixel has alpha 255, which `PictureWithoutAlphaIsOpaque`
// checks at (0, 0).
QImage TestPicture(bool alpha)
{
    QImage image(kWidth, kHeight, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Opaque fill, so that (10, 10) lies inside the window mask while (0, 0) in the cleared block
    // does not.
    image.fill(qRgba(250, 250, 240, 255));
    if (alpha)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
    return image;
}

// Each test gets a fresh temporary folder holding the "Test" skin, fake screen and dialogs, and a
// clock fixed at noon on 15 December 2026; the window is built and given that skin before the test
// body runs.
class CalendarTest : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order, so the window goes first and the folder and fakes it
    // was given stay alive for as long as it does.
    QTemporaryDir dir;
    FakeScreen screen;
    FakeDialogs dialogs;
    // 15 December 2026, noon.
    FakeClock clock{EncodeDate(2026, 12, 15) + 0.5};
    // Declared last so it is destroyed before the screen, dialogs and clock passed to its
    // constructor.
    std::unique_ptr<CalendarWindow> window;

    void SetUp() override
    {
        // A compositor is assumed by default, so opacity is applied without a shape mask;
        // `WithoutCompositorTheWindowIsShapedAndOpaque` turns this off.
        screen.perPixelAlpha = true;
        // The skin's files must be on disk before `ApplySettings` names it, or loading it would
        // show an error dialog.
        AddSkin(QStringLiteral("Test"), true);
        window = std::make_unique<CalendarWindow>(screen, dialogs, clock, Calendars());
        CalendarSettings s;
        s.skin = QStringLiteral("Test");
        window->ApplySettings(s);
    }

    // Ends in a slash because skin folders and error texts are built by plain concatenation, as in
    // "File: " + `Calendars()` + "Gone/calendar.png Not found".
    QString Calendars() const { return dir.path() + QStringLiteral("/Calendars/"); }

    // A failed ASSERT here ends only this helper, though gtest still records the failure. The
    // `QFile` closes when it leaves scope, which flushes the written description.
    void AddSkin(const QString& name, bool alpha)
    {
        const QString folder = Calendars() + name;
        QDir().mkpath(folder);
        ASSERT_TRUE(TestPicture(alpha).save(folder + QStringLiteral("/calendar.png")));
        QFile config(folder + QStringLiteral("/config.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(TestConfig());
    }

    // `findChild` searches every descendant of the window, so this finds the context menu's
    // actions by object name; a missing name is recorded as a failure.
    QAction* Action(const char* name) const
    {
        auto* action = window->findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    // Button areas are child widgets named imgLeft, imgToday, imgRight and imgClose; the result is
    // null when the name is not found.
    QWidget* Area(const char* name) const
    {
        return window->findChild<QWidget*>(QLatin1String(name));
    }

    // A (year, month) pair, so a month turn across a year boundary is checked as a whole.
    std::pair<int, int> Shown() const { return {window->ShownYear(), window->ShownMonth()}; }

    // Today's mark (cell of the 15th) is there: its outline at the top-left corner.
    bool MarkShown() const
    {
        // December 2026, Sunday first: the 1st is a Tuesday, so the 15th is row 2, column 2.
        const int x = 40 + 2 * 30, y = 40 + 2 * 20;
        // For column 2, row 2: x = 40 + 2 * 30 = 100 and y = 40 + 2 * 20 = 80. The pixel at (95,
        // 79) is compared with the skin's `CurBorderColor` grey.
        return window->ShownPicture().pixelColor(x - 5, y - 1) == QColor(128, 128, 128);
    }
};

// No dialog shown means the skin loaded without an error report.
TEST_F(CalendarTest, ShowsTheCurrentMonthFrameless)
{
    window->ShowCalendar();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Shown(), std::make_pair(2026, 12));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Calendar"));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->size(), QSize(kWidth, kHeight));
    EXPECT_TRUE(MarkShown());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(CalendarTest, ButtonAreasArePlacedByTheSkin)
{
    window->ShowCalendar();
    EXPECT_EQ(Area("imgClose")->geometry(), QRect(245, 20, 17, 17));
    EXPECT_EQ(Area("imgLeft")->geometry(), QRect(10, 200, 20, 20));
    EXPECT_EQ(Area("imgToday")->geometry(), QRect(100, 200, 40, 20));
    EXPECT_EQ(Area("imgRight")->geometry(), QRect(240, 200, 20, 20));
}

// The steps build on one another. Month areas act on mouse release, and imgLeft answers the right
// button as well. Up and Space leave the month alone. Both the Today area and the menu's
// `mniToday` return to December 2026.
TEST_F(CalendarTest, NavigatesAcrossTheYearAndBackToToday)
{
    window->ShowCalendar();
    QTest::mouseRelease(Area("imgRight"), Qt::LeftButton);
    EXPECT_EQ(Shown(), std::make_pair(2027, 1));
    EXPECT_FALSE(MarkShown());
    QTest::mouseRelease(Area("imgLeft"), Qt::RightButton);
    EXPECT_EQ(Shown(), std::make_pair(2026, 12));
    QTest::keyRelease(window.get(), Qt::Key_Right);
    QTest::keyRelease(window.get(), Qt::Key_Right);
    EXPECT_EQ(Shown(), std::make_pair(2027, 2));
    QTest::keyRelease(window.get(), Qt::Key_Up);
    QTest::keyRelease(window.get(), Qt::Key_Space);
    EXPECT_EQ(Shown(), std::make_pair(2027, 2));
    QTest::keyRelease(window.get(), Qt::Key_Left);
    EXPECT_EQ(Shown(), std::make_pair(2027, 1));
    QTest::mouseRelease(Area("imgToday"), Qt::LeftButton);
    EXPECT_EQ(Shown(), std::make_pair(2026, 12));
    EXPECT_TRUE(MarkShown());

    QTest::mouseRelease(Area("imgLeft"), Qt::LeftButton);
    EXPECT_EQ(Shown(), std::make_pair(2026, 11));
    Action("mniToday")->trigger();
    EXPECT_EQ(Shown(), std::make_pair(2026, 12));
}

// Closing drops the loaded picture but not the shown month, so after the clock moves on, reopening
// still shows January 2027. The menu's Close hides the window the same way.
TEST_F(CalendarTest, ClosingKeepsTheShownMonthAlsoWhenTheDateMovesOn)
{
    window->ShowCalendar();
    QTest::mouseRelease(Area("imgRight"), Qt::LeftButton);
    QTest::mouseClick(Area("imgClose"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->Picture().isNull());
    clock.Advance(60);
    window->ShowCalendar();
    EXPECT_EQ(Shown(), std::make_pair(2027, 1));
    Action("imnClose")->trigger();
    EXPECT_FALSE(window->isVisible());
}

// Each case starts from the state the previous one left: two PageDowns reach February 2027, Home
// returns to the clock's month, and Escape hides the window without changing the month.
TEST_F(CalendarTest, KeyboardClosesWithEscapeAndTurnsTheMonths)
{
    struct Case
    {
        Qt::Key key;
        std::pair<int, int> shown;
        bool visible;
    };
    const Case cases[] = {
        {Qt::Key_PageDown, {2027, 1}, true}, {Qt::Key_PageDown, {2027, 2}, true},
        {Qt::Key_PageUp, {2027, 1}, true},   {Qt::Key_Home, {2026, 12}, true},
        {Qt::Key_PageUp, {2026, 11}, true},  {Qt::Key_Escape, {2026, 11}, false},
    };
    window->ShowCalendar();
    for (const Case& c : cases) {
        // Names the key in the failure output, because all cases share one loop.
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        QTest::keyClick(window.get(), c.key);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(window->isVisible(), c.visible);
    }
    EXPECT_TRUE(window->Picture().isNull()) << "Escape closes as the close button does";
}

// The scope guard restores the locale even when an ASSERT below leaves the test early, so later
// tests are not affected.
TEST_F(CalendarTest, ReaderFindsTheMonthItsDaysAndNamedButtons)
{
    const LocaleInfo before = CurrentLocale();
    const auto restore = qScopeGuard([&] { SetCurrentLocale(before); });
    SetCurrentLocale(LocaleInfo::FromQLocale(QLocale(QLocale::Russian, QLocale::Russia)));
    window->ShowCalendar();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Календарь: Декабрь 2026"));
    // Only children with the Cell role are collected, one per day of the month. Each child is also
    // checked to report its own index.
    const auto cells = [&] {
        QStringList names;
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface* child = face->child(i);
            EXPECT_NE(child, nullptr);
            EXPECT_EQ(face->indexOfChild(child), i);
            if (child->role() == QAccessible::Cell)
                names << child->text(QAccessible::Name);
        }
        return names;
    };
    QStringList days = cells();
    // December has 31 days, and index 14 is the 15th, the clock's date, whose name carries the
    // "today" marker.
    ASSERT_EQ(days.size(), 31);
    EXPECT_EQ(days.front(), QStringLiteral("1 декабря 2026, вторник"));
    EXPECT_EQ(days[14], QStringLiteral("15 декабря 2026, вторник, сегодня"));

    ASSERT_NE(face->actionInterface(), nullptr);
    // Only the first four action names are compared, so other actions after them do not fail the
    // test.
    EXPECT_EQ(face->actionInterface()->actionNames().mid(0, 4),
              (QStringList{QStringLiteral("Предыдущий месяц"), QStringLiteral("Текущий месяц"),
                           QStringLiteral("Следующий месяц"), QStringLiteral("Закрыть")}));
    face->actionInterface()->doAction(QStringLiteral("Следующий месяц"));
    EXPECT_EQ(Shown(), std::make_pair(2027, 1));
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Календарь: Январь 2027"));
    days = cells();
    ASSERT_EQ(days.size(), 31);
    // In January the 15th loses the "today" marker, because the clock is still in December.
    EXPECT_EQ(days[14], QStringLiteral("15 января 2027, пятница")) << "today is in December";

    struct Button
    {
        const char* area;
        const char* name;
        std::pair<int, int> shown;
    };
    // Applied in sequence from January 2027: Left to December, Left to November, Right to
    // December, then Today stays in December.
    const Button buttons[] = {
        {"imgLeft", "Предыдущий месяц", {2026, 12}},
        {"imgLeft", "Предыдущий месяц", {2026, 11}},
        {"imgRight", "Следующий месяц", {2026, 12}},
        {"imgToday", "Текущий месяц", {2026, 12}},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.area);
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(Area(b.area));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->text(QAccessible::Name), QString::fromUtf8(b.name));
        ASSERT_NE(button->actionInterface(), nullptr);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(Shown(), b.shown);
    }
    QAccessibleInterface* close = QAccessible::queryAccessibleInterface(Area("imgClose"));
    EXPECT_EQ(close->text(QAccessible::Name), QStringLiteral("Закрыть"));
    close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CalendarTest, TransparencyItemsSetTheOpacityAndAskForASave)
{
    QSignalSpy saves(window.get(), &CalendarWindow::SettingsChanged);
    window->ShowCalendar();
    const char* names[] = {"imn0", "imn20", "imn40", "imn60", "imn80"};
    const int opacity[] = {255, 204, 153, 102, 51};
    // Index i gives an opacity of (255 - 51 * i) / 255; imn60 (i = 3) gives 102 / 255 = 0.4. The
    // order ends on imn40, so that item must be the group's checked one, and each of the five
    // triggers asks for one save.
    for (int i : {3, 4, 1, 0, 2}) {
        Action(names[i])->trigger();
        EXPECT_EQ(window->CurrentSettings().transparency, i);
        EXPECT_DOUBLE_EQ(window->windowOpacity(), opacity[i] / 255.0) << i;
    }
    EXPECT_EQ(saves.count(), 5);
    EXPECT_EQ(Action("imn40")->actionGroup()->checkedAction(), Action("imn40"));
}

// An index outside 0 to 4 is ignored, so the stored 4 and its 51 / 255 opacity stay in place.
TEST_F(CalendarTest, StoredTransparencyIsCheckedAndAnIndexOutOfRangeLeavesTheCheck)
{
    CalendarSettings s = window->CurrentSettings();
    s.transparency = 4;
    window->ApplySettings(s);
    EXPECT_TRUE(Action("imn80")->isChecked());
    s.transparency = 7;
    window->ApplySettings(s);
    EXPECT_TRUE(Action("imn80")->isChecked());
    EXPECT_EQ(window->CurrentSettings().transparency, 4);
    window->ShowCalendar();
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 51 / 255.0);
}

// Without per-pixel alpha, the transparent corner is cut out with a mask and the window is fully
// opaque. The compositor is looked up again at each redraw, so turning a month afterwards clears
// the mask and brings back the imn80 opacity.
TEST_F(CalendarTest, WithoutCompositorTheWindowIsShapedAndOpaque)
{
    screen.perPixelAlpha = false;
    Action("imn80")->trigger();
    window->ShowCalendar();
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
    EXPECT_FALSE(window->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(window->mask().contains(QPoint(10, 10)));
    // A compositor that starts later is seen at the next drawing.
    screen.perPixelAlpha = true;
    QTest::keyRelease(window.get(), Qt::Key_Right);
    EXPECT_TRUE(window->mask().isEmpty());
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 51 / 255.0);
}

// Switching back to Sunday must reproduce exactly the first picture. `ApplySettings` also moves
// the check marks between the two items.
TEST_F(CalendarTest, FirstWeekdayItemsRedrawAndReachTheSettings)
{
    window->ShowCalendar();
    const QImage sundayFirst = window->ShownPicture();
    Action("imnMonday")->trigger();
    EXPECT_TRUE(window->CurrentSettings().mondayFirst);
    EXPECT_NE(window->ShownPicture(), sundayFirst);
    Action("imnSunday")->trigger();
    EXPECT_FALSE(window->CurrentSettings().mondayFirst);
    EXPECT_EQ(window->ShownPicture(), sundayFirst);

    CalendarSettings s = window->CurrentSettings();
    s.mondayFirst = true;
    window->ApplySettings(s);
    EXPECT_TRUE(Action("imnMonday")->isChecked());
    EXPECT_FALSE(Action("imnSunday")->isChecked());
}

// Always on top is on by default; clearing it changes the window flags without hiding the window.
TEST_F(CalendarTest, AlwaysOnTopFollowsItsItem)
{
    window->ShowCalendar();
    EXPECT_TRUE(Action("mniCalOnTop")->isChecked());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    Action("mniCalOnTop")->trigger();
    EXPECT_FALSE(window->CurrentSettings().onTop);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->isVisible());
    Action("mniCalOnTop")->trigger();
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
}

// The callback is read each time the calendar is shown, so the window is hidden first and shown
// again to take the new answer.
TEST_F(CalendarTest, StaysOffTheTaskbarWhileTheMainWindowIsHidden)
{
    bool mainVisible = false;
    window->SetMainWindowVisible([&] { return mainVisible; });
    window->ShowCalendar();
    EXPECT_FALSE(window->TaskbarEntry());
    window->hide();
    mainVisible = true;
    window->ShowCalendar();
    EXPECT_TRUE(window->TaskbarEntry());
}

// Moving the window updates the stored position straight away, with no separate save step.
TEST_F(CalendarTest, PositionComesFromTheSettingsAndIsSaved)
{
    CalendarSettings s = window->CurrentSettings();
    s.position = QPoint(321, 123);
    window->ApplySettings(s);
    window->ShowCalendar();
    EXPECT_EQ(window->pos(), QPoint(321, 123));
    window->move(50, 60);
    EXPECT_EQ(window->CurrentSettings().position, QPoint(50, 60));
}

// Each coordinate is checked on its own against the screen size less 20 (1004 and 768 - 20 = 748),
// and one past that limit is reset to 200: (1005, 749) becomes (200, 200), while (5000, 100) only
// loses its x. Negative values are kept.
TEST(CalendarPositionTest, PositionOffScreenComesBack)
{
    const QSize screen(1024, 768);
    const std::pair<QPoint, QPoint> cases[] = {
        {{5000, 100}, {200, 100}}, {{100, 5000}, {100, 200}},  {{1004, 748}, {1004, 748}},
        {{1005, 749}, {200, 200}}, {{-300, -40}, {-300, -40}}, {{200, 200}, {200, 200}}};
    for (const auto& [stored, loaded] : cases)
        EXPECT_EQ(CalendarPositionOnScreen(stored, screen), loaded)
            << stored.x() << "," << stored.y();
}

// The folder exists but holds no picture. `findChild<QMenu*>` finds the skins submenu, and the new
// item is its last action. The pick is stored even though it failed, and the last good picture
// stays on screen.
TEST_F(CalendarTest, MissingPictureIsReportedAndTheLastPictureStays)
{
    window->ShowCalendar();
    const QImage before = window->ShownPicture();
    QDir(Calendars() + QStringLiteral("Gone")).mkpath(QStringLiteral("."));
    window->AddSkinMenuItem(QStringLiteral("Gone"));
    window->pmCalendar()->findChild<QMenu*>()->actions().last()->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("File: ") + Calendars() +
                                         QStringLiteral("Gone/calendar.png Not found"));
    EXPECT_EQ(window->ShownPicture(), before);
    EXPECT_EQ(window->CurrentSettings().skin, QStringLiteral("Gone"));
    // Navigating tries again, and says so again.
    QTest::keyRelease(window.get(), Qt::Key_Right);
    EXPECT_EQ(dialogs.shown.size(), 2);
}

// The byte literal contains zero bytes, so an explicit length is passed for the whole of it to be
// written.
TEST_F(CalendarTest, DamagedPictureOrDescriptionIsAClearMessage)
{
    const QString folder = Calendars() + QStringLiteral("Broken/");
    QDir().mkpath(folder);
    QFile png(folder + QStringLiteral("calendar.png"));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write("\x89PNG\r\n\x1a\n\0\0\0\rIHDR garbage", 24);
    png.close();
    CalendarSettings s = window->CurrentSettings();
    s.skin = QStringLiteral("Broken");
    window->ApplySettings(s);
    window->ShowCalendar();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("File: ") + folder));

    // A description full of nonsense only gives defaults.
    AddSkin(QStringLiteral("Odd"), true);
    QFile config(Calendars() + QStringLiteral("Odd/config.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Explicit length again, since the text contains zero bytes.
    config.write("\xff\xfe[calendar\n=\n\0\0SizeDay=99999999999\nDayIncX=$\n[[x]]\n", 50);
    config.close();
    s.skin = QStringLiteral("Odd");
    window->ApplySettings(s);
    QTest::keyRelease(window.get(), Qt::Key_Right);
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(window->ShownPicture().size(), QSize(kWidth, kHeight));
}

// An RGB32 picture has no transparent corner: the pixel at (0, 0) reads back with full alpha.
TEST_F(CalendarTest, PictureWithoutAlphaIsOpaque)
{
    AddSkin(QStringLiteral("Flat"), false);
    CalendarSettings s = window->CurrentSettings();
    s.skin = QStringLiteral("Flat");
    window->ApplySettings(s);
    window->ShowCalendar();
    EXPECT_EQ(qAlpha(window->ShownPicture().pixel(0, 0)), 255);
}

// The nested "Blue/Dark" folder appears as a flat "Dark" entry. The texts are sorted before
// comparing because the menu order of scanned skins is not checked.
TEST_F(CalendarTest, SkinsSubmenuIsFlatChecksTheStoredSkinAndSavesAPick)
{
    AddSkin(QStringLiteral("Blue"), true);
    QDir().mkpath(Calendars() + QStringLiteral("Blue/Dark"));
    window->ScanCalendarSkins(Calendars());
    QMenu* skins = window->pmCalendar()->findChild<QMenu*>();
    ASSERT_NE(skins, nullptr);
    EXPECT_EQ(skins->menuAction()->objectName(), QStringLiteral("imnSkins"));
    QStringList texts;
    for (QAction* a : skins->actions())
        texts << a->text();
    texts.sort();
    EXPECT_EQ(texts, QStringList(
                         {QStringLiteral("Blue"), QStringLiteral("Dark"), QStringLiteral("Test")}));

    // A name that matches no item leaves every item unchecked.
    window->CheckSkinMenuItem(QStringLiteral("Nope"));
    for (QAction* a : skins->actions())
        EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
    window->CheckSkinMenuItem(QStringLiteral("Test"));
    QAction* blue = nullptr;
    QAction* dark = nullptr;
    for (QAction* a : skins->actions()) {
        EXPECT_EQ(a->isChecked(), a->text() == QStringLiteral("Test"));
        if (a->text() == QStringLiteral("Blue"))
            blue = a;
        if (a->text() == QStringLiteral("Dark"))
            dark = a;
    }

    QSignalSpy saves(window.get(), &CalendarWindow::SettingsChanged);
    // Picking a skin asks for one save and moves the check mark to that item alone.
    blue->trigger();
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(window->CurrentSettings().skin, QStringLiteral("Blue"));
    for (QAction* a : skins->actions())
        EXPECT_EQ(a->isChecked(), a == blue);

    // A nested skin is looked for directly under the calendars folder.
    dark->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("File: ") + Calendars() +
                                         QStringLiteral("Dark/calendar.png Not found"));
}

// Separators are written as "-" so the whole menu layout is compared in one list.
TEST_F(CalendarTest, MenuHasItsEntriesInOrder)
{
    QStringList texts;
    for (QAction* a : window->pmCalendar()->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts,
              QStringList({"Goto Today", "-", "Skins", "Transparent", "-", "Start of week Sunday",
                           "Start of week Monday", "-", "Always on top", "-", "Close"}));
    EXPECT_TRUE(Action("imn0")->isChecked());
    EXPECT_TRUE(Action("imnSunday")->isChecked());
    // The "&" is doubled in the item text so that it is not taken as a mnemonic marker; `iconText`
    // keeps the skin's real name.
    window->AddSkinMenuItem(QStringLiteral("Rock&Roll"));
    QAction* added = window->pmCalendar()->findChild<QMenu*>()->actions().last();
    EXPECT_EQ(added->text(), QStringLiteral("Rock&&Roll"));
    EXPECT_EQ(added->iconText(), QStringLiteral("Rock&Roll"));
}

} // namespace
} // namespace quarvel
