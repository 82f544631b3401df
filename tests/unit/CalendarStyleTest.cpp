// SPDX-License-Identifier: GPL-3.0-or-later
// The calendar skin reader and the month drawing. Each drawing is compared pixel for pixel with
// a picture built here from a table of what the grid must hold.
#include "calendar/CalendarStyle.h"
#include "calendar/MonthDraw.h"

#include "Watchdog.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace quarvel {
namespace {

// Colours keep blue in the high byte and red in the low byte, as Rgb() reads them. So kRed is
// 0x0000FF, and kBrown 0x204080 is red 0x80, green 0x40, blue 0x20.
constexpr int kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00AA00, kGrey = 0x808080,
              kMagenta = 0xFF00FF, kBrown = 0x204080, kYellow = 0x00FFFF;
// Canvas size shared by the expected pictures and the drawn ones.
constexpr int kWidth = 280, kHeight = 170;

// The test skin: every element in a colour of its own, no shadows, no mark.
CalendarStyle TestStyle()
{
    // These positions appear again as literals in Draw(). The title is at x 5, weekday names at 40
    // + 30 * i and y 20, week numbers at x 4, and days at 40 + 30 * c and 40 + 20 * r. Changing
    // one side means changing the other.
    CalendarStyle s;
    s.FontDay = s.FontMonth = s.FontWeek = s.FontNWeek = QStringLiteral("DejaVu Sans");
    s.SizeDay = s.SizeMonth = s.SizeWeek = s.SizeNWeek = 7;
    s.MonthAlign = QStringLiteral("l");
    s.MonthX = 5;
    s.MonthY = 2;
    s.WeekX = 40;
    s.WeekY = 20;
    s.WeekInc = 30;
    s.WeekNX = 4;
    s.WeekNY = 40;
    s.WeekNInc = 20;
    s.DayX = 40;
    s.DayY = 40;
    s.DayIncX = 30;
    s.DayIncY = 20;
    s.ColorMonth = 0;
    s.ColorWeek = kBrown;
    s.ColorNWeek = kMagenta;
    s.ColorDay = kRed;
    s.ColorDisDay = kBlue;
    s.ColorToday = kGreen;
    // Every shadow colour is -1, so only main copies are drawn unless a test sets a shadow.
    s.ColorMonth2 = s.ColorWeek2 = s.ColorNWeek2 = s.ColorDay2 = s.ColorDisDay2 = s.ColorToday2 =
        -1;
    // Both mark colours are -1, so no mark is drawn until a test sets both.
    s.CurColor = s.CurBorderColor = -1;
    s.CurWidth = 22;
    s.CurHeight = 18;
    s.CurHorOff = -3;
    s.CurVerOff = -1;
    return s;
}

QColor Rgb(int bgr)
{
    // The low byte is red, the next green and the high byte blue; 0x00AA00 gives QColor(0, 170,
    // 0).
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QFont Font(std::uint8_t style = 0)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(7);
    // Sets bold and italic from the same flag bits that ParseFontStyle produces.
    font.setBold(style & fsBold);
    font.setItalic(style & fsItalic);
    // Turns off subpixel antialiasing, so glyph edges get grey coverage rather than colour fringes
    // for each channel.
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    return font;
}

// What a month must look like: the grid as six rows of seven cells, "<n" the previous month,
// ">n" the next month, "!n" today, plain numbers the shown month.
struct Expected
{
    // The month title; it is empty when no title is expected.
    QString title;
    QStringList weekdays;
    QStringList weekNumbers; // six entries, empty where a row has none
    QStringList rows;
    std::optional<QRect> mark;
    // Left edge of the title; TitleFollowsMonthAlign moves it for "c" and "r".
    int titleX = 5;
    std::uint8_t titleStyle = 0;
};

void Text(QPainter& p, int x, int y, const QString& text, int main, int shadow)
{
    // y is the top of the text; adding the ascent gives the baseline that drawText needs.
    const int ascent = p.fontMetrics().ascent();
    // The shadow is drawn first, one pixel right and down, so the main copy lies over it where
    // they overlap.
    if (shadow != -1) {
        p.setPen(Rgb(shadow));
        p.drawText(x + 1, y + 1 + ascent, text);
    }
    if (main != -1) {
        p.setPen(Rgb(main));
        p.drawText(x, y + ascent, text);
    }
}

QImage Canvas()
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    // Starts transparent, so every pixel a drawing leaves alone matches a fresh Canvas().
    image.fill(Qt::transparent);
    return image;
}

QImage Draw(const Expected& e, const CalendarStyle& s)
{
    QImage image = Canvas();
    QPainter p(&image);
    // An empty title draws nothing, which is the expected result for an unknown MonthAlign.
    if (!e.title.isEmpty()) {
        p.setFont(Font(e.titleStyle));
        Text(p, e.titleX, 2, e.title, s.ColorMonth, s.ColorMonth2);
    }
    p.setFont(Font());
    for (int i = 0; i < e.weekdays.size(); ++i)
        Text(p, 40 + 30 * i, 20, e.weekdays[i], s.ColorWeek, s.ColorWeek2);
    // The mark is drawn before the numbers, so today's number lies on top of it. Its border is the
    // one-pixel ring left when the inner fill is inset by one on every side.
    if (e.mark) {
        p.fillRect(*e.mark, Rgb(s.CurBorderColor));
        p.fillRect(e.mark->adjusted(1, 1, -1, -1), Rgb(s.CurColor));
    }
    for (int r = 0; r < 6; ++r) {
        if (!e.weekNumbers[r].isEmpty())
            Text(p, 4, 40 + 20 * r, e.weekNumbers[r], s.ColorNWeek, s.ColorNWeek2);
        // Each row string splits on single blanks into exactly seven cells.
        const QStringList cells = e.rows[r].split(QLatin1Char(' '));
        for (int c = 0; c < 7; ++c) {
            QString t = cells[c];
            int main = s.ColorDay, shadow = s.ColorDay2;
            // One-character numbers move right by half their advance, except days of the previous
            // month ("<"); an advance of 6 moves "7" three pixels right.
            bool shifted = true;
            if (t.startsWith(QLatin1Char('<')) || t.startsWith(QLatin1Char('>'))) {
                shifted = t.startsWith(QLatin1Char('>'));
                main = s.ColorDisDay;
                shadow = s.ColorDisDay2;
                t = t.mid(1);
            } else if (t.startsWith(QLatin1Char('!'))) {
                main = s.ColorToday;
                shadow = s.ColorToday2;
                t = t.mid(1);
            }
            const int shift =
                shifted && t.size() == 1 ? p.fontMetrics().horizontalAdvance(t) / 2 : 0;
            Text(p, 40 + 30 * c + shift, 40 + 20 * r, t, main, shadow);
        }
    }
    return image;
}

// The real drawing of the page, using the US English locale.
QImage Drawn(const MonthPage& page, const CalendarStyle& s)
{
    QImage image = Canvas();
    QPainter p(&image);
    DrawMonth(p, kWidth, page, s, LocaleInfo::UsEnglish());
    return image;
}

// Walks the size of a only, so both images must be the same size.
int DifferentPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

const QStringList kSundayFirst = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const QStringList kMondayFirst = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

struct MonthCase
{
    const char* name;
    // Holds the year, the month, whether weeks start on Monday, and today's date, in the order the
    // cases below use.
    MonthPage page;
    Expected expected;
};

// In most cases today is 2000-01-01, outside every shown month, so no mark is expected.
const MonthCase kMonths[] = {
    {"February2026SundayFirstHasNoLeadingCells",
     {2026, 2, false, {2000, 1, 1}},
     {"February 2026",
      kSundayFirst,
      {"6", "7", "8", "9", "", ""},
      {"1 2 3 4 5 6 7", "8 9 10 11 12 13 14", "15 16 17 18 19 20 21", "22 23 24 25 26 27 28",
       ">1 >2 >3 >4 >5 >6 >7", ">8 >9 >10 >11 >12 >13 >14"},
      {}}},
    {"February2026MondayFirstFillsSixRows",
     {2026, 2, true, {2000, 1, 1}},
     {"February 2026",
      kMondayFirst,
      {"5", "6", "7", "8", "9", ""},
      {"<26 <27 <28 <29 <30 <31 1", "2 3 4 5 6 7 8", "9 10 11 12 13 14 15", "16 17 18 19 20 21 22",
       "23 24 25 26 27 28 >1", ">2 >3 >4 >5 >6 >7 >8"},
      {}}},
    {"December2026MondayFirstEndsWithWeek53",
     {2026, 12, true, {2000, 1, 1}},
     {"December 2026",
      kMondayFirst,
      {"49", "50", "51", "52", "53", ""},
      {"<30 1 2 3 4 5 6", "7 8 9 10 11 12 13", "14 15 16 17 18 19 20", "21 22 23 24 25 26 27",
       "28 29 30 31 >1 >2 >3", ">4 >5 >6 >7 >8 >9 >10"},
      {}}},
    {"January2027SundayFirstShowsWeek53ThenWeek1",
     {2027, 1, false, {2000, 1, 1}},
     {"January 2027",
      kSundayFirst,
      {"53", "1", "2", "3", "4", ""},
      {"<27 <28 <29 <30 <31 1 2", "3 4 5 6 7 8 9", "10 11 12 13 14 15 16", "17 18 19 20 21 22 23",
       "24 25 26 27 28 29 30", "31 >1 >2 >3 >4 >5 >6"},
      {}}},
    {"TodayIsMarkedInTheCurrentMonth",
     {2026, 2, false, {2026, 2, 11}},
     {"February 2026",
      kSundayFirst,
      {"6", "7", "8", "9", "", ""},
      {"1 2 3 4 5 6 7", "8 9 10 !11 12 13 14", "15 16 17 18 19 20 21", "22 23 24 25 26 27 28",
       ">1 >2 >3 >4 >5 >6 >7", ">8 >9 >10 >11 >12 >13 >14"},
      // Cell (row 1, column 3) is at (130, 60): left 130 - 3 - 2, top 60 - 1,
      // right 130 - 3 + 22 and bottom 60 - 1 + 18 not included.
      QRect(QPoint(125, 59), QPoint(148, 76))}},
    {"TodayIsNotMarkedInAnotherMonth",
     {2026, 3, false, {2026, 2, 11}},
     {"March 2026",
      kSundayFirst,
      {"10", "11", "12", "13", "14", ""},
      {"1 2 3 4 5 6 7", "8 9 10 11 12 13 14", "15 16 17 18 19 20 21", "22 23 24 25 26 27 28",
       "29 30 31 >1 >2 >3 >4", ">5 >6 >7 >8 >9 >10 >11"},
      {}}},
};

// Lets gtest show a case by its name instead of its raw bytes when a test fails.
void PrintTo(const MonthCase& c, std::ostream* os)
{
    *os << c.name;
}

class MonthGridTest : public ::testing::TestWithParam<MonthCase>
{
};

TEST_P(MonthGridTest, DrawsTheExpectedGrid)
{
    CalendarStyle s = TestStyle();
    s.CurColor = kYellow;
    s.CurBorderColor = kGrey;
    const MonthCase& c = GetParam();
    const QImage drawn = Drawn(c.page, s);
    // Catches a drawing that drew nothing at all, before the exact comparison runs.
    ASSERT_GT(DifferentPixels(drawn, Canvas()), 1000) << "nothing drawn";
    // The mark colours set above mean that cases with a mark rectangle get it drawn in both
    // pictures.
    EXPECT_EQ(DifferentPixels(drawn, Draw(c.expected, s)), 0);
}

// Test names come from the case names, which gtest requires to contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Months, MonthGridTest, ::testing::ValuesIn(kMonths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MonthDrawTest, TodaysMarkHasItsExactRectangleUnderTheNumber)
{
    CalendarStyle s = TestStyle();
    s.CurColor = kYellow;
    s.CurBorderColor = kGrey;
    const QImage drawn = Drawn({2026, 2, false, {2026, 2, 11}}, s);
    // Checks two opposite corners of the border, then a point just inside it, then three points
    // one past the right, bottom and left edges.
    EXPECT_EQ(drawn.pixelColor(125, 59), Rgb(kGrey));
    EXPECT_EQ(drawn.pixelColor(148, 76), Rgb(kGrey));
    EXPECT_EQ(drawn.pixelColor(126, 75), Rgb(kYellow));
    EXPECT_EQ(qAlpha(drawn.pixel(149, 59)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(125, 77)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(124, 59)), 0);
}

TEST(MonthDrawTest, MarkNeedsBothColours)
{
    // With either colour at -1 the whole mark is left out, so its top-left corner stays clear.
    for (const auto& [fill, border] : {std::pair{-1, kGrey}, std::pair{kYellow, -1}}) {
        CalendarStyle s = TestStyle();
        s.CurColor = fill;
        s.CurBorderColor = border;
        const QImage drawn = Drawn({2026, 2, false, {2026, 2, 11}}, s);
        EXPECT_EQ(qAlpha(drawn.pixel(125, 59)), 0) << fill << " " << border;
    }
}

// A skin may say anything; whatever lies beyond the picture, however far, draws nothing there,
// and no sum of its places and distances overflows on the way.
TEST(MonthDrawTest, PlacesAndDistancesFarBeyondThePictureDrawNothing)
{
    const std::pair<const char*, std::int32_t> cases[] = {
        {"far right and below", INT32_MAX},
        {"far left and above", INT32_MIN},
        {"just beyond the largest picture", 2 * kMaxSkinSide},
    };
    // Each distance is given to every position, step, offset and size at once, with each of the
    // three title alignments.
    for (const auto& [name, far] : cases) {
        for (const char* align : {"l", "c", "r"}) {
            CalendarStyle s = TestStyle();
            s.MonthAlign = QLatin1String(align);
            s.CurColor = kYellow;
            s.CurBorderColor = kGrey;
            s.ColorMonth = kRed;
            // The month title's "r" counts from the right edge: far is the other way there.
            s.MonthX = align[0] != 'r' ? far : far < 0 ? INT32_MAX : -far;
            for (std::int32_t* value :
                 {&s.MonthY, &s.WeekX, &s.WeekY, &s.WeekNX, &s.WeekNY, &s.DayX, &s.DayY, &s.DayIncX,
                  &s.DayIncY, &s.WeekInc, &s.WeekNInc, &s.CurHorOff, &s.CurVerOff, &s.CurWidth,
                  &s.CurHeight})
                *value = far;
            // Today is on this page, so the mark, with its far offsets and sizes, is tried as
            // well.
            const QImage drawn = Drawn({2026, 2, false, {2026, 2, 11}}, s);
            // Not one pixel may reach the canvas in any of the nine combinations of distance and
            // alignment.
            EXPECT_EQ(DifferentPixels(drawn, Canvas()), 0) << name << ", title " << align;
        }
    }
}

// Each text element has a main and a shadow colour; -1 leaves that copy out.
TEST(MonthDrawTest, ShadowAndMainCopiesFollowTheirColours)
{
    // Main and shadow together, each alone, and neither.
    const std::pair<int, int> cases[] = {{kRed, -1}, {-1, kGrey}, {kRed, kGrey}, {-1, -1}};
    const MonthCase& february = kMonths[0];
    for (const auto& [main, shadow] : cases) {
        CalendarStyle s = TestStyle();
        s.ColorDay = main;
        s.ColorDay2 = shadow;
        // The title shadow stays grey in every case, so it is checked alongside each day setting.
        s.ColorMonth2 = kGrey;
        EXPECT_EQ(DifferentPixels(Drawn(february.page, s), Draw(february.expected, s)), 0)
            << main << " " << shadow;
    }
}

TEST(MonthDrawTest, ShadowIsOnePixelRightAndDown)
{
    CalendarStyle s = TestStyle();
    s.ColorDay = -1;
    s.ColorDay2 = kGrey;
    CalendarStyle moved = s;
    moved.ColorDay = kGrey;
    moved.ColorDay2 = -1;
    moved.DayX += 1;
    moved.DayY += 1;
    const MonthPage page{2026, 2, false, {2000, 1, 1}};
    // Only day numbers remain: out-of-month days, weekdays, week numbers and the title are
    // switched off, and today lies outside the month.
    s.ColorDisDay = moved.ColorDisDay = -1;
    s.ColorWeek = moved.ColorWeek = s.ColorNWeek = moved.ColorNWeek = s.ColorMonth =
        moved.ColorMonth = -1;
    // A shadow-only drawing at DayX, DayY must equal a main-only drawing at DayX + 1, DayY + 1.
    EXPECT_EQ(DifferentPixels(Drawn(page, s), Drawn(page, moved)), 0);
}

TEST(MonthDrawTest, TitleFollowsMonthAlign)
{
    CalendarStyle s = TestStyle();
    s.MonthX = 100;
    // w is the title's width in the test font. With w = 60, "c" puts the title at 70 and "r" at
    // 280 - 100 - 60 = 120.
    const int w = QFontMetrics(Font()).horizontalAdvance(QStringLiteral("February 2026"));
    // Only lower-case "l", "c" and "r" place a title; any other letter, an empty value or a
    // capital draws no title.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"l", 100},          {"c", 100 - w / 2}, {"r", kWidth - 100 - w},
        {"x", std::nullopt}, {"", std::nullopt}, {"C", std::nullopt}};
    Expected e = kMonths[0].expected;
    for (const auto& [align, x] : cases) {
        s.MonthAlign = QString::fromLatin1(align);
        e.title = x ? QStringLiteral("February 2026") : QString();
        e.titleX = x.value_or(0);
        EXPECT_EQ(DifferentPixels(Drawn(kMonths[0].page, s), Draw(e, s)), 0) << align;
    }
}

TEST(MonthDrawTest, BoldItalicTitle)
{
    CalendarStyle s = TestStyle();
    // "bi" turns on bold and italic for the title.
    s.StyleMonth = ParseFontStyle(QStringLiteral("bi"));
    Expected e = kMonths[0].expected;
    e.titleStyle = fsBold | fsItalic;
    EXPECT_EQ(DifferentPixels(Drawn(kMonths[0].page, s), Draw(e, s)), 0);
    e.titleStyle = 0;
    // The comparison with a plain title must fail, which shows that the style changed the drawing.
    EXPECT_GT(DifferentPixels(Drawn(kMonths[0].page, s), Draw(e, s)), 0);
}

TEST(MonthDrawTest, DrawnTextIsOpaqueOverTransparentPartsAndTheRestKeepsItsAlpha)
{
    // Left half opaque white, right half fully transparent (colour black underneath).
    QImage skin(kWidth, kHeight, QImage::Format_ARGB32);
    skin.fill(qRgba(0, 0, 0, 0));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth / 2; ++x)
            skin.setPixel(x, y, qRgba(255, 255, 255, 255));
    // One half-transparent pixel in the corner shows what happens to alpha the text does not
    // touch.
    skin.setPixel(kWidth - 1, kHeight - 1, qRgba(200, 100, 50, 100));
    CalendarStyle s = TestStyle();
    const MonthPage page{2026, 2, false, {2000, 1, 1}};
    const QImage picture = ComposeCalendar(skin, page, s, LocaleInfo::UsEnglish());
    // The result is premultiplied, whatever the skin's format.
    ASSERT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);

    const QImage layer = Drawn(page, s);
    int touchedRight = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = kWidth / 2; x < kWidth; ++x) {
            // A pixel the text layer touches over the transparent half must end fully opaque.
            const bool touched = qAlpha(layer.pixel(x, y)) > 0;
            touchedRight += touched;
            if (touched) {
                ASSERT_EQ(qAlpha(picture.pixel(x, y)), 255) << x << "," << y;
            }
        }
    EXPECT_GT(touchedRight, 0);
    // Premultiplied: each channel is scaled by alpha 100 of 255 with integer division, so 200 *
    // 100 / 255 = 78.
    EXPECT_EQ(picture.pixel(kWidth - 1, kHeight - 1),
              qRgba(200 * 100 / 255, 100 * 100 / 255, 50 * 100 / 255, 100));
    // A clear pixel the text leaves alone stays clear, and an opaque white one stays white.
    EXPECT_EQ(picture.pixel(kWidth - 2, kHeight - 1), qRgba(0, 0, 0, 0));
    EXPECT_EQ(picture.pixel(0, kHeight - 1), qRgba(255, 255, 255, 255));
}

TEST(MonthDrawTest, PictureWithoutAlphaIsOpaque)
{
    // RGB32 has no alpha channel, so every pixel of the result must be opaque.
    QImage skin(kWidth, kHeight, QImage::Format_RGB32);
    skin.fill(qRgb(10, 20, 30));
    const QImage picture =
        ComposeCalendar(skin, {2026, 2, false, {2000, 1, 1}}, TestStyle(), LocaleInfo::UsEnglish());
    // Only every seventh pixel in each direction is checked, which keeps the loop short.
    for (int y = 0; y < kHeight; y += 7)
        for (int x = 0; x < kWidth; x += 7)
            ASSERT_EQ(qAlpha(picture.pixel(x, y)), 255);
    EXPECT_EQ(picture.pixel(kWidth - 1, kHeight - 1), qRgb(10, 20, 30));
}

// ---- the reader ----

class SkinFolderTest : public ::testing::Test
{
protected:
    // A new temporary folder for each test, removed when the fixture is destroyed.
    QTemporaryDir dir;

    void Write(const QString& relative, const QByteArray& bytes)
    {
        const QString path = dir.filePath(relative);
        // Creates missing parent folders first, so nested paths such as "Blue/Dark/config.ini" can
        // be written.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST(ParseFontStyleTest, LowerCaseLettersAnywhere)
{
    // Only the lower-case letters b, i, u and s count, wherever they appear and whatever surrounds
    // them. "sub" gives strike-out, underline and bold; "B" gives nothing.
    const std::pair<const char*, int> cases[] = {{"", 0},
                                                 {"b", fsBold},
                                                 {"bi", fsBold | fsItalic},
                                                 {"B", 0},
                                                 {"BIUS", 0},
                                                 {"sub", fsBold | fsUnderline | fsStrikeOut},
                                                 {"xix", fsItalic},
                                                 {"italic bold", fsBold | fsItalic},
                                                 {"u", fsUnderline}};
    for (const auto& [text, style] : cases)
        EXPECT_EQ(ParseFontStyle(QString::fromLatin1(text)), style) << text;
}

TEST(ParseSkinIntegerTest, DecimalAndHexadecimalForms)
{
    // Accepts a signed decimal, hex after "$" or "0x"/"0X", and blanks around the number. Hex of
    // up to 32 bits wraps to a signed value, so $FFFFFFFF is -1. Anything else returns the
    // fallback, here 99: no digits, a sign after "$", trailing letters, a fraction, or a value too
    // large for 32 bits.
    const std::pair<const char*, int> cases[] = {{"12", 12},
                                                 {"-5", -5},
                                                 {"+7", 7},
                                                 {"$FF", 255},
                                                 {"$ff", 255},
                                                 {"0x10", 16},
                                                 {"0X1f", 31},
                                                 {"$FFFFFFFF", -1},
                                                 {"0xFFFFFF", 16777215},
                                                 {" 42 ", 42},
                                                 {"abc", 99},
                                                 {"", 99},
                                                 {"$", 99},
                                                 {"0x", 99},
                                                 {"$-1", 99},
                                                 {"12px", 99},
                                                 {"$1FFFFFFFF", 99},
                                                 {"99999999999", 99},
                                                 {"1.5", 99},
                                                 {"-2147483648", INT32_MIN}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseSkinInteger(QString::fromLatin1(text), 99), value) << text;
}

TEST_F(SkinFolderTest, MissingDescriptionGivesEveryDefault)
{
    // A skin folder with no config.ini gives the defaults: Arial fonts, "r" alignment and zero for
    // every number.
    const CalendarStyle s = ReadCalendarStyle(dir.path(), QStringLiteral("None"));
    EXPECT_EQ(s.FontDay, QStringLiteral("Arial"));
    EXPECT_EQ(s.FontNWeek, QStringLiteral("Arial"));
    EXPECT_EQ(s.MonthAlign, QStringLiteral("r"));
    EXPECT_EQ(s.SizeMonth, 0);
    EXPECT_EQ(s.StyleMonth, 0);
    EXPECT_EQ(s.ColorToday2, 0);
    EXPECT_EQ(s.ButClose.Right, 0);
    EXPECT_EQ(s.WeekNInc, 0);
}

TEST_F(SkinFolderTest, ReadsEveryKeyInItsForm)
{
    // Lines end in CR LF, and numbers mix decimal, "$" and "0x" forms; SizeNWeek "seven" and
    // StyleWeek "B" exercise the fallbacks.
    Write(QStringLiteral("Blue/config.ini"),
          "[calendar]\r\n"
          "FontDay=DejaVu Sans\r\nFontMonth=DejaVu Serif\r\nFontWeek=Mono\r\nFontNWeek=Sans\r\n"
          "MonthAlign=c\r\nSizeDay=9\r\nSizeMonth=$0B\r\nSizeWeek=0x8\r\nSizeNWeek=seven\r\n"
          "StyleDay=b\r\nStyleMonth=bi\r\nStyleWeek=B\r\nStyleNWeek=us\r\n"
          "ColorDay=16777215\r\nColorDay2=-1\r\nColorDisDay=$FF0000\r\nColorDisDay2=0x00FF00\r\n"
          "ColorMonth=1\r\nColorMonth2=2\r\nColorToday=3\r\nColorToday2=4\r\nColorWeek=5\r\n"
          "ColorWeek2=6\r\nColorNWeek=7\r\nColorNWeek2=8\r\nCurBorderColor=$FFFFFFFF\r\n"
          "CurColor=9\r\nCurWidth=22\r\nCurHeight=18\r\nCurHorOff=-3\r\nCurVerOff=-1\r\n"
          "MonthX=131\r\nMonthY=16\r\nWeekX=45\r\nWeekY=47\r\nWeekNX=19\r\nWeekNY=68\r\n"
          "DayX=46\r\nDayY=66\r\n"
          "ButBack.Left=18\r\nButBack.Top=195\r\nButBack.Right=28\r\nButBack.Bottom=24\r\n"
          "ButForw.Left=216\r\nButForw.Top=196\r\nButForw.Right=29\r\nButForw.Bottom=25\r\n"
          "ButCenter.Left=96\r\nButCenter.Top=197\r\nButCenter.Right=70\r\nButCenter.Bottom=26\r\n"
          "ButClose.Left=245\r\nButClose.Top=20\r\nButClose.Right=17\r\nButClose.Bottom=17\r\n"
          "DayIncX=29\r\nDayIncY=20\r\nWeekInc=30\r\nWeekNInc=21\r\n");
    const CalendarStyle s = ReadCalendarStyle(dir.path(), QStringLiteral("Blue"));
    EXPECT_EQ(s.FontDay, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(s.FontMonth, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(s.FontWeek, QStringLiteral("Mono"));
    EXPECT_EQ(s.FontNWeek, QStringLiteral("Sans"));
    EXPECT_EQ(s.MonthAlign, QStringLiteral("c"));
    // "$0B" reads as 11, and "seven" falls back to 0.
    EXPECT_EQ(std::make_tuple(s.SizeDay, s.SizeMonth, s.SizeWeek, s.SizeNWeek),
              std::make_tuple(9, 11, 8, 0));
    EXPECT_EQ(std::make_tuple(s.StyleDay, s.StyleMonth, s.StyleWeek, s.StyleNWeek),
              std::make_tuple(fsBold, fsBold | fsItalic, 0, fsUnderline | fsStrikeOut));
    EXPECT_EQ(std::make_tuple(s.ColorDay, s.ColorDay2, s.ColorDisDay, s.ColorDisDay2),
              std::make_tuple(16777215, -1, 0xFF0000, 0x00FF00));
    EXPECT_EQ(std::make_tuple(s.ColorMonth, s.ColorMonth2, s.ColorToday, s.ColorToday2, s.ColorWeek,
                              s.ColorWeek2, s.ColorNWeek, s.ColorNWeek2),
              std::make_tuple(1, 2, 3, 4, 5, 6, 7, 8));
    // "$FFFFFFFF" reads as -1, meaning no border colour.
    EXPECT_EQ(std::make_tuple(s.CurBorderColor, s.CurColor, s.CurWidth, s.CurHeight, s.CurHorOff,
                              s.CurVerOff),
              std::make_tuple(-1, 9, 22, 18, -3, -1));
    EXPECT_EQ(
        std::make_tuple(s.MonthX, s.MonthY, s.WeekX, s.WeekY, s.WeekNX, s.WeekNY, s.DayX, s.DayY),
        std::make_tuple(131, 16, 45, 47, 19, 68, 46, 66));
    // Flattens a button rectangle so all four values are compared in one check.
    const auto rect = [](const SkinRect& r) {
        return std::make_tuple(r.Left, r.Top, r.Right, r.Bottom);
    };
    EXPECT_EQ(rect(s.ButBack), std::make_tuple(18, 195, 28, 24));
    EXPECT_EQ(rect(s.ButForw), std::make_tuple(216, 196, 29, 25));
    EXPECT_EQ(rect(s.ButCenter), std::make_tuple(96, 197, 70, 26));
    EXPECT_EQ(rect(s.ButClose), std::make_tuple(245, 20, 17, 17));
    EXPECT_EQ(std::make_tuple(s.DayIncX, s.DayIncY, s.WeekInc, s.WeekNInc),
              std::make_tuple(29, 20, 30, 21));
}

TEST_F(SkinFolderTest, ScanIsDepthFirstAndSkipsFiles)
{
    // Every folder counts, whatever it holds: Blue has only a picture and Deep only a text file.
    // loose.txt at the top is skipped.
    Write(QStringLiteral("Blue/Dark/config.ini"), "");
    Write(QStringLiteral("Blue/Dark/Deep/x.txt"), "");
    Write(QStringLiteral("Blue/calendar.png"), "");
    Write(QStringLiteral("loose.txt"), "");
    // Names are listed without their parent path, depth first: Blue, then Dark inside it, then
    // Deep inside that.
    EXPECT_EQ(
        ScanCalendarSkins(dir.path()),
        QStringList({QStringLiteral("Blue"), QStringLiteral("Dark"), QStringLiteral("Deep")}));
    // A trailing slash on the root changes nothing, and a missing root gives an empty list.
    EXPECT_EQ(ScanCalendarSkins(dir.path() + QLatin1Char('/')), ScanCalendarSkins(dir.path()));
    EXPECT_TRUE(ScanCalendarSkins(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST_F(SkinFolderTest, LinkBackUpTheTreeEndsTheScan)
{
    Write(QStringLiteral("Blue/config.ini"), "");
    // Blue/Loop links back to the root; following it would reach Blue again and again without end.
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath(QStringLiteral("Blue/Loop"))));
    const QStringList names = ScanCalendarSkins(dir.path());
    // The link itself is not listed as a skin.
    EXPECT_EQ(names, QStringList({QStringLiteral("Blue")}));
}

TEST_F(SkinFolderTest, SkinsLinkedToEachOtherAreNamedOnceAndTheScanEnds)
{
    for (const char* skin : {"Dark", "Paper", "Vista2"})
        Write(QLatin1String(skin) + QStringLiteral("/config.ini"), "");
    // Each link points at another skin folder, so the skins form cycles: Dark leads to Paper,
    // Paper back to Dark and on to Vista2, and Vista2 to Dark.
    for (const auto& [target, link] : {std::pair{"../Paper", "Dark/toPaper"},
                                       {"../Dark", "Paper/toDark"},
                                       {"../Dark", "Vista2/toDark"},
                                       {"../Vista2", "Paper/toVista2"}})
        ASSERT_TRUE(QFile::link(QLatin1String(target), dir.filePath(QLatin1String(link))));
    QStringList names;
    {
        // The watchdog lives only for this block, so its limit covers the scan alone.
        const Watchdog watchdog("the calendar skin scan", 20);
        names = ScanCalendarSkins(dir.path());
    }
    // Sorted, because the order in which linked skins are met is not part of what is tested.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("Dark"), QStringLiteral("Paper"),
                                  QStringLiteral("Vista2")}));
}

TEST_F(SkinFolderTest, DamagedPictureIsAnErrorNotACrash)
{
    QString error;
    // The signature followed by junk, with the byte count given explicitly; decoding must give a
    // null image and an error text.
    EXPECT_TRUE(DecodeSkinPicture(QByteArray("\x89PNG\r\n\x1a\nrubbish", 15), error).isNull());
    EXPECT_FALSE(error.isEmpty());
    // A chunk stating more than the file holds never reaches the reader, which would set aside
    // what it states.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A real 8x8 PNG written to memory, to have a valid file to damage.
        ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(&buffer, "png"));
    }
    // The last 12 bytes are the IEND chunk (length, type and CRC), so the new chunk header goes
    // just before it, inside an otherwise valid file.
    png.insert(png.size() - 12, QByteArray("\x72\x5d\x0d\x25tEXtdate", 12));
    EXPECT_TRUE(DecodeSkinPicture(png, error).isNull());
    // A chunk that claims more than the file holds gets this fixed message.
    EXPECT_EQ(error, QStringLiteral("Картинка не является полным файлом PNG."));
    error.clear();
    // The overload that takes a path: a file that does not exist also gives a null image and an
    // error.
    EXPECT_TRUE(DecodeSkinPicture(dir.filePath(QStringLiteral("none.png")), error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace quarvel
