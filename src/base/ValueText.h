// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/LocaleInfo.h"

#include <QString>

#include <optional>

// The texts of values: how numbers and date-times are written to files and shown to the user.
namespace quarvel {

// A number in general form: up to 15 significant digits, no trailing zeros, the locale's
// decimal separator ("39448,375" under a comma locale).
QString FormatGeneral(double value, const LocaleInfo& locale = CurrentLocale());

// A date-time in a Qt-style format ("dd.MM.yyyy H:mm:ss"), names taken from `locale`.
QString FormatDateTime(const QString& format, double dateTime,
                       const LocaleInfo& locale = CurrentLocale());

// The date-time text: short date, a blank, long time; a value exactly at midnight is the date
// alone.
QString DateTimeText(double dateTime, const LocaleInfo& locale = CurrentLocale());

// Reads a stored date-time number written under any locale: the first comma, then the first
// point, stand for the decimal separator. Throws ConversionError when the text is no number.
double ParseDateTime(const QString& text, const LocaleInfo& locale = CurrentLocale());

// Date-times in the settings file: the locale's short date and long time, but always with a
// four-digit year and with seconds, so that a value reads back as it was written.
QString SettingsDateTimeFormat(const LocaleInfo& locale = CurrentLocale());
QString FormatSettingsDateTime(double dateTime, const LocaleInfo& locale = CurrentLocale());
// Reads a date-time in SettingsDateTimeFormat (a two-digit year also reads, as 1950-2049).
// Nothing when the text does not match or names no real moment.
std::optional<double> ParseSettingsDateTime(const QString& text,
                                            const LocaleInfo& locale = CurrentLocale());

// Reads an integer: decimal with an optional sign, or hexadecimal after "0x"/"$"; anything
// else (or a value outside 32 bits) gives `fallback`.
int ReadInteger(const QString& text, int fallback);

} // namespace quarvel
