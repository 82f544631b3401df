// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/LocaleInfo.h"

#include <QLocale>

#include <optional>

namespace quarvel {
namespace {

// Qt's long time format carries the zone ("t", "tt", ...): a long time here never does. The
// zone goes with the blanks around it. (Read at every start: a regular expression would cost
// its engine's start-up and memory for this one use.)
QString WithoutZone(const QString& format)
{
    QString result;
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] != u't') {
            result += format[i++];
            continue;
        }
        while (!result.isEmpty() && result.back().isSpace())
            result.chop(1);
        while (i < format.size() && format[i] == u't')
            ++i;
        while (i < format.size() && format[i].isSpace())
            ++i;
    }
    return result.trimmed();
}

// A long date as the notification's caption shows it has no weekday: Qt's carries one ("dddd,
// d MMMM yyyy"), the long dates of a Windows desktop mostly do not. The weekday goes with the
// separators after it, or before it where it ends the date.
QString WithoutWeekday(const QString& format)
{
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const qsizetype run = [&] {
            qsizetype end = i;
            while (end < format.size() && format[end] == u'd')
                ++end;
            return end - i;
        }();
        if (format[i] == u'\'')
            quoted = !quoted;
        if (quoted || run < 4) {
            result += format.mid(i, qMax<qsizetype>(run, 1));
            i += qMax<qsizetype>(run, 1);
            continue;
        }
        i += run;
        const auto separator = [](QChar c) { return c.isSpace() || c == u',' || c == u'.'; };
        while (i < format.size() && separator(format[i]))
            ++i;
        if (i == format.size())
            while (!result.isEmpty() && separator(result.back()))
                result.chop(1);
    }
    return result.trimmed();
}

// A standalone month name and a short day name start with a capital on a Windows desktop
// ("Декабрь", "Вс").
QString Capitalized(const QString& name)
{
    return name.left(1).toUpper() + name.mid(1);
}

// An abbreviated month carries no dot of its own on a Windows desktop ("дек", not Qt's "дек.").
// Qt's standalone abbreviation is at times the whole name ("март"); the one used in dates is
// shorter where it ends in a dot ("мар.").
QString ShortMonthName(const QLocale& locale, int month)
{
    const QString inDates = locale.monthName(month, QLocale::ShortFormat);
    if (inDates.endsWith(u'.'))
        return inDates.chopped(1);
    return locale.standaloneMonthName(month, QLocale::ShortFormat);
}

// Whether a Qt time format shows a morning/afternoon designator ("AP", "ap", "A", "a")
// outside its quoted literals.
bool ShowsDesignator(const QString& format)
{
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && (c == u'a' || c == u'A'))
            return true;
    }
    return false;
}

std::optional<LocaleInfo>& Current()
{
    static std::optional<LocaleInfo> current;
    return current;
}

} // namespace

LocaleInfo LocaleInfo::FromQLocale(const QLocale& locale)
{
    LocaleInfo info;
    info.decimalSeparator = locale.decimalPoint().front();
    info.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    info.longDateFormat = WithoutWeekday(locale.dateFormat(QLocale::LongFormat));
    info.shortTimeFormat = locale.timeFormat(QLocale::ShortFormat);
    info.longTimeFormat = WithoutZone(locale.timeFormat(QLocale::LongFormat));
    for (int qtDay : {7, 1, 2, 3, 4, 5, 6}) { // Qt counts Monday as 1, Sunday as 7
        info.longDayNames << locale.standaloneDayName(qtDay, QLocale::LongFormat);
        info.shortDayNames << Capitalized(locale.standaloneDayName(qtDay, QLocale::ShortFormat));
    }
    for (int month = 1; month <= 12; ++month) {
        info.longMonthNames << Capitalized(locale.standaloneMonthName(month, QLocale::LongFormat));
        info.shortMonthNames << ShortMonthName(locale, month);
        info.dayMonthNames << locale.monthName(month, QLocale::LongFormat);
    }
    // Qt names a morning and an afternoon for every language ("AM" for Russian too); a locale
    // whose clock runs to 24 hours has none, which is what the 12-hour default asks.
    if (ShowsDesignator(info.shortTimeFormat) || ShowsDesignator(info.longTimeFormat)) {
        info.amText = locale.amText();
        info.pmText = locale.pmText();
    }
    return info;
}

LocaleInfo LocaleInfo::FromSystem()
{
    return FromQLocale(QLocale::system());
}

LocaleInfo LocaleInfo::Russian()
{
    LocaleInfo info;
    info.decimalSeparator = QLatin1Char(',');
    info.shortDateFormat = QStringLiteral("dd.MM.yyyy");
    info.longDateFormat = QStringLiteral("d MMMM yyyy 'г.'");
    info.shortTimeFormat = QStringLiteral("H:mm");
    info.longTimeFormat = QStringLiteral("H:mm:ss");
    info.longDayNames = {QStringLiteral("воскресенье"), QStringLiteral("понедельник"),
                         QStringLiteral("вторник"),     QStringLiteral("среда"),
                         QStringLiteral("четверг"),     QStringLiteral("пятница"),
                         QStringLiteral("суббота")};
    info.shortDayNames = {QStringLiteral("Вс"), QStringLiteral("Пн"), QStringLiteral("Вт"),
                          QStringLiteral("Ср"), QStringLiteral("Чт"), QStringLiteral("Пт"),
                          QStringLiteral("Сб")};
    info.longMonthNames = {
        QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"),  QStringLiteral("Май"),     QStringLiteral("Июнь"),
        QStringLiteral("Июль"),    QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),  QStringLiteral("Декабрь")};
    info.shortMonthNames = {QStringLiteral("янв"), QStringLiteral("фев"), QStringLiteral("мар"),
                            QStringLiteral("апр"), QStringLiteral("май"), QStringLiteral("июн"),
                            QStringLiteral("июл"), QStringLiteral("авг"), QStringLiteral("сен"),
                            QStringLiteral("окт"), QStringLiteral("ноя"), QStringLiteral("дек")};
    info.dayMonthNames = {
        QStringLiteral("января"),  QStringLiteral("февраля"), QStringLiteral("марта"),
        QStringLiteral("апреля"),  QStringLiteral("мая"),     QStringLiteral("июня"),
        QStringLiteral("июля"),    QStringLiteral("августа"), QStringLiteral("сентября"),
        QStringLiteral("октября"), QStringLiteral("ноября"),  QStringLiteral("декабря")};
    return info;
}

LocaleInfo LocaleInfo::UsEnglish()
{
    LocaleInfo info;
    info.decimalSeparator = QLatin1Char('.');
    info.shortDateFormat = QStringLiteral("M/d/yyyy");
    info.longDateFormat = QStringLiteral("dddd, MMMM d, yyyy");
    info.shortTimeFormat = QStringLiteral("h:mm AP");
    info.longTimeFormat = QStringLiteral("h:mm:ss AP");
    info.longDayNames = {QStringLiteral("Sunday"),   QStringLiteral("Monday"),
                         QStringLiteral("Tuesday"),  QStringLiteral("Wednesday"),
                         QStringLiteral("Thursday"), QStringLiteral("Friday"),
                         QStringLiteral("Saturday")};
    info.shortDayNames = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                          QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                          QStringLiteral("Sat")};
    info.longMonthNames = {
        QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    info.shortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                            QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                            QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                            QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    info.dayMonthNames = info.longMonthNames;
    info.amText = QStringLiteral("AM");
    info.pmText = QStringLiteral("PM");
    return info;
}

const LocaleInfo& CurrentLocale()
{
    auto& current = Current();
    if (!current)
        current = LocaleInfo::FromSystem();
    return *current;
}

void SetCurrentLocale(const LocaleInfo& locale)
{
    Current() = locale;
}

} // namespace quarvel
