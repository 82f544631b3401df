// SPDX-License-Identifier: GPL-3.0-or-later
// The clock's drawing, looked at pixel by pixel: a plain skin in a monospaced face lets every
// expected picture be drawn independently as lines of text.
#include "clockmodule/ClockFace.h"

#include "PrintTo.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace quarvel {
namespace {

// Sizes the face in pixels rather than points, so the clock and the expected pictures measure
// their text alike whatever the screen's logical DPI.
QFont Mono(int pixels)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(pixels);
    return font;
}

// White monospaced text on black, flush left, no padding, border or shadow.
ClockSkin PlainSkin()
{
    ClockSkin skin;
    // Black and white are the only two colours Expected paints, so a face drawn with this skin can
    // match it pixel for pixel.
    skin.background = Qt::black;
    // The border colour only shows when a test turns borderClock on, as BorderLoweredOrRaised does
    // through RoomySkin.
    skin.border = QColor(0x80, 0x80, 0x80);
    // With no padding and no spacing the clock's image is exactly the stacked text block that
    // Expected measures: its width the widest line's advance, its height the lines' ascents and
    // descents added up.
    skin.padding = QMargins(0, 0, 0, 0);
    skin.spacing = 0;
    skin.align = Qt::AlignLeft;
    // The third colour is left invalid and the expected pictures carry no shadow, so the drawing
    // must add none for an invalid colour.
    const TextStyle text{Mono(16), Qt::white, QColor()};
    // The chained assignment gives the time, date, week and zone lines one identical 16-pixel
    // style.
    skin.time = skin.date = skin.week = skin.zone = text;
    // The large date is 24 pixels, which is what DateSmallOrLargeInEitherOrder expects of a big
    // date line.
    skin.bigDate = TextStyle{Mono(24), Qt::white, QColor()};
    return skin;
}

// Only the time, in 24-hour form without seconds' blinking or a border.
ClockSettings PlainSettings()
{
    // Fields not set here keep ClockSettings' defaults; the expectations below, such as "21:05:08"
    // for 21:05:08 with nothing else set, show those to be 24-hour time with seconds.
    ClockSettings s;
    s.showDate = false;
    s.weekShow = false;
    s.blink = false;
    s.borderClock = false;
    s.bigDate = false;
    // The zone line starts with this caption, as in "GMT 22:30:10" in
    // SecondZoneAtFractionalOffsetsAcrossMidnight.
    s.prefix = QStringLiteral("GMT");
    return s;
}

// A moment whose local and UTC times are one and the same date-time, with the uptime in seconds
// given last and zero when left out.
ClockMoment At(int y, int mo, int d, int h, int mi, int sec, qint64 uptime = 0)
{
    // Built as UTC so that the host's own time zone and daylight saving cannot move the hour the
    // clock shows.
    const QDateTime local(QDate(y, mo, d), QTime(h, mi, sec), Qt::UTC);
    return ClockMoment{local, local, uptime};
}

// The expected picture: each line in its face, stacked from the top, white on black.
QImage Expected(const std::vector<std::pair<QString, QFont>>& lines)
{
    // First pass: the width is the widest line, measured in fractions of a pixel and rounded up,
    // and the height the sum of each line's ascent plus descent, with no leading between lines.
    int width = 0;
    int height = 0;
    for (const auto& [text, font] : lines) {
        const QFontMetrics metrics(font);
        width = std::max(width,
                         static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))));
        // For a 16-pixel time over a 24-pixel date the height is ascent plus descent at 16 plus
        // ascent plus descent at 24.
        height += metrics.ascent() + metrics.descent();
    }
    // Filled black first, so the pixels no glyph covers match the plain skin's background.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setPen(Qt::white);
    int y = 0;
    for (const auto& [text, font] : lines) {
        const QFontMetrics metrics(font);
        p.setFont(font);
        // Text is placed by its baseline, so adding the ascent puts the top of each line's box at
        // y.
        p.drawText(QPointF(0, y + metrics.ascent()), text);
        y += metrics.ascent() + metrics.descent();
    }
    return image;
}

// The common case of one line in the 16-pixel face.
QImage Expected(const QString& line)
{
    return Expected({{line, Mono(16)}});
}

// Images compared pixel by pixel; a failure names the size or the first differing pixel.
testing::AssertionResult SameImage(const QImage& actual, const QImage& expected)
{
    // Both are brought to one format, so two pictures that differ only in how their pixels are
    // stored count as equal.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    // The sizes are compared first, so the pixel scan never reads outside either image.
    if (a.size() != e.size())
        return testing::AssertionFailure() << "size " << a.width() << "x" << a.height()
                                           << ", expected " << e.width() << "x" << e.height();
    // Scanned row by row; the first mismatch ends the scan, so a failure names the top-most, then
    // left-most differing pixel.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != e.pixel(x, y))
                return testing::AssertionFailure() << "pixel (" << x << "," << y << ") differs";
    return testing::AssertionSuccess();
}

// Brightness from 0 to 255 by Qt's weighted sum of red, green and blue.
int Gray(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y));
}

TEST(ClockFace, TimeIn12And24HoursWithAndWithoutLeadingZeroAndSeconds)
{
    struct Case
    {
        bool english, zero, seconds;
        int hour, minute;
        QString expected;
    };
    // Each row sets the 12-hour, leading-zero and seconds flags and the hour and minute; the
    // seconds are always 7. In 12-hour form 21 becomes "9 PM", 0 becomes "12 AM" and 12 stays "12
    // PM", while 24-hour form writes midnight as "0".
    const Case cases[] = {
        {false, false, true, 9, 5, QStringLiteral("9:05:07")},
        {false, true, true, 9, 5, QStringLiteral("09:05:07")},
        {false, false, true, 21, 5, QStringLiteral("21:05:07")},
        {false, false, false, 0, 30, QStringLiteral("0:30")},
        {false, true, false, 0, 30, QStringLiteral("00:30")},
        {true, false, true, 21, 5, QStringLiteral("9:05:07 PM")},
        {true, true, true, 21, 5, QStringLiteral("09:05:07 PM")},
        {true, false, false, 0, 30, QStringLiteral("12:30 AM")},
        {true, false, false, 12, 0, QStringLiteral("12:00 PM")},
        {true, false, false, 11, 59, QStringLiteral("11:59 AM")},
    };
    for (const Case& c : cases) {
        // The expected text is added to any failure inside this pass, telling the cases apart.
        SCOPED_TRACE(c.expected.toStdString());
        ClockSettings s = PlainSettings();
        s.englishTime = c.english;
        s.showZero = c.zero;
        s.showSeconds = c.seconds;
        EXPECT_TRUE(SameImage(DrawClock(s, PlainSkin(), At(2026, 12, 13, c.hour, c.minute, 7)),
                              Expected(c.expected)));
    }
}

TEST(ClockFace, BlinkingHidesTheSeparatorsEveryOtherSecondAndKeepsTheirRoom)
{
    ClockSettings s = PlainSettings();
    s.blink = true;
    // At 21:05:08 the even second shows the colons; at 21:05:09 the odd second puts spaces in
    // their place, and in a monospaced face a space is as wide as a colon, so the picture keeps
    // its size.
    EXPECT_TRUE(SameImage(DrawClock(s, PlainSkin(), At(2026, 12, 13, 21, 5, 8)),
                          Expected(QStringLiteral("21:05:08"))));
    EXPECT_TRUE(SameImage(DrawClock(s, PlainSkin(), At(2026, 12, 13, 21, 5, 9)),
                          Expected(QStringLiteral("21 05 09"))));
    // Without seconds the minute separator still blinks on the odd second.
    s.showSeconds = false;
    EXPECT_TRUE(SameImage(DrawClock(s, PlainSkin(), At(2026, 12, 13, 21, 5, 9)),
                          Expected(QStringLiteral("21 05"))));
    // With blinking off an odd second shows the colon again.
    s.blink = false;
    EXPECT_TRUE(SameImage(DrawClock(s, PlainSkin(), At(2026, 12, 13, 21, 5, 9)),
                          Expected(QStringLiteral("21:05"))));
}

TEST(ClockFace, DateSmallOrLargeInEitherOrder)
{
    struct Case
    {
        bool big, monthFirst;
        QString date;
    };
    // For 3 February 2026 the day-first order writes dots, "03.02.2026", and the month-first order
    // slashes, "02/03/2026"; each is drawn small and large.
    const Case cases[] = {
        {false, false, QStringLiteral("03.02.2026")},
        {false, true, QStringLiteral("02/03/2026")},
        {true, false, QStringLiteral("03.02.2026")},
        {true, true, QStringLiteral("02/03/2026")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toStdString() + (c.big ? " large" : " small"));
        ClockSettings s = PlainSettings();
        s.showDate = true;
        s.bigDate = c.big;
        s.isFirstMonth = c.monthFirst;
        // The date is the second line below the time, in the 24-pixel face only when bigDate is
        // on.
        EXPECT_TRUE(SameImage(
            DrawClock(s, PlainSkin(), At(2026, 2, 3, 14, 0, 0)),
            Expected({{QStringLiteral("14:00:00"), Mono(16)}, {c.date, Mono(c.big ? 24 : 16)}})));
    }
}

TEST(ClockFace, WeekdayByNameOrIsoWeekAcrossTheYearsEnd)
{
    struct Case
    {
        QDate date;
        bool name;
        QString expected;
    };
    // The captions are Russian: day names, or the word for week followed by the ISO week number.
    // 31 December 2026 falls in week 53 and so does 1 January 2027; week 1 of 2027 begins on 4
    // January, and 30 December 2024, a Monday, already lies in week 1 of 2025.
    const Case cases[] = {
        {QDate(2026, 12, 31), true, QStringLiteral("Четверг")},
        {QDate(2026, 12, 31), false, QStringLiteral("Неделя 53")},
        {QDate(2027, 1, 1), false, QStringLiteral("Неделя 53")},
        {QDate(2027, 1, 3), true, QStringLiteral("Воскресенье")},
        {QDate(2027, 1, 4), false, QStringLiteral("Неделя 1")},
        {QDate(2024, 12, 30), false, QStringLiteral("Неделя 1")},
        {QDate(2024, 12, 30), true, QStringLiteral("Понедельник")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        ClockSettings s = PlainSettings();
        s.weekShow = true;
        s.nameWeek = c.name;
        // Only the date matters; the time is fixed at 10:00:00 and drawn as the first line.
        const ClockMoment moment = At(c.date.year(), c.date.month(), c.date.day(), 10, 0, 0);
        EXPECT_TRUE(
            SameImage(DrawClock(s, PlainSkin(), moment),
                      Expected({{QStringLiteral("10:00:00"), Mono(16)}, {c.expected, Mono(16)}})));
    }
}

TEST(ClockFace, UptimeTakesThePlaceOfTheTime)
{
    struct Case
    {
        qint64 seconds;
        bool zero, secondsShown;
        QString expected;
    };
    // Mode 1 draws the uptime instead of the time. 3725 seconds is 1 hour, 2 minutes and 5
    // seconds, giving "1:02:05"; 3 days, 5 hours and 42 seconds give "3д 05:00:42", where the days
    // come first and the hours then take two digits even with showZero off.
    const Case cases[] = {
        {3725, false, true, QStringLiteral("1:02:05")},
        {3725, true, true, QStringLiteral("01:02:05")},
        {3725, false, false, QStringLiteral("1:02")},
        {3 * 86400 + 5 * 3600 + 42, false, true, QStringLiteral("3д 05:00:42")},
        {0, false, true, QStringLiteral("0:00:00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        ClockSettings s = PlainSettings();
        s.mode = 1;
        s.englishTime = true; // no AM or PM for a duration
        s.showZero = c.zero;
        s.showSeconds = c.secondsShown;
        // The uptime goes in as At's seventh argument; the wall-clock 21:05:08 must not appear.
        EXPECT_TRUE(SameImage(DrawClock(s, PlainSkin(), At(2026, 12, 13, 21, 5, 8, c.seconds)),
                              Expected(c.expected)));
    }
}

TEST(ClockFace, SecondZoneAtFractionalOffsetsAcrossMidnight)
{
    struct Case
    {
        double gmt;
        QDateTime utc;
        bool date;
        QString expected;
    };
    // With gmt 5.5, 20:45:10 UTC on 31 December plus 5 hours 30 minutes is 2:15:10 on 1 January
    // 2027, so the zone's date moves forward; with -3.5, 2:00:10 UTC on 1 January minus 3 hours 30
    // minutes is 22:30:10 on 31 December 2026, moving it back. Two spaces part the time from the
    // date.
    const Case cases[] = {
        {5.5, QDateTime(QDate(2026, 12, 31), QTime(20, 45, 10), Qt::UTC), true,
         QStringLiteral("GMT 2:15:10  01.01.2027")},
        {-3.5, QDateTime(QDate(2027, 1, 1), QTime(2, 0, 10), Qt::UTC), true,
         QStringLiteral("GMT 22:30:10  31.12.2026")},
        {-3.5, QDateTime(QDate(2027, 1, 1), QTime(2, 0, 10), Qt::UTC), false,
         QStringLiteral("GMT 22:30:10")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        ClockSettings s = PlainSettings();
        s.showZone = true;
        s.showZDate = c.date;
        // gmt is an hour count with fractions, and the expectations show it is applied to the
        // moment's UTC field, not to the local one.
        s.gmt = c.gmt;
        // The local clock is three hours ahead of UTC.
        const ClockMoment moment{c.utc.addSecs(3 * 3600), c.utc, 0};
        // The first line is the local time in the clock's default form, the hour without a leading
        // zero.
        const QString local = moment.local.time().toString(QStringLiteral("H:mm:ss"));
        EXPECT_TRUE(SameImage(DrawClock(s, PlainSkin(), moment),
                              Expected({{local, Mono(16)}, {c.expected, Mono(16)}})));
    }
}

TEST(ClockFace, AnOverlongZoneCaptionIsCutSoTheTimeStaysOnTheScreen)
{
    ClockSettings s = PlainSettings();
    s.showZone = true;
    s.showZDate = false;
    s.gmt = 0;
    // "LONDON-" twenty times is 140 characters.
    const QString caption = QStringLiteral("LONDON-").repeated(20);
    // A 32-character caption is kept whole and the 140-character one is cut to the same first 32
    // characters; a space and the time follow either way.
    for (const auto& [prefix, shown] :
         {std::pair{caption.left(32), caption.left(32)}, std::pair{caption, caption.left(32)}}) {
        s.prefix = prefix;
        // ComposeClock yields the texts without drawing them; with gmt 0 and a UTC moment the zone
        // time equals the local 22:30:10.
        EXPECT_EQ(ComposeClock(s, At(2026, 12, 13, 22, 30, 10)).zone, shown + " 22:30:10")
            << prefix.size();
    }
}

// A roomy skin for the background options: the padding around the text is pure background.
ClockSkin RoomySkin()
{
    ClockSkin skin = PlainSkin();
    // Twelve pixels of padding on every side leave a band of pure background around the text for
    // the tests to sample.
    skin.padding = QMargins(12, 12, 12, 12);
    // A colour neither black nor white, so background can be told from text and from the plain
    // skin.
    skin.background = QColor(0x30, 0x60, 0x90);
    return skin;
}

TEST(ClockFace, TransparentBackgroundKeepsOnlyTheText)
{
    ClockSettings s = PlainSettings();
    s.transparentClock = true;
    s.borderClock = true;
    // The border is turned on as well, and still nothing may show outside the text.
    const QImage image = DrawClock(s, RoomySkin(), At(2026, 12, 13, 21, 5, 8));
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const bool inText =
                QRect(12, 12, image.width() - 24, image.height() - 24).contains(x, y);
            if (!inText) {
                // Fatal inside the loop: the first visible background pixel ends the test.
                ASSERT_EQ(qAlpha(pixel), 0) << x << "," << y;
            }
            // Counts fully opaque white pixels, which only the text can produce.
            opaque += qAlpha(pixel) == 255 && qGray(pixel) == 255;
        }
    EXPECT_GT(opaque, 20) << "the text is drawn";
}

TEST(ClockFace, GradientRunsAcrossOrDown)
{
    ClockSettings s = PlainSettings();
    s.gradientClock = true;
    s.color1 = QColor(255, 0, 0);
    s.color2 = QColor(0, 0, 255);
    // Sampling stays one pixel in from the edges, inside the 12-pixel padding, so no glyph falls
    // on the samples.
    for (bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        s.gradientHoriz = horizontal;
        const QImage image = DrawClock(s, RoomySkin(), At(2026, 12, 13, 21, 5, 8));
        const int w = image.width(), h = image.height();
        // (1,1) sits at the gradient's start and must be close to red in both directions.
        const QRgb start = image.pixel(1, 1);
        const QRgb acrossEnd = image.pixel(w - 2, 1);
        const QRgb downEnd = image.pixel(1, h - 2);
        EXPECT_GT(qRed(start), 240);
        EXPECT_LT(qBlue(start), 15);
        // The far pixel along the gradient's direction must be near blue, and the far pixel the
        // other way must keep the start's red within 25.
        const QRgb end = horizontal ? acrossEnd : downEnd;
        const QRgb same = horizontal ? downEnd : acrossEnd;
        EXPECT_GT(qBlue(end), 200);
        EXPECT_LT(qRed(end), 55);
        EXPECT_NEAR(qRed(same), qRed(start), 25) << "no change the other way";
    }
}

TEST(ClockFace, BorderLoweredOrRaised)
{
    ClockSettings s = PlainSettings();
    // Without a border the pixel on the left edge and the one five pixels in, both in the middle
    // row, are the same background.
    const QImage flat = DrawClock(s, RoomySkin(), At(2026, 12, 13, 21, 5, 8));
    EXPECT_EQ(flat.pixel(0, flat.height() / 2), flat.pixel(5, flat.height() / 2)) << "no border";
    s.borderClock = true;
    for (bool lowered : {true, false}) {
        SCOPED_TRACE(lowered ? "lowered" : "raised");
        s.lowBorder = lowered;
        const QImage image = DrawClock(s, RoomySkin(), At(2026, 12, 13, 21, 5, 8));
        ASSERT_EQ(image.size(), flat.size()) << "the border takes no room of its own";
        const int w = image.width(), h = image.height();
        // The four edge pixels, each sampled at the middle of its side.
        const int top = Gray(image, w / 2, 0), left = Gray(image, 0, h / 2);
        const int bottom = Gray(image, w / 2, h - 1), right = Gray(image, w - 1, h / 2);
        // A lowered border is darker at the top and left than at the bottom and right by more than
        // 40 grey levels, a raised one the reverse.
        if (lowered) {
            EXPECT_LT(top, bottom - 40);
            EXPECT_LT(left, right - 40);
        } else {
            EXPECT_GT(top, bottom + 40);
            EXPECT_GT(left, right + 40);
        }
        // Five pixels in, the border has given way to the same background as the borderless face.
        EXPECT_EQ(image.pixel(5, h / 2), flat.pixel(5, h / 2)) << "inside stays background";
    }
}

TEST(ClockFace, LonghornLayoutPutsTheDateBesideTheTime)
{
    ClockSettings s = PlainSettings();
    s.showDate = true;
    s.weekShow = true;
    // The same clock with date and week, first stacked in lines.
    const QImage stacked = DrawClock(s, PlainSkin(), At(2026, 12, 13, 21, 5, 8));
    s.lClockStyle = true;
    // The Longhorn style moves the date and week beside the time, so the face gets wider and
    // lower.
    const QImage longhorn = DrawClock(s, PlainSkin(), At(2026, 12, 13, 21, 5, 8));
    EXPECT_GT(longhorn.width(), stacked.width());
    EXPECT_LT(longhorn.height(), stacked.height());
    // The divider between the two blocks has the Longhorn colours.
    const int x = QFontMetrics(Mono(16)).horizontalAdvance(QStringLiteral("21:05:08")) + 5;
    // The divider runs from beginColor at the top row to endColor at the bottom row, each checked
    // within 3 levels in one channel.
    EXPECT_NEAR(QColor(longhorn.pixel(x, 0)).green(), s.beginColor.green(), 3);
    EXPECT_NEAR(QColor(longhorn.pixel(x, longhorn.height() - 1)).red(), s.endColor.red(), 3);
}

TEST(ClockFace, LayeredClockIsSlightlySeeThrough)
{
    ClockSettings s = PlainSettings();
    s.layeredTray = true;
    const QImage image = DrawClock(s, RoomySkin(), At(2026, 12, 13, 21, 5, 8));
    // The background must have an alpha of exactly 217 out of 255, so the layered face is
    // translucent without being clear.
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 217);
}

void WriteText(const QString& path, const QByteArray& text)
{
    // WriteOnly on a QFile also truncates, so a file written earlier is replaced whole.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(ClockFace, ChangedAreaHoldsExactlyTheDifferingPixels)
{
    // A 40 by 20 black reference, copied for each case before the listed pixels change.
    QImage before(40, 20, QImage::Format_ARGB32_Premultiplied);
    before.fill(Qt::black);
    // ChangedArea must give the bounding rectangle of the differing pixels: an empty rectangle
    // when none differ, the whole 40 by 20 when the opposite corners do, and for (30,2) and (12,9)
    // the rectangle from (12,2) to (30,9), 19 by 8.
    const struct
    {
        const char* name;
        std::vector<QPoint> changed;
        QRect expected;
    } cases[] = {
        {"nothing", {}, QRect()},
        {"one pixel", {{7, 3}}, QRect(7, 3, 1, 1)},
        {"the corners", {{0, 0}, {39, 19}}, QRect(0, 0, 40, 20)},
        {"two apart", {{30, 2}, {12, 9}}, QRect(QPoint(12, 2), QPoint(30, 9))},
    };
    for (const auto& c : cases) {
        QImage after = before.copy();
        for (const QPoint& p : c.changed)
            after.setPixel(p, qRgb(1, 0, 0));
        EXPECT_EQ(ChangedArea(before, after), c.expected) << c.name;
    }
    // With no earlier picture the whole new one counts as changed.
    EXPECT_EQ(ChangedArea(QImage(), before), before.rect()) << "nothing drawn before";
    // A width of 39 against 40 also makes the whole new picture changed, rather than comparing the
    // overlap.
    EXPECT_EQ(ChangedArea(before.copy(0, 0, 39, 20), before), before.rect()) << "resized";
}

TEST(ClockFace, OnlyAnOpaqueFaceNeedsNoAlpha)
{
    const ClockMoment moment = At(2026, 12, 13, 21, 5, 8);
    ClockSettings s = PlainSettings();
    // The plain skin's opaque black face with no see-through option needs no alpha channel.
    EXPECT_TRUE(IsOpaque(DrawClock(s, PlainSkin(), moment)));
    s.layeredTray = true;
    EXPECT_FALSE(IsOpaque(DrawClock(s, PlainSkin(), moment))) << "layered";
    s.layeredTray = false;
    s.transparentClock = true;
    EXPECT_FALSE(IsOpaque(DrawClock(s, PlainSkin(), moment))) << "transparent";
    ClockSkin glassy = PlainSkin();
    glassy.background = QColor(0, 0, 0, 128);
    // A skin background with alpha 128 is enough, even with plain settings.
    EXPECT_FALSE(IsOpaque(DrawClock(PlainSettings(), glassy, moment))) << "see-through skin";
}

TEST(ClockSkinFiles, MissingOrBrokenSkinDrawsTheBuiltInClock)
{
    // Four cases: Missing is never created, Empty has no skin.ini, Broken has one whose values do
    // not parse, and Damaged points at a picture with a bad chunk.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Broken"));
    WriteText(dir.filePath(QStringLiteral("Broken/skin.ini")),
              "[Skin]\nBackground=purple-ish\nPicture=../../etc/passwd\nPadding=a,b\n"
              "[Time]\nSize=huge\nColor=#12\n");
    QDir(dir.path()).mkpath(QStringLiteral("Empty"));
    // A picture whose text chunk states 1.9 GB: the reader would set that much aside.
    QDir(dir.path()).mkpath(QStringLiteral("Damaged"));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A valid 8 by 8 PNG is made in memory first.
        ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(&buffer, "png"));
    }
    // The 12 bytes go in just before the last 12, which in a PNG are its end chunk; they form a
    // chunk's four-byte length, the type "tEXt" and four bytes of text, and that length is the
    // size the comment above speaks of.
    png.insert(png.size() - 12, QByteArray("\x72\x5d\x0d\x25tEXtdate", 12));
    WriteText(dir.filePath(QStringLiteral("Damaged/back.png")), png);
    WriteText(dir.filePath(QStringLiteral("Damaged/skin.ini")), "[Skin]\nPicture=back.png\n");
    const ClockSettings s = PlainSettings();
    const ClockMoment moment = At(2026, 12, 13, 21, 5, 8);
    // The reference that all four skins must match pixel for pixel.
    const QImage builtIn = DrawClock(s, ClockSkin::BuiltIn(), moment);
    // Not blank: the built-in background and bright text.
    EXPECT_EQ(builtIn.pixel(1, 1), ClockSkin::BuiltIn().background.rgba());
    int bright = 0;
    for (int y = 0; y < builtIn.height(); ++y)
        for (int x = 0; x < builtIn.width(); ++x)
            bright += Gray(builtIn, x, y) > 200;
    EXPECT_GT(bright, 30);
    for (const char* name : {"Missing", "Empty", "Broken", "Damaged"}) {
        SCOPED_TRACE(name);
        const ClockSkin skin = ClockSkin::Load(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(SameImage(DrawClock(s, skin, moment), builtIn));
    }
    // An empty path falls back to the built-in skin too.
    EXPECT_TRUE(SameImage(DrawClock(s, ClockSkin::Load(QString()), moment), builtIn));
}

TEST(ClockSkinFiles, SkinFileGivesColoursSizesPaddingAndPicture)
{
    QTemporaryDir dir;
    QImage picture(20, 20, QImage::Format_ARGB32);
    picture.fill(QColor(0, 200, 0));
    picture.setPixel(0, 0, qRgb(200, 0, 0)); // a corner that must stay in its corner
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("back.png"))));
    // Lines end in CR LF; Padding is read as left, top, right and bottom, and the Time face and
    // size match Mono(16), so the text measures like Expected.
    WriteText(dir.filePath(QStringLiteral("skin.ini")),
              "[Skin]\r\nBackground=#102030\r\nPicture=back.png\r\nPictureMargins=2\r\n"
              "Padding=5,6,7,8\r\nAlign=left\r\n"
              "[Time]\r\nFace=DejaVu Sans Mono\r\nSize=16\r\nBold=0\r\nColor=#ffffff\r\n"
              "Shadow=none\r\n");
    const ClockSkin skin = ClockSkin::Load(dir.path());
    EXPECT_EQ(skin.background, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(skin.padding, QMargins(5, 6, 7, 8));
    const ClockSettings s = PlainSettings();
    const QImage image = DrawClock(s, skin, At(2026, 12, 13, 21, 5, 8));
    const QImage text = Expected(QStringLiteral("21:05:08"));
    // The padding adds 5 plus 7 to the width and 6 plus 8 to the height around the text.
    ASSERT_EQ(image.size(), text.size() + QSize(12, 14));
    // The picture covers the background: the red pixel stays at (0,0), while the far corner and
    // the top middle at row 2 are green, showing neither the skin's background colour nor a spread
    // of the red.
    EXPECT_EQ(image.pixel(0, 0), qRgb(200, 0, 0));
    EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1), qRgb(0, 200, 0));
    EXPECT_EQ(image.pixel(image.width() / 2, 2), qRgb(0, 200, 0));
}

TEST(ClockSkinFiles, SkinIsFoundByItsFolderNameAtAnyDepth)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Gold/Images")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Set/Deep/Blue")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Blue")));
    const QString root = dir.path();
    struct Case
    {
        const char* name;
        QString folder;
    };
    // Names are looked up in folders below root at any depth. "Blue" exists both right below root
    // and under Set/Deep, and the one right below wins; a wrong letter case, an unknown name,
    // "..", a name with a slash and the empty name all give an empty string.
    const Case cases[] = {
        {"Gold", root + QStringLiteral("/Gold")},
        {"Images", root + QStringLiteral("/Gold/Images")},
        {"Blue", root + QStringLiteral("/Blue")}, // right below wins
        {"Deep", root + QStringLiteral("/Set/Deep")},
        {"gold", QString()}, // letter case counts
        {"Missing", QString()},
        {"..", QString()},
        {"Gold/Images", QString()},
        {"", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // cleanPath on both sides makes the comparison ignore doubled or trailing separators.
        EXPECT_EQ(QDir::cleanPath(ClockSkin::Find(root, QString::fromUtf8(c.name))),
                  QDir::cleanPath(c.folder));
    }
    // Without a root nothing is found.
    EXPECT_EQ(ClockSkin::Find(QString(), QStringLiteral("Gold")), QString());
}

TEST(ClockSkinFiles, ShippedSkinsAreReadWithTheirOwnLook)
{
    // QUARVEL_PROGRAM_DIR is a string literal macro joined to "/skins" at compile time.
    const QDir skins(QStringLiteral(QUARVEL_PROGRAM_DIR "/skins"));
    const QStringList names = skins.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_GE(names.size(), 5);
    EXPECT_TRUE(names.contains(QStringLiteral("Gold"))) << "the default skin";
    const ClockSkin builtIn = ClockSkin::BuiltIn();
    const ClockMoment moment = At(2026, 12, 13, 21, 5, 8);
    // Default settings, not the plain ones, so each skin is seen with its own look.
    const QImage plain = DrawClock(ClockSettings(), builtIn, moment);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const ClockSkin skin = ClockSkin::Load(skins.filePath(name));
        // A time colour other than the built-in one shows the skin's own file was read rather than
        // the fallback.
        EXPECT_NE(skin.time.color, builtIn.time.color) << "skin.ini was read";
        const QImage image = DrawClock(ClockSettings(), skin, moment);
        EXPECT_FALSE(SameImage(image, plain));
        // Row 1 at the middle is background, and each shipped skin must paint it fully opaque.
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, 1)), 255) << "an opaque background";
    }
}

// A large slanted face with a shadow: its glyphs reach past their advances.
ClockSkin SlantedSkin()
{
    ClockSkin skin = PlainSkin();
    // A 40-pixel italic serif with a dark red shadow, right aligned, so glyphs lean past their
    // advance widths and the shadow reaches further still.
    QFont slanted(QStringLiteral("DejaVu Serif"));
    slanted.setPixelSize(40);
    slanted.setItalic(true);
    skin.time = TextStyle{slanted, Qt::yellow, Qt::darkRed};
    skin.align = Qt::AlignRight;
    return skin;
}

// The window keeps one cache for its whole life, through every skin and setting it is given,
// and redraws from it only the texts that changed: each face must be the one a fresh drawing
// gives, pixel for pixel.
TEST(ClockSkinFiles, KeptFacesDrawWhatAFreshDrawingDoes)
{
    const QDir skins(QStringLiteral(QUARVEL_PROGRAM_DIR "/skins"));
    // Each look changes a different part of the face: Longhorn with a -3.5 zone, 12-hour with
    // zeros, a layered vertical gradient, the same with another end colour, a see-through face,
    // uptime and the plain settings.
    ClockSettings longhorn;
    longhorn.lClockStyle = true;
    longhorn.showZone = true;
    longhorn.gmt = -3.5;
    ClockSettings twelve;
    twelve.englishTime = true;
    twelve.showZero = true;
    twelve.bigDate = false;
    ClockSettings layered;
    layered.layeredTray = true;
    layered.gradientClock = true;
    layered.gradientHoriz = false;
    ClockSettings otherColour = layered; // the same texts in the same places on another backdrop
    otherColour.color2 = Qt::darkGreen;
    ClockSettings seeThrough;
    seeThrough.transparentClock = true;
    ClockSettings uptime;
    uptime.mode = 1;
    const std::vector<ClockSettings> looks = {ClockSettings(), longhorn,   twelve, layered,
                                              otherColour,     seeThrough, uptime, PlainSettings()};
    std::vector<std::pair<std::string, ClockSkin>> faces;
    for (const QString& name : {QStringLiteral("Gold"), QStringLiteral("Night")})
        faces.emplace_back(name.toStdString(), ClockSkin::Load(skins.filePath(name)));
    faces.emplace_back("slanted", SlantedSkin());
    // One cache serves 3 ratios, 3 faces, 8 looks and 10 moments, 720 drawings in all, so whatever
    // it keeps must be told apart by ratio, skin and settings.
    ClockFaceCache cache;
    // The fractional ratio 1.5 comes after faces were kept at 2.
    for (const qreal ratio : {1.0, 2.0, 1.5})
        for (const auto& [name, skin] : faces)
            for (std::size_t look = 0; look < looks.size(); ++look)
                for (int second = 55; second < 65; ++second) {
                    // The seventh argument gives uptimes from 3645 to 3654 seconds, so the uptime
                    // look changes every step.
                    const ClockMoment moment =
                        At(2026, 12, 31, 23, 59 + second / 60, second % 60, 3590 + second);
                    SCOPED_TRACE(name + " look " + std::to_string(look) + " second " +
                                 std::to_string(second) + " ratio " + std::to_string(ratio));
                    // The same settings drawn through the kept cache and drawn fresh must agree.
                    EXPECT_TRUE(SameImage(DrawClock(looks[look], skin, moment, cache, ratio),
                                          DrawClock(looks[look], skin, moment, ratio)));
                }
}

// The distinct colours in a picture: a picture scaled up pixel by pixel has no more than its
// original, and smoothing adds only blends of neighbours.
std::size_t Colours(const QImage& image)
{
    // Converted to ARGB32, where each pixel is one 32-bit QRgb, so a scan line can be read as an
    // array of them.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // The set drops repeats, so its size is the count of distinct colours.
    std::set<QRgb> colours;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        colours.insert(line, line + argb.width());
    }
    return colours.size();
}

// How many pixels of two pictures of one size differ.
qint64 Differing(const QImage& a, const QImage& b)
{
    // Reads the second picture at the first one's coordinates, so it must be at least that large.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    qint64 n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            n += x.pixel(col, row) != y.pixel(col, row);
    return n;
}

// The mean difference of the colour channels, 0 to 255.
double MeanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            // Alpha is left out; only red, green and blue are compared.
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    // Averaged over three channels per pixel: a 1 by 1 pair differing by 30 in red only gives 10.
    return sum / (3.0 * x.width() * x.height());
}

// A small picture with a colour of its own in each pixel, stretched over the whole face.
ClockSkin PictureSkin()
{
    ClockSkin skin = RoomySkin();
    QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
    // Red runs 40, 100, 160, 220 across and green 200, 150, 100, 50 down, with blue 120, so all 16
    // pixels differ.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixel(x, y, qRgb(40 + 60 * x, 200 - 50 * y, 120));
    // Stretched over the roomy face, so any smoothing between its pixels shows in the result.
    skin.picture = picture;
    return skin;
}

// On a screen of two device pixels to the logical one the clock is drawn at that resolution,
// not drawn at one and doubled: the texts' edges, the gradient and a stretched picture have
// shades a doubled picture cannot have, while the clock keeps its size and its layout.
TEST(ClockFaceScaled, TwiceThePixelsShowDetailADoubledClockCannotHave)
{
    ClockSettings gradient = PlainSettings();
    gradient.gradientClock = true;
    gradient.gradientHoriz = true;
    gradient.color1 = QColor(255, 0, 0);
    gradient.color2 = QColor(0, 0, 255);
    ClockSettings full = PlainSettings();
    full.showDate = true;
    full.weekShow = true;
    full.borderClock = true;
    const QDir skins(QStringLiteral(QUARVEL_PROGRAM_DIR "/skins"));
    struct Case
    {
        const char* name;
        ClockSettings settings;
        ClockSkin skin;
    };
    // Plain text, a gradient, a stretched picture, the shipped Gold skin and the built-in skin,
    // the last two with date, week and border.
    const Case cases[] = {
        {"text", PlainSettings(), PlainSkin()},
        {"gradient", gradient, RoomySkin()},
        {"picture", PlainSettings(), PictureSkin()},
        {"shipped skin", full, ClockSkin::Load(skins.filePath(QStringLiteral("Gold")))},
        {"built-in skin", full, ClockSkin::BuiltIn()},
    };
    const ClockMoment moment = At(2026, 12, 13, 21, 5, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage one = DrawClock(c.settings, c.skin, moment);
        const QImage two = DrawClock(c.settings, c.skin, moment, 2.0);
        // Twice as many device pixels each way, with a ratio of 2 that gives it the same logical
        // size as the 1x face.
        ASSERT_EQ(two.size(), one.size() * 2);
        EXPECT_EQ(two.devicePixelRatio(), 2.0);
        EXPECT_EQ(two.deviceIndependentSize(), QSizeF(one.size()));
        // Two ways of enlarging the 1x face: copying each pixel into a 2 by 2 block, and
        // smoothing.
        const QImage doubled =
            one.scaled(two.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QImage smoothed =
            one.scaled(two.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const qint64 pixels = qint64(two.width()) * two.height();
        // The 2x face must differ from each enlargement in more than one pixel of 50.
        EXPECT_GT(Differing(two, doubled), pixels / 50);
        EXPECT_GT(Differing(two, smoothed), pixels / 50);
        // It must also hold more than a quarter again as many colours, such as more than 125 when
        // the 1x face has 100.
        EXPECT_GT(Colours(two), Colours(one) + Colours(one) / 4);
        // The same clock, only finer: brought down to one pixel it is close to the 1x one.
        const QImage down = two.scaled(one.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Scaled back down it must stay within 12 levels on average of the 1x face, so the layout
        // and colours are unchanged.
        EXPECT_LT(MeanDifference(down, one), 12.0);
    }
}

// A skin may bring its picture with twice the pixels beside it ("name@2x.png"): a dense screen
// shows that one, others the plain one; one of the wrong size is not used.
TEST(ClockFaceScaled, ASkinsLargerPictureIsUsedOnDenseScreens)
{
    QTemporaryDir dir;
    // The plain picture: green with one red corner pixel.
    QImage picture(20, 20, QImage::Format_ARGB32);
    picture.fill(QColor(0, 200, 0));
    picture.setPixel(0, 0, qRgb(200, 0, 0));
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("back.png"))));
    // The larger picture: blue with a yellow corner and a cyan pixel beside it at (1,1).
    QImage large(40, 40, QImage::Format_ARGB32);
    large.fill(QColor(0, 0, 200));
    large.setPixel(0, 0, qRgb(200, 200, 0));
    large.setPixel(1, 1, qRgb(0, 200, 200));
    WriteText(dir.filePath(QStringLiteral("skin.ini")),
              "[Skin]\r\nPicture=back.png\r\nPictureMargins=2\r\n");
    const ClockSettings s = PlainSettings();
    const ClockMoment moment = At(2026, 12, 13, 21, 5, 8);
    struct Case
    {
        const char* name;
        QSize largeSize; // empty: no larger picture
        qreal ratio;
        QRgb corner, middle;
        std::optional<QRgb> beside; // none: a blend, as the small picture is smoothed
    };
    // Without a larger picture the plain one is stretched at ratio 2, so (1,1) blends red and
    // green; at ratio 1 the larger one is ignored; at ratio 2 a 40 by 40 one is used as it is; a
    // 41 by 40 one is not used.
    const Case cases[] = {
        {"no larger picture at 2", {}, 2.0, qRgb(200, 0, 0), qRgb(0, 200, 0), std::nullopt},
        {"larger picture at 1", {40, 40}, 1.0, qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 200, 0)},
        {"larger picture at 2",
         {40, 40},
         2.0,
         qRgb(200, 200, 0),
         qRgb(0, 0, 200),
         qRgb(0, 200, 200)},
        {"larger picture of the wrong size",
         {41, 40},
         2.0,
         qRgb(200, 0, 0),
         qRgb(0, 200, 0),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first so a picture from the previous case cannot be picked up; removing a file
        // that is not there just fails.
        QFile::remove(dir.filePath(QStringLiteral("back@2x.png")));
        if (!c.largeSize.isEmpty()) {
            ASSERT_TRUE(
                large.scaled(c.largeSize).save(dir.filePath(QStringLiteral("back@2x.png"))));
        }
        // The skin is loaded again for each case so it sees the current files.
        const QImage image = DrawClock(s, ClockSkin::Load(dir.path()), moment, c.ratio);
        EXPECT_EQ(image.pixel(0, 0), c.corner);
        if (c.beside) {
            EXPECT_EQ(image.pixel(1, 1), *c.beside);
        } else {
            EXPECT_NE(image.pixel(1, 1), qRgb(200, 0, 0));
            EXPECT_NE(image.pixel(1, 1), qRgb(0, 200, 0));
        }
        // The top middle shows the picture's body colour, green from the plain picture or blue
        // from the larger one.
        EXPECT_EQ(image.pixel(image.width() / 2, 3), c.middle);
    }
}

// The cut of a see-through clock, in logical pixels, holds every device pixel drawn and no
// logical pixel without one.
TEST(ClockFaceScaled, TheDrawnAreaHoldsWhatIsDrawnAtEveryRatio)
{
    ClockSettings s = PlainSettings();
    s.transparentClock = true;
    s.showDate = true;
    // A slanted face with its shadow at three ratios, one of them fractional.
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = DrawClock(s, SlantedSkin(), At(2026, 12, 13, 21, 5, 8), ratio);
        const QRegion area = DrawnArea(image);
        // The image's size in logical pixels: its device size divided by the ratio.
        const QSize logical = image.deviceIndependentSize().toSize();
        ASSERT_FALSE(area.isEmpty());
        // The area stays inside the logical face.
        EXPECT_TRUE(QRegion(QRect(QPoint(0, 0), logical)).contains(area.boundingRect()));
        // A one-bit mask of the logical pixels that at least one drawn device pixel falls in.
        QImage drawn(logical, QImage::Format_Mono);
        drawn.fill(0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 127) {
                    // Device to logical by dividing and truncating: at ratio 1.5 device x 4 maps
                    // to logical 2, as 4 / 1.5 is 2.67.
                    const QPoint at(int(x / ratio), int(y / ratio));
                    ASSERT_TRUE(area.contains(at)) << x << "," << y;
                    drawn.setPixel(at, 1);
                }
        qint64 inArea = 0;
        // Iterating a QRegion yields its rectangles, whose right and bottom are inclusive.
        for (const QRect& r : area)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    // Each logical pixel in the area must hold at least one drawn device pixel.
                    ASSERT_EQ(drawn.pixelIndex(x, y), 1) << "nothing drawn at " << x << "," << y;
                    ++inArea;
                }
        // The area must also cover less than half the face, so it is a cut around the text rather
        // than the whole rectangle.
        EXPECT_LT(inArea, qint64(logical.width()) * logical.height() / 2);
    }
}

} // namespace
} // namespace quarvel
