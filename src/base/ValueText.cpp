// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ValueText.h"

#include "base/DateTime.h"
#include "base/Errors.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quarvel {
namespace {

// Digits and decimal exponent of |value| rounded to 15 significant digits.
void SignificantDigits(double value, QString& digits, int& exponent)
{
    // "%.14e" writes one digit, a point, 14 digits and the exponent: 15 significant digits. For
    // example, 39448.375 gives "3.94483750000000e+04".
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    const QString text = QString::fromLatin1(buffer); // d.dddddddddddddde±XX
    // Skips the point at index 1. In the example this gives "394483750000000", exponent 4, and
    // after the trailing zeros are chopped, "39448375".
    digits = text.left(1) + text.mid(2, 14);
    exponent = text.mid(text.indexOf(QLatin1Char('e')) + 1).toInt();
    // At least one digit always stays.
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
}

QString Pad(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Length of the run of `c` starting at `i`.
int RunLength(const QString& s, int i)
{
    // For example, in "dd.MM" at 0 the run is 2; the run is never shorter than 1.
    int n = 1;
    while (i + n < s.size() && s[i + n] == s[i])
        ++n;
    return n;
}

// Whether `format` shows the day of the month as a number: a long month name then takes the
// form that follows a day ("13 декабря", not "13 Декабрь").
bool HasDayNumber(const QString& format)
{
    bool quoted = false;
    for (int i = 0; i < format.size();) {
        const int n = RunLength(format, i);
        if (format[i] == QLatin1Char('\''))
            quoted = quoted != (n % 2 == 1); // '' is a quote character, not a bound
        else if (!quoted && format[i] == QLatin1Char('d') && n <= 2)
            return true;
        i += n;
    }
    return false;
}

QString Field(QChar c, int count, const DateParts& d, const TimeParts& t, int dayOfWeek,
              bool twelveHour, bool dayNumber, const LocaleInfo& locale)
{
    // The 12-hour clock has no zero: hour 0 gives 12, 12 gives 12 and 13 gives 1.
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    switch (c.unicode()) {
    case 'd':
        // The lists are Sunday first, so dayOfWeek 1 takes the first name. QStringList::value
        // gives an empty string for an index out of range.
        if (count >= 4)
            return locale.longDayNames.value(dayOfWeek - 1);
        if (count == 3)
            return locale.shortDayNames.value(dayOfWeek - 1);
        return Pad(d.day, count);
    case 'M':
        if (count >= 4)
            return (dayNumber ? locale.dayMonthNames : locale.longMonthNames).value(d.month - 1);
        if (count == 3)
            return locale.shortMonthNames.value(d.month - 1);
        return Pad(d.month, count);
    case 'y':
        // Any count below four gives two digits: 2024 prints as "24" under "yy" and under "y".
        return count >= 4 ? Pad(d.year, 4) : Pad(d.year % 100, 2);
    case 'h':
        // Counts above two are capped, so "hhh" prints like "hh".
        return Pad(twelveHour ? hour12 : t.hour, std::min(count, 2));
    case 'H':
        return Pad(t.hour, std::min(count, 2));
    case 'm':
        return Pad(t.minute, std::min(count, 2));
    case 's':
        return Pad(t.second, std::min(count, 2));
    case 'z':
        // "z" and "zz" give the milliseconds unpadded; "zzz" and longer pad them to three digits.
        return count >= 3 ? Pad(t.msec, 3) : QString::number(t.msec);
    default:
        // Letters that are not fields are copied as they stand.
        return QString(count, c);
    }
}

// A format's fields outside its quoted literals get `change` applied, literals stay.
template <typename Change> QString MapFields(const QString& format, Change change)
{
    QString out;
    for (int i = 0; i < format.size();) {
        // A quoted literal is copied with its quotes. An unclosed quote takes the rest of the
        // format.
        if (format[i] == u'\'') {
            const int end = format.indexOf(u'\'', i + 1);
            const int stop = end < 0 ? format.size() : end + 1;
            out += format.mid(i, stop - i);
            i = stop;
            continue;
        }
        int n = 1;
        while (i + n < format.size() && format[i + n] == format[i])
            ++n;
        out += change(format[i], n);
        i += n;
    }
    return out;
}

bool HasField(const QString& format, QChar field)
{
    bool found = false;
    // MapFields is used here only to visit the fields outside quotes; its result is discarded.
    MapFields(format, [&](QChar c, int n) {
        found = found || c == field;
        return QString(n, c);
    });
    return found;
}

// ---- Reading a date-time by its format ------------------------------------------------------

class DateTimeReader
{
public:
    // Only references are kept, so the text and the locale must outlive the reader.
    DateTimeReader(const QString& text, const LocaleInfo& locale) : m_text(text), m_locale(locale)
    {
    }

    // Each field consumes its part of the text from m_pos and returns false when the text does not
    // fit.
    bool Field(QChar c, int count)
    {
        switch (c.unicode()) {
        case 'd':
            // A weekday name must be present, but it is only consumed and never stored or checked
            // against the date.
            return count >= 3 ? Name(count >= 4 ? m_locale.longDayNames : m_locale.shortDayNames)
                                    .has_value()
                              : Number(1, 2, m_day);
        case 'M':
            if (count >= 3) {
                const auto month =
                    Name(count >= 4 ? m_locale.longMonthNames : m_locale.shortMonthNames);
                // A name at index i is month i + 1; a miss leaves month 0.
                m_month = month.value_or(-1) + 1;
                return month.has_value();
            }
            return Number(1, 2, m_month);
        case 'y':
            return Year();
        case 'h':
        case 'H':
            // Both hour letters read the raw number; Result() applies any designator.
            return Number(1, 2, m_hour);
        case 'm':
            return Number(1, 2, m_minute);
        case 's':
            return Number(1, 2, m_second);
        case 'z':
            return Number(1, 3, m_msec);
        case 'a':
        case 'A':
        case 'P':
        case 'p':
            return Designator();
        default:
            // Any other format character must appear in the text exactly.
            return Literal(QString(count, c));
        }
    }

    bool Literal(const QString& literal)
    {
        // A blank in the literal matches any run of blanks in the text, including none.
        for (const QChar c : literal) {
            if (c.isSpace()) {
                SkipSpaces();
                continue;
            }
            if (m_pos >= m_text.size() || m_text[m_pos] != c)
                return false;
            ++m_pos;
        }
        return true;
    }

    std::optional<double> Result()
    {
        // Blanks after the last field are allowed; anything else left over fails.
        SkipSpaces();
        if (m_pos != m_text.size())
            return std::nullopt;
        // For example, "12:30 AM" becomes 0:30 and "1:15 PM" becomes 13:15; with no designator the
        // hour stays as read.
        if (m_pm && m_hour < 12)
            m_hour += 12;
        else if (m_am && m_hour == 12)
            m_hour = 0;
        // A ConversionError raised while encoding a date or time that does not exist gives nothing
        // rather than an exception.
        try {
            const double date = EncodeDate(m_year, m_month, m_day);
            return date + EncodeTime(m_hour, m_minute, m_second, m_msec);
        } catch (const ConversionError&) {
            return std::nullopt;
        }
    }

private:
    void SkipSpaces()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    bool Number(int minDigits, int maxDigits, int& into)
    {
        int digits = 0;
        int value = 0;
        // Reads digits greedily up to maxDigits, so "20245" read as a year takes "2024" and leaves
        // "5" for the following field.
        while (digits < maxDigits && m_pos < m_text.size() && m_text[m_pos].isDigit()) {
            value = value * 10 + m_text[m_pos].digitValue();
            ++m_pos;
            ++digits;
        }
        // The value is stored even on failure; the caller then abandons the parse.
        into = value;
        return digits >= minDigits;
    }

    bool Year()
    {
        const int start = m_pos;
        // Only two or four digits are accepted: one digit fails Number and three digits are
        // rejected here.
        if (!Number(2, 4, m_year) || m_pos - start == 3)
            return false;
        if (m_pos - start == 2) // the classic two-digit window
            m_year += m_year < 50 ? 2000 : 1900;
        return true;
    }

    // The index of the longest name that the text continues with.
    std::optional<int> Name(const QStringList& names)
    {
        int best = -1;
        for (int i = 0; i < names.size(); ++i) {
            const QString& name = names[i];
            // Matching ignores case and skips empty names. The longest match wins, so "June" beats
            // "Jun".
            if (!name.isEmpty() &&
                QStringView(m_text).mid(m_pos).startsWith(name, Qt::CaseInsensitive) &&
                (best < 0 || name.size() > names[best].size()))
                best = i;
        }
        if (best < 0)
            return std::nullopt;
        m_pos += static_cast<int>(names[best].size());
        return best;
    }

    bool Designator()
    {
        // Index 0 is the morning text and index 1 the afternoon text. With both empty no
        // designator can match.
        const auto designator = Name({m_locale.amText, m_locale.pmText});
        m_am = designator == 0;
        m_pm = designator == 1;
        return designator.has_value();
    }

    const QString& m_text;
    const LocaleInfo& m_locale;
    int m_pos = 0;
    int m_year = 0, m_month = 0, m_day = 0, m_hour = 0, m_minute = 0, m_second = 0, m_msec = 0;
    bool m_am = false;
    bool m_pm = false;
};

} // namespace

QString FormatGeneral(double value, const LocaleInfo& locale)
{
    // Infinities and NaN take Qt's own spelling.
    if (!std::isfinite(value))
        return QString::number(value);
    // Also catches -0.0, so no sign is printed for it.
    if (value == 0.0)
        return QStringLiteral("0");
    QString digits;
    int exponent = 0;
    SignificantDigits(value, digits, exponent);
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    const QString sep(locale.decimalSeparator);
    // For example, 1e15 gives "1E+15" and 1.5e-6 gives "1,5E-06", while 0.00001 (exponent -5)
    // stays plain. An exponent of three digits keeps all three.
    if (exponent >= 15 || exponent < -5) { // scientific, as the classic general format does
        QString mantissa = digits.left(1);
        if (digits.size() > 1)
            mantissa += sep + digits.mid(1);
        return sign + mantissa + QStringLiteral("E") + (exponent < 0 ? "-" : "+") +
               Pad(std::abs(exponent), 2);
    }
    if (exponent < 0)
        return sign + QStringLiteral("0") + sep + QString(-exponent - 1, QLatin1Char('0')) + digits;
    // Digits "12" with exponent 4 pad to "12000". Digits "39448375" with exponent 4 split into
    // "39448" and "375".
    const QString whole = digits.left(exponent + 1).leftJustified(exponent + 1, QLatin1Char('0'));
    const QString fraction = digits.mid(exponent + 1);
    return sign + whole + (fraction.isEmpty() ? QString() : sep + fraction);
}

QString FormatDateTime(const QString& format, double dateTime, const LocaleInfo& locale)
{
    const DateParts d = DecodeDate(dateTime);
    const TimeParts t = DecodeTime(dateTime);
    const int dayOfWeek = DayOfWeek(dateTime);
    // The 12-hour clock is chosen when "AP" appears anywhere in the format, in any case.
    const bool twelveHour = format.contains(QLatin1String("AP"), Qt::CaseInsensitive);
    const bool dayNumber = HasDayNumber(format);
    QString out;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) { // quoted literal; '' is a quote
            const int end = format.indexOf(QLatin1Char('\''), i + 1);
            const QString literal = format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            // An empty literal is the escaped quote "''" and prints as one quote.
            out += literal.isEmpty() ? QStringLiteral("'") : literal;
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        // "AP" in any case prints the designator. It is lowered only when the first letter is 'a',
        // so "Ap" keeps the locale's case.
        if (format.mid(i, 2).compare(QLatin1String("AP"), Qt::CaseInsensitive) == 0) {
            QString marker = t.hour < 12 ? locale.amText : locale.pmText;
            out += format[i] == QLatin1Char('a') ? marker.toLower() : marker;
            i += 2;
            continue;
        }
        const int n = RunLength(format, i);
        out += QStringLiteral("dMyhHmsz").contains(c)
                   ? Field(c, n, d, t, dayOfWeek, twelveHour, dayNumber, locale)
                   : QString(n, c);
        i += n;
    }
    // Trimming drops blanks left at an end, for example by an empty designator in "H:mm AP".
    return out.trimmed();
}

QString DateTimeText(double dateTime, const LocaleInfo& locale)
{
    const QString date = FormatDateTime(locale.shortDateFormat, dateTime, locale);
    // Only a time part of exactly zero leaves out the time.
    if (TimePart(dateTime) == 0.0)
        return date;
    return date + QLatin1Char(' ') + FormatDateTime(locale.longTimeFormat, dateTime, locale);
}

double ParseDateTime(const QString& text, const LocaleInfo& locale)
{
    QString s = text.trimmed();
    const QChar sep = locale.decimalSeparator;
    // Under a comma locale, "39448.375" becomes "39448,375". Only the first comma and the first
    // point are replaced.
    if (const int comma = s.indexOf(QLatin1Char(',')); comma >= 0)
        s[comma] = sep;
    if (const int point = s.indexOf(QLatin1Char('.')); point >= 0)
        s[point] = sep;
    // Only the locale's separator may stand for the decimal point, and only once.
    std::string number;
    number.reserve(static_cast<std::size_t>(s.size()));
    int separators = 0;
    for (QChar c : s) {
        // Under a comma locale, "1.234,5" ends up with two separators and is rejected.
        if (c == sep) {
            ++separators;
            number += '.';
        } else if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
                   c == QLatin1Char('-') || c == QLatin1Char('e') || c == QLatin1Char('E')) {
            number += c.toLatin1();
        } else {
            // Any other character, a blank included, forces the rejection below.
            separators = 2;
            break;
        }
    }
    if (separators <= 1 && !number.empty()) {
        // from_chars takes no leading '+', so one is skipped.
        const char* first = number.data() + (number.front() == '+' ? 1 : 0);
        const char* last = number.data() + number.size();
        double value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        // The whole text must be consumed; out-of-range values fail through the error code, and
        // non-finite results are refused.
        if (error == std::errc() && end == last && std::isfinite(value))
            return value;
    }
    // Also reached for an empty text.
    throw ConversionError(text, QStringLiteral("число"));
}

int ReadInteger(const QString& text, int fallback)
{
    const QString s = text.trimmed();
    bool ok = false;
    qlonglong value = 0;
    // For example, "0x1F" and "$FF" read as hexadecimal. A sign before the prefix takes the
    // decimal path and fails there.
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = s.mid(2).toLongLong(&ok, 16);
    else if (s.startsWith(QLatin1Char('$')))
        value = s.mid(1).toLongLong(&ok, 16);
    else
        value = s.toLongLong(&ok, 10);
    // For example, "0x80000000" is 2147483648, above the int range, so the fallback is returned.
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(value);
}

QString SettingsDateTimeFormat(const LocaleInfo& locale)
{
    // Every year run becomes four digits: "dd.MM.yy" turns into "dd.MM.yyyy".
    const QString date = MapFields(locale.shortDateFormat, [](QChar c, int n) {
        return c == u'y' ? QStringLiteral("yyyy") : QString(n, c);
    });
    QString time = locale.longTimeFormat;
    // Only fields outside quotes count, so a quoted 's' does not stop seconds from being added.
    if (!HasField(time, u's')) {
        bool added = false;
        time = MapFields(time, [&](QChar c, int n) {
            if (c != u'm' || added)
                return QString(n, c);
            added = true;
            // The seconds follow the first minutes run: "H:mm" becomes "H:mm:ss".
            return QString(n, c) + QStringLiteral(":ss");
        });
        if (!added)
            time += QStringLiteral(":mm:ss");
    }
    return date + u' ' + time;
}

QString FormatSettingsDateTime(double dateTime, const LocaleInfo& locale)
{
    return FormatDateTime(SettingsDateTimeFormat(locale), dateTime, locale);
}

std::optional<double> ParseSettingsDateTime(const QString& text, const LocaleInfo& locale)
{
    const QString format = SettingsDateTimeFormat(locale);
    DateTimeReader reader(text, locale);
    // The format is tokenised as in FormatDateTime, with each token handed to the reader instead
    // of printed.
    for (int i = 0; i < format.size();) {
        if (format[i] == u'\'') {
            const int end = format.indexOf(u'\'', i + 1);
            const QString literal = format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            if (!reader.Literal(literal.isEmpty() ? QStringLiteral("'") : literal))
                return std::nullopt;
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        int n = 1;
        while (i + n < format.size() && format[i + n] == format[i])
            ++n;
        if (format.mid(i, 2).compare(QLatin1String("AP"), Qt::CaseInsensitive) == 0)
            n = 2; // "AP" is one designator
        if (!reader.Field(format[i], n))
            return std::nullopt;
        i += n;
    }
    return reader.Result();
}

} // namespace quarvel
