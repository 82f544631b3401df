// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "zones/TimeZones.h"

#include "PrintTo.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace quarvel;

namespace {

// Each test gets a fresh temporary directory, and path names a TimeZones.ini inside it that does
// not exist until Write is called, so a test that never writes sees a missing file.
class ZonesTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // This must stay declared after dir, because members are built in declaration order and
    // filePath needs the directory to exist already.
    QString path = dir.filePath(QStringLiteral("TimeZones.ini"));

    // A failed ASSERT here returns only from Write, not from the test. The QFile closes when it
    // goes out of scope, so the text is on disk before FillZoneList reads it.
    void Write(const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

TEST_F(ZonesTest, ListsEveryZoneInFileOrderWithItsGmtText)
{
    // Sections keep file order rather than sorted order. Bare has no GMT key and is listed as
    // "(00:00) Bare".
    Write("[Zulu]\r\nGMT=+00:00\r\n[Bare]\r\nGmtWinter=2\r\n[Alpha]\r\nGMT=-03:30\r\n");
    const ZoneList zones = FillZoneList(path);
    EXPECT_EQ(zones.sections, (QStringList{"Zulu", "Bare", "Alpha"}));
    EXPECT_EQ(zones.lines, (QStringList{"(+00:00) Zulu", "(00:00) Bare", "(-03:30) Alpha"}));
}

TEST_F(ZonesTest, MissingOrEmptyTableGivesNoZonesAndNothingToSave)
{
    // With no file at all, the list has no sections.
    EXPECT_TRUE(FillZoneList(path).sections.isEmpty()) << "no file";
    Write("; nothing but a comment\r\n");
    const ZoneList zones = FillZoneList(path);
    EXPECT_TRUE(zones.lines.isEmpty());
    // Index 26 into an empty list gives offset 0, and ZoneKeysToSave returns an empty optional
    // rather than throwing.
    EXPECT_EQ(CurrentZoneOffset(path, zones, 26, true), 0);
    EXPECT_FALSE(ZoneKeysToSave(path, zones, 26, true));
}

TEST_F(ZonesTest, SeasonOfThisComputerPicksTheKey)
{
    Write("[Sydney]\r\nGmtSummer=11\r\nGmtWinter=10\r\n[NoDst]\r\nGmtSummer=3\r\nGmtWinter=3\r\n"
          "[NoOffsets]\r\nGMT=05:00\r\n");
    const ZoneList zones = FillZoneList(path);
    SetCurrentLocale(LocaleInfo::Russian());
    EXPECT_EQ(CurrentZoneOffset(path, zones, 0, true), 11);
    EXPECT_EQ(CurrentZoneOffset(path, zones, 0, false), 10);
    // An unknown season (nullopt) reads GmtWinter, the same as false.
    EXPECT_EQ(CurrentZoneOffset(path, zones, 0, std::nullopt), 10) << "a failed question";
    EXPECT_EQ(CurrentZoneOffset(path, zones, 1, true), 3);
    // NoOffsets has only a GMT key, so both seasons give 0.
    EXPECT_EQ(CurrentZoneOffset(path, zones, 2, true), 0);
    EXPECT_EQ(CurrentZoneOffset(path, zones, 2, false), 0);
    EXPECT_EQ(CurrentZoneOffset(path, zones, -1, true), 0) << "no selection";
    EXPECT_EQ(CurrentZoneOffset(path, zones, 3, true), 0) << "past the list";
    const auto keys = ZoneKeysToSave(path, zones, 2, true);
    ASSERT_TRUE(keys);
    // ItemZone is saved as the zone's index written as text.
    EXPECT_EQ(keys->itemZone, QStringLiteral("2"));
    EXPECT_EQ(keys->gmt, QStringLiteral("0")) << "no offsets: written as 0";
}

TEST_F(ZonesTest, SummerOnThisComputerFollowsTheSystemsZone)
{
    // System zones whose daylight saving lasts all year, and never comes.
    Write("[Z]\r\nGmtSummer=1\r\nGmtWinter=0\r\n");
    const ZoneList zones = FillZoneList(path);
    // TZ is saved so the process zone can be restored. tzset makes the C library reread TZ after
    // each change.
    const QByteArray saved = qgetenv("TZ");
    const struct
    {
        const char* systemZone;
        double offset;
    } cases[] = {{"EST5EDT,0/0,J365/25", 1}, {"UTC0", 0}, {"XXX-3", 0}};
    for (const auto& c : cases) {
        qputenv("TZ", c.systemZone);
        tzset();
        EXPECT_EQ(CurrentZoneOffset(path, zones, 0, IsDaylightSavingNow()), c.offset)
            << c.systemZone;
    }
    // isNull tells an unset TZ from an empty one, so an unset TZ stays unset.
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

TEST_F(ZonesTest, OffsetsReadWithEitherMarkAndWrittenWithTheUsersOne)
{
    // Point and Comma both read as 5.5 under either locale. The saved text uses the locale's own
    // mark: a comma for Russian and a point for US English.
    Write("[Point]\r\nGmtWinter=5.5\r\n[Comma]\r\nGmtWinter=5,5\r\n[West]\r\nGmtWinter=-3.5\r\n");
    const ZoneList zones = FillZoneList(path);
    const struct
    {
        LocaleInfo locale;
        const char* written;
        const char* west;
    } locales[] = {{LocaleInfo::Russian(), "5,5", "-3,5"},
                   {LocaleInfo::UsEnglish(), "5.5", "-3.5"}};
    for (const auto& l : locales) {
        for (int zone : {0, 1}) {
            EXPECT_EQ(CurrentZoneOffset(path, zones, zone, false, l.locale), 5.5) << l.written;
            const auto keys = ZoneKeysToSave(path, zones, zone, false, l.locale);
            ASSERT_TRUE(keys);
            EXPECT_EQ(keys->gmt, QString::fromLatin1(l.written));
        }
        // A negative offset keeps its sign, and only its separator changes with the locale.
        EXPECT_EQ(ZoneKeysToSave(path, zones, 2, false, l.locale)->gmt,
                  QString::fromLatin1(l.west));
    }
}

TEST(ParseOffsetTest, NumbersAndWhatIsNot)
{
    const struct
    {
        const char* text;
        double value;
    } good[] = {{"3", 3},    {"-3,5", -3.5}, {"+5.75", 5.75}, {" 12 ", 12},
                {".5", 0.5}, {"0", 0},       {"-0", 0},       {"10.", 10}};
    for (const LocaleInfo& locale : {LocaleInfo::Russian(), LocaleInfo::UsEnglish()})
        for (const auto& g : good)
            EXPECT_EQ(ParseOffset(QString::fromLatin1(g.text), locale), g.value) << g.text;

    // Only the first mark is taken for the separator: "1.2.3" and "1,2.3" are no numbers.
    for (const char* bad : {"", " ", "abc", "1.2.3", "1,2.3", "1,2,3", "--1", "1-", "1e3", "0x10",
                            ".", "-", "3:30", "5 5", "inf", "nan"})
        for (const LocaleInfo& locale : {LocaleInfo::Russian(), LocaleInfo::UsEnglish()})
            EXPECT_THROW(ParseOffset(QString::fromLatin1(bad), locale), ConversionError) << bad;
}

TEST_F(ZonesTest, ABrokenOffsetIsAConversionErrorNamingTheText)
{
    // "three" is not a number, so saving this zone throws a ConversionError whose text quotes the
    // bad value.
    Write("[Broken]\r\nGmtWinter=three\r\n");
    const ZoneList zones = FillZoneList(path);
    try {
        ZoneKeysToSave(path, zones, 0, false);
        ADD_FAILURE() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.Text(),
                  QStringLiteral("\"three\" не является допустимым значением (смещение от UTC)"));
    }
}

TEST_F(ZonesTest, TheShippedTableIsReadable)
{
    // QUARVEL_PROGRAM_DIR is joined to the file name at compile time as adjacent string literals.
    const QString shipped = QStringLiteral(QUARVEL_PROGRAM_DIR "/TimeZones.ini");
    ASSERT_TRUE(QFile::exists(shipped)) << "the program folder is not built";
    const ZoneList zones = FillZoneList(shipped);
    ASSERT_GT(zones.sections.size(), 26) << "the default ItemZone 26 names a zone";
    // Every shipped zone must parse in both seasons without a ConversionError.
    for (int i = 0; i < zones.sections.size(); ++i)
        for (bool summer : {false, true})
            EXPECT_NO_THROW(CurrentZoneOffset(shipped, zones, i, summer)) << i;
}

} // namespace
