// SPDX-License-Identifier: GPL-3.0-or-later
// Calendar skins: the picture with its buttons, the description that places the month on it,
// and an overlay that draws the description over the picture for checking by eye.
#include "Art.h"

#include <QDate>
#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quarvel::art {
namespace {

using namespace palette;

// Packs a colour as 0x00BBGGRR with red in the low byte; deep (0x16, 0x64, 0x98) becomes 0x986416,
// written as 9987094.
int bgr(const QColor& c)
{
    return c.red() + 256 * c.green() + 65536 * c.blue();
}

// Reverses bgr from the low three bytes; -1 would come out white, so skinText tests for -1 before
// calling this.
QColor fromBgr(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Geometry shared by the three skins: a 262 x 240 picture, the body inset for its shadow.
constexpr int pictureW = 262, pictureH = 240;
// The half-pixel offsets put the antialiased 1-pixel outline on whole pixels; the body ends at
// 227.5, leaving room below for the shadow, which is shifted 3 down and blurred.
const QRectF body(10.5, 8.5, 241, 219);

// Places the parts on the picture that drawPicture paints: weekday names in the band from y 43,
// week numbers in the left column, and a 7 x 6 day grid from (46, 66) in 29 x 20 steps, whose last
// cell starts at (220, 166), above the divider at 186.5. Each skin function then sets fonts and
// colours.
CalendarSkin layout(const QString& name)
{
    CalendarSkin s;
    s.name = name;
    s.width = pictureW;
    s.height = pictureH;
    s.monthAlign = "c";
    s.monthX = pictureW / 2;
    s.monthY = 16;
    s.weekX = 45;
    s.weekY = 47;
    s.weekInc = 29;
    s.weekNX = 19;
    s.weekNY = 68;
    s.weekNInc = 20;
    s.dayX = 46;
    s.dayY = 66;
    s.dayIncX = 29;
    s.dayIncY = 20;
    // The today cursor, which sampleMonth draws around the day's anchor, offset by curHorOff and
    // curVerOff.
    s.curWidth = 22;
    s.curHeight = 18;
    s.curHorOff = -3;
    s.curVerOff = -1;
    s.sizeDay = 9;
    s.sizeMonth = 11;
    s.sizeWeek = 8;
    s.sizeNWeek = 7;
    // Rectangles are left, top, width, height: three buttons in the bottom strip, close in the
    // title band.
    s.butBack = QRect(18, 195, 28, 24);
    s.butCenter = QRect(96, 195, 70, 24);
    s.butForw = QRect(216, 195, 28, 24);
    s.butClose = QRect(224, 14, 22, 22);
    return s;
}

// A second colour of -1 means no shadow copy in skinText; here only the month title and today's
// date get one, in ink.
CalendarSkin vista2()
{
    CalendarSkin s = layout("Vista2");
    s.fontDay = s.fontMonth = s.fontWeek = s.fontNWeek = "DejaVu Sans";
    s.styleMonth = "b";
    s.styleWeek = "b";
    s.colorDay = bgr(ink);
    s.colorDay2 = -1;
    s.colorDisDay = bgr(grey);
    s.colorDisDay2 = -1;
    s.colorMonth = bgr(Qt::white);
    s.colorMonth2 = bgr(ink);
    s.colorToday = bgr(Qt::white);
    s.colorToday2 = bgr(ink);
    s.colorWeek = bgr(deep);
    s.colorWeek2 = -1;
    s.colorNWeek = bgr(mid.darker(115));
    s.colorNWeek2 = -1;
    s.curColor = bgr(mid);
    s.curBorderColor = bgr(deep);
    return s;
}

const QColor darkBody{0x26, 0x28, 0x2E};
const QColor darkBand{0x38, 0x3B, 0x44};
const QColor darkText{0xE6, 0xE6, 0xE8};

// Light day numbers get a near-black shadow copy; today's date is dark with no shadow, over a
// cursor filled with mid.
CalendarSkin dark()
{
    CalendarSkin s = layout("Dark");
    s.fontDay = s.fontMonth = s.fontWeek = s.fontNWeek = "DejaVu Sans";
    s.styleMonth = "b";
    s.colorDay = bgr(darkText);
    s.colorDay2 = bgr(QColor(0x10, 0x10, 0x12));
    s.colorDisDay = bgr(QColor(0x6C, 0x6F, 0x78));
    s.colorDisDay2 = -1;
    s.colorMonth = bgr(mid.lighter(120));
    s.colorMonth2 = bgr(QColor(0x10, 0x10, 0x12));
    s.colorToday = bgr(QColor(0x10, 0x20, 0x2C));
    s.colorToday2 = -1;
    s.colorWeek = bgr(mid);
    s.colorWeek2 = -1;
    s.colorNWeek = bgr(QColor(0x8A, 0x8D, 0x96));
    s.colorNWeek2 = -1;
    s.curColor = bgr(mid);
    s.curBorderColor = bgr(light);
    return s;
}

const QColor paperRed{0xB0, 0x3A, 0x2E};
const QColor paperInk{0x3B, 0x2F, 0x2A};

// Left-aligns the title at x 22 instead of centring it; sampleMonth and calendarOverlay both read
// monthAlign.
CalendarSkin paperSkin()
{
    CalendarSkin s = layout("Paper");
    s.fontDay = s.fontMonth = s.fontWeek = s.fontNWeek = "DejaVu Serif";
    s.monthAlign = "l";
    s.monthX = 22;
    s.styleMonth = "b";
    s.styleWeek = "i";
    s.styleNWeek = "i";
    s.colorDay = bgr(paperInk);
    s.colorDay2 = -1;
    s.colorDisDay = bgr(QColor(0xB9, 0xAF, 0xA3));
    s.colorDisDay2 = -1;
    s.colorMonth = bgr(Qt::white);
    s.colorMonth2 = bgr(paperRed.darker(160));
    s.colorToday = bgr(paperRed.darker(130));
    s.colorToday2 = -1;
    s.colorWeek = bgr(paperRed);
    s.colorWeek2 = -1;
    s.colorNWeek = bgr(QColor(0x8C, 0x7B, 0x6B));
    s.colorNWeek2 = -1;
    s.curColor = bgr(QColor(0xF3, 0xD9, 0xA4));
    s.curBorderColor = bgr(paperRed);
    return s;
}

// A soft shadow: the body's shape blurred by three box passes, a little lower than the body.
QImage shadow(const QPainterPath& shape, int w, int h)
{
    // Draws the shape in black onto a clear picture, 3 pixels lower, so only its alpha channel
    // matters from here on.
    QImage mask = blank(w, h);
    {
        QPainter p(&mask);
        prepare(p);
        p.translate(0, 3);
        p.fillPath(shape, Qt::black);
    }
    std::vector<float> a(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[static_cast<size_t>(y * w + x)] = static_cast<float>(qAlpha(mask.pixel(x, y)));
    // Radius 3 gives a 7-pixel box; three passes of horizontal then vertical averaging approximate
    // a Gaussian blur.
    const int r = 3;
    std::vector<float> tmp(a.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float sum = 0;
                for (int k = -r; k <= r; ++k)
                    sum += a[static_cast<size_t>(y * w + std::clamp(x + k, 0, w - 1))];
                tmp[static_cast<size_t>(y * w + x)] = sum / (2 * r + 1);
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float sum = 0;
                for (int k = -r; k <= r; ++k)
                    sum += tmp[static_cast<size_t>(std::clamp(y + k, 0, h - 1) * w + x)];
                a[static_cast<size_t>(y * w + x)] = sum / (2 * r + 1);
            }
    }
    QImage out = blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Scales to 45 percent opacity with rounding: a fully covered pixel, 255, gives 255 *
            // 0.45 + 0.5 = 115.25, so alpha 115.
            const int alpha = static_cast<int>(a[static_cast<size_t>(y * w + x)] * 0.45f + 0.5f);
            out.setPixel(x, y, qRgba(0, 0, 0, alpha));
        }
    return out;
}

// A two-segment chevron 7 wide and 12 high, centred in the box, pointing left when left is true;
// for butBack, centred at (32, 207), it runs (35.5, 201), (28.5, 207), (35.5, 213).
QPainterPath arrow(const QRectF& box, bool left)
{
    const QPointF c = box.center();
    QPainterPath path;
    const qreal dx = left ? 3.5 : -3.5;
    path.moveTo(c.x() + dx, c.y() - 6);
    path.lineTo(c.x() - dx, c.y());
    path.lineTo(c.x() + dx, c.y() + 6);
    return path;
}

// Colours of one skin's picture, filled positionally by calendarPicture and drawPaper, so their
// order must follow the fields; only the default look passes glossy as true.
struct Look
{
    QColor bodyTop, bodyBottom, outline, band, bandTop, weekBand, weekColumn, button, buttonEdge,
        glyph, close;
    bool glossy = false;
};

// Faces of the three push buttons come first, each a rounded rectangle shaded lighter at the top,
// then the glyphs over them, then the round close button.
void drawButtons(QPainter& p, const CalendarSkin& s, const Look& look)
{
    for (const QRect& r : {s.butBack, s.butCenter, s.butForw}) {
        QPainterPath face;
        face.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        QLinearGradient fill(0, r.top(), 0, r.bottom());
        fill.setColorAt(0, look.button.lighter(112));
        fill.setColorAt(1, look.button);
        p.setBrush(fill);
        p.setPen(QPen(look.buttonEdge, 1));
        p.drawPath(face);
    }
    stroke(p, arrow(s.butBack, true), look.glyph, 2.2);
    stroke(p, arrow(s.butForw, false), look.glyph, 2.2);
    // "Today": a small calendar sheet with a dot on one day.
    const QPointF c = QRectF(s.butCenter).center();
    QPainterPath sheet;
    sheet.addRoundedRect(QRectF(c.x() - 8, c.y() - 7, 16, 14), 2, 2);
    // The last face's gradient is still the brush; without this the sheet outline would be filled.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(look.glyph, 1.6));
    p.drawPath(sheet);
    p.drawLine(QPointF(c.x() - 8, c.y() - 3), QPointF(c.x() + 8, c.y() - 3));
    p.setPen(Qt::NoPen);
    p.setBrush(look.glyph);
    p.drawEllipse(QPointF(c.x() + 2.5, c.y() + 2), 2.2, 2.2);
    // Close: a cross in a round face.
    const QRectF close = QRectF(s.butClose).adjusted(1, 1, -1, -1);
    p.setBrush(look.close);
    p.setPen(QPen(look.close.darker(140), 1));
    p.drawEllipse(close);
    const QPointF cc = close.center();
    QPainterPath cross;
    cross.moveTo(cc + QPointF(-4, -4));
    cross.lineTo(cc + QPointF(4, 4));
    cross.moveTo(cc + QPointF(4, -4));
    cross.lineTo(cc + QPointF(-4, 4));
    stroke(p, cross, Qt::white, 2);
}

// Starts from the shadow picture so the body is painted over its own shadow; the bands are clipped
// to the rounded body so they keep its corners, and clipping is off again before the buttons.
QImage drawPicture(const CalendarSkin& s, const Look& look)
{
    QPainterPath shape;
    shape.addRoundedRect(body, 12, 12);
    QImage image = shadow(shape, s.width, s.height);
    QPainter p(&image);
    prepare(p);
    QLinearGradient fill(0, body.top(), 0, body.bottom());
    fill.setColorAt(0, look.bodyTop);
    fill.setColorAt(1, look.bodyBottom);
    p.setBrush(fill);
    p.setPen(QPen(look.outline, 1));
    p.drawPath(shape);
    p.setClipPath(shape);
    // Title band.
    const QRectF band(body.left(), body.top(), body.width(), 34);
    QLinearGradient bandFill(0, band.top(), 0, band.bottom());
    bandFill.setColorAt(0, look.bandTop);
    bandFill.setColorAt(1, look.band);
    p.fillRect(band, bandFill);
    if (look.glossy)
        p.fillRect(QRectF(band.left(), band.top(), band.width(), 15), QColor(255, 255, 255, 60));
    // Weekday band and week-number column.
    p.fillRect(QRectF(body.left(), 43, body.width(), 18), look.weekBand);
    p.fillRect(QRectF(body.left(), 61, 28, 125), look.weekColumn);
    p.setPen(QPen(look.outline, 1));
    p.drawLine(QPointF(body.left(), 186.5), QPointF(body.right(), 186.5));
    p.setClipping(false);
    drawButtons(p, s, look);
    // Ends painting before the return, since the painter's destructor would run only after the
    // returned image is formed.
    p.end();
    return image;
}

// The paper look has no gloss; ruled lines go over the finished picture with a second painter.
QImage drawPaper(const CalendarSkin& s)
{
    Look look{paper,
              QColor(0xF3, 0xEC, 0xDC),
              QColor(0xA8, 0x96, 0x82),
              paperRed,
              paperRed.lighter(112),
              QColor(0xF1, 0xE6, 0xD0),
              QColor(0xF6, 0xEF, 0xE0),
              paper,
              QColor(0xA8, 0x96, 0x82),
              paperInk,
              paperRed};
    QImage image = drawPicture(s, look);
    QPainter p(&image);
    prepare(p);
    // Faint ruled lines between the weeks, as on a paper pad.
    p.setPen(QPen(QColor(0xA8, 0x96, 0x82, 70), 1));
    for (int r = 1; r < 6; ++r) {
        // Lines sit 2.5 above each row from the second: with dayY 66 and dayIncY 20 they fall at
        // 83.5, 103.5, 123.5, 143.5 and 163.5.
        const qreal y = s.dayY + r * s.dayIncY - 2.5;
        p.drawLine(QPointF(body.left() + 30, y), QPointF(body.right() - 6, y));
    }
    return image;
}

// Reads the style as letters (b bold, i italic, u underline, s strike-out) in any order; a size of
// 0 or less keeps the face's default size.
QFont skinFont(const QString& face, int size, const QString& style)
{
    QFont font(face);
    if (size > 0)
        font.setPointSize(size);
    font.setBold(style.contains('b'));
    font.setItalic(style.contains('i'));
    font.setUnderline(style.contains('u'));
    font.setStrikeOut(style.contains('s'));
    return font;
}

// Text with an optional shadow copy one pixel right and down; -1 skips a copy.
void skinText(QPainter& p, const QFont& font, int x, int y, const QString& text, int main,
              int shadowColor)
{
    // The shadow copy goes first so the main text covers it; the 200 x 40 box with top alignment
    // makes x, y the text's top-left, not its baseline.
    p.setFont(font);
    if (shadowColor != -1) {
        p.setPen(fromBgr(shadowColor));
        p.drawText(QRectF(x + 1, y + 1, 200, 40), Qt::AlignLeft | Qt::AlignTop, text);
    }
    if (main != -1) {
        p.setPen(fromBgr(main));
        p.drawText(QRectF(x, y, 200, 40), Qt::AlignLeft | Qt::AlignTop, text);
    }
}

// The sample month drawn as the calendar window will draw it: September 2024, Monday first,
// today the 17th.
void sampleMonth(QPainter& p, const CalendarSkin& s)
{
    // 1 September 2024 is a Sunday, so the first row shows six August days before it and the 17th
    // falls in row 3, column 1.
    const QDate first(2024, 9, 1), today(2024, 9, 17);
    const QFont monthFont = skinFont(s.fontMonth, s.sizeMonth, s.styleMonth);
    const QString title = QString::fromUtf8("Сентябрь 2024");
    const int w = QFontMetrics(monthFont, p.device()).horizontalAdvance(title);
    // Right alignment counts monthX from the right edge, left puts the text's left at monthX, and
    // any other value centres it; Vista2's 131 centres the title on 262 pixels.
    const int mx = s.monthAlign == "r"   ? s.width - s.monthX - w
                   : s.monthAlign == "l" ? s.monthX
                                         : s.monthX - w / 2;
    skinText(p, monthFont, mx, s.monthY, title, s.colorMonth, s.colorMonth2);
    const char* names[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    const QFont weekFont = skinFont(s.fontWeek, s.sizeWeek, s.styleWeek);
    for (int i = 0; i < 7; ++i)
        skinText(p, weekFont, s.weekX + i * s.weekInc, s.weekY, QString::fromUtf8(names[i]),
                 s.colorWeek, s.colorWeek2);
    const int lead = first.dayOfWeek(); // Monday 1 .. Sunday 7
    const int days = first.daysInMonth();
    const int prevDays = first.addMonths(-1).daysInMonth();
    const QFont dayFont = skinFont(s.fontDay, s.sizeDay, s.styleDay);
    const QFont weekNFont = skinFont(s.fontNWeek, s.sizeNWeek, s.styleNWeek);
    const QFontMetrics dayMetrics(dayFont, p.device());
    {
        // Today's cell index counts from the grid's top-left: 6 + 16 = 22, column 22 % 7 = 1, row
        // 22 / 7 = 3, at (75, 126) in the shared layout.
        const int index = lead - 1 + today.day() - 1;
        const int x = s.dayX + (index % 7) * s.dayIncX, y = s.dayY + (index / 7) * s.dayIncY;
        p.setPen(fromBgr(s.curBorderColor));
        p.setBrush(fromBgr(s.curColor));
        // Drawn before any day text, so the numbers stay on top; in the shared layout it spans x
        // 70.5 to 93.5 and y 125.5 to 142.5.
        p.drawRect(QRectF(x + s.curHorOff - 2 + 0.5, y + s.curVerOff + 0.5, s.curWidth + 1,
                          s.curHeight - 1));
    }
    int n = 1;
    for (int r = 0; r < 6; ++r) {
        // A row gets a week number only while its first date n is below the day count; rows start
        // at n = 1, 2, 9, 16, 23, 30, so rows 0 to 3 get weeks 35 to 38.
        if (n < days)
            skinText(p, weekNFont, s.weekNX, s.weekNY + r * s.weekNInc,
                     QString::number(QDate(2024, 9, n).weekNumber()), s.colorNWeek, s.colorNWeek2);
        for (int c = 0; c < 7; ++c) {
            const int x = s.dayX + c * s.dayIncX, y = s.dayY + r * s.dayIncY;
            if (r == 0 && c < lead - 1) {
                // Previous-month fill: for columns 0 to 5, 31 - (5 - c) gives 26 to 31 August.
                skinText(p, dayFont, x, y, QString::number(prevDays - (lead - 2 - c)),
                         s.colorDisDay, s.colorDisDay2);
                continue;
            }
            // Dates past 30 wrap, so n = 31 shows 1, drawn in the disabled colour below.
            const int value = n <= days ? n : n - days;
            const QString text = QString::number(value);
            // A one-digit date moves right by half its width, which centres it where a two-digit
            // date would stand.
            const int shift = value < 10 ? dayMetrics.horizontalAdvance(text) / 2 : 0;
            if (n <= days && n == today.day())
                skinText(p, dayFont, x + shift, y, text, s.colorToday, s.colorToday2);
            else if (n <= days)
                skinText(p, dayFont, x + shift, y, text, s.colorDay, s.colorDay2);
            else
                skinText(p, dayFont, x + shift, y, text, s.colorDisDay, s.colorDisDay2);
            ++n;
        }
    }
}

} // namespace

// A fixed order, Vista2, Dark, Paper; calendarPicture picks each one's look by this name.
std::vector<CalendarSkin> calendarSkins()
{
    return {vista2(), dark(), paperSkin()};
}

QImage calendarPicture(const CalendarSkin& skin)
{
    // Any name other than Dark and Paper gets the glossy look from the last return.
    if (skin.name == "Dark")
        return drawPicture(skin, {darkBody.lighter(115), darkBody, QColor(0x12, 0x12, 0x15),
                                  darkBand, darkBand.lighter(125), QColor(0x30, 0x32, 0x3A),
                                  QColor(0x2C, 0x2E, 0x35), QColor(0x3E, 0x41, 0x4A),
                                  QColor(0x14, 0x15, 0x18), mid.lighter(115), red});
    if (skin.name == "Paper")
        return drawPaper(skin);
    return drawPicture(skin,
                       {Qt::white, QColor(0xE6, 0xF1, 0xF8), deep.darker(110), deep, mid, light,
                        QColor(0xEE, 0xF6, 0xFA), light.lighter(108), deep, deep, red, true});
}

// Writes one [calendar] section of name=value lines with CRLF ends after a ';' line naming the
// skin, then encodes it as Windows-1251, which throws on a character outside that code page.
QByteArray calendarConfig(const CalendarSkin& s)
{
    QString t;
    auto key = [&t](const char* name, const QString& value) {
        t += QString("%1=%2\r\n").arg(QLatin1String(name), value);
    };
    auto num = [&key](const char* name, int value) { key(name, QString::number(value)); };
    auto rect = [&num](const QString& prefix, const QRect& r) {
        // The temporary byte array lives to the end of the full expression, so the pointer stays
        // valid through the num call.
        num(QString(prefix + ".Left").toLatin1().constData(), r.left());
        num(QString(prefix + ".Top").toLatin1().constData(), r.top());
        // Right and Bottom carry width and height, not edges: butBack writes ButBack.Left=18,
        // Top=195, Right=28, Bottom=24.
        num(QString(prefix + ".Right").toLatin1().constData(), r.width());
        num(QString(prefix + ".Bottom").toLatin1().constData(), r.height());
    };
    t += QString::fromUtf8(
             "; Скин календаря «%1»: шрифты, цвета (0x00BBGGRR) и места в пикселях\r\n")
             .arg(s.name);
    t += "[calendar]\r\n";
    key("FontDay", s.fontDay);
    key("FontMonth", s.fontMonth);
    key("FontWeek", s.fontWeek);
    key("FontNWeek", s.fontNWeek);
    key("MonthAlign", s.monthAlign);
    num("SizeDay", s.sizeDay);
    num("SizeMonth", s.sizeMonth);
    num("SizeWeek", s.sizeWeek);
    num("SizeNWeek", s.sizeNWeek);
    key("StyleDay", s.styleDay);
    key("StyleMonth", s.styleMonth);
    key("StyleWeek", s.styleWeek);
    key("StyleNWeek", s.styleNWeek);
    num("ColorDay", s.colorDay);
    num("ColorDay2", s.colorDay2);
    num("ColorDisDay", s.colorDisDay);
    num("ColorDisDay2", s.colorDisDay2);
    num("ColorMonth", s.colorMonth);
    num("ColorMonth2", s.colorMonth2);
    num("ColorToday", s.colorToday);
    num("ColorToday2", s.colorToday2);
    num("ColorWeek", s.colorWeek);
    num("ColorWeek2", s.colorWeek2);
    num("ColorNWeek", s.colorNWeek);
    num("ColorNWeek2", s.colorNWeek2);
    num("CurBorderColor", s.curBorderColor);
    num("CurColor", s.curColor);
    num("CurWidth", s.curWidth);
    num("CurHeight", s.curHeight);
    num("CurHorOff", s.curHorOff);
    num("CurVerOff", s.curVerOff);
    num("MonthX", s.monthX);
    num("MonthY", s.monthY);
    num("WeekX", s.weekX);
    num("WeekY", s.weekY);
    num("WeekNX", s.weekNX);
    num("WeekNY", s.weekNY);
    num("DayX", s.dayX);
    num("DayY", s.dayY);
    rect("ButBack", s.butBack);
    rect("ButForw", s.butForw);
    rect("ButCenter", s.butCenter);
    rect("ButClose", s.butClose);
    num("DayIncX", s.dayIncX);
    num("DayIncY", s.dayIncY);
    num("WeekInc", s.weekInc);
    num("WeekNInc", s.weekNInc);
    return toCp1251(t);
}

// Draws at twice the size on light grey so the shadow and the thin markers stay visible; after
// p.scale every coordinate below is in picture pixels.
QImage calendarOverlay(const CalendarSkin& s, const QImage& picture)
{
    const int scale = 2;
    QImage image = blank(s.width * scale, s.height * scale);
    image.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&image);
    prepare(p);
    p.scale(scale, scale);
    p.drawImage(0, 0, picture);
    sampleMonth(p, s);
    // Where the description puts things: button areas in red, cell anchors in green,
    // the title anchor in magenta.
    QFont label("DejaVu Sans");
    label.setPixelSize(5);
    p.setFont(label);
    const std::pair<QRect, const char*> buttons[] = {
        {s.butBack, "back"}, {s.butCenter, "today"}, {s.butForw, "forw"}, {s.butClose, "close"}};
    for (const auto& [r, name] : buttons) {
        p.setPen(QPen(QColor(255, 0, 0, 220), 0.5));
        p.setBrush(QColor(255, 0, 0, 40));
        p.drawRect(QRectF(r));
        p.drawText(QRectF(r).adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignBottom,
                   QString::fromLatin1(name));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 170, 0, 160), 0.5));
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            p.drawRect(QRectF(s.dayX + c * s.dayIncX + s.curHorOff - 2,
                              s.dayY + r * s.dayIncY + s.curVerOff, s.curWidth + 2, s.curHeight));
    for (int r = 0; r < 6; ++r)
        p.drawRect(QRectF(s.weekNX - 1, s.weekNY + r * s.weekNInc, 16, 12));
    // Mirrors sampleMonth: for right alignment the anchor is counted from the right edge;
    // otherwise it is monthX itself.
    const int anchorX = s.monthAlign == "r" ? s.width - s.monthX : s.monthX;
    p.setPen(QPen(QColor(220, 0, 220), 0.7));
    p.drawLine(QPointF(anchorX, s.monthY - 4), QPointF(anchorX, s.monthY + 20));
    p.drawLine(QPointF(anchorX - 6, s.monthY), QPointF(anchorX + 6, s.monthY));
    return image;
}

} // namespace quarvel::art
