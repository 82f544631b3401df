// SPDX-License-Identifier: GPL-3.0-or-later
#include "zones/TimeZones.h"

#include "base/Errors.h"
#include "base/IniFile.h"
#include "base/ValueText.h"

#include <QLocale>

namespace quarvel {

// Each section gives one line in SectionNames order, so sections and lines share indexes. A
// section "Moscow" with GMT=+03:00 becomes "(+03:00) Moscow", and one with no GMT key shows
// "(00:00)".
ZoneList FillZoneList(const QString& path)
{
    IniFile table(path);
    ZoneList zones;
    zones.sections = table.SectionNames();
    for (const QString& section : zones.sections)
        zones.lines.append(QStringLiteral("(%1) %2").arg(
            table.ReadString(section, QStringLiteral("GMT"), QStringLiteral("00:00")), section));
    return zones;
}

double ParseOffset(const QString& text, const LocaleInfo& locale)
{
    const QChar separator = locale.decimalSeparator;
    // Only the first "." or "," that is not the locale's separator is replaced. With a ',' locale,
    // "3.5" becomes "3,5", while "1.2.3" keeps a second "." that the check below rejects.
    const QChar other = separator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    QString number = text.trimmed();
    const qsizetype at = number.indexOf(other);
    if (at >= 0)
        number[at] = separator;
    // Optional sign, digits, at most one separator with digits on at least one side.
    bool seenDigit = false;
    bool seenSeparator = false;
    for (qsizetype i = 0; i < number.size(); ++i) {
        const QChar c = number[i];
        // Only ASCII digits count, and a sign is accepted only as the first character. A second
        // separator throws.
        if (c.isDigit() && c.unicode() < 128)
            seenDigit = true;
        else if (c == separator && !seenSeparator)
            seenSeparator = true;
        else if (!(i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))))
            throw ConversionError(text, QStringLiteral("смещение от UTC"));
    }
    // A text with no digit, such as "-", ",", or an empty string, throws here.
    if (!seenDigit)
        throw ConversionError(text, QStringLiteral("смещение от UTC"));
    if (seenSeparator)
        number.replace(separator, QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok)
        throw ConversionError(text, QStringLiteral("смещение от UTC"));
    return value;
}

double CurrentZoneOffset(const QString& path, const ZoneList& zones, int index,
                         std::optional<bool> daylight, const LocaleInfo& locale)
{
    // An index outside the list gives 0 without opening the file.
    if (index < 0 || index >= zones.sections.size())
        return 0;
    // An unknown daylight answer (nullopt) reads the winter key. A missing key reads "0", which
    // gives 0.
    const QString key =
        daylight.value_or(false) ? QStringLiteral("GmtSummer") : QStringLiteral("GmtWinter");
    return ParseOffset(IniFile(path).ReadString(zones.sections[index], key, QStringLiteral("0")),
                       locale);
}

std::optional<ZoneKeys> ZoneKeysToSave(const QString& path, const ZoneList& zones, int index,
                                       std::optional<bool> daylight, const LocaleInfo& locale)
{
    if (index < 0 || index >= zones.sections.size())
        return std::nullopt;
    // ItemZone is the row number as text, and GMT is the offset written back in the locale's
    // format. A ConversionError from ParseOffset passes through to the caller.
    return ZoneKeys{QString::number(index),
                    FormatGeneral(CurrentZoneOffset(path, zones, index, daylight, locale), locale)};
}

} // namespace quarvel
