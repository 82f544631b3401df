// SPDX-License-Identifier: GPL-3.0-or-later
// The locale data read from Qt's own locales, as the windows use them: the notification's
// caption (long date), the proposed backup name (abbreviated month), the calendar's title and
// weekday row (standalone month name, short day name).
#include "base/DateTime.h"
#include "base/LocaleInfo.h"
#include "base/ValueText.h"

#include "PrintTo.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace quarvel;

TEST(LocaleInfo, QtLocalesGiveTheDataAsAWindowsDesktopShowsIt)
{
    struct Case
    {
        QLocale locale;
        const char* longDate;   // 13 December 2026, a Sunday
        const char* backupName; // "d_MMM_yyyy"
        const char* monthTitle; // December, standalone
        const char* sunday;     // abbreviated
    };
    const Case cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), "13 декабря 2026 г.", "13_дек_2026", "Декабрь",
         "Вс"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "December 13, 2026", "13_Dec_2026",
         "December", "Sun"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "13 December 2026", "13_Dec_2026",
         "December", "Sun"},
    };
    const double day = EncodeDate(2026, 12, 13);
    for (const Case& c : cases) {
        const LocaleInfo info = LocaleInfo::FromQLocale(c.locale);
        const std::string name = c.locale.name().toStdString();
        EXPECT_EQ(FormatDateTime(info.longDateFormat, day, info), QString::fromUtf8(c.longDate))
            << name;
        EXPECT_EQ(FormatDateTime(QStringLiteral("d_MMM_yyyy"), day, info),
                  QString::fromUtf8(c.backupName))
            << name;
        EXPECT_EQ(info.longMonthNames.value(11), QString::fromUtf8(c.monthTitle)) << name;
        EXPECT_EQ(info.shortDayNames.value(0), QString::fromUtf8(c.sunday)) << name;
        for (const QString& month : info.shortMonthNames)
            EXPECT_FALSE(month.endsWith(u'.')) << name << " " << month.toStdString();
    }
}

TEST(LocaleInfo, RussianAbbreviationsAreShortAndTheNamesInDatesInflected)
{
    const LocaleInfo ru = LocaleInfo::FromQLocale(QLocale(QLocale::Russian, QLocale::Russia));
    // Qt's standalone abbreviations of March, June and July are the whole names.
    EXPECT_EQ(ru.shortMonthNames.mid(2, 5),
              (QStringList{QStringLiteral("мар"), QStringLiteral("апр"), QStringLiteral("май"),
                           QStringLiteral("июн"), QStringLiteral("июл")}));
    EXPECT_EQ(ru.dayMonthNames.value(4), QStringLiteral("мая"));
    EXPECT_EQ(ru.longDayNames.value(0), QStringLiteral("воскресенье"));
}
