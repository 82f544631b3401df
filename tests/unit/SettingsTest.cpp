// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: the keys of a first start, the locale's defaults, the read fallbacks,
// date-times that read back as written, and the backup text.
#include "mainwin/Settings.h"

#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/FileText.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "base/ValueText.h"
#include "clockmodule/ClockSettings.h"
#include "timesync/SyncSchedule.h"

#include "PrintTo.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

using namespace quarvel;

namespace {

// The one section that every settings key in these tests lives in.
const QString kOptions = QStringLiteral("Options");

// Builds the LocaleInfo from Qt's own data for a language and territory, unlike the Russian and
// UsEnglish presets.
LocaleInfo Locale(QLocale::Language language, QLocale::Territory territory)
{
    return LocaleInfo::FromQLocale(QLocale(language, territory));
}

// Each test gets a fresh temporary directory, with an IniFile on a path inside it. The directory,
// the path and the file have to stay in this order, because each is built from the one before.
class SettingsFile : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Quarvel.ini"));
    IniFile file{path};

    // Writes raw bytes over the file, bypassing IniFile, so that a test can start from exact text
    // such as CRLF lines and a comment. A failed open returns from this helper only.
    void Write(const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QString Value(const QString& key)
    {
        return file.ReadString(kOptions, key, QStringLiteral("<none>"));
    }
};

} // namespace

TEST_F(SettingsFile, FirstStartWritesTheDefaultKeysInOrderThenIsFirstMonth)
{
    // An empty file, initial values and the Russian locale: the first-start case.
    WriteDefaultSettings(file, InitialSettings(), LocaleInfo::Russian());

    // The exact order in which a first start writes the keys. It is compared as a list, so a
    // reordered write fails the test.
    const QStringList expected = {"LClockStyle",
                                  "LayeredTray",
                                  "EnglishTime",
                                  "ShowSeconds",
                                  "ShowDate",
                                  "BigDate",
                                  "TransparentClock",
                                  "GradientClock",
                                  "Startup",
                                  "AllUser",
                                  "WeekShow",
                                  "OnTop",
                                  "NameWeek",
                                  "GradientHoriz",
                                  "Blink",
                                  "ShowZone",
                                  "ShowZDate",
                                  "ShowZero",
                                  "firstSunday",
                                  "EnAlarms",
                                  "BorderClock",
                                  "LowBorder",
                                  "TrayClock",
                                  "Click",
                                  "Mode",
                                  "CalendarStyle",
                                  "BeginColor",
                                  "EndColor",
                                  "Color1",
                                  "Color2",
                                  "ItemZone",
                                  "Server",
                                  "Every",
                                  "ActivePage",
                                  "SkinName",
                                  "Prefix",
                                  "GMT",
                                  "IsSortUp1",
                                  "IsSortUp2",
                                  "AColumn",
                                  "CalendarOnTop",
                                  "IsMonFirst",
                                  "CalendarSkin",
                                  "IsFirstMonth"};
    // Guards the literal list itself, so that a key dropped from it cannot pass unnoticed.
    ASSERT_EQ(expected.size(), 44) << "43 keys plus IsFirstMonth";
    // All of the defaults go into Options, and no other section is created.
    EXPECT_EQ(file.SectionNames(), QStringList{kOptions});
    EXPECT_EQ(file.KeyNames(kOptions), expected);

    // Stored text for some of the first-start defaults. Colours are decimal integers.
    const std::pair<const char*, const char*> values[] = {
        {"BigDate", "0"},           {"OnTop", "0"},           {"Blink", "0"},
        {"ShowZDate", "0"},         {"Color1", "9276813"},    {"Color2", "0"},
        {"Prefix", "GMT"},          {"ItemZone", "26"},       {"SkinName", "Gold"},
        {"CalendarSkin", "Vista2"}, {"BeginColor", "345345"}, {"EndColor", "96565"},
        {"CalendarOnTop", "1"},     {"IsSortUp1", "1"},       {"AColumn", "0"},
        {"IsMonFirst", "0"},        {"firstSunday", "1"},     {"ActivePage", "1"},
        {"Startup", "1"},           {"TrayClock", "1"},       {"GMT", "0"},
    };
    for (const auto& [key, value] : values)
        EXPECT_EQ(Value(QLatin1String(key)), QLatin1String(value)) << key;

    // The first load takes them up.
    const SettingsValues loaded = ReadSettings(file, LocaleInfo::Russian());
    // Zero flags read back as false, and the numbers come back unchanged from the text just
    // written.
    EXPECT_FALSE(loaded.BigDate);
    EXPECT_FALSE(loaded.OnTop);
    EXPECT_FALSE(loaded.Blink);
    EXPECT_FALSE(loaded.ShowZDate);
    EXPECT_EQ(loaded.Color1, 9276813);
    EXPECT_EQ(loaded.Color2, 0);
    EXPECT_EQ(loaded.ItemZone, 26);
}

TEST_F(SettingsFile, PresentKeysStayAndIsFirstMonthFollowsTheLocaleEveryTime)
{
    // A user's file with a comment line, CRLF endings and three keys already set, one of them
    // IsFirstMonth.
    Write("; mine\r\n[Options]\r\nBlink=1\r\nSkinName=Blue\r\nIsFirstMonth=0\r\n");
    WriteDefaultSettings(file, InitialSettings(), LocaleInfo::UsEnglish());
    // Keys that are already present keep the user's values.
    EXPECT_EQ(Value(QStringLiteral("Blink")), QStringLiteral("1"));
    EXPECT_EQ(Value(QStringLiteral("SkinName")), QStringLiteral("Blue"));
    // IsFirstMonth is rewritten from the locale even though the file held a value: the US short
    // date puts the month first.
    EXPECT_EQ(Value(QStringLiteral("IsFirstMonth")), QStringLiteral("1")) << "M/d/yyyy";
    // The missing keys are added and none is duplicated, so the count matches a first start.
    EXPECT_EQ(file.KeyNames(kOptions).size(), 44);
    // A second call with another locale rewrites IsFirstMonth again, this time to 0.
    WriteDefaultSettings(file, InitialSettings(), LocaleInfo::Russian());
    EXPECT_EQ(Value(QStringLiteral("IsFirstMonth")), QStringLiteral("0")) << "dd.MM.yyyy";
}

// These four defaults are taken from the values passed in, not from constants.
TEST_F(SettingsFile, TheSortOrderAndCalendarDefaultsAreTheirVariablesValues)
{
    SettingsValues current = InitialSettings();
    current.IsSortUp2 = false;
    current.AColumn = 2;
    current.CalendarOnTop = false;
    current.IsMonFirst = true;
    WriteDefaultSettings(file, current, LocaleInfo::Russian());
    EXPECT_EQ(Value(QStringLiteral("IsSortUp2")), QStringLiteral("0"));
    EXPECT_EQ(Value(QStringLiteral("AColumn")), QStringLiteral("2"));
    EXPECT_EQ(Value(QStringLiteral("CalendarOnTop")), QStringLiteral("0"));
    EXPECT_EQ(Value(QStringLiteral("IsMonFirst")), QStringLiteral("1"));
}

// Qt names a morning and an afternoon for every language; only a locale whose clock shows
// them starts in 12-hour mode.
TEST(SettingsLocale, TwelveHourDefaultFollowsTheLocalesOwnClock)
{
    struct Case
    {
        const char* name;
        LocaleInfo locale;
        const char* englishTime;
    };
    // Qt's locales sit next to the two presets. Of all of them, only the US ones start in 12-hour
    // mode.
    const Case cases[] = {
        {"Russian", Locale(QLocale::Russian, QLocale::Russia), "0"},
        {"German", Locale(QLocale::German, QLocale::Germany), "0"},
        {"British English", Locale(QLocale::English, QLocale::UnitedKingdom), "0"},
        {"US English", Locale(QLocale::English, QLocale::UnitedStates), "1"},
        {"Russian preset", LocaleInfo::Russian(), "0"},
        {"US preset", LocaleInfo::UsEnglish(), "1"},
    };
    // Each case writes into its own new file, so no earlier locale's keys remain.
    for (const Case& c : cases) {
        QTemporaryDir dir;
        IniFile file(dir.filePath(QStringLiteral("Quarvel.ini")));
        WriteDefaultSettings(file, InitialSettings(), c.locale);
        EXPECT_EQ(file.ReadString(kOptions, QStringLiteral("EnglishTime"), {}),
                  QLatin1String(c.englishTime))
            << c.name;
    }
}

TEST(SettingsLocale, DesignatorsAreKeptOnlyWhereTheTimeShowsThem)
{
    const LocaleInfo us = Locale(QLocale::English, QLocale::UnitedStates);
    // The US locale keeps Qt's designators.
    EXPECT_EQ(us.amText, QStringLiteral("AM"));
    EXPECT_EQ(us.pmText, QStringLiteral("PM"));
    // For these locales the designators come out empty. On failure, the long time format is
    // printed to show why.
    for (const LocaleInfo& l : {Locale(QLocale::Russian, QLocale::Russia),
                                Locale(QLocale::English, QLocale::UnitedKingdom)}) {
        EXPECT_TRUE(l.amText.isEmpty()) << l.longTimeFormat.toStdString();
        EXPECT_TRUE(l.pmText.isEmpty()) << l.longTimeFormat.toStdString();
    }
}

TEST(SettingsLocale, LongTimeLeavesTheZoneAndItsBlanksOut)
{
    const struct
    {
        QLocale::Language language;
        QLocale::Territory territory;
        const char* expected;
    } cases[] = {
        {QLocale::Russian, QLocale::Russia, "HH:mm:ss"},
        {QLocale::English, QLocale::UnitedStates, "h:mm:ss AP"},
        {QLocale::German, QLocale::Germany, "HH:mm:ss"},
        {QLocale::Chinese, QLocale::China, "HH:mm:ss"},
    };
    for (const auto& c : cases) {
        const QLocale locale(c.language, c.territory);
        // A precondition: it confirms that Qt's long format does name the zone, so the comparison
        // below really tests that the zone is stripped.
        ASSERT_TRUE(locale.timeFormat(QLocale::LongFormat).contains(u't'))
            << "Qt's long time names the zone";
        // The zone letter and the spaces around it are removed, and the rest of the format is left
        // as it stands, for example "h:mm:ss AP" for the US.
        EXPECT_EQ(LocaleInfo::FromQLocale(locale).longTimeFormat, QLatin1String(c.expected))
            << locale.timeFormat(QLocale::LongFormat).toStdString();
    }
}

TEST_F(SettingsFile, MissingOrUnreadableValuesGiveTheReadFallbacks)
{
    // Each value is malformed in its own way: a word for a flag, empty values, an out-of-range
    // Click, an unknown CalendarTr item, a hex-looking number, a flag of 5 and an unreadable date.
    Write("[Options]\r\nBigDate=yes\r\nColor2=\r\nSkinName=\r\nClick=99\r\nCalendarTr=7\r\n"
          "ShowSeconds=0x0\r\nOnTop=5\r\nNextSync=tomorrow\r\n");
    const SettingsValues v = ReadSettings(file, LocaleInfo::Russian());
    // A flag that is not a number takes the read fallback, which here is true.
    EXPECT_TRUE(v.BigDate) << "not a number: the fallback";
    // An empty colour reads as white, 0xFFFFFF.
    EXPECT_EQ(v.Color2, 0xFFFFFF);
    EXPECT_EQ(v.SkinName, QStringLiteral("Gold")) << "empty reads as Gold";
    // Click is kept as read even when it is out of range.
    EXPECT_EQ(v.Click, 99) << "the window shows no selection for it";
    // CalendarTr has no value when no transparency item matches.
    EXPECT_FALSE(v.CalendarTr.has_value()) << "no transparency item for 7";
    EXPECT_FALSE(v.ShowSeconds);
    EXPECT_TRUE(v.OnTop) << "any value but 0 is true";
    // An unreadable NextSync reads as 0.0.
    EXPECT_EQ(v.NextSync, 0.0) << "unreadable: never";
    // Keys that are missing altogether.
    EXPECT_EQ(v.Prefix, QStringLiteral("unknown"));
    // A missing ShowZDate reads as true, although a first start writes it as 0. The read fallback
    // and the written default are two different values.
    EXPECT_TRUE(v.ShowZDate);
    EXPECT_EQ(v.CalendarX, 200);
    EXPECT_EQ(v.ActivePage, 1);
    EXPECT_EQ(v.ItemZone, 0);
}

TEST(SettingsSave, KeysWithoutAHolderStateAreLeft)
{
    // A default-constructed SettingsValues, so only the fields changed below differ from the
    // fallbacks.
    SettingsValues v;
    // Optional fields without a value, together with a Click of -1, are the states that must leave
    // their keys alone.
    v.ItemZone.reset();
    v.ActivePage.reset();
    v.CalendarTr.reset();
    v.Click = -1;
    QTemporaryDir dir;
    IniFile file(dir.filePath(QStringLiteral("Quarvel.ini")));
    // The values already in the file, which the save must not touch.
    file.WriteString(kOptions, QStringLiteral("ItemZone"), QStringLiteral("500"));
    file.WriteString(kOptions, QStringLiteral("GMT"), QStringLiteral("7"));
    file.WriteString(kOptions, QStringLiteral("ActivePage"), QStringLiteral("4"));
    file.WriteString(kOptions, QStringLiteral("CalendarTr"), QStringLiteral("9"));
    file.WriteString(kOptions, QStringLiteral("SkinName"), QStringLiteral("Blue"));
    file.Apply(SettingsSaveBatch(v, LocaleInfo::Russian()));
    // ItemZone, ActivePage and CalendarTr stay as they were. GMT stays too while ItemZone has no
    // value, and SkinName is never written by the batch.
    EXPECT_EQ(file.ReadString(kOptions, QStringLiteral("ItemZone"), {}), QStringLiteral("500"));
    EXPECT_EQ(file.ReadString(kOptions, QStringLiteral("GMT"), {}), QStringLiteral("7"));
    EXPECT_EQ(file.ReadString(kOptions, QStringLiteral("ActivePage"), {}), QStringLiteral("4"));
    EXPECT_EQ(file.ReadString(kOptions, QStringLiteral("CalendarTr"), {}), QStringLiteral("9"));
    EXPECT_EQ(file.ReadString(kOptions, QStringLiteral("SkinName"), {}), QStringLiteral("Blue"));
    // A Click of -1 is saved as 0.
    EXPECT_EQ(file.ReadString(kOptions, QStringLiteral("Click"), {}), QStringLiteral("0"));

    // Once ItemZone has a value, both it and GMT are written.
    v.ItemZone = 3;
    v.GMT = 5.5;
    file.Apply(SettingsSaveBatch(v, LocaleInfo::Russian()));
    EXPECT_EQ(file.ReadString(kOptions, QStringLiteral("ItemZone"), {}), QStringLiteral("3"));
    // GMT is written with the Russian decimal comma, so 5.5 becomes "5,5".
    EXPECT_EQ(file.ReadString(kOptions, QStringLiteral("GMT"), {}), QStringLiteral("5,5"));
}

// A save that meets a file without its keys (deleted while the program ran) lays them out as a
// newly made file holds them, not in an order of its own.
TEST(SettingsSave, KeysTheFileLacksComeInTheOrderOfANewlyMadeFile)
{
    SettingsValues v = InitialSettings();
    // Gives values to the optional fields, so that their keys are part of the save batch.
    v.ItemZone = 3;
    v.ClockX = 10;
    v.ClockY = 20;
    v.ClockOnTop = false;
    QTemporaryDir dir;
    IniFile made(dir.filePath(QStringLiteral("made.ini")));
    // The reference file: a first start, then the same save.
    WriteDefaultSettings(made, v, LocaleInfo::Russian());
    made.Apply(SettingsSaveBatch(v, LocaleInfo::Russian()));
    IniFile bare(dir.filePath(QStringLiteral("bare.ini")));
    // A file that begins empty and gets only the save batch.
    bare.Apply(SettingsSaveBatch(v, LocaleInfo::Russian()));

    const QStringList saved = bare.KeyNames(kOptions);
    // The save writes 44 keys. The message names the keys that only the defaults or other writers
    // provide.
    ASSERT_EQ(saved.size(), 44) << "all but SkinName, the synchronisation's and a new file's own";
    // The reference file's key order, filtered down to the keys the save wrote. The save has to
    // produce exactly that order.
    QStringList expected = made.KeyNames(kOptions);
    expected.removeIf([&](const QString& key) { return !saved.contains(key); });
    EXPECT_EQ(saved, expected);
}

// The clock module reads the file the program writes: every key of the clock's display lands
// where the program put it.
TEST(SettingsSave, TheClockReadsWhatTheProgramSaved)
{
    // Every flag is flipped away from the read fallback, so a flag the clock cannot find in the
    // file reads as the fallback and fails the test.
    const SettingsValues fallback;
    SettingsValues v = InitialSettings();
    v.ShowSeconds = !fallback.ShowSeconds;
    v.ShowDate = !fallback.ShowDate;
    v.BigDate = !fallback.BigDate;
    v.WeekShow = !fallback.WeekShow;
    v.NameWeek = !fallback.NameWeek;
    v.EnglishTime = !fallback.EnglishTime;
    v.ShowZero = !fallback.ShowZero;
    v.Blink = !fallback.Blink;
    v.LClockStyle = !fallback.LClockStyle;
    v.TransparentClock = !fallback.TransparentClock;
    v.GradientClock = !fallback.GradientClock;
    v.GradientHoriz = !fallback.GradientHoriz;
    v.BorderClock = !fallback.BorderClock;
    v.LowBorder = !fallback.LowBorder;
    v.ShowZone = !fallback.ShowZone;
    v.ShowZDate = !fallback.ShowZDate;
    v.Mode = 1;
    v.Click = 5;
    v.Color1 = 0x123456;
    v.Color2 = 0x00FF00;
    v.Prefix = QStringLiteral("МСК");
    v.ItemZone = 3;
    v.GMT = 5.5;
    v.ClockX = -10;
    v.ClockY = 20;
    v.ClockOnTop = false;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quarvel.ini"));
    IniFile file(path);
    // Defaults first and then the save, as the program writes the file.
    WriteDefaultSettings(file, v, LocaleInfo::Russian());
    file.Apply(SettingsSaveBatch(v, LocaleInfo::Russian()));

    // The clock module reads the file directly from its path, not through IniFile.
    const ClockSettings s = ClockSettings::Read(path);
    const struct
    {
        const char* name;
        bool clock;
        bool program;
    } flags[] = {
        {"ShowSeconds", s.showSeconds, v.ShowSeconds},
        {"ShowDate", s.showDate, v.ShowDate},
        {"BigDate", s.bigDate, v.BigDate},
        {"WeekShow", s.weekShow, v.WeekShow},
        {"NameWeek", s.nameWeek, v.NameWeek},
        {"EnglishTime", s.englishTime, v.EnglishTime},
        {"ShowZero", s.showZero, v.ShowZero},
        {"Blink", s.blink, v.Blink},
        {"LClockStyle", s.lClockStyle, v.LClockStyle},
        {"TransparentClock", s.transparentClock, v.TransparentClock},
        {"GradientClock", s.gradientClock, v.GradientClock},
        {"GradientHoriz", s.gradientHoriz, v.GradientHoriz},
        {"BorderClock", s.borderClock, v.BorderClock},
        {"LowBorder", s.lowBorder, v.LowBorder},
        {"ShowZone", s.showZone, v.ShowZone},
        {"ShowZDate", s.showZDate, v.ShowZDate},
        {"ClockOnTop", s.onTop, *v.ClockOnTop},
    };
    for (const auto& f : flags)
        EXPECT_EQ(f.clock, f.program) << f.name;
    EXPECT_EQ(s.mode, v.Mode);
    EXPECT_EQ(s.click, v.Click);
    // Colours are stored in BGR order; ColorFromBgr converts them to the clock's colour type.
    EXPECT_EQ(s.color1, ColorFromBgr(v.Color1));
    EXPECT_EQ(s.color2, ColorFromBgr(v.Color2));
    EXPECT_EQ(s.prefix, v.Prefix);
    EXPECT_EQ(s.gmt, v.GMT);
    EXPECT_EQ(s.place, QPoint(*v.ClockX, *v.ClockY));
}

// A two-digit year would come back a century early; a time without seconds would lose them.
TEST(SettingsDateTime, EveryLocaleReadsBackWhatItWrote)
{
    // The presets and Qt's locales, including ones whose short date uses a two-digit year.
    const LocaleInfo locales[] = {
        LocaleInfo::Russian(),
        LocaleInfo::UsEnglish(),
        Locale(QLocale::English, QLocale::UnitedStates),
        Locale(QLocale::English, QLocale::UnitedKingdom),
        Locale(QLocale::German, QLocale::Germany),
        Locale(QLocale::Russian, QLocale::Russia),
        Locale(QLocale::French, QLocale::France),
        Locale(QLocale::Japanese, QLocale::Japan),
        Locale(QLocale::Dutch, QLocale::Netherlands),
    };
    // A year in the 1900s catches a two-digit year read in the wrong century, and 00:00:01 catches
    // lost seconds.
    const double moments[] = {
        EncodeDate(2026, 12, 13) + EncodeTime(23, 59, 58),
        EncodeDate(2026, 1, 2) + EncodeTime(0, 0, 1),
        EncodeDate(2031, 7, 4) + EncodeTime(12, 30, 0),
        EncodeDate(1999, 2, 28) + EncodeTime(11, 5, 9),
    };
    for (const LocaleInfo& locale : locales) {
        for (const double moment : moments) {
            const QString text = FormatSettingsDateTime(moment, locale);
            const std::optional<double> back = ParseSettingsDateTime(text, locale);
            // On failure, both the text and the format it was parsed with are printed.
            ASSERT_TRUE(back.has_value())
                << text.toStdString() << " in " << SettingsDateTimeFormat(locale).toStdString();
            // Within one millisecond, expressed in the date-time's own units.
            EXPECT_NEAR(*back, moment, 1e-3 * kSecond) << text.toStdString();
        }
    }
}

TEST(SettingsDateTime, TheLocalesShortDateKeepsItsShape)
{
    const double moment = EncodeDate(2026, 3, 4) + EncodeTime(15, 6, 7);
    // The day and month keep their leading zeros and the year has four digits.
    EXPECT_EQ(FormatSettingsDateTime(moment, LocaleInfo::Russian()),
              QStringLiteral("04.03.2026 15:06:07"));
    // The US shape stays, month first with no zero padding and a 12-hour clock, but the year is
    // written in full.
    EXPECT_EQ(FormatSettingsDateTime(moment, Locale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("3/4/2026 3:06:07 PM"));
    // Each of these must be refused: empty text, a date with no time, 31 February, hour 25,
    // trailing text, and a month name.
    for (const char* bad : {"", "04.03.2026", "31.02.2026 10:00:00", "04.03.2026 25:00:00",
                            "04.03.2026 10:00:00 extra", "4 марта 2026 10:00:00"})
        EXPECT_FALSE(ParseSettingsDateTime(QString::fromUtf8(bad), LocaleInfo::Russian())) << bad;
}

TEST_F(SettingsFile, NextSyncWrittenThisYearIsReadAsThisYear)
{
    const LocaleInfo us = Locale(QLocale::English, QLocale::UnitedStates);
    // A precondition: the US short date uses a two-digit year, so the full year above is chosen on
    // purpose.
    ASSERT_TRUE(us.shortDateFormat.contains(QStringLiteral("yy")));
    const double moment = EncodeDate(2026, 12, 13) + EncodeTime(10, 0, 5);
    file.WriteString(kOptions, QStringLiteral("NextSync"), FormatSettingsDateTime(moment, us));
    // Written by hand with a two-digit year, as an older file may hold it.
    file.WriteString(kOptions, QStringLiteral("LastSync"), QStringLiteral("12/13/26 9:00:00 AM"));
    const SettingsValues v = ReadSettings(file, us);
    // The value written by FormatSettingsDateTime reads back as the same moment.
    EXPECT_NEAR(v.NextSync, moment, kSecond / 1000);
    EXPECT_NEAR(v.LastSync, EncodeDate(2026, 12, 13) + EncodeTime(9, 0, 0), kSecond / 1000)
        << "an older two-digit year still reads in this century";
}

// What the schedule stores is what the next start reads: a number there read as no moment, so
// the page said "Never" and every schedule ran a minute after each start.
TEST_F(SettingsFile, SynchronisationTimesSurviveARestart)
{
    const double now = EncodeDate(2026, 12, 13) + EncodeTime(21, 4, 5);
    const struct
    {
        LocaleInfo locale;
        const char* lastSync;
    } cases[] = {
        {LocaleInfo::Russian(), "13.12.2026 21:04:05"},
        {Locale(QLocale::English, QLocale::UnitedStates), "12/13/2026 9:04:05 PM"},
    };
    // The current locale is global state; it is saved here and restored after the loop.
    const LocaleInfo before = CurrentLocale();
    for (const auto& c : cases) {
        // Each locale starts from a file that does not exist.
        QFile::remove(path);
        SetCurrentLocale(c.locale);
        {
            // The inner block ends the schedule before the file is read, and before a second
            // IniFile opens the same path.
            SyncSchedule schedule(path, 0);
            ASSERT_TRUE(schedule.CheckSchedule(1, now));
            // Records the last synchronisation as now, in the current locale's format.
            schedule.RecordLastSync(now);
        }
        // LastSync is stored as the locale's date-time text, not as a number.
        EXPECT_EQ(Value(QStringLiteral("LastSync")), QString::fromUtf8(c.lastSync));

        IniFile restarted(path);
        // A restart: the defaults are written over the existing file and then read back.
        WriteDefaultSettings(restarted, InitialSettings(), c.locale);
        const SettingsValues v = ReadSettings(restarted, c.locale);
        EXPECT_NEAR(v.LastSync, now, kSecond / 1000) << c.lastSync;
        // The next synchronisation reads as one hour after the recorded one.
        EXPECT_NEAR(v.NextSync, now + kHour, kSecond / 1000) << c.lastSync;
    }
    // Restores the locale saved before the loop.
    SetCurrentLocale(before);
}

// ---- Backups ----------------------------------------------------------------------------------

TEST(Backup, TextJoinsBothFilesAndSplitsBackLineForLine)
{
    const QStringList alarms = {"[Alarm1]", "Message=Звонок маме", "id=1"};
    const QStringList settings = {"[Options]", "Blink=1", "", "SkinName=Gold"};
    // BackupText joins the alarm lines and the settings lines with CRLF, and puts the marker
    // "[**]" before the first settings line.
    const QString text = BackupText(alarms, settings);
    EXPECT_EQ(text, QStringLiteral("[Alarm1]\r\nMessage=Звонок маме\r\nid=1\r\n[**][Options]\r\n"
                                   "Blink=1\r\n\r\nSkinName=Gold\r\n"));
    // Each part comes back as CRLF-terminated lines, without the marker.
    const auto parts = SplitBackup(text);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->alarms, alarms.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    EXPECT_EQ(parts->settings, settings.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

TEST(Backup, SplitsAtTheFirstMarkerAndRefusesATextWithout)
{
    // The split happens at the first "[**]", even in the middle of a line. LF endings become CRLF,
    // and the last line gets a terminator.
    const auto parts = SplitBackup(QStringLiteral("a=[**]b\nc\n[**][Options]\nx=1"));
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->alarms, QStringLiteral("a=\r\n"));
    // A later marker stays in the settings part.
    EXPECT_EQ(parts->settings, QStringLiteral("b\r\nc\r\n[**][Options]\r\nx=1\r\n"));
    // "[*]" is not the marker, so this text is refused.
    EXPECT_FALSE(SplitBackup(QStringLiteral("[Alarm1]\r\nid=1\r\n[*]\r\n")));
    EXPECT_FALSE(SplitBackup(QString()));
}

TEST(Backup, EmptyFilesStillMakeAReadableBackup)
{
    // Even with both lists empty, the backup holds the marker, so it still splits into two empty
    // parts.
    const auto parts = SplitBackup(BackupText({}, {}));
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->alarms, QString());
    EXPECT_EQ(parts->settings, QString());
}

TEST(Backup, ProposedNameIsDayMonthAbbreviationYear)
{
    const double day = EncodeDate(2026, 3, 4) + EncodeTime(15, 0, 0);
    // The day has no leading zero, and the month abbreviation comes from the locale.
    EXPECT_EQ(BackupFileName(day, LocaleInfo::Russian()), QStringLiteral("4_мар_2026.bak"));
    EXPECT_EQ(BackupFileName(day, LocaleInfo::UsEnglish()), QStringLiteral("4_Mar_2026.bak"));
}

TEST(Backup, FilesKeepEveryCharacterUnderTheIniRule)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bak"));
    const struct
    {
        QString text;
        bool utf8;
    } cases[] = {
        {QStringLiteral("[Options]\r\nPrefix=МОСКВА\r\n"), false},
        {QStringLiteral("[Alarm1]\r\nMessage=Tea 🍵 at five\r\n"), true},
    };
    // Text with an emoji is stored as UTF-8, and the Cyrillic-only text is not. Either way,
    // ReadFileText returns the text exactly as written.
    for (const auto& c : cases) {
        ReplaceFileText(path, c.text);
        QFile raw(path);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        EXPECT_EQ(filetext::IsUtf8(raw.readAll()), c.utf8);
        EXPECT_EQ(ReadFileText(path), c.text);
    }
    // A missing file throws FileError rather than returning empty text.
    EXPECT_THROW(ReadFileText(dir.filePath(QStringLiteral("missing.ini"))), FileError);
    // A folder that does not exist makes the replacement throw.
    EXPECT_THROW(ReplaceFileText(dir.filePath(QStringLiteral("no/such/folder.ini")), {}),
                 FileError);
}

// Where the file system makes no hard links (FAT, exFAT, many network shares), the old contents
// are kept as copies: both files are still replaced, or neither.
TEST(Backup, ReplacingWhereLinksFailKeepsCopiesAndStillReplacesBothOrNeither)
{
    const QByteArray oldA = "[Alarm1]\r\nid=1\r\n";
    const QByteArray oldB = "[Options]\r\nBlink=0\r\n";
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    // Each of these errno values is a way a hard link can fail, and each one has to fall back to
    // copies.
    for (const int error : {EPERM, EXDEV, ENOTSUP, EMLINK, ENOSYS, EACCES}) {
        SCOPED_TRACE(std::strerror(error));
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("alarms.ini"));
        const QString b = dir.filePath(QStringLiteral("Quarvel.ini"));
        write(a, oldA);
        write(b, oldB);
        // A listing of everything in the folder, hidden files included, so that leftover copies or
        // staged files show up.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
        int links = 0;
        // Stands in for the link call: it counts each attempt and fails with the chosen errno.
        const LinkFunction noLinks = [&](const char*, const char*) {
            ++links;
            errno = error;
            return -1;
        };

        ReplaceFilesText({{a, QStringLiteral("[Alarm5]\r\nid=5\r\n")},
                          {b, QStringLiteral("[Options]\r\nBlink=1\r\n")}},
                         noLinks);
        // A link is tried once for each file.
        EXPECT_EQ(links, 2);
        EXPECT_EQ(read(a), QByteArray("[Alarm5]\r\nid=5\r\n"));
        EXPECT_EQ(read(b), QByteArray("[Options]\r\nBlink=1\r\n"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before)
            << "the copies are gone";

        // The second file's new content vanishes before its rename: the first file, already
        // replaced, must get its old content back from its copy.
        write(a, oldA);
        // Both files are reset to their old contents for the failure case.
        write(b, oldB);
        links = 0;
        // On the second link, the path "to" is the staged path plus ".old". Cutting off those four
        // characters gives the staged new content of the second file, which is then deleted.
        const LinkFunction secondLost = [&](const char*, const char* to) {
            if (++links == 2) {
                const QByteArray staged(to);
                ::unlink(staged.left(staged.size() - 4).constData()); // "<staged>.old"
            }
            errno = error;
            return -1;
        };
        // The lost staged file makes the whole replacement throw.
        EXPECT_THROW(ReplaceFilesText({{a, QStringLiteral("[Alarm5]\r\nid=5\r\n")},
                                       {b, QStringLiteral("[Options]\r\nBlink=1\r\n")}},
                                      secondLost),
                     FileError);
        EXPECT_EQ(links, 2);
        // Both files hold their old contents again, and no copy or staged file is left in the
        // folder.
        EXPECT_EQ(read(a), oldA);
        EXPECT_EQ(read(b), oldB);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    }
}
