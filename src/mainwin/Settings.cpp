// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwin/Settings.h"

#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/FileReplace.h"
#include "base/FileText.h"
#include "base/ValueText.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvel {
namespace {

QString Bool(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

using V = SettingsValues;

// The value that holds a key while the program runs; none for the keys the program only puts
// into a newly made file, for the clock module to read.
using Holder = std::variant<std::monostate, bool V::*, int V::*, std::optional<int> V::*,
                            std::optional<bool> V::*, double V::*, QString V::*>;

// How a key's text reads and is written.
enum class Type
{
    Flag,     // "0" is false, any other number true
    NotFlag,  // a flag written as the opposite of its holder
    Integer,  // decimal, or hexadecimal behind "$" or "0x"
    Text,     // as it stands
    DateTime, // the locale's short date and long time
    Number,   // the locale's general number form
};

// What a newly made file holds.
enum class Initial
{
    None,        // no line: a save or another writer adds the key
    Fixed,       // the row's text
    TwelveHours, // "1" where the locale's clock shows a morning and an afternoon
    Current,     // the holder's value before any load
    MonthFirst,  // the locale's date order, rewritten at every load
};

// What a read value is held to, and a save makes of it.
enum class Range
{
    Any,
    NotEmpty,         // an empty text reads as the read fallback
    TransparencyItem, // the calendar's items 0-4; another value reads as unset
    ListIndex,        // no item (-1) saves as the first one
};

// When a save writes the key.
enum class Save
{
    Never,
    Held,      // whenever its holder holds a value
    WithZone,  // whenever ItemZone is saved
    WithPlace, // when both ClockX and ClockY are held
};

struct SettingsKey
{
    QLatin1StringView name;
    Holder holder;
    Type type;
    Initial initial;
    const char* initialText; // for Initial::Fixed
    Range range;
    bool load; // the load reads it into its holder
    Save save;
};

using namespace settingskey;
using T = Type;
using I = Initial;
using R = Range;
using S = Save;

// Every key in the order of the file: a newly made file's keys, IsFirstMonth, then the keys a
// save adds, then those of the synchronisation. The read fallback of a key is its holder's value
// in a default-made SettingsValues.
constexpr SettingsKey kKeys[] = {
    // name, holder, type, initial, initial text, range, load, save
    {kLClockStyle, &V::LClockStyle, T::Flag, I::Fixed, "0", R::Any, true, S::Held},
    {kLayeredTray, {}, T::Flag, I::Fixed, "0", R::Any, false, S::Never},
    {kEnglishTime, &V::EnglishTime, T::Flag, I::TwelveHours, nullptr, R::Any, true, S::Held},
    {kShowSeconds, &V::ShowSeconds, T::Flag, I::Fixed, "1", R::Any, true, S::Held},
    {kShowDate, &V::ShowDate, T::Flag, I::Fixed, "1", R::Any, true, S::Held},
    {kBigDate, &V::BigDate, T::Flag, I::Fixed, "0", R::Any, true, S::Held},
    {kTransparentClock, &V::TransparentClock, T::Flag, I::Fixed, "0", R::Any, true, S::Held},
    {kGradientClock, &V::GradientClock, T::Flag, I::Fixed, "0", R::Any, true, S::Held},
    {kStartup, &V::Startup, T::Flag, I::Fixed, "1", R::Any, true, S::Held},
    {kAllUser, &V::AllUser, T::Flag, I::Fixed, "0", R::Any, true, S::Held},
    {kWeekShow, &V::WeekShow, T::Flag, I::Fixed, "1", R::Any, true, S::Held},
    {kOnTop, &V::OnTop, T::Flag, I::Fixed, "0", R::Any, true, S::Held},
    {kNameWeek, &V::NameWeek, T::Flag, I::Fixed, "1", R::Any, true, S::Held},
    {kGradientHoriz, &V::GradientHoriz, T::Flag, I::Fixed, "1", R::Any, true, S::Held},
    {kBlink, &V::Blink, T::Flag, I::Fixed, "0", R::Any, true, S::Held},
    {kShowZone, &V::ShowZone, T::Flag, I::Fixed, "0", R::Any, true, S::Held},
    {kShowZDate, &V::ShowZDate, T::Flag, I::Fixed, "0", R::Any, true, S::Held},
    {kShowZero, &V::ShowZero, T::Flag, I::Fixed, "0", R::Any, true, S::Held},
    {kFirstSunday, &V::IsMonFirst, T::NotFlag, I::Fixed, "1", R::Any, false, S::Held},
    {kEnAlarms, &V::EnAlarms, T::Flag, I::Fixed, "1", R::Any, true, S::Held},
    {kBorderClock, &V::BorderClock, T::Flag, I::Fixed, "1", R::Any, true, S::Held},
    {kLowBorder, &V::LowBorder, T::Flag, I::Fixed, "1", R::Any, true, S::Held},
    {kTrayClock, &V::TrayClock, T::Flag, I::Fixed, "1", R::Any, true, S::Held},
    {kClick, &V::Click, T::Integer, I::Fixed, "0", R::ListIndex, true, S::Held},
    {kMode, &V::Mode, T::Integer, I::Fixed, "0", R::Any, true, S::Held},
    {kCalendarStyle, {}, T::Integer, I::Fixed, "1", R::Any, false, S::Never},
    {kBeginColor, {}, T::Integer, I::Fixed, "345345", R::Any, false, S::Never},
    {kEndColor, {}, T::Integer, I::Fixed, "96565", R::Any, false, S::Never},
    {kColor1, &V::Color1, T::Integer, I::Fixed, "9276813", R::Any, true, S::Held},
    {kColor2, &V::Color2, T::Integer, I::Fixed, "0", R::Any, true, S::Held},
    {kItemZone, &V::ItemZone, T::Integer, I::Fixed, "26", R::Any, true, S::Held},
    {kServer, &V::Server, T::Integer, I::Fixed, "0", R::Any, true, S::Held},
    {kEvery, &V::Every, T::Integer, I::Fixed, "0", R::Any, true, S::Held},
    {kActivePage, &V::ActivePage, T::Integer, I::Fixed, "1", R::Any, true, S::Held},
    {kSkinName, &V::SkinName, T::Text, I::Fixed, "Gold", R::NotEmpty, true, S::Never},
    {kPrefix, &V::Prefix, T::Text, I::Fixed, "GMT", R::Any, true, S::Held},
    {kGmt, &V::GMT, T::Number, I::Fixed, "0", R::Any, false, S::WithZone},
    {kIsSortUp1, &V::IsSortUp1, T::Flag, I::Current, nullptr, R::Any, true, S::Held},
    {kIsSortUp2, &V::IsSortUp2, T::Flag, I::Current, nullptr, R::Any, true, S::Held},
    {kAColumn, &V::AColumn, T::Integer, I::Current, nullptr, R::Any, true, S::Held},
    {kCalendarOnTop, &V::CalendarOnTop, T::Flag, I::Current, nullptr, R::Any, true, S::Held},
    {kIsMonFirst, &V::IsMonFirst, T::Flag, I::Current, nullptr, R::Any, true, S::Held},
    {kCalendarSkin, &V::CalendarSkin, T::Text, I::Fixed, "Vista2", R::Any, true, S::Held},
    {kIsFirstMonth, {}, T::Flag, I::MonthFirst, nullptr, R::Any, false, S::Never},
    {kCalendarX, &V::CalendarX, T::Integer, I::None, nullptr, R::Any, true, S::Held},
    {kCalendarY, &V::CalendarY, T::Integer, I::None, nullptr, R::Any, true, S::Held},
    {kCalendarTr, &V::CalendarTr, T::Integer, I::None, nullptr, R::TransparencyItem, true, S::Held},
    {kClockX, &V::ClockX, T::Integer, I::None, nullptr, R::Any, true, S::WithPlace},
    {kClockY, &V::ClockY, T::Integer, I::None, nullptr, R::Any, true, S::WithPlace},
    {kClockOnTop, &V::ClockOnTop, T::Flag, I::None, nullptr, R::Any, true, S::Held},
    {kNextSync, &V::NextSync, T::DateTime, I::None, nullptr, R::Any, true, S::Never},
    {kLastSync, &V::LastSync, T::DateTime, I::None, nullptr, R::Any, true, S::Never},
};

constexpr int kTransparencyItems = 5;

template <typename... F> struct Overloaded : F...
{
    using F::operator()...;
};

template <typename Predicate> QStringList KeyNames(Predicate wanted)
{
    QStringList names;
    for (const SettingsKey& key : kKeys)
        if (wanted(key))
            names << key.name;
    return names;
}

// A number, or the fallback when the text is missing or unreadable. With no fallback, such a
// key stays unset.
std::optional<int> ReadOptional(const std::optional<QString>& text, std::optional<int> fallback)
{
    if (!text)
        return fallback;
    if (fallback)
        return ReadInteger(*text, *fallback);
    constexpr int kUnread = std::numeric_limits<int>::min();
    const int value = ReadInteger(*text, kUnread);
    return value == kUnread ? std::nullopt : std::optional(value);
}

// Reads a key's text (none when missing) into its holder, which holds the read fallback.
void ReadValue(const SettingsKey&, const std::optional<QString>& text, bool& value,
               const LocaleInfo&)
{
    if (text)
        value = ReadInteger(*text, value ? 1 : 0) != 0;
}

void ReadValue(const SettingsKey&, const std::optional<QString>& text, int& value,
               const LocaleInfo&)
{
    if (text)
        value = ReadInteger(*text, value);
}

void ReadValue(const SettingsKey& key, const std::optional<QString>& text,
               std::optional<int>& value, const LocaleInfo&)
{
    value = ReadOptional(text, value);
    if (key.range == Range::TransparencyItem && value &&
        (*value < 0 || *value >= kTransparencyItems))
        value.reset();
}

void ReadValue(const SettingsKey&, const std::optional<QString>& text, std::optional<bool>& value,
               const LocaleInfo&)
{
    const std::optional<int> number =
        ReadOptional(text, value ? std::optional<int>(*value) : std::nullopt);
    value = number ? std::optional(*number != 0) : std::nullopt;
}

// The load's numbers with a fraction are the synchronisation's date-times.
void ReadValue(const SettingsKey&, const std::optional<QString>& text, double& value,
               const LocaleInfo& locale)
{
    if (text)
        value = ParseSettingsDateTime(*text, locale).value_or(value);
}

void ReadValue(const SettingsKey& key, const std::optional<QString>& text, QString& value,
               const LocaleInfo&)
{
    const QString fallback = value;
    value = text.value_or(fallback);
    if (key.range == Range::NotEmpty && value.isEmpty())
        value = fallback;
}

void ReadKey(const SettingsKey& key, const std::optional<QString>& text, V& v,
             const LocaleInfo& locale)
{
    std::visit(Overloaded{[](std::monostate) {},
                          [&](auto field) { ReadValue(key, text, v.*field, locale); }},
               key.holder);
}

// The text a holder's value is written as; none when it holds nothing.
std::optional<QString> Written(const SettingsKey& key, bool value, const LocaleInfo&)
{
    return Bool(key.type == Type::NotFlag ? !value : value);
}

std::optional<QString> Written(const SettingsKey& key, int value, const LocaleInfo&)
{
    return QString::number(key.range == Range::ListIndex && value < 0 ? 0 : value);
}

std::optional<QString> Written(const SettingsKey&, std::optional<int> value, const LocaleInfo&)
{
    return value ? std::optional(QString::number(*value)) : std::nullopt;
}

std::optional<QString> Written(const SettingsKey&, std::optional<bool> value, const LocaleInfo&)
{
    return value ? std::optional(Bool(*value)) : std::nullopt;
}

// The save's one number with a fraction is the zone's offset.
std::optional<QString> Written(const SettingsKey&, double value, const LocaleInfo& locale)
{
    return FormatGeneral(value, locale);
}

std::optional<QString> Written(const SettingsKey&, const QString& value, const LocaleInfo&)
{
    return value;
}

std::optional<QString> HeldText(const SettingsKey& key, const V& v, const LocaleInfo& locale)
{
    return std::visit(
        Overloaded{[](std::monostate) -> std::optional<QString> { return std::nullopt; },
                   [&](auto field) { return Written(key, v.*field, locale); }},
        key.holder);
}

// The text a newly made file holds for the key; none when it holds no line.
std::optional<QString> InitialText(const SettingsKey& key, const V& current,
                                   const LocaleInfo& locale)
{
    switch (key.initial) {
    case Initial::None:
        return std::nullopt;
    case Initial::Fixed:
        return QString::fromLatin1(key.initialText);
    case Initial::TwelveHours:
        return Bool(LocaleUsesTwelveHours(locale));
    case Initial::Current:
        return HeldText(key, current, locale);
    case Initial::MonthFirst:
        return Bool(LocaleMonthFirst(locale));
    }
    return std::nullopt;
}

bool Saved(const SettingsKey& key, const V& v)
{
    switch (key.save) {
    case Save::Never:
        return false;
    case Save::Held:
        return true;
    case Save::WithZone:
        return v.ItemZone.has_value();
    case Save::WithPlace:
        return v.ClockX && v.ClockY;
    }
    return false;
}

QString JoinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QString EndedLine(QString text)
{
    if (!text.isEmpty() && !text.endsWith(QStringLiteral("\r\n")))
        text += QStringLiteral("\r\n");
    return text;
}

// One file of a replacement: the new content lies beside the target until it is renamed over
// it, and a second name holds the old content until every target has its new one.
struct StagedFile
{
    QString target;
    QByteArray next;
    QByteArray kept; // empty when there was no old file
};

// A second name for the old content of `target` beside it, empty when there is no old file: a
// hard link, or a copy where the file system makes none (FAT, exFAT, many network shares refuse
// link() with EPERM, EXDEV, ENOTSUP and the like). Either can be renamed back over the target.
// Throws FileError.
QByteArray KeepOld(const QString& target, const QByteArray& staged, const LinkFunction& link)
{
    const QByteArray kept = staged + ".old";
    const QByteArray from = QFile::encodeName(target);
    if ((link ? link(from.constData(), kept.constData())
              : ::link(from.constData(), kept.constData())) == 0)
        return kept;
    if (errno == ENOENT)
        return {};
    QFile old(target);
    if (!old.open(QIODevice::ReadOnly)) {
        if (!old.exists())
            return {};
        throw FileError(target, old.errorString());
    }
    const QByteArray bytes = old.readAll();
    if (old.error() != QFileDevice::NoError)
        throw FileError(target, old.errorString());
    return WriteBeside(target, bytes, target);
}

// Removes what a replacement left beside its targets.
void RemoveStaged(const std::vector<StagedFile>& files)
{
    for (const StagedFile& f : files) {
        ::unlink(f.next.constData());
        if (!f.kept.isEmpty())
            ::unlink(f.kept.constData());
    }
}

} // namespace

SettingsValues InitialSettings()
{
    SettingsValues values;
    values.CalendarOnTop = true; // "Always on top" is checked until the settings say otherwise
    return values;
}

bool LocaleUsesTwelveHours(const LocaleInfo& locale)
{
    return locale.amText.toLower() == QLatin1String("am") ||
           locale.pmText.toLower() == QLatin1String("pm");
}

bool LocaleMonthFirst(const LocaleInfo& locale)
{
    return !locale.shortDateFormat.startsWith(u'd', Qt::CaseInsensitive);
}

void WriteDefaultSettings(IniFile& file, const SettingsValues& current, const LocaleInfo& locale)
{
    const auto inNewFile = [](const SettingsKey& key) { return key.initial != Initial::None; };
    const auto present = file.ReadKeys(kSection, KeyNames(inNewFile));
    IniBatch batch;
    std::size_t i = 0;
    for (const SettingsKey& key : kKeys) {
        if (!inNewFile(key))
            continue;
        if (present[i++] && key.initial != Initial::MonthFirst)
            continue;
        batch.Write(kSection, key.name, InitialText(key, current, locale).value_or(QString()));
    }
    try {
        file.Apply(batch);
    } catch (const FileError&) {
        // The keys stay missing; the load takes the read fallbacks, and a save reports it.
    }
}

SettingsValues ReadSettings(IniFile& file, const LocaleInfo& locale)
{
    const auto loaded = [](const SettingsKey& key) { return key.load; };
    const auto raw = file.ReadKeys(kSection, KeyNames(loaded));
    SettingsValues v;
    std::size_t i = 0;
    for (const SettingsKey& key : kKeys)
        if (loaded(key))
            ReadKey(key, raw[i++], v, locale);
    return v;
}

IniBatch SettingsSaveBatch(const SettingsValues& v, const LocaleInfo& locale)
{
    IniBatch batch;
    for (const SettingsKey& key : kKeys) {
        if (!Saved(key, v))
            continue;
        if (const std::optional<QString> text = HeldText(key, v, locale))
            batch.Write(kSection, key.name, *text);
    }
    return batch;
}

QStringList ReadFileLines(const QString& path)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QString text = ReadFileText(path);
    if (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(text.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
    if (text.isEmpty())
        return {};
    return text.split(breaks);
}

QString ReadFileText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(path, file.errorString());
    return filetext::Decode(file.readAll());
}

void ReplaceFileText(const QString& path, const QString& text)
{
    QSaveFile file(path);
    const auto fail = [&] { throw FileError(path, file.errorString()); };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    const QByteArray bytes = filetext::Encode(text);
    if (file.write(bytes) != bytes.size() || !file.commit())
        fail();
}

void ReplaceFilesText(const std::vector<std::pair<QString, QString>>& files,
                      const LinkFunction& link)
{
    std::vector<StagedFile> staged;
    try {
        for (const auto& [path, text] : files) {
            // A link is followed: the file it names is the one replaced.
            const QFileInfo info(path);
            const QString target =
                info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
            staged.push_back({target, WriteBeside(target, filetext::Encode(text), target), {}});
            staged.back().kept = KeepOld(target, staged.back().next, link);
        }
    } catch (const FileError&) {
        RemoveStaged(staged);
        throw;
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const QByteArray target = QFile::encodeName(staged[i].target);
        if (::rename(staged[i].next.constData(), target.constData()) == 0)
            continue;
        const int error = errno;
        // The targets already replaced get their old content back.
        for (std::size_t j = 0; j < i; ++j) {
            const QByteArray done = QFile::encodeName(staged[j].target);
            if (staged[j].kept.isEmpty())
                ::unlink(done.constData());
            else if (::rename(staged[j].kept.constData(), done.constData()) == 0)
                staged[j].kept.clear();
        }
        RemoveStaged(staged);
        throw FileError(staged[i].target, ErrnoText(error));
    }
    RemoveStaged(staged);
}

QString BackupText(const QStringList& alarmLines, const QStringList& settingsLines)
{
    QStringList settings = settingsLines;
    if (settings.isEmpty())
        settings << QString();
    settings.front().prepend(kBackupMarker);
    return JoinLines(alarmLines) + JoinLines(settings);
}

std::optional<BackupParts> SplitBackup(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    const QString joined = lines.join(QStringLiteral("\r\n"));
    const qsizetype marker = joined.indexOf(kBackupMarker);
    if (marker < 0)
        return std::nullopt;
    return BackupParts{EndedLine(joined.left(marker)),
                       EndedLine(joined.mid(marker + kBackupMarker.size()))};
}

QString BackupFileName(double today, const LocaleInfo& locale)
{
    return FormatDateTime(QStringLiteral("d_MMM_yyyy"), today, locale) + QStringLiteral(".bak");
}

} // namespace quarvel
