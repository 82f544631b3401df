// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/LocaleInfo.h"

#include <QString>
#include <QStringList>

#include <optional>

// The zone table TimeZones.ini: the zone list, the chosen zone's offset, and what the settings
// keep of the choice.
namespace quarvel {

struct ZoneList
{
    QStringList sections; // the zone section list, in file order
    QStringList lines;    // the list's lines: "(" + GMT text + ") " + section name
};

// Reads the zone table at `path`; a missing file gives an empty list.
ZoneList FillZoneList(const QString& path);

// The number in an offset text: the first "." or "," stands for the decimal separator.
// Throws ConversionError when the text is not a number.
double ParseOffset(const QString& text, const LocaleInfo& locale = CurrentLocale());

// The offset in hours of zone `index` of the table at `path`: its summer value while this
// computer is on daylight-saving time (`daylight` true), its winter value otherwise (false, or
// the question failed). 0 for no zone (index outside `zones`).
double CurrentZoneOffset(const QString& path, const ZoneList& zones, int index,
                         std::optional<bool> daylight, const LocaleInfo& locale = CurrentLocale());

// The values the settings keep for the chosen zone: ItemZone and GMT as written.
struct ZoneKeys
{
    QString itemZone;
    QString gmt;
};
// Nothing when no zone is chosen: the stored values then stay as they are.
std::optional<ZoneKeys> ZoneKeysToSave(const QString& path, const ZoneList& zones, int index,
                                       std::optional<bool> daylight,
                                       const LocaleInfo& locale = CurrentLocale());

} // namespace quarvel
