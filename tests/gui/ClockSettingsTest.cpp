// SPDX-License-Identifier: GPL-3.0-or-later
// What the clock takes from Quarvel.ini.
#include "clockmodule/ClockSettings.h"

#include "PrintTo.h"
#include "base/IniFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(ClockSettings, MissingFileGivesTheProgramsFallbacks)
{
    // No file exists at this path, so every field takes its fallback.
    const ClockSettings s = ClockSettings::Read(QStringLiteral("/nowhere/Quarvel.ini"));
    EXPECT_TRUE(s.showSeconds);
    EXPECT_TRUE(s.showDate);
    EXPECT_TRUE(s.bigDate);
    EXPECT_TRUE(s.weekShow);
    EXPECT_TRUE(s.nameWeek);
    EXPECT_FALSE(s.englishTime);
    EXPECT_FALSE(s.showZero);
    EXPECT_TRUE(s.blink);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.click, 0);
    EXPECT_FALSE(s.lClockStyle);
    EXPECT_FALSE(s.layeredTray);
    // The colour fallbacks are given as BGR integers and go through ColorFromBgr, as the written
    // values are read.
    EXPECT_EQ(s.beginColor, ColorFromBgr(345345));
    EXPECT_EQ(s.endColor, ColorFromBgr(96565));
    EXPECT_FALSE(s.isFirstMonth);
    EXPECT_EQ(s.skinName, QStringLiteral("Gold"));
    EXPECT_FALSE(s.transparentClock);
    EXPECT_FALSE(s.gradientClock);
    EXPECT_TRUE(s.gradientHoriz);
    EXPECT_EQ(s.color1, QColor(0, 0, 0));
    EXPECT_EQ(s.color2, QColor(255, 255, 255));
    EXPECT_TRUE(s.borderClock);
    EXPECT_TRUE(s.lowBorder);
    EXPECT_FALSE(s.showZone);
    EXPECT_TRUE(s.showZDate);
    // A missing Prefix key reads as "unknown".
    EXPECT_EQ(s.prefix, QStringLiteral("unknown"));
    EXPECT_EQ(s.gmt, 0.0);
}

TEST(ClockSettings, ReadsEveryDisplayKey)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quarvel.ini"));
    IniBatch batch;
    const QString o = QStringLiteral("Options");
    // Every key is gathered into one IniBatch and written in a single Apply.
    const std::pair<const char*, const char*> keys[] = {
        {"ShowSeconds", "0"},
        {"ShowDate", "0"},
        {"BigDate", "0"},
        {"WeekShow", "0"},
        {"NameWeek", "0"},
        {"EnglishTime", "1"},
        {"ShowZero", "1"},
        {"Blink", "0"},
        {"Mode", "1"},
        {"Click", "5"},
        {"LClockStyle", "1"},
        {"LayeredTray", "1"},
        {"BeginColor", "255"},
        {"EndColor", "16711680"},
        {"IsFirstMonth", "1"},
        {"SkinName", "Ruby"},
        {"TransparentClock", "1"},
        {"GradientClock", "1"},
        {"GradientHoriz", "0"},
        {"Color1", "65280"},
        {"Color2", "1193046"},
        {"BorderClock", "0"},
        {"LowBorder", "0"},
        {"ShowZone", "1"},
        {"ShowZDate", "0"},
        {"Prefix", "МОСКВА"},
        {"GMT", "5,5"},
    };
    for (const auto& [key, value] : keys)
        batch.Write(o, QLatin1String(key), QString::fromUtf8(value));
    IniFile(path).Apply(batch);
    const ClockSettings s = ClockSettings::Read(path);
    EXPECT_FALSE(s.showSeconds);
    EXPECT_FALSE(s.showDate);
    EXPECT_FALSE(s.bigDate);
    EXPECT_FALSE(s.weekShow);
    EXPECT_FALSE(s.nameWeek);
    EXPECT_TRUE(s.englishTime);
    EXPECT_TRUE(s.showZero);
    EXPECT_FALSE(s.blink);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.click, 5);
    EXPECT_TRUE(s.lClockStyle);
    EXPECT_TRUE(s.layeredTray);
    // Colours are read as BGR: 255 is 0x0000FF, whose low byte is red, giving (255, 0, 0).
    // 16711680 is 0xFF0000, giving blue.
    EXPECT_EQ(s.beginColor, QColor(255, 0, 0));
    EXPECT_EQ(s.endColor, QColor(0, 0, 255));
    EXPECT_TRUE(s.isFirstMonth);
    EXPECT_EQ(s.skinName, QStringLiteral("Ruby"));
    EXPECT_TRUE(s.transparentClock);
    EXPECT_TRUE(s.gradientClock);
    EXPECT_FALSE(s.gradientHoriz);
    EXPECT_EQ(s.color1, QColor(0, 255, 0));
    // 1193046 is 0x123456, read as BGR: red 0x56, green 0x34, blue 0x12.
    EXPECT_EQ(s.color2, QColor(0x56, 0x34, 0x12));
    EXPECT_FALSE(s.borderClock);
    EXPECT_FALSE(s.lowBorder);
    EXPECT_TRUE(s.showZone);
    EXPECT_FALSE(s.showZDate);
    EXPECT_EQ(s.prefix, QStringLiteral("МОСКВА"));
    // The GMT text "5,5", written with a comma, reads as 5.5.
    EXPECT_EQ(s.gmt, 5.5);

    IniFile(path).WriteString(o, QStringLiteral("SkinName"), QString());
    // A SkinName that is present but empty reads as Gold, the same as a missing key.
    EXPECT_EQ(ClockSettings::Read(path).skinName, QStringLiteral("Gold")) << "empty reads as Gold";
}

TEST(ClockSettings, ZoneOffsetTakesPointOrCommaAndRefusesNonsense)
{
    struct Case
    {
        const char* text;
        std::optional<double> hours;
    };
    // A decimal comma and a point both work, a sign is kept and surrounding spaces are trimmed.
    // "12.75" is accepted while "99" is refused; text, empty input, "1e300" and "nan" all give no
    // value.
    const Case cases[] = {
        {"3", 3.0},
        {"5,5", 5.5},
        {"5.5", 5.5},
        {"-3,5", -3.5},
        {" -9.5 ", -9.5},
        {"12.75", 12.75},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"99", std::nullopt},
        {"1e300", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The optional<double> is compared whole, so a refusal must return nullopt exactly, not
        // some number.
        EXPECT_EQ(ParseZoneOffset(QString::fromLatin1(c.text)), c.hours);
    }
}

} // namespace
} // namespace quarvel
