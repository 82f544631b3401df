// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/ValueText.h"

#include "PrintTo.h"

#include <gtest/gtest.h>

using namespace quarvel;

namespace {
// Built once and shared by all tests. The Russian locale writes a comma as the decimal separator,
// the US one a point.
const LocaleInfo kRu = LocaleInfo::Russian();
const LocaleInfo kUs = LocaleInfo::UsEnglish();
} // namespace

TEST(ValueText, ParseDateTimeAcceptsCommaOrPointUnderEitherLocale)
{
    // Both separators parse under both locales, surrounding spaces are ignored and a sign is kept;
    // 39448.375 decodes to 09:00 on the 1st.
    for (const LocaleInfo* locale : {&kRu, &kUs}) {
        EXPECT_DOUBLE_EQ(ParseDateTime(QStringLiteral("39448,375"), *locale), 39448.375);
        EXPECT_DOUBLE_EQ(ParseDateTime(QStringLiteral("39448.375"), *locale), 39448.375);
        EXPECT_DOUBLE_EQ(ParseDateTime(QStringLiteral("39448.5"), *locale), 39448.5);
        EXPECT_DOUBLE_EQ(ParseDateTime(QStringLiteral(" 0 "), *locale), 0);
        EXPECT_DOUBLE_EQ(ParseDateTime(QStringLiteral("-1,5"), *locale), -1.5);
        const TimeParts t = DecodeTime(ParseDateTime(QStringLiteral("39448,375"), *locale));
        EXPECT_EQ(t.hour, 9);
        EXPECT_EQ(DecodeDate(39448.375).day, 1);
    }
}

TEST(ValueText, ParseDateTimeRejectsWhatIsNoNumber)
{
    // Each of these must throw ConversionError: empty text, several separators, a time, nan or
    // inf, a value that overflows a double, and hex.
    for (const char* bad :
         {"", "abc", "1,2,3", "1.2.3", "1,2.3", "12:00", "nan", "inf", "1e999", "0x10"})
        EXPECT_THROW(ParseDateTime(QString::fromLatin1(bad), kRu), ConversionError) << bad;
}

// FormatGeneral keeps 15 significant digits and drops trailing zeros, so 0.1 + 0.2 prints 0,3.
// 1e15 switches to exponent form, while 0.00001 stays plain. Russian text parsed under the US
// locale must give the value back within 1e-14 relative.
TEST(ValueText, GeneralNumberForm)
{
    struct Case
    {
        double value;
        const char* ru;
    } cases[] = {
        {39448.375, "39448,375"},
        {0, "0"},
        {1, "1"},
        {-2.5, "-2,5"},
        {0.3750065046, "0,3750065046"},
        {0.1 + 0.2, "0,3"}, // 15 significant digits hide the binary noise
        {39448.0 + 1.0 / 3.0, "39448,3333333333"},
        {1e15, "1E+15"},
        {0.00001, "0,00001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatGeneral(c.value, kRu), QString::fromUtf8(c.ru));
        // The US form is the Russian one with the comma swapped for a point.
        QString us = QString::fromUtf8(c.ru).replace(QLatin1Char(','), QLatin1Char('.'));
        EXPECT_EQ(FormatGeneral(c.value, kUs), us);
        EXPECT_NEAR(ParseDateTime(FormatGeneral(c.value, kRu), kUs), c.value,
                    std::abs(c.value) * 1e-14);
    }
}

TEST(ValueText, DateTimeText)
{
    // A whole number prints the date only. A fraction adds the time, on a 12-hour clock with AM or
    // PM in the US locale.
    EXPECT_EQ(DateTimeText(39448.375, kRu), QStringLiteral("01.01.2008 9:00:00"));
    EXPECT_EQ(DateTimeText(39448.75, kUs), QStringLiteral("1/1/2008 6:00:00 PM"));
    EXPECT_EQ(DateTimeText(39448, kRu), QStringLiteral("01.01.2008"));
    EXPECT_EQ(DateTimeText(39448, kUs), QStringLiteral("1/1/2008"));
    // A long month name after a day number takes its inflected form; alone it does not.
    EXPECT_EQ(FormatDateTime(kRu.longDateFormat, 39448, kRu), QStringLiteral("1 января 2008 г."));
    EXPECT_EQ(FormatDateTime(QStringLiteral("MMMM yyyy"), 39448, kRu),
              QStringLiteral("Январь 2008"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dddd, MMMM"), 39448, kRu),
              QStringLiteral("вторник, Январь"));
    // A quoted d is literal text, so the month after it keeps its plain form.
    EXPECT_EQ(FormatDateTime(QStringLiteral("'d' MMMM"), 39448, kRu), QStringLiteral("d Январь"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("MMMM dd,  yyyy"), 39448, kUs),
              QStringLiteral("January 01,  2008"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddd, d MMM"), 39448, kUs),
              QStringLiteral("Tue, 1 Jan"));
}

TEST(ValueText, ReadInteger)
{
    struct Case
    {
        const char* text;
        int expected;
    } cases[] = {
        {"12", 12}, {" -7 ", -7}, {"0x1F", 31}, {"0X10", 16},        {"$ff", 255},
        {"", 99},   {"abc", 99},  {"1.5", 99},  {"99999999999", 99}, {"0x", 99},
    };
    // Decimal text with spaces, 0x or 0X hex and $ hex are read. Any other text, a fraction, a
    // bare 0x or a value too large for int gives the default 99.
    for (const auto& c : cases)
        EXPECT_EQ(ReadInteger(QString::fromLatin1(c.text), 99), c.expected) << c.text;
}
