// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary text to the readers of stored date-times: the day number of the alarm file
// (ParseDateTime) and the settings' NextSync and LastSync (ParseSettingsDateTime). The first
// byte picks the locale, the rest is the text. What either reads must be written back by its
// own writer as a text that reads again as the same moment, under any locale.
#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/ValueText.h"

#include <QLocale>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Presets and real locales with other orders, names, literals and day halves.
const std::vector<quarvel::LocaleInfo>& Locales()
{
    static const std::vector<quarvel::LocaleInfo> locales = [] {
        std::vector<quarvel::LocaleInfo> list{quarvel::LocaleInfo::Russian(),
                                              quarvel::LocaleInfo::UsEnglish()};
        for (const char* name : {"de_DE", "en_GB", "zh_CN", "ko_KR", "ja_JP", "bg_BG", "hu_HU",
                                 "ar_EG", "fa_IR", "he_IL", "sq_AL", "lt_LT"})
            list.push_back(quarvel::LocaleInfo::FromQLocale(QLocale(QString::fromLatin1(name))));
        return list;
    }();
    return locales;
}

std::optional<double> Number(const QString& text, const quarvel::LocaleInfo& locale)
{
    try {
        return quarvel::ParseDateTime(text, locale);
    } catch (const quarvel::ConversionError&) {
        return std::nullopt;
    }
}

// A day number as the alarm file keeps it: the written text reads as the same number under
// the writer's locale and, written with a comma or a point, under either, and writes again as
// the same text.
void CheckNumber(double value, const quarvel::LocaleInfo& locale)
{
    if (!std::isfinite(value))
        std::abort();
    const QString written = quarvel::FormatGeneral(value, locale);
    std::vector<quarvel::LocaleInfo> readers{locale};
    if (locale.decimalSeparator == u',' || locale.decimalSeparator == u'.')
        readers.insert(readers.end(),
                       {quarvel::LocaleInfo::Russian(), quarvel::LocaleInfo::UsEnglish()});
    for (const quarvel::LocaleInfo& reader : readers) {
        const std::optional<double> again = Number(written, reader);
        if (!again || quarvel::FormatGeneral(*again, locale) != written)
            std::abort();
    }
}

// A moment as the settings keep it: written to the second, read back as that very second.
void CheckSettingsMoment(double value, const quarvel::LocaleInfo& locale)
{
    if (!(value >= quarvel::MinDateTime() && value <= quarvel::MaxDateTime()))
        return;
    const QString written = quarvel::FormatSettingsDateTime(value, locale);
    const std::optional<double> again = quarvel::ParseSettingsDateTime(written, locale);
    if (!again || std::fabs(*again - value) >= quarvel::kSecond ||
        quarvel::FormatSettingsDateTime(*again, locale) != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const quarvel::LocaleInfo& locale = Locales()[data[0] % Locales().size()];
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    if (const std::optional<double> number = Number(text, locale)) {
        CheckNumber(*number, locale);
        CheckSettingsMoment(*number, locale);
    }
    if (const std::optional<double> moment = quarvel::ParseSettingsDateTime(text, locale)) {
        if (*moment < quarvel::MinDateTime() || *moment > quarvel::MaxDateTime())
            std::abort();
        CheckSettingsMoment(*moment, locale);
    }
    return 0;
}
