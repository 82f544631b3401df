// SPDX-License-Identifier: GPL-3.0-or-later
#include "calendar/CalendarStyle.h"

#include "base/FolderWalk.h"
#include "base/IniFile.h"

#include <limits>

namespace quarvel {

namespace {

// Every key of a skin is read from this one section of its config.ini.
const QString kSection = QStringLiteral("calendar");

// Reads the digits after a "$" or "0x" prefix as a 32-bit pattern and then reads that pattern as
// signed. So "FFFFFFFF" gives -1 and "7FFFFFFF" gives 2147483647.
std::optional<qlonglong> ParseHex(const QString& digits)
{
    bool ok = false;
    // An empty digit string leaves ok false, so "$" alone returns nullopt and the caller keeps its
    // fallback.
    const qulonglong value = digits.toULongLong(&ok, 16);
    // Only bare hexadecimal digits: no sign, no blanks, no second prefix.
    for (const QChar c : digits)
        if (!QStringLiteral("0123456789abcdefABCDEF").contains(c))
            return std::nullopt;
    // Values above 32 bits are refused rather than cut down: "1FFFFFFFF" returns nullopt.
    if (!ok || value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<qlonglong>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

// A missing key keeps the field's current value, which is its default from CalendarStyle.
void ReadText(IniFile& ini, const char* key, QString& field)
{
    field = ini.ReadString(kSection, QLatin1String(key), field);
}

// Only a present key is parsed. An unparsable value also keeps the field as it was, so
// "SizeDay=abc" leaves SizeDay at 0.
void ReadInt(IniFile& ini, const char* key, std::int32_t& field)
{
    if (ini.ValueExists(kSection, QLatin1String(key)))
        field = ParseSkinInteger(ini.ReadString(kSection, QLatin1String(key), {}), field);
}

// Unlike the other readers this one always overwrites the field: a missing key reads as empty
// text, which gives no style bits.
void ReadStyle(IniFile& ini, const char* key, std::uint8_t& field)
{
    field = ParseFontStyle(ini.ReadString(kSection, QLatin1String(key), {}));
}

// Reads the keys name.Left, name.Top, name.Right and name.Bottom, such as "ButBack.Left". Each
// missing key keeps its current value.
void ReadRect(IniFile& ini, const QString& name, SkinRect& rect)
{
    const auto read = [&](const char* part, std::int32_t& field) {
        // The key is built as Latin-1 bytes because ReadInt takes a plain C string; the temporary
        // byte array lives until ReadInt returns.
        ReadInt(ini, (name + QLatin1Char('.') + QLatin1String(part)).toLatin1().constData(), field);
    };
    read("Left", rect.Left);
    read("Top", rect.Top);
    read("Right", rect.Right);
    read("Bottom", rect.Bottom);
}

} // namespace

// Letters are matched anywhere and case-sensitively. "bi" gives 3 and "BI" gives 0, while "subtle"
// gives underline, bold and strike-out (13).
std::uint8_t ParseFontStyle(const QString& text)
{
    std::uint8_t style = 0;
    if (text.contains(QLatin1Char('b')))
        style |= fsBold;
    if (text.contains(QLatin1Char('i')))
        style |= fsItalic;
    if (text.contains(QLatin1Char('u')))
        style |= fsUnderline;
    if (text.contains(QLatin1Char('s')))
        style |= fsStrikeOut;
    return style;
}

std::int32_t ParseSkinInteger(const QString& text, std::int32_t fallback)
{
    // Blanks around the text are dropped before the prefix test, so " $10 " reads as 16.
    const QString s = text.trimmed();
    std::optional<qlonglong> value;
    if (s.startsWith(QLatin1Char('$')))
        value = ParseHex(s.mid(1));
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = ParseHex(s.mid(2));
    else {
        bool ok = false;
        // Decimal text is parsed through 64 bits so that out-of-range values can be refused:
        // "3000000000" returns the fallback instead of wrapping.
        const qlonglong decimal = s.toLongLong(&ok, 10);
        if (ok && decimal >= std::numeric_limits<std::int32_t>::min() &&
            decimal <= std::numeric_limits<std::int32_t>::max())
            value = decimal;
    }
    return value ? static_cast<std::int32_t>(*value) : fallback;
}

QString SkinFolder(const QString& calendarsFolder, const QString& skinName)
{
    // A slash is added only when missing, so "skins" and "skins/" both give "skins/Blue/" for the
    // skin Blue.
    QString folder = calendarsFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + skinName + QLatin1Char('/');
}

CalendarStyle ReadCalendarStyle(const QString& calendarsFolder, const QString& skinName)
{
    CalendarStyle s;
    // Each read below passes the value already in s as its default, so CalendarStyle's
    // initialisers act as the skin defaults.
    IniFile ini(SkinFolder(calendarsFolder, skinName) + QStringLiteral("config.ini"));
    ReadText(ini, "FontDay", s.FontDay);
    ReadText(ini, "FontMonth", s.FontMonth);
    ReadText(ini, "FontWeek", s.FontWeek);
    ReadText(ini, "FontNWeek", s.FontNWeek);
    ReadText(ini, "MonthAlign", s.MonthAlign);
    ReadInt(ini, "SizeDay", s.SizeDay);
    ReadInt(ini, "SizeMonth", s.SizeMonth);
    ReadInt(ini, "SizeWeek", s.SizeWeek);
    ReadInt(ini, "SizeNWeek", s.SizeNWeek);
    ReadStyle(ini, "StyleDay", s.StyleDay);
    ReadStyle(ini, "StyleMonth", s.StyleMonth);
    ReadStyle(ini, "StyleWeek", s.StyleWeek);
    ReadStyle(ini, "StyleNWeek", s.StyleNWeek);
    ReadInt(ini, "ColorDay", s.ColorDay);
    ReadInt(ini, "ColorDay2", s.ColorDay2);
    ReadInt(ini, "ColorDisDay", s.ColorDisDay);
    ReadInt(ini, "ColorDisDay2", s.ColorDisDay2);
    ReadInt(ini, "ColorMonth", s.ColorMonth);
    ReadInt(ini, "ColorMonth2", s.ColorMonth2);
    ReadInt(ini, "ColorToday", s.ColorToday);
    ReadInt(ini, "ColorToday2", s.ColorToday2);
    ReadInt(ini, "ColorWeek", s.ColorWeek);
    ReadInt(ini, "ColorWeek2", s.ColorWeek2);
    ReadInt(ini, "ColorNWeek", s.ColorNWeek);
    ReadInt(ini, "ColorNWeek2", s.ColorNWeek2);
    ReadInt(ini, "CurBorderColor", s.CurBorderColor);
    ReadInt(ini, "CurColor", s.CurColor);
    ReadInt(ini, "CurWidth", s.CurWidth);
    ReadInt(ini, "CurHeight", s.CurHeight);
    ReadInt(ini, "CurHorOff", s.CurHorOff);
    ReadInt(ini, "CurVerOff", s.CurVerOff);
    ReadInt(ini, "MonthX", s.MonthX);
    ReadInt(ini, "MonthY", s.MonthY);
    ReadInt(ini, "WeekX", s.WeekX);
    ReadInt(ini, "WeekY", s.WeekY);
    ReadInt(ini, "WeekNX", s.WeekNX);
    ReadInt(ini, "WeekNY", s.WeekNY);
    ReadInt(ini, "DayX", s.DayX);
    ReadInt(ini, "DayY", s.DayY);
    ReadRect(ini, QStringLiteral("ButBack"), s.ButBack);
    ReadRect(ini, QStringLiteral("ButForw"), s.ButForw);
    ReadRect(ini, QStringLiteral("ButCenter"), s.ButCenter);
    ReadRect(ini, QStringLiteral("ButClose"), s.ButClose);
    ReadInt(ini, "DayIncX", s.DayIncX);
    ReadInt(ini, "DayIncY", s.DayIncY);
    ReadInt(ini, "WeekInc", s.WeekInc);
    ReadInt(ini, "WeekNInc", s.WeekNInc);
    return s;
}

QStringList ScanCalendarSkins(const QString& folder)
{
    QStringList names;
    // WalkFolders calls back once per sub-folder and only the bare name is kept. Two nested
    // folders with the same name therefore appear twice in the list.
    WalkFolders(folder, [&](const QFileInfo& skin) { names.append(skin.fileName()); });
    return names;
}

} // namespace quarvel
