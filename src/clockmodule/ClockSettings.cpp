// SPDX-License-Identifier: GPL-3.0-or-later
#include "clockmodule/ClockSettings.h"

#include "base/IniFile.h"
#include "base/SettingsKeys.h"
#include "base/ValueText.h"

#include <array>
#include <cmath>
#include <limits>

namespace quarvel {

namespace {

using namespace settingskey;

// The keys Read takes, with one look at the file.
const QStringList& KeyNames()
{
    // The order of this list is the order of the values ReadKeys hands back, and Values::Raw finds
    // a key by its place here, so a key read below must be listed here too or Raw asserts.
    static const QStringList names = {
        kShowSeconds,   kShowDate, kBigDate,      kWeekShow,    kNameWeek,         kEnglishTime,
        kShowZero,      kBlink,    kMode,         kClick,       kLClockStyle,      kLayeredTray,
        kBeginColor,    kEndColor, kIsFirstMonth, kSkinName,    kTransparentClock, kGradientClock,
        kGradientHoriz, kColor1,   kColor2,       kBorderClock, kLowBorder,        kShowZone,
        kShowZDate,     kPrefix,   kGmt,          kClockX,      kClockY,           kClockOnTop,
    };
    return names;
}

// The raw values of one read, by key, with the conversions of the settings file.
class Values
{
public:
    // m_raw holds one entry per key of KeyNames, at the same index; an empty entry makes every
    // accessor below return its fallback.
    explicit Values(std::vector<std::optional<QString>> raw) : m_raw(std::move(raw)) {}

    int Integer(QLatin1StringView key, int fallback) const
    {
        const std::optional<QString>& raw = Raw(key);
        return raw ? ReadInteger(*raw, fallback) : fallback;
    }
    bool Bool(QLatin1StringView key, bool fallback) const
    {
        // Any integer other than 0 reads as true; the fallback goes through as 1 or 0, so a
        // missing key keeps it.
        return Integer(key, fallback ? 1 : 0) != 0;
    }
    QColor Color(QLatin1StringView key, const QColor& fallback) const
    {
        const std::optional<QString>& raw = Raw(key);
        if (!raw)
            return fallback;
        bool ok = false;
        // Decimal only, as toInt gets no base; a value that does not parse keeps the fallback
        // rather than giving black.
        const int value = raw->toInt(&ok);
        return ok ? ColorFromBgr(value) : fallback;
    }
    QString Text(QLatin1StringView key, const QString& fallback) const
    {
        return Raw(key).value_or(fallback);
    }
    const std::optional<QString>& Raw(QLatin1StringView key) const
    {
        // A linear search of thirty names per lookup; the assert catches a key that KeyNames does
        // not list.
        const qsizetype index = KeyNames().indexOf(key);
        Q_ASSERT(index >= 0);
        return m_raw[static_cast<std::size_t>(index)];
    }

private:
    std::vector<std::optional<QString>> m_raw;
};

} // namespace

QColor ColorFromBgr(int value)
{
    // Bits above the third byte are dropped and alpha stays opaque; for example 65280 (0xFF00)
    // gives pure green.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

std::optional<double> ParseZoneOffset(const QString& text)
{
    QString number = text.trimmed();
    // Only the first comma becomes a point: "5,5" gives 5.5, while "5,5,5" stays unreadable.
    const qsizetype comma = number.indexOf(QLatin1Char(','));
    if (comma >= 0)
        number[comma] = QLatin1Char('.');
    bool ok = false;
    const double hours = number.toDouble(&ok);
    // 24 itself passes; NaN and infinities fail even when they parse.
    if (!ok || !std::isfinite(hours) || std::fabs(hours) > 24)
        return std::nullopt;
    return hours;
}

ClockSettings ClockSettings::Read(const QString& settingsPath)
{
    IniFile ini(settingsPath);
    // The file is read once here; each line below keeps the default of a fresh ClockSettings when
    // its key is missing or unreadable.
    const Values v(ini.ReadKeys(kSection, KeyNames()));
    ClockSettings s;
    s.showSeconds = v.Bool(kShowSeconds, s.showSeconds);
    s.showDate = v.Bool(kShowDate, s.showDate);
    s.bigDate = v.Bool(kBigDate, s.bigDate);
    s.weekShow = v.Bool(kWeekShow, s.weekShow);
    s.nameWeek = v.Bool(kNameWeek, s.nameWeek);
    s.englishTime = v.Bool(kEnglishTime, s.englishTime);
    s.showZero = v.Bool(kShowZero, s.showZero);
    s.blink = v.Bool(kBlink, s.blink);
    s.mode = v.Integer(kMode, s.mode);
    s.click = v.Integer(kClick, s.click);
    s.lClockStyle = v.Bool(kLClockStyle, s.lClockStyle);
    s.layeredTray = v.Bool(kLayeredTray, s.layeredTray);
    s.beginColor = v.Color(kBeginColor, s.beginColor);
    s.endColor = v.Color(kEndColor, s.endColor);
    s.isFirstMonth = v.Bool(kIsFirstMonth, s.isFirstMonth);
    s.skinName = v.Text(kSkinName, s.skinName);
    // A key present but empty would leave no skin name, so it falls back to the default name as
    // well.
    if (s.skinName.isEmpty())
        s.skinName = ClockSettings().skinName;
    s.transparentClock = v.Bool(kTransparentClock, s.transparentClock);
    s.gradientClock = v.Bool(kGradientClock, s.gradientClock);
    s.gradientHoriz = v.Bool(kGradientHoriz, s.gradientHoriz);
    s.color1 = v.Color(kColor1, s.color1);
    s.color2 = v.Color(kColor2, s.color2);
    s.borderClock = v.Bool(kBorderClock, s.borderClock);
    s.lowBorder = v.Bool(kLowBorder, s.lowBorder);
    s.showZone = v.Bool(kShowZone, s.showZone);
    s.showZDate = v.Bool(kShowZDate, s.showZDate);
    s.prefix = v.Text(kPrefix, s.prefix);
    // A present but unreadable offset gives 0 hours; a missing key leaves the default.
    if (v.Raw(kGmt))
        s.gmt = ParseZoneOffset(*v.Raw(kGmt)).value_or(0.0);
    // INT_MIN marks a key not read, so a place is kept only when both coordinates are there; one
    // alone leaves place empty and the clock at its default corner.
    constexpr int kUnread = std::numeric_limits<int>::min();
    const int x = v.Integer(kClockX, kUnread);
    const int y = v.Integer(kClockY, kUnread);
    if (x != kUnread && y != kUnread)
        s.place = QPoint(x, y);
    s.onTop = v.Bool(kClockOnTop, s.onTop);
    return s;
}

std::optional<unsigned> ClickMessage(int item)
{
    // A zero entry marks an item that posts no message.
    static constexpr std::array<unsigned, 8> kMessages = {
        0x0465, // show the main window
        0,      // date and time settings: the host's callback, no message
        0x0467, // random skin
        0x0468, // toggle the uptime display
        0x0469, // uptime for 5 seconds
        0x046F, // calendar
        0x0474, // toggle the time zone display
        0x0470, // fast menu
    };
    // For example item 3 gives 0x0468, while item 1 and item 8 give nothing.
    if (item < 0 || item >= static_cast<int>(kMessages.size()) || kMessages[item] == 0)
        return std::nullopt;
    return kMessages[item];
}

} // namespace quarvel
