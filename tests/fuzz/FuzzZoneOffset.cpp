// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary text to the reader of the zone table's offsets (GmtSummer, GmtWinter). The
// table is read the same under a decimal comma and a decimal point, and an offset it gives is
// what the settings' GMT is written from, which the clock module reads back.
#include "base/Errors.h"
#include "base/ValueText.h"
#include "clockmodule/ClockSettings.h"
#include "zones/TimeZones.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

std::optional<double> Offset(const QString& text, const quarvel::LocaleInfo& locale)
{
    try {
        return quarvel::ParseOffset(text, locale);
    } catch (const quarvel::ConversionError&) {
        return std::nullopt;
    }
}

// The GMT text written for `hours`, as the module reads it.
void CheckWrittenOffset(double hours, const quarvel::LocaleInfo& locale)
{
    const QString gmt = quarvel::FormatGeneral(hours, locale);
    const std::optional<double> read = quarvel::ParseZoneOffset(gmt);
    if (std::fabs(hours) > 24)
        return; // beyond a day either way the module shows no offset
    if (!read || quarvel::FormatGeneral(*read, locale) != gmt)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const quarvel::LocaleInfo comma = quarvel::LocaleInfo::Russian();
    const quarvel::LocaleInfo point = quarvel::LocaleInfo::UsEnglish();
    const std::optional<double> hours = Offset(text, comma);
    if (hours != Offset(text, point))
        std::abort();
    if (!hours)
        return 0;
    if (!std::isfinite(*hours))
        std::abort();
    CheckWrittenOffset(*hours, comma);
    CheckWrittenOffset(*hours, point);
    return 0;
}
