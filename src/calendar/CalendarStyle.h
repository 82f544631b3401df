// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace quarvel {

// Font-style bits of a calendar text.
enum FontStyleBit : std::uint8_t
{
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};

// One button area of a skin: left, top, and (despite the names) width and height.
struct SkinRect
{
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

// One calendar skin's description (config.ini, section [calendar]). Colours are 0x00BBGGRR;
// -1 means the layer is not drawn.
struct CalendarStyle
{
    QString FontDay = QStringLiteral("Arial");
    QString FontMonth = QStringLiteral("Arial");
    QString FontWeek = QStringLiteral("Arial");
    QString FontNWeek = QStringLiteral("Arial");
    QString MonthAlign = QStringLiteral("r");

    std::int32_t SizeDay = 0;
    std::int32_t SizeMonth = 0;
    std::int32_t SizeWeek = 0;
    std::int32_t SizeNWeek = 0;

    std::uint8_t StyleDay = 0;
    std::uint8_t StyleMonth = 0;
    std::uint8_t StyleWeek = 0;
    std::uint8_t StyleNWeek = 0;

    std::int32_t ColorDay = 0;
    std::int32_t ColorDay2 = 0;
    std::int32_t ColorDisDay = 0;
    std::int32_t ColorDisDay2 = 0;
    std::int32_t ColorMonth = 0;
    std::int32_t ColorMonth2 = 0;
    std::int32_t ColorToday = 0;
    std::int32_t ColorToday2 = 0;
    std::int32_t ColorWeek = 0;
    std::int32_t ColorWeek2 = 0;
    std::int32_t ColorNWeek = 0;
    std::int32_t ColorNWeek2 = 0;

    std::int32_t CurBorderColor = 0;
    std::int32_t CurColor = 0;
    std::int32_t CurWidth = 0;
    std::int32_t CurHeight = 0;
    std::int32_t CurHorOff = 0;
    std::int32_t CurVerOff = 0;
    std::int32_t MonthX = 0;
    std::int32_t MonthY = 0;
    std::int32_t WeekX = 0;
    std::int32_t WeekY = 0;
    std::int32_t WeekNX = 0;
    std::int32_t WeekNY = 0;
    std::int32_t DayX = 0;
    std::int32_t DayY = 0;

    SkinRect ButBack;
    SkinRect ButForw;
    SkinRect ButCenter;
    SkinRect ButClose;

    std::int32_t DayIncX = 0;
    std::int32_t DayIncY = 0;
    std::int32_t WeekInc = 0;
    std::int32_t WeekNInc = 0;
};

// The style set of a style text: "b" bold, "i" italic, "u" underline, "s" strike-out, lower-case
// letters anywhere in the text; everything else is ignored.
std::uint8_t ParseFontStyle(const QString& text);

// A skin integer: optional sign and decimal digits, or hexadecimal after "$" or "0x"/"0X"
// (eight hexadecimal digits wrap to 32-bit signed, so "$FFFFFFFF" is -1); else `fallback`.
std::int32_t ParseSkinInteger(const QString& text, std::int32_t fallback);

// The folder of a skin: `calendarsFolder` + name + "/".
QString SkinFolder(const QString& calendarsFolder, const QString& skinName);

// Reads `config.ini` of the skin; a missing file or key gives the key's default.
CalendarStyle ReadCalendarStyle(const QString& calendarsFolder, const QString& skinName);

// The skin names under `folder`: every sub-folder's bare name, depth first, in the order the file
// system lists them, nested folders included as further names of the same flat list. Each folder
// is named once however many links lead to it.
QStringList ScanCalendarSkins(const QString& folder);

} // namespace quarvel
