// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

class QLocale;

namespace quarvel {

// The user's locale data: everything the program formats or parses by locale.
// Formats use Qt's date and time format syntax ("dd.MM.yyyy", "H:mm:ss").
struct LocaleInfo
{
    QChar decimalSeparator;
    QString shortDateFormat;
    QString longDateFormat;
    QString shortTimeFormat;
    // Hours, minutes and seconds; never a zone name.
    QString longTimeFormat;
    // Seven names each, Sunday first.
    QStringList longDayNames;
    QStringList shortDayNames;
    // Twelve names each, January first.
    QStringList longMonthNames;
    QStringList shortMonthNames;
    // The long names as they read after a day number ("13 декабря"); the same as
    // longMonthNames where the language does not inflect them.
    QStringList dayMonthNames;
    // The morning and afternoon designators; both empty when the locale's time formats show
    // none (a 24-hour clock).
    QString amText;
    QString pmText;

    // Filled from a Qt locale, or from the system locale.
    static LocaleInfo FromQLocale(const QLocale& locale);
    static LocaleInfo FromSystem();
    // Fixed presets, so that tests never depend on the machine.
    static LocaleInfo Russian();
    static LocaleInfo UsEnglish();
};

// The locale the program runs with; FromSystem() until a test sets another.
const LocaleInfo& CurrentLocale();
void SetCurrentLocale(const LocaleInfo& locale);

} // namespace quarvel
