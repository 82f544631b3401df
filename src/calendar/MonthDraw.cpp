// SPDX-License-Identifier: GPL-3.0-or-later
#include "calendar/MonthDraw.h"

#include "base/DateTime.h"
#include "base/PngCheck.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace quarvel {

namespace {

// How far from the picture's origin a skin may place or space anything: beyond every picture and
// every text (fonts are held to 1000 points), and small enough that no sum below overflows.
constexpr std::int32_t kFarthest = 16 * kMaxSkinSide;

// The skin's places and distances held to kFarthest: farther ones draw nothing either way.
CalendarStyle HeldToPicture(CalendarStyle s)
{
    // Example: a DayIncX of 1000000 becomes kFarthest, so DayX plus six increments still fits in
    // int.
    for (std::int32_t* value : {&s.CurWidth, &s.CurHeight, &s.CurHorOff, &s.CurVerOff, &s.MonthX,
                                &s.MonthY, &s.WeekX, &s.WeekY, &s.WeekNX, &s.WeekNY, &s.DayX,
                                &s.DayY, &s.DayIncX, &s.DayIncY, &s.WeekInc, &s.WeekNInc})
        *value = std::clamp(*value, -kFarthest, kFarthest);
    return s;
}

QColor ColorOf(std::int32_t bgr)
{
    // The value is 0x00BBGGRR with red in the low byte, so 0x0000FF is pure red and 0xFF0000 is
    // pure blue.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QFont FontOf(const QString& face, std::int32_t size, std::uint8_t style)
{
    QFont font(face);
    // Sizes are points; the surfaces are 96 dots per inch.
    if (size > 0 && size <= 1000)
        font.setPointSize(size);
    font.setBold(style & fsBold);
    font.setItalic(style & fsItalic);
    font.setUnderline(style & fsUnderline);
    font.setStrikeOut(style & fsStrikeOut);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    return font;
}

// One text element: shadow copy first, then the main copy, each only when its colour is not -1.
void DrawText(QPainter& p, int x, int y, const QString& text, std::int32_t main,
              std::int32_t shadow)
{
    // drawText takes the baseline, so adding the ascent turns the skin's top-edge y into a
    // baseline. The shadow sits one pixel to the right and one pixel down.
    const int ascent = p.fontMetrics().ascent();
    if (shadow != -1) {
        p.setPen(ColorOf(shadow));
        p.drawText(x + 1, y + 1 + ascent, text);
    }
    if (main != -1) {
        p.setPen(ColorOf(main));
        p.drawText(x, y + ascent, text);
    }
}

void DrawTitle(QPainter& p, int pictureWidth, const MonthPage& page, const CalendarStyle& s,
               const LocaleInfo& locale)
{
    p.setFont(FontOf(s.FontMonth, s.SizeMonth, s.StyleMonth));
    // value() gives an empty name for a missing entry rather than failing.
    const QString title =
        locale.longMonthNames.value(page.month - 1) + QLatin1Char(' ') + QString::number(page.year);
    const int w = p.fontMetrics().horizontalAdvance(title);
    int x = 0;
    // Example for "r": a picture 300 wide, MonthX 10 and a title 80 wide give x 210, so MonthX is
    // measured from the right edge. Any other MonthAlign draws no title.
    if (s.MonthAlign == QLatin1String("r"))
        x = pictureWidth - s.MonthX - w;
    else if (s.MonthAlign == QLatin1String("l"))
        x = s.MonthX;
    else if (s.MonthAlign == QLatin1String("c"))
        x = s.MonthX - w / 2;
    else
        return;
    DrawText(p, x, s.MonthY, title, s.ColorMonth, s.ColorMonth2);
}

void DrawWeekdayNames(QPainter& p, const MonthPage& page, const CalendarStyle& s,
                      const LocaleInfo& locale)
{
    p.setFont(FontOf(s.FontWeek, s.SizeWeek, s.StyleWeek));
    // d counts from 1 into shortDayNames. Monday-first starts at the second entry, and d wraps
    // from 7 back to 1.
    int d = page.mondayFirst ? 2 : 1;
    for (int i = 0; i < 7; ++i) {
        DrawText(p, s.WeekX + i * s.WeekInc, s.WeekY, locale.shortDayNames.value(d - 1),
                 s.ColorWeek, s.ColorWeek2);
        d = d == 7 ? 1 : d + 1;
    }
}

// Column of the first day in row 0, plus one (1 to 7).
int LeadOf(const MonthPage& page)
{
    // Example: if the 1st has DayOfWeek 3, Sunday-first gives lead 3, so two days of the previous
    // month lead the row. Monday-first gives lead 2. DayOfWeek 1 becomes column 7 when weeks start
    // on Monday.
    const int lead = DayOfWeek(EncodeDate(page.year, page.month, 1));
    if (!page.mondayFirst)
        return lead;
    return lead == 1 ? 7 : lead - 1;
}

bool IsTodaysMonth(const MonthPage& page)
{
    return page.today.year == page.year && page.today.month == page.month;
}

// Filled with `fill`, outlined in `border`; right and bottom edges not included.
void DrawTodayMark(QPainter& p, const MonthPage& page, const CalendarStyle& s, int lead)
{
    if (!IsTodaysMonth(page) || s.CurColor == -1 || s.CurBorderColor == -1)
        return;
    // The cell index counts from row 0, column 0. Lead 3 and day 13 give cell 14, which is column
    // 0 of row 2.
    const int cell = lead - 1 + page.today.day - 1;
    const int x = s.DayX + (cell % 7) * s.DayIncX;
    const int y = s.DayY + (cell / 7) * s.DayIncY;
    // The box starts two pixels left of the day's x plus CurHorOff.
    const int left = x + s.CurHorOff - 2;
    const int top = y + s.CurVerOff;
    const int right = x + s.CurHorOff + s.CurWidth;
    const int bottom = y + s.CurVerOff + s.CurHeight;
    // Empty or inverted boxes draw nothing.
    if (right <= left || bottom <= top)
        return;
    // The whole box is filled with the border colour, then an area inset by one pixel is filled
    // with CurColor. That leaves a one-pixel outline whenever the box is larger than 2 by 2.
    p.fillRect(QRect(left, top, right - left, bottom - top), ColorOf(s.CurBorderColor));
    if (right - left > 2 && bottom - top > 2)
        p.fillRect(QRect(left + 1, top + 1, right - left - 2, bottom - top - 2),
                   ColorOf(s.CurColor));
}

void DrawWeekNumber(QPainter& p, const MonthPage& page, const CalendarStyle& s, int row, int n)
{
    // n is the first in-month day number of the row. Sunday-first takes the day after it, which
    // stays inside the month because DrawRows calls this only while n < days.
    const double date = page.mondayFirst ? EncodeDate(page.year, page.month, n)
                                         : EncodeDate(page.year, page.month, n + 1);
    p.setFont(FontOf(s.FontNWeek, s.SizeNWeek, s.StyleNWeek));
    DrawText(p, s.WeekNX, s.WeekNY + row * s.WeekNInc, QString::number(IsoWeekNumber(date)),
             s.ColorNWeek, s.ColorNWeek2);
}

void DrawRows(QPainter& p, const MonthPage& page, const CalendarStyle& s, int lead)
{
    const int days = DaysInMonth(page.year, page.month);
    // January's leading days come from December of the year before.
    const int previousDays =
        page.month == 1 ? DaysInMonth(page.year - 1, 12) : DaysInMonth(page.year, page.month - 1);
    const QFont dayFont = FontOf(s.FontDay, s.SizeDay, s.StyleDay);
    int n = 1;
    // Six rows of seven cells are always drawn: leading days of the previous month, then the month
    // itself, then days of the next month.
    for (int r = 0; r < 6; ++r) {
        if (n < days)
            DrawWeekNumber(p, page, s, r, n);
        p.setFont(dayFont);
        for (int c = 0; c < 7; ++c) {
            const int x = s.DayX + c * s.DayIncX;
            const int y = s.DayY + r * s.DayIncY;
            if (r == 0 && c < lead - 1) {
                // Example: lead 3 and a previous month of 30 days give 29 and 30 in columns 0 and
                // 1.
                DrawText(p, x, y, QString::number(previousDays - (lead - 2 - c)), s.ColorDisDay,
                         s.ColorDisDay2);
                continue;
            }
            const bool inMonth = n <= days;
            // Past the month's end n keeps counting, so n - days numbers the next month from 1.
            const QString text = QString::number(inMonth ? n : n - days);
            // One-digit numbers move right by half their own width, while two-digit numbers stay
            // at x.
            const int shift = text.size() == 1 ? p.fontMetrics().horizontalAdvance(text) / 2 : 0;
            if (!inMonth)
                DrawText(p, x + shift, y, text, s.ColorDisDay, s.ColorDisDay2);
            else if (IsTodaysMonth(page) && n == page.today.day)
                DrawText(p, x + shift, y, text, s.ColorToday, s.ColorToday2);
            else
                DrawText(p, x + shift, y, text, s.ColorDay, s.ColorDay2);
            ++n;
        }
    }
}

// Premultiplies with rounding down, as the window expects its picture.
QRgb Premultiplied(QRgb colour, int alpha)
{
    // Integer division rounds down, so red 200 at alpha 128 gives 100.
    return qRgba(qRed(colour) * alpha / 255, qGreen(colour) * alpha / 255,
                 qBlue(colour) * alpha / 255, alpha);
}

QImage Decode(QIODevice& device, QString& error)
{
    if (!PngChunksFit(device)) {
        error = QStringLiteral("Картинка не является полным файлом PNG.");
        return {};
    }
    QImageReader reader(&device, "png");
    // The png reader is used even when the content looks like another format.
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead()) {
        error = QStringLiteral("Картинка не является файлом PNG.");
        return {};
    }
    const QSize size = reader.size();
    // The size is checked from the reader before read(), so an oversized picture is refused before
    // its pixels are decoded.
    if (size.width() > kMaxSkinSide || size.height() > kMaxSkinSide) {
        error = QStringLiteral("Картинка слишком велика (%1 x %2).")
                    .arg(size.width())
                    .arg(size.height());
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        error = QStringLiteral("Картинку не удаётся прочитать: %1").arg(reader.errorString());
        return {};
    }
    return image;
}

} // namespace

void DrawMonth(QPainter& painter, int pictureWidth, const MonthPage& page,
               const CalendarStyle& style, const LocaleInfo& locale)
{
    // Months outside 1 to 12 and years outside 1 to 9999 draw nothing.
    if (page.month < 1 || page.month > 12 || page.year < 1 || page.year > 9999)
        return;
    const CalendarStyle held = HeldToPicture(style);
    // save and restore leave the caller's painter as it was.
    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    // The width is held too, so a right-aligned title's x stays within the same bounds as the
    // other positions.
    DrawTitle(painter, std::min(pictureWidth, kFarthest), page, held, locale);
    DrawWeekdayNames(painter, page, held, locale);
    // The today mark is drawn before the day numbers, so the numbers lie on top of it.
    const int lead = LeadOf(page);
    DrawTodayMark(painter, page, held, lead);
    DrawRows(painter, page, held, lead);
    painter.restore();
}

QImage ComposeCalendar(const QImage& skin, const MonthPage& page, const CalendarStyle& style,
                       const LocaleInfo& locale)
{
    // The month on a clear layer of its own: its alpha tells which pixels the drawing touched.
    QImage layer(skin.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        DrawMonth(p, skin.width(), page, style, locale);
    }
    // The layer over the skin's colours taken as opaque: the colours of the touched pixels.
    QImage colours = skin.convertToFormat(QImage::Format_RGB32)
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&colours);
        p.drawImage(0, 0, layer);
    }
    // This keeps the skin's own alpha for each pixel, and it is used for the pixels the month did
    // not touch.
    const QImage alpha = skin.convertToFormat(QImage::Format_ARGB32);
    const bool skinHasAlpha = skin.hasAlphaChannel();
    QImage picture(skin.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < skin.height(); ++y) {
        const auto* touched = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        const auto* colour = reinterpret_cast<const QRgb*>(colours.constScanLine(y));
        const auto* original = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < skin.width(); ++x) {
            // Touched pixels become opaque, and so does every pixel of a skin without alpha; other
            // pixels keep the skin's alpha. Example: text over a fully clear skin pixel makes that
            // pixel opaque in the blended colour.
            const int a = !skinHasAlpha || qAlpha(touched[x]) > 0 ? 255 : qAlpha(original[x]);
            out[x] = Premultiplied(colour[x], a);
        }
    }
    return picture;
}

QImage DecodeSkinPicture(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Картинку не удаётся открыть: %1").arg(file.errorString());
        return {};
    }
    return Decode(file, error);
}

QImage DecodeSkinPicture(const QByteArray& bytes, QString& error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // The bytes are opened read-only and then decoded the same way as a file.
    buffer.open(QIODevice::ReadOnly);
    return Decode(buffer, error);
}

} // namespace quarvel
