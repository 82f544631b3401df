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

struct BoolKey
{
    const char* key;
    bool SettingsValues::*field;
};
struct IntKey
{
    const char* key;
    int SettingsValues::*field;
};

// The plain keys, read as they are; the others have particulars of their own below.
constexpr BoolKey kBoolKeys[] = {
    {"ShowSeconds", &SettingsValues::ShowSeconds},
    {"ShowDate", &SettingsValues::ShowDate},
    {"BigDate", &SettingsValues::BigDate},
    {"WeekShow", &SettingsValues::WeekShow},
    {"NameWeek", &SettingsValues::NameWeek},
    {"EnglishTime", &SettingsValues::EnglishTime},
    {"ShowZero", &SettingsValues::ShowZero},
    {"Blink", &SettingsValues::Blink},
    {"TrayClock", &SettingsValues::TrayClock},
    {"LClockStyle", &SettingsValues::LClockStyle},
    {"TransparentClock", &SettingsValues::TransparentClock},
    {"GradientClock", &SettingsValues::GradientClock},
    {"GradientHoriz", &SettingsValues::GradientHoriz},
    {"BorderClock", &SettingsValues::BorderClock},
    {"LowBorder", &SettingsValues::LowBorder},
    {"ShowZone", &SettingsValues::ShowZone},
    {"ShowZDate", &SettingsValues::ShowZDate},
    {"EnAlarms", &SettingsValues::EnAlarms},
    {"IsSortUp1", &SettingsValues::IsSortUp1},
    {"IsSortUp2", &SettingsValues::IsSortUp2},
    {"IsMonFirst", &SettingsValues::IsMonFirst},
    {"CalendarOnTop", &SettingsValues::CalendarOnTop},
    {"OnTop", &SettingsValues::OnTop},
    {"Startup", &SettingsValues::Startup},
    {"AllUser", &SettingsValues::AllUser},
};
constexpr IntKey kIntKeys[] = {
    {"Mode", &SettingsValues::Mode},           {"Click", &SettingsValues::Click},
    {"Color1", &SettingsValues::Color1},       {"Color2", &SettingsValues::Color2},
    {"Server", &SettingsValues::Server},       {"Every", &SettingsValues::Every},
    {"AColumn", &SettingsValues::AColumn},     {"CalendarX", &SettingsValues::CalendarX},
    {"CalendarY", &SettingsValues::CalendarY},
};

constexpr int kTransparencyItems = 5;

// The value each key is given when it is missing, in the order of a newly made file.
std::vector<std::pair<QString, QString>> DefaultValues(const SettingsValues& current,
                                                       const LocaleInfo& locale)
{
    return {
        {QStringLiteral("LClockStyle"), QStringLiteral("0")},
        {QStringLiteral("LayeredTray"), QStringLiteral("0")},
        {QStringLiteral("EnglishTime"), Bool(LocaleUsesTwelveHours(locale))},
        {QStringLiteral("ShowSeconds"), QStringLiteral("1")},
        {QStringLiteral("ShowDate"), QStringLiteral("1")},
        {QStringLiteral("BigDate"), QStringLiteral("0")},
        {QStringLiteral("TransparentClock"), QStringLiteral("0")},
        {QStringLiteral("GradientClock"), QStringLiteral("0")},
        {QStringLiteral("Startup"), QStringLiteral("1")},
        {QStringLiteral("AllUser"), QStringLiteral("0")},
        {QStringLiteral("WeekShow"), QStringLiteral("1")},
        {QStringLiteral("OnTop"), QStringLiteral("0")},
        {QStringLiteral("NameWeek"), QStringLiteral("1")},
        {QStringLiteral("GradientHoriz"), QStringLiteral("1")},
        {QStringLiteral("Blink"), QStringLiteral("0")},
        {QStringLiteral("ShowZone"), QStringLiteral("0")},
        {QStringLiteral("ShowZDate"), QStringLiteral("0")},
        {QStringLiteral("ShowZero"), QStringLiteral("0")},
        {QStringLiteral("firstSunday"), QStringLiteral("1")},
        {QStringLiteral("EnAlarms"), QStringLiteral("1")},
        {QStringLiteral("BorderClock"), QStringLiteral("1")},
        {QStringLiteral("LowBorder"), QStringLiteral("1")},
        {QStringLiteral("TrayClock"), QStringLiteral("1")},
        {QStringLiteral("Click"), QStringLiteral("0")},
        {QStringLiteral("Mode"), QStringLiteral("0")},
        {QStringLiteral("CalendarStyle"), QStringLiteral("1")},
        {QStringLiteral("BeginColor"), QStringLiteral("345345")},
        {QStringLiteral("EndColor"), QStringLiteral("96565")},
        {QStringLiteral("Color1"), QStringLiteral("9276813")},
        {QStringLiteral("Color2"), QStringLiteral("0")},
        {QStringLiteral("ItemZone"), QStringLiteral("26")},
        {QStringLiteral("Server"), QStringLiteral("0")},
        {QStringLiteral("Every"), QStringLiteral("0")},
        {QStringLiteral("ActivePage"), QStringLiteral("1")},
        {QStringLiteral("SkinName"), QStringLiteral("Gold")},
        {QStringLiteral("Prefix"), QStringLiteral("GMT")},
        {QStringLiteral("GMT"), QStringLiteral("0")},
        {QStringLiteral("IsSortUp1"), Bool(current.IsSortUp1)},
        {QStringLiteral("IsSortUp2"), Bool(current.IsSortUp2)},
        {QStringLiteral("AColumn"), QString::number(current.AColumn)},
        {QStringLiteral("CalendarOnTop"), Bool(current.CalendarOnTop)},
        {QStringLiteral("IsMonFirst"), Bool(current.IsMonFirst)},
        {QStringLiteral("CalendarSkin"), QStringLiteral("Vista2")},
    };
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

// A second name for the old content of `target` (a hard link beside it); empty when there is
// no old file. Throws FileError.
QByteArray KeepOld(const QString& target, const QByteArray& staged)
{
    const QByteArray kept = staged + ".old";
    if (::link(QFile::encodeName(target).constData(), kept.constData()) == 0)
        return kept;
    if (errno == ENOENT)
        return {};
    throw FileError(target, ErrnoText(errno));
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
    values.CalendarTr = 0;       // and the calendar is opaque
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
    const auto defaults = DefaultValues(current, locale);
    QStringList keys;
    for (const auto& [key, value] : defaults)
        keys << key;
    const auto present = file.ReadKeys(kSettingsSection, keys);
    IniBatch batch;
    for (std::size_t i = 0; i < defaults.size(); ++i)
        if (!present[i])
            batch.Write(kSettingsSection, defaults[i].first, defaults[i].second);
    batch.Write(kSettingsSection, QStringLiteral("IsFirstMonth"), Bool(LocaleMonthFirst(locale)));
    try {
        file.Apply(batch);
    } catch (const FileError&) {
        // The keys stay missing; the load takes the read fallbacks, and a save reports it.
    }
}

SettingsValues ReadSettings(IniFile& file, const LocaleInfo& locale)
{
    SettingsValues v;
    QStringList keys;
    for (const BoolKey& k : kBoolKeys)
        keys << QLatin1String(k.key);
    for (const IntKey& k : kIntKeys)
        keys << QLatin1String(k.key);
    const QStringList special = {
        QStringLiteral("ItemZone"), QStringLiteral("CalendarTr"), QStringLiteral("ActivePage"),
        QStringLiteral("SkinName"), QStringLiteral("Prefix"),     QStringLiteral("CalendarSkin"),
        QStringLiteral("NextSync"), QStringLiteral("LastSync"),   QStringLiteral("ClockX"),
        QStringLiteral("ClockY"),   QStringLiteral("ClockOnTop"),
    };
    keys << special;
    const auto raw = file.ReadKeys(kSettingsSection, keys);
    std::size_t i = 0;
    for (const BoolKey& k : kBoolKeys) {
        const auto& text = raw[i++];
        if (text)
            v.*k.field = ReadInteger(*text, v.*k.field ? 1 : 0) != 0;
    }
    for (const IntKey& k : kIntKeys) {
        const auto& text = raw[i++];
        if (text)
            v.*k.field = ReadInteger(*text, v.*k.field);
    }
    const auto next = [&] { return raw[i++]; };
    const auto integer = [](const std::optional<QString>& text, int fallback) {
        return text ? ReadInteger(*text, fallback) : fallback;
    };
    v.ItemZone = integer(next(), 0);
    if (const int tr = integer(next(), 0); tr >= 0 && tr < kTransparencyItems)
        v.CalendarTr = tr;
    else
        v.CalendarTr.reset();
    v.ActivePage = integer(next(), 1);
    v.SkinName = next().value_or(QString());
    if (v.SkinName.isEmpty())
        v.SkinName = QStringLiteral("Gold");
    v.Prefix = next().value_or(v.Prefix);
    v.CalendarSkin = next().value_or(v.CalendarSkin);
    const auto dateTime = [&](const std::optional<QString>& text) {
        return text ? ParseSettingsDateTime(*text, locale).value_or(0.0) : 0.0;
    };
    v.NextSync = dateTime(next());
    v.LastSync = dateTime(next());
    const auto held = [](const std::optional<QString>& text) -> std::optional<int> {
        constexpr int kUnread = std::numeric_limits<int>::min();
        const int value = text ? ReadInteger(*text, kUnread) : kUnread;
        return value == kUnread ? std::nullopt : std::optional(value);
    };
    v.ClockX = held(next());
    v.ClockY = held(next());
    if (const std::optional<int> onTop = held(next()))
        v.ClockOnTop = *onTop != 0;
    return v;
}

IniBatch SettingsSaveBatch(const SettingsValues& v, const LocaleInfo& locale)
{
    IniBatch batch;
    const auto write = [&](const char* key, const QString& value) {
        batch.Write(kSettingsSection, QLatin1String(key), value);
    };
    if (v.ItemZone) {
        write("ItemZone", QString::number(*v.ItemZone));
        write("GMT", FormatGeneral(v.GMT, locale));
    }
    write("LClockStyle", Bool(v.LClockStyle));
    write("TrayClock", Bool(v.TrayClock));
    write("Prefix", v.Prefix);
    write("ShowDate", Bool(v.ShowDate));
    write("ShowZero", Bool(v.ShowZero));
    write("BigDate", Bool(v.BigDate));
    write("WeekShow", Bool(v.WeekShow));
    write("NameWeek", Bool(v.NameWeek));
    write("ShowSeconds", Bool(v.ShowSeconds));
    write("EnglishTime", Bool(v.EnglishTime));
    write("TransparentClock", Bool(v.TransparentClock));
    write("Blink", Bool(v.Blink));
    write("GradientClock", Bool(v.GradientClock));
    write("GradientHoriz", Bool(v.GradientHoriz));
    write("BorderClock", Bool(v.BorderClock));
    write("LowBorder", Bool(v.LowBorder));
    write("Color1", QString::number(v.Color1));
    write("Color2", QString::number(v.Color2));
    write("Startup", Bool(v.Startup));
    write("AllUser", Bool(v.AllUser));
    write("OnTop", Bool(v.OnTop));
    write("ShowZone", Bool(v.ShowZone));
    write("ShowZDate", Bool(v.ShowZDate));
    write("EnAlarms", Bool(v.EnAlarms));
    write("Server", QString::number(v.Server));
    write("Every", QString::number(v.Every));
    write("IsSortUp1", Bool(v.IsSortUp1));
    write("IsSortUp2", Bool(v.IsSortUp2));
    write("AColumn", QString::number(v.AColumn));
    write("CalendarOnTop", Bool(v.CalendarOnTop));
    write("IsMonFirst", Bool(v.IsMonFirst));
    write("CalendarX", QString::number(v.CalendarX));
    write("CalendarY", QString::number(v.CalendarY));
    write("CalendarSkin", v.CalendarSkin);
    if (v.CalendarTr)
        write("CalendarTr", QString::number(*v.CalendarTr));
    write("Click", QString::number(v.Click < 0 ? 0 : v.Click));
    write("Mode", QString::number(v.Mode));
    write("firstSunday", Bool(!v.IsMonFirst));
    if (v.ActivePage)
        write("ActivePage", QString::number(*v.ActivePage));
    if (v.ClockX && v.ClockY) {
        write("ClockX", QString::number(*v.ClockX));
        write("ClockY", QString::number(*v.ClockY));
    }
    if (v.ClockOnTop)
        write("ClockOnTop", Bool(*v.ClockOnTop));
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

void ReplaceFilesText(const std::vector<std::pair<QString, QString>>& files)
{
    std::vector<StagedFile> staged;
    try {
        for (const auto& [path, text] : files) {
            // A link is followed: the file it names is the one replaced.
            const QFileInfo info(path);
            const QString target =
                info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
            staged.push_back({target, WriteBeside(target, filetext::Encode(text), target), {}});
            staged.back().kept = KeepOld(target, staged.back().next);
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
