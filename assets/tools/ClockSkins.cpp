// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop clock's skins: each a skin.ini and, for most, a background picture. The contact
// sheet draws every skin with the clock module's own drawing code.
#include "Art.h"

#include "clockmodule/ClockFace.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <stdexcept>

namespace quarvel::art {
namespace {

// A panel picture 64 x 40: a vertical gradient, a lighter upper half and a rim, so that its
// 6-pixel edges stay put while the middle stretches.
QImage panel(const QColor& top, const QColor& bottom, const QColor& rim, int gloss)
{
    // Painted without antialiasing, since prepare is not called: a gradient over all 64 x 40, a
    // white layer of alpha gloss over the top 18 rows, then a 2-pixel rim at inset 3, inside the
    // 6-pixel margins that PictureMargins=6 names.
    QImage image = blank(64, 40);
    QPainter p(&image);
    QLinearGradient fill(0, 0, 0, 40);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillRect(image.rect(), fill);
    p.fillRect(QRect(0, 0, 64, 18), QColor(255, 255, 255, gloss));
    p.setPen(QPen(rim, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3, 3, 58, 34));
    return image;
}

// The Paper skin's background: ruled lines every 8 pixels from y 9 (9, 17, 25, 33) and a
// translucent red margin line at x 8, on the paper colour.
QImage paper()
{
    QImage image = blank(64, 40);
    QPainter p(&image);
    p.fillRect(image.rect(), palette::paper);
    p.setPen(QColor(0xE3, 0xDA, 0xC4));
    for (int y = 9; y < 40; y += 8)
        p.drawLine(6, y, 58, y);
    p.setPen(QColor(0xD9, 0x46, 0x3B, 120));
    p.drawLine(8, 0, 8, 40);
    return image;
}

} // namespace

// Five skins, each an INI text with LF line ends and a picture saved as background.png; Night has
// a null picture and no Picture key, so no picture file is written for it.
std::vector<ClockSkinArt> clockSkins()
{
    std::vector<ClockSkinArt> skins;
    skins.push_back(
        {"Gold",
         "; Gold: the default skin. Gold figures on dark bronze.\n"
         "[Skin]\nBackground=#2a1c0c\nPicture=background.png\nPictureMargins=6\n"
         "BorderColor=#8a6a2a\nPadding=10,4,10,5\nSpacing=0\nAlign=center\n"
         "[Time]\nFace=DejaVu Sans\nSize=21\nBold=1\nColor=#f2c24a\nShadow=#000000\n"
         "[Date]\nFace=DejaVu Sans\nSize=11\nColor=#efdcae\nShadow=#000000\n"
         "[BigDate]\nFace=DejaVu Sans\nSize=15\nBold=1\nColor=#efdcae\nShadow=#000000\n"
         "[Week]\nFace=DejaVu Sans\nSize=11\nColor=#d9b870\nShadow=#000000\n"
         "[Zone]\nFace=DejaVu Sans\nSize=11\nBold=1\nColor=#fff1c9\nShadow=#000000\n",
         panel(QColor(0x5a, 0x3e, 0x16), QColor(0x1e, 0x13, 0x07), QColor(0xc9, 0x9a, 0x3a), 28)});
    skins.push_back({"Glass",
                     "; Glass: pale blue glass, navy figures.\n"
                     "[Skin]\nBackground=#b1e2ed\nPicture=background.png\nPictureMargins=6\n"
                     "BorderColor=#51a5d2\nPadding=10,3,10,4\nAlign=center\n"
                     "[Time]\nFace=DejaVu Sans\nSize=20\nBold=1\nColor=#1c506c\nShadow=#ffffff\n"
                     "[Date]\nSize=11\nColor=#166498\nShadow=none\n"
                     "[BigDate]\nSize=14\nBold=1\nColor=#166498\nShadow=none\n"
                     "[Week]\nSize=11\nColor=#166498\nShadow=none\n"
                     "[Zone]\nSize=11\nBold=1\nColor=#8a3b20\nShadow=none\n",
                     panel(QColor(0xd8, 0xf1, 0xf8), QColor(0x7c, 0xc4, 0xe2),
                           QColor(0xff, 0xff, 0xff, 200), 70)});
    skins.push_back({"Paper",
                     "; Paper: ink on ruled paper, serif figures.\n"
                     "[Skin]\nBackground=#fbf8f0\nPicture=background.png\nPictureMargins=10,4,6,4\n"
                     "BorderColor=#a19d9d\nPadding=14,2,10,3\nSpacing=1\nAlign=left\n"
                     "[Time]\nFace=DejaVu Serif\nSize=22\nBold=1\nColor=#1c2a4a\nShadow=none\n"
                     "[Date]\nFace=DejaVu Serif\nSize=11\nItalic=1\nColor=#3c4a6a\nShadow=none\n"
                     "[BigDate]\nFace=DejaVu Serif\nSize=15\nColor=#3c4a6a\nShadow=none\n"
                     "[Week]\nFace=DejaVu Serif\nSize=11\nItalic=1\nColor=#8a3b20\nShadow=none\n"
                     "[Zone]\nFace=DejaVu Serif\nSize=11\nColor=#1c2a4a\nShadow=none\n",
                     paper()});
    skins.push_back({"Night",
                     "; Night: green figures of a night-table display, no picture.\n"
                     "[Skin]\nBackground=#050a06\nBorderColor=#2f4a33\nPadding=9,3,9,4\n"
                     "Align=right\n"
                     "[Time]\nFace=DejaVu Sans Mono\nSize=22\nBold=1\nColor=#59f07a\n"
                     "Shadow=#1a5a2a\n"
                     "[Date]\nFace=DejaVu Sans Mono\nSize=11\nColor=#3fb85a\nShadow=none\n"
                     "[BigDate]\nFace=DejaVu Sans Mono\nSize=15\nBold=1\nColor=#3fb85a\n"
                     "Shadow=none\n"
                     "[Week]\nFace=DejaVu Sans Mono\nSize=11\nColor=#3fb85a\nShadow=none\n"
                     "[Zone]\nFace=DejaVu Sans Mono\nSize=11\nColor=#c8f05a\nShadow=none\n",
                     QImage()});
    skins.push_back({"Ruby",
                     "; Ruby: white figures on deep red.\n"
                     "[Skin]\nBackground=#5a0f14\nPicture=background.png\nPictureMargins=6\n"
                     "BorderColor=#a3323a\nPadding=10,3,10,4\nAlign=center\n"
                     "[Time]\nFace=DejaVu Sans\nSize=20\nBold=1\nColor=#ffffff\nShadow=#3a0006\n"
                     "[Date]\nFace=DejaVu Serif\nSize=11\nItalic=1\nColor=#ffd6da\n"
                     "Shadow=#3a0006\n"
                     "[BigDate]\nFace=DejaVu Serif\nSize=15\nBold=1\nColor=#ffd6da\n"
                     "Shadow=#3a0006\n"
                     "[Week]\nFace=DejaVu Sans\nSize=11\nColor=#ffb4bc\nShadow=#3a0006\n"
                     "[Zone]\nFace=DejaVu Sans\nSize=11\nBold=1\nColor=#ffe08a\nShadow=#3a0006\n",
                     panel(QColor(0xc0, 0x26, 0x34), QColor(0x5a, 0x0a, 0x12),
                           QColor(0xff, 0x8a, 0x96, 160), 40)});
    return skins;
}

void writeClockSkin(const QString& folder, const ClockSkinArt& skin)
{
    // If the folder cannot be made, the open below fails and throws.
    QDir().mkpath(folder);
    QFile ini(folder + "/skin.ini");
    // toLatin1 turns any character outside Latin-1 into '?', and the shown texts are ASCII; the
    // replace then gives every line a CRLF end.
    const QByteArray text = skin.ini.toLatin1().replace("\n", "\r\n");
    // A short write counts as a failure as well as a failed open; both throw with the file's name.
    if (!ini.open(QIODevice::WriteOnly) || ini.write(text) != text.size())
        throw std::runtime_error("cannot write " + ini.fileName().toStdString());
    // A null picture writes nothing; others are converted to ARGB32 first, so the PNG keeps its
    // alpha channel.
    if (!skin.picture.isNull() &&
        !skin.picture.convertToFormat(QImage::Format_ARGB32).save(folder + "/background.png"))
        throw std::runtime_error("cannot write the picture of " + skin.name.toStdString());
}

// Every skin in a row of its own, in four sets of options, all at 21:07:45 on 13 December 2026.
QImage clockSheet()
{
    // The skins go through a temporary folder, removed when folder leaves scope, so each is read
    // back by ClockSkin::Load as the clock would read it.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder for the clock skins");
    // A fixed moment makes the sheet the same on every run; the second time passed is three hours
    // earlier.
    const QDateTime local(QDate(2026, 12, 13), QTime(21, 7, 44), Qt::UTC);
    const ClockMoment moment{local, local.addSecs(-3 * 3600), 3 * 86400 + 5 * 3600 + 42};
    ClockSettings plain;
    plain.bigDate = false;
    plain.blink = false;
    plain.skinName.clear();
    // Each column starts as a copy of plain and changes only a few settings, so columns differ
    // just in those.
    ClockSettings zone = plain;
    zone.englishTime = true;
    zone.showZone = true;
    zone.prefix = "LONDON";
    zone.gmt = 0;
    zone.lowBorder = false;
    ClockSettings longhorn = plain;
    longhorn.lClockStyle = true;
    longhorn.bigDate = true;
    longhorn.showSeconds = false;
    ClockSettings transparent = plain;
    transparent.transparentClock = true;
    transparent.nameWeek = false;
    // Columns and titles pair by index, four of each, matching the loop bounds of 4 below.
    const std::vector<ClockSettings> columns = {plain, zone, longhorn, transparent};
    const QStringList titles = {"as set up first", "12-hour, second zone, raised border",
                                "Longhorn layout", "transparent, ISO week"};

    const std::vector<ClockSkinArt> skins = clockSkins();
    constexpr int rowHeight = 110, columnWidth = 250, left = 110;
    // 1130 x 610 for the five skins: a 110-pixel name column, four 250-pixel columns and 20 to
    // spare, below a 60-pixel title row.
    QImage sheet =
        blank(left + columnWidth * 4 + 20, 60 + rowHeight * static_cast<int>(skins.size()));
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    prepare(p);
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(palette::ink);
    // Each column title wraps within 240 x 30 at the top.
    for (int c = 0; c < 4; ++c)
        p.drawText(QRect(left + c * columnWidth, 16, columnWidth - 10, 30),
                   Qt::AlignLeft | Qt::TextWordWrap, titles[c]);
    int y = 60;
    for (const ClockSkinArt& art : skins) {
        // Writing and reloading each skin before drawing runs the loader as well; any write
        // failure throws and ends the whole sheet.
        writeClockSkin(folder.filePath(art.name), art);
        const ClockSkin skin = ClockSkin::Load(folder.filePath(art.name));
        p.setFont(font);
        p.setPen(palette::ink);
        p.drawText(QRect(16, y, left - 20, 20), Qt::AlignLeft, art.name);
        for (int c = 0; c < 4; ++c) {
            // A checkerboard behind shows what is see-through.
            const QRect cell(left + c * columnWidth, y, columnWidth - 20, rowHeight - 16);
            // Both loops step by 8, so (cx + cy) / 8 changes by one per step and the colours
            // alternate wherever the 230 x 94 cell starts.
            for (int cy = cell.top(); cy < cell.bottom(); cy += 8)
                for (int cx = cell.left(); cx < cell.right(); cx += 8)
                    p.fillRect(QRect(cx, cy, 8, 8), ((cx + cy) / 8) % 2 ? QColor(0xdd, 0xdd, 0xdd)
                                                                        : QColor(0xf4, 0xf4, 0xf4));
            // The clock goes 6 pixels in from the cell's top-left, over the checkerboard, so its
            // transparent parts show the squares.
            p.drawImage(cell.left() + 6, cell.top() + 6,
                        DrawClock(columns[static_cast<std::size_t>(c)], skin, moment));
        }
        y += rowHeight;
    }
    return sheet;
}

} // namespace quarvel::art
