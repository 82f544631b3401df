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
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    const QString text = QString::fromLatin1(buffer); // d.dddddddddddddde±XX
    digits = text.left(1) + text.mid(2, 14);
    exponent = text.mid(text.indexOf(QLatin1Char('e')) + 1).toInt();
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
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    switch (c.unicode()) {
    case 'd':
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
        return count >= 4 ? Pad(d.year, 4) : Pad(d.year % 100, 2);
    case 'h':
        return Pad(twelveHour ? hour12 : t.hour, std::min(count, 2));
    case 'H':
        return Pad(t.hour, std::min(count, 2));
    case 'm':
        return Pad(t.minute, std::min(count, 2));
    case 's':
        return Pad(t.second, std::min(count, 2));
    case 'z':
        return count >= 3 ? Pad(t.msec, 3) : QString::number(t.msec);
    default:
        return QString(count, c);
    }
}

} // namespace

QString FormatGeneral(double value, const LocaleInfo& locale)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0.0)
        return QStringLiteral("0");
    QString digits;
    int exponent = 0;
    SignificantDigits(value, digits, exponent);
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    const QString sep(locale.decimalSeparator);
    if (exponent >= 15 || exponent < -5) { // scientific, as the classic general format does
        QString mantissa = digits.left(1);
        if (digits.size() > 1)
            mantissa += sep + digits.mid(1);
        return sign + mantissa + QStringLiteral("E") + (exponent < 0 ? "-" : "+") +
               Pad(std::abs(exponent), 2);
    }
    if (exponent < 0)
        return sign + QStringLiteral("0") + sep + QString(-exponent - 1, QLatin1Char('0')) + digits;
    const QString whole = digits.left(exponent + 1).leftJustified(exponent + 1, QLatin1Char('0'));
    const QString fraction = digits.mid(exponent + 1);
    return sign + whole + (fraction.isEmpty() ? QString() : sep + fraction);
}

QString FormatDateTime(const QString& format, double dateTime, const LocaleInfo& locale)
{
    const DateParts d = DecodeDate(dateTime);
    const TimeParts t = DecodeTime(dateTime);
    const int dayOfWeek = DayOfWeek(dateTime);
    const bool twelveHour = format.contains(QLatin1String("AP"), Qt::CaseInsensitive);
    const bool dayNumber = HasDayNumber(format);
    QString out;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) { // quoted literal; '' is a quote
            const int end = format.indexOf(QLatin1Char('\''), i + 1);
            const QString literal = format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            out += literal.isEmpty() ? QStringLiteral("'") : literal;
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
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
    return out.trimmed();
}

QString DateTimeText(double dateTime, const LocaleInfo& locale)
{
    const QString date = FormatDateTime(locale.shortDateFormat, dateTime, locale);
    if (TimePart(dateTime) == 0.0)
        return date;
    return date + QLatin1Char(' ') + FormatDateTime(locale.longTimeFormat, dateTime, locale);
}

double ParseDateTime(const QString& text, const LocaleInfo& locale)
{
    QString s = text.trimmed();
    const QChar sep = locale.decimalSeparator;
    if (const int comma = s.indexOf(QLatin1Char(',')); comma >= 0)
        s[comma] = sep;
    if (const int point = s.indexOf(QLatin1Char('.')); point >= 0)
        s[point] = sep;
    // Only the locale's separator may stand for the decimal point, and only once.
    std::string number;
    number.reserve(static_cast<std::size_t>(s.size()));
    int separators = 0;
    for (QChar c : s) {
        if (c == sep) {
            ++separators;
            number += '.';
        } else if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
                   c == QLatin1Char('-') || c == QLatin1Char('e') || c == QLatin1Char('E')) {
            number += c.toLatin1();
        } else {
            separators = 2;
            break;
        }
    }
    if (separators <= 1 && !number.empty()) {
        const char* first = number.data() + (number.front() == '+' ? 1 : 0);
        const char* last = number.data() + number.size();
        double value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc() && end == last && std::isfinite(value))
            return value;
    }
    throw ConversionError(text, QStringLiteral("floating point value"));
}

int ReadInteger(const QString& text, int fallback)
{
    const QString s = text.trimmed();
    bool ok = false;
    qlonglong value = 0;
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = s.mid(2).toLongLong(&ok, 16);
    else if (s.startsWith(QLatin1Char('$')))
        value = s.mid(1).toLongLong(&ok, 16);
    else
        value = s.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(value);
}

} // namespace quarvel
