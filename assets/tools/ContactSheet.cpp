// SPDX-License-Identifier: GPL-3.0-or-later
// One picture of all the artwork, for a reader who wants to see it at a glance.
#include "Art.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>

namespace quarvel::art {
namespace {

using namespace palette;

// Fixed width of the contact sheet. Headings and their rules run from 20 to sheetWidth - 20, and
// only the height is cropped at the end of contactSheet.
constexpr int sheetWidth = 1700;

// Sets the size in pixels rather than points, so the text keeps the same size in the image
// whatever resolution the image declares. Bold defaults to false for captions.
QFont sheetFont(int px, bool bold = false)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(px);
    font.setBold(bold);
    return font;
}

// Takes y by reference and moves it 38 pixels down: 26 for the text row, the rule 2 below it, and
// 10 of space. The caller's next section therefore starts under the rule without recomputing the
// offset.
void heading(QPainter& p, int& y, const QString& text)
{
    p.setFont(sheetFont(18, true));
    p.setPen(ink);
    p.drawText(QRect(20, y, sheetWidth - 40, 26), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.setPen(QPen(grey, 1));
    p.drawLine(20, y + 28, sheetWidth - 20, y + 28);
    y += 38;
}

// The box is often wider than the picture it labels, so a long name can overhang on both sides and
// stay centred.
void caption(QPainter& p, const QRect& box, const QString& text)
{
    p.setFont(sheetFont(11));
    p.setPen(greyText);
    p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text);
}

// A picture at 1:1 and, beside it, doubled with square pixels.
int showTwice(QPainter& p, int x, int y, const QImage& image, const QColor& background)
{
    // The backdrop spans the 1:1 copy, an 8 pixel gap and the doubled copy (3w + 8), plus 4 pixels
    // of margin on each side. For a 16x16 glyph it is 64 by 40, and 64 is returned so the caller
    // can advance x.
    p.fillRect(QRect(x - 4, y - 4, image.width() * 3 + 16, image.height() * 2 + 8), background);
    p.drawImage(x, y, image);
    p.drawImage(x + image.width() + 8, y,
                image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return image.width() * 3 + 16;
}

} // namespace

QImage iconSheet()
{
    // One row per background: the icon must read on a light and on a dark panel or menu.
    const QColor backgrounds[] = {QColor(0xF6, 0xF6, 0xF6), QColor(0x2E, 0x34, 0x36)};
    // Width is a 20 pixel margin plus the 256 pixel column for the SVG and 24 after it, plus each
    // raster size with a 24 pixel gap after it.
    int width = 20 + 256 + 24;
    for (int size : appIconSizes)
        width += size + 24;
    QSvgRenderer vectors(appIconSvg());
    // Height fits two bands of 296 (256 + 40) plus 20. Starting at y = 10 and advancing 306 per
    // band, the second band ends at exactly 612.
    QImage sheet = blank(width, 2 * (256 + 40) + 20);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    prepare(p);
    int y = 10;
    for (const QColor& background : backgrounds) {
        p.fillRect(QRect(0, y, width, 256 + 40), background);
        int x = 20;
        for (int size : appIconSizes) {
            // Each icon is aligned to the bottom of its band, ending at y + 266, so sizes of any
            // height share one baseline, with the labels at y + 270.
            p.drawImage(x, y + 10 + 256 - size, appIcon(size));
            p.setFont(sheetFont(12));
            // The light background (lightness about 246) gets grey text. The dark one (about 50)
            // gets white.
            p.setPen(background.lightness() > 128 ? greyText : QColor(Qt::white));
            p.drawText(QRect(x - 12, y + 270, size + 24, 18), Qt::AlignHCenter | Qt::AlignTop,
                       QString::number(size));
            x += size + 24;
        }
        // The scalable icon as a desktop's renderer draws it.
        vectors.render(&p, QRectF(x, y + 10, 256, 256));
        p.drawText(QRect(x, y + 270, 256, 18), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("SVG"));
        y += 256 + 40 + 10;
    }
    p.end();
    return sheet;
}

QImage contactSheet(const std::vector<CalendarSkin>& skins)
{
    QImage sheet = blank(sheetWidth, 2140);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    prepare(p);
    int y = 16;
    p.setFont(sheetFont(26, true));
    p.setPen(deep);
    p.drawText(QRect(20, y, 800, 34), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8("Кварвел: artwork"));
    y += 48;

    heading(p, y, "Alarm icons 0-32 (32 x 32, shown at 1:1 and doubled, on white)");
    // Eleven columns of 142 by 104 cells. Icon 14, for example, sits in column 3 and row 1, so x =
    // 456 and top = y + 104. The 1:1 copy is 16 pixels lower so it is centred beside the 64 pixel
    // doubled copy at x + 44.
    for (int i = 0; i < alarmIconCount; ++i) {
        const int col = i % 11, row = i / 11;
        const int x = 30 + col * 142, top = y + row * 104;
        const QImage icon = alarmIcon(i);
        p.drawImage(x, top + 16, icon);
        p.drawImage(x + 44, top,
                    icon.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        caption(p, QRect(x - 10, top + 70, 130, 16), QString("%1 %2").arg(i).arg(alarmIconName(i)));
    }
    // Three rows of eleven cells hold 33 icons. More icons would run into the next heading.
    y += 3 * 104 + 10;

    heading(p, y, "Alarm editor and notification window");
    int x = 30;
    const std::pair<QImage, QString> small[] = {{dropDownArrow(), "arrow 32x9"},
                                                {soundItemIcon(), "sound item"},
                                                {buttonGlyph("at"), "bAt"},
                                                {buttonGlyph("play"), "bPlay"},
                                                {buttonGlyph("stop"), "bStop"},
                                                {buttonGlyph("open_sound"), "bOpenSound"},
                                                {buttonGlyph("open_file"), "bOpenFile"},
                                                {remindDropDown(), "bRemind glyph"}};
    for (const auto& [image, name] : small) {
        // A light grey backdrop shows the full extent of each image, transparent pixels included.
        const int used = showTwice(p, x, y, image, QColor(0xF0, 0xF0, 0xF0));
        caption(p, QRect(x - 20, y + image.height() * 2 + 8, used + 40, 16), name);
        // Advancing at least 80 pixels keeps captions apart, since a caption box is used + 40
        // wide. The 9x9 remind glyph, for example, uses 43 pixels and moves x on by 104.
        x += std::max(used, 80) + 24;
    }
    // Caption buttons on the caption bar's gradient, as the window shows them.
    QLinearGradient bar(x, 0, x + 220, 0);
    bar.setColorAt(0, deep);
    bar.setColorAt(1, light);
    // The 27 pixel bar starts 4 above y. With each 23 pixel button drawn at y - 2, the button gets
    // 2 pixels of margin above and below.
    p.fillRect(QRect(x, y - 4, 220, 27), bar);
    p.setFont(sheetFont(11, true));
    p.setPen(Qt::white);
    p.drawText(QRect(x + 4, y - 4, 160, 27), Qt::AlignVCenter, QString::fromUtf8("Будильник"));
    // The 25 pixel buttons sit 52 and 26 pixels from the bar's right end, leaving a 1 pixel gap
    // between them.
    p.drawImage(x + 220 - 52, y - 2, captionButton("edit"));
    p.drawImage(x + 220 - 26, y - 2, captionButton("close"));
    caption(p, QRect(x, y + 28, 220, 16), "imgEdit, Image2 (25x23)");
    y += 80;

    heading(p, y, "Main window: menu buttons, page headers, tabs");
    x = 30;
    for (const QString page : {"options", "alarms", "skins"}) {
        // Each menu tile is 81 by 83, with its glyph inset 20 and 8 pixels and its name in the
        // bottom strip.
        p.fillRect(QRect(x, y, 81, 83), grey);
        p.drawImage(x + 20, y + 8, menuGlyph(page));
        p.setFont(sheetFont(11));
        p.setPen(greyText);
        p.drawText(QRect(x, y + 56, 81, 20), Qt::AlignCenter, page);
        x += 95;
    }
    x += 20;
    for (const QString page : {"options", "skins", "alarms", "about"}) {
        p.fillRect(QRect(x, y, 120, 49), grey);
        // The header image starts at 66 into a 120 pixel tile, and the page name takes the free
        // left part.
        p.drawImage(x + 66, y + 1, pageHeader(page));
        p.setFont(sheetFont(11));
        p.setPen(Qt::white);
        p.drawText(QRect(x + 4, y + 4, 60, 20), Qt::AlignLeft, page);
        x += 132;
    }
    x += 10;
    // The inactive strip is drawn at y and the active one 30 pixels lower. tx restarts for each
    // strip, and each tab advances by its own image width, so the tabs abut.
    for (bool active : {false, true}) {
        int tx = x;
        QLinearGradient strip(tx, 0, tx + 300, 0);
        strip.setColorAt(0, grey);
        strip.setColorAt(1, greyLight);
        p.fillRect(QRect(tx, y + (active ? 30 : 0), 300, 17), strip);
        for (const QString tab : {"date", "zone", "sync"}) {
            const QImage image = tabPicture(tab, active);
            p.drawImage(tx, y + (active ? 30 : 0), image);
            tx += image.width();
        }
    }
    caption(p, QRect(x, y + 52, 300, 16), "tabs: inactive, active");
    y += 100;

    heading(p, y, "Application icon 128, 64, 48, 32, 16; tray icon on light and dark panels");
    x = 30;
    // Each size is aligned to a common bottom at y + 128.
    for (int size : {128, 64, 48, 32, 16}) {
        p.drawImage(x, y + 128 - size, appIcon(size));
        caption(p, QRect(x - 10, y + 132, size + 20, 16), QString::number(size));
        x += size + 30;
    }
    for (const QColor panel : {QColor(0xEE, 0xEE, 0xEE), QColor(0x30, 0x30, 0x34)}) {
        // The 72 by 32 panels end at y + 128, on the same bottom as the icons. Each panel shows
        // the tray icon at 1:1 and scaled to 28.
        p.fillRect(QRect(x, y + 96, 72, 32), panel);
        p.drawImage(x + 8, y + 104, trayIcon());
        p.drawImage(x + 32, y + 98,
                    trayIcon().scaled(28, 28, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        x += 90;
    }
    x += 40;
    p.drawImage(x, y, aboutPicture());
    // The caption sits 4 pixels under the 248 pixel picture. The 284 pixel advance below leaves
    // room for the caption and a gap.
    caption(p, QRect(x, y + 252, 431, 16), "about picture 431x248");
    y += 284;

    heading(p, y,
            "Calendar skins with their config.ini overlaid (doubled): buttons red, "
            "day cells green, title anchor magenta");
    x = 30;
    for (const CalendarSkin& skin : skins) {
        // Skins are laid out in a single row, each advancing by its overlay's width plus 16.
        const QImage overlay = calendarOverlay(skin, calendarPicture(skin));
        p.drawImage(x, y, overlay);
        caption(p, QRect(x, y + overlay.height() + 4, overlay.width(), 16), skin.name);
        x += overlay.width() + 16;
    }
    // Reserves 480 pixels plus 30 for the overlays, the doubled height of a 240 pixel skin.
    y += 2 * 240 + 30;
    heading(p, y, "Calendar skins at 1:1 on a light and a dark desktop");
    x = 30;
    for (const CalendarSkin& skin : skins) {
        // Each skin is shown twice on 262 by 240 desks, 270 pixels apart, with an extra 10 pixels
        // between skins.
        for (const QColor desk : {QColor(0xDD, 0xE4, 0xEA), QColor(0x35, 0x3A, 0x40)}) {
            p.fillRect(QRect(x, y, 262, 240), desk);
            p.drawImage(x, y, calendarPicture(skin));
            x += 262 + 8;
        }
        x += 10;
    }
    y += 240 + 16;
    p.end();
    // The canvas was allocated 2140 tall as a bound. Only the rows actually reached by y are kept.
    return sheet.copy(0, 0, sheetWidth, y);
}

} // namespace quarvel::art
