// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms/AlarmFields.h"

#include "alarms/AlarmRules.h"
#include "base/DateTime.h"
#include "base/IniFile.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <variant>

namespace quarvel::AlarmFields {
namespace {

using Member = std::variant<QString AlarmRecord::*, int AlarmRecord::*, bool AlarmRecord::*,
                            double AlarmRecord::*>;

// How SetField reads a value and how ToMap writes it back: text, a whole number, a boolean, a
// local date and time, or a time of day alone as a fraction of a day.
enum class Kind
{
    Text,
    Number,
    Flag,
    Moment,    // a date and time
    TimeOfDay, // a time alone
};

// One row of the table that binds a map key to an AlarmRecord member through a pointer to member.
// The variant's alternative must match the member's type: SetField and SetStoredMoment pick it
// with std::get, which throws std::bad_variant_access on a mismatch.
struct Field
{
    // The map key, compared exactly and case-sensitively by FindField.
    const char* name;
    Kind kind;
    Member member;
    int min = 0; // the editor's range, for numbers
    // The inclusive upper bound SetField checks for a Number. Rows of other kinds leave both
    // bounds at zero, and they are not used.
    int max = 0;
    // False only for RDateTime. Apply refuses a key whose row has this false, and ToMap shows its
    // zero as an empty string.
    bool writable = true;
};

// The upper bound for the sound pause and the number of repeats.
constexpr int kSpinMax = 10000000;
// The longest Regular interval in minutes. Only CheckRecurrence checks it, not SetField.
constexpr int kIntervalMax = 999999999;
// The recurrence's numbers: only the alarm's own type's are checked, by CheckRecurrence; the
// others may hold anything, as stored alarms do.
constexpr int kAny = std::numeric_limits<int>::min();
// Together with kAny this spans the whole int range, so SetField's range test refuses only values
// that do not fit an int, such as 3000000000 given as a LongLong.
constexpr int kAnyMax = std::numeric_limits<int>::max();

// The single table behind ToMap, FromMap and Apply. A new AlarmRecord member needs a row here and
// the array size raised to match, or it is neither shown nor settable.
const std::array<Field, 34> kFields = {{
    {"DateTime", Kind::Moment, &AlarmRecord::DateTime},
    {"RDateTime", Kind::Moment, &AlarmRecord::RDateTime, 0, 0, false},
    {"AfterTime", Kind::TimeOfDay, &AlarmRecord::AfterTime},
    {"BeforeTime", Kind::TimeOfDay, &AlarmRecord::BeforeTime},
    {"Type", Kind::Text, &AlarmRecord::Type},
    {"Weeks", Kind::Text, &AlarmRecord::Weeks},
    {"Message", Kind::Text, &AlarmRecord::Message},
    {"SoundFile", Kind::Text, &AlarmRecord::SoundFile},
    {"OpenFile", Kind::Text, &AlarmRecord::OpenFile},
    {"ParamFile", Kind::Text, &AlarmRecord::ParamFile},
    {"ShutDown", Kind::Text, &AlarmRecord::ShutDown},
    {"Week", Kind::Number, &AlarmRecord::Week, kAny, kAnyMax},
    {"DayOfMonth", Kind::Number, &AlarmRecord::DayOfMonth, kAny, kAnyMax},
    {"Day", Kind::Number, &AlarmRecord::Day, kAny, kAnyMax},
    {"Month", Kind::Number, &AlarmRecord::Month, kAny, kAnyMax},
    {"Min", Kind::Number, &AlarmRecord::Min, kAny, kAnyMax},
    {"Icon", Kind::Number, &AlarmRecord::Icon, 0, 32},
    {"WindowStyle", Kind::Number, &AlarmRecord::WindowStyle, 0, 2},
    {"SoundPause", Kind::Number, &AlarmRecord::SoundPause, 0, kSpinMax},
    {"SoundTimes", Kind::Number, &AlarmRecord::SoundTimes, 1, kSpinMax},
    {"SoundVolume", Kind::Number, &AlarmRecord::SoundVolume, 0, 100},
    {"SoundFadeIn", Kind::Number, &AlarmRecord::SoundFadeIn, 0, 60},
    {"Enabled", Kind::Flag, &AlarmRecord::Enabled},
    {"MessageEn", Kind::Flag, &AlarmRecord::MessageEn},
    {"SoundEn", Kind::Flag, &AlarmRecord::SoundEn},
    {"SoundLoop", Kind::Flag, &AlarmRecord::SoundLoop},
    {"SoundChimes", Kind::Flag, &AlarmRecord::SoundChimes},
    {"SoundCustVol", Kind::Flag, &AlarmRecord::SoundCustVol},
    {"OpenfileEn", Kind::Flag, &AlarmRecord::OpenfileEn},
    {"ShutdownEn", Kind::Flag, &AlarmRecord::ShutdownEn},
    {"ForceClose", Kind::Flag, &AlarmRecord::ForceClose},
    {"AutoDelete", Kind::Flag, &AlarmRecord::AutoDelete},
    {"ActiveTime", Kind::Flag, &AlarmRecord::ActiveTime},
    {"WakeUp", Kind::Flag, &AlarmRecord::WakeUp},
}};

// The only non-empty values CheckText accepts for ShutDown, compared case-sensitively. The same
// list is joined into its error message.
const QStringList kPowerActions = {QStringLiteral("shutdown"), QStringLiteral("restart"),
                                   QStringLiteral("standby"),  QStringLiteral("hibernate"),
                                   QStringLiteral("logon"),    QStringLiteral("monitor")};

// A linear search over the table by exact name. It gives nullptr for an unknown key, which Apply
// turns into an error. Apply's lookup of Type dereferences the result unchecked because that row
// exists.
const Field* FindField(const QString& name)
{
    for (const Field& field : kFields)
        if (name == QLatin1String(field.name))
            return &field;
    return nullptr;
}

QString Quoted(const QString& name)
{
    return QStringLiteral("«%1»").arg(name);
}

// The message for a value outside an inclusive range, as SetField and CheckRecurrence report it.
QString RangeText(const QString& name, int min, int max)
{
    return QStringLiteral("Поле %1 должно быть от %2 до %3.").arg(Quoted(name)).arg(min).arg(max);
}

// Formats only the time of day of a stored number as zero-padded hours, minutes and seconds. For
// example, a fraction of 0.3125 of a day is 7.5 hours, so it reads 07:30:00.
QString TimeText(double dateTime)
{
    const TimeParts t = DecodeTime(dateTime);
    return QStringLiteral("%1:%2:%3")
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'))
        .arg(t.second, 2, 10, QLatin1Char('0'));
}

// A message with LF between lines, as scripts and terminals write it.
QString LfText(QString text)
{
    // Only CR LF pairs become LF. A lone CR is left as it is.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// Only integral QVariant types pass. A double such as 5.0, or the string "5", is refused rather
// than converted.
bool IsInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// ISO 8601 lets 24:00 name the end of a day, which Qt reads as midnight at its start: a whole
// day early for an alarm, so the hour 24 is refused.
bool IsHour24(const QString& timeText)
{
    // A prefix test, so "24:00", "24:30" and "24" are all refused before Qt parses them.
    return timeText.startsWith(QLatin1String("24"));
}

// Appended to a parse error only when the refused text began with the hour 24, so the user sees
// why a valid-looking time failed.
const QString kNoHour24 = QStringLiteral(" Время 24:00 не принимается: полночь — это 00:00.");

// Accepts an ISO time with or without seconds. Only the hour, minute and second reach EncodeTime,
// so any milliseconds are dropped.
std::optional<double> ParseTime(const QString& text)
{
    if (IsHour24(text))
        return std::nullopt;
    const QTime time = QTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return EncodeTime(time.hour(), time.minute(), time.second());
}

// "yyyy-MM-ddTHH:mm[:ss]" (or a blank for the T) as a local day number.
std::optional<double> ParseMoment(const QString& text)
{
    // A date alone, or text holding two separators, splits into a count other than two and is
    // refused.
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[T ]")));
    if (parts.size() != 2)
        return std::nullopt;
    const QDate date = QDate::fromString(parts[0], Qt::ISODate);
    const std::optional<double> time = ParseTime(parts[1]);
    // The year bounds match the range SetStoredMoment enforces for numbers, so text and numeric
    // input cover the same years.
    if (!date.isValid() || !time || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    // The stored form is the day number plus the fraction of the day.
    return EncodeDate(date.year(), date.month(), date.day()) + *time;
}

// The "DateTime" given as a time alone: a one-shot alarm's next coming, else today's.
double FromTimeAlone(double timeOfDay, const AlarmRecord& rec, double now)
{
    const double today = DatePart(now) + timeOfDay;
    // Only a one-shot alarm whose time today is already reached moves to tomorrow. At 10:00,
    // "09:00" gives tomorrow at 09:00 for Once, but today at 09:00 for any other type.
    return rec.Type == QLatin1String("Once") && today <= now ? today + 1 : today;
}

// A moment given as the number alarms.ini stores (days since 30 December 1899 and the fraction
// of the day), so that a copy of a stored alarm keeps it to the last digit.
std::optional<QString> SetStoredMoment(AlarmRecord& rec, const Field& field, double value)
{
    const bool timeOfDay = field.kind == Kind::TimeOfDay;
    const double first = timeOfDay ? 0 : EncodeDate(1, 1, 1);
    // Times of day lie in [0, 1). Moments run from 1 January 0001 up to, but not including, the
    // day after 31 December 9999.
    const double last = timeOfDay ? 1 : EncodeDate(9999, 12, 31) + 1;
    // Written as a negation so that NaN, for which every comparison is false, is refused too.
    if (!(value >= first && value < last))
        return timeOfDay ? QStringLiteral("Поле %1 числом — доля суток от 0 до 1.")
                               .arg(Quoted(QLatin1String(field.name)))
                         : QStringLiteral("Поле %1 числом — дни от 30.12.1899 с долей суток, "
                                          "с 0001 по 9999 год.")
                               .arg(Quoted(QLatin1String(field.name)));
    // The double is stored unchanged, with no rounding to seconds.
    rec.*std::get<double AlarmRecord::*>(field.member) = value;
    return std::nullopt;
}

// A time-of-day field takes only a time. A moment field first tries a full date and time, then a
// time alone through FromTimeAlone, whose result depends on rec.Type. Apply therefore sets Type
// before anything else.
std::optional<QString> SetMoment(AlarmRecord& rec, const Field& field, const QString& text,
                                 double now)
{
    double& target = rec.*std::get<double AlarmRecord::*>(field.member);
    if (field.kind == Kind::TimeOfDay) {
        const std::optional<double> time = ParseTime(text);
        if (!time)
            return QStringLiteral("Поле %1 должно быть временем суток, например 09:00.")
                       .arg(Quoted(QLatin1String(field.name))) +
                   (IsHour24(text) ? kNoHour24 : QString());
        target = *time;
        return std::nullopt;
    }
    if (const std::optional<double> moment = ParseMoment(text)) {
        target = *moment;
        return std::nullopt;
    }
    if (const std::optional<double> time = ParseTime(text)) {
        target = FromTimeAlone(*time, rec, now);
        return std::nullopt;
    }
    // The part after the last T or blank is used only to decide whether to add the hour-24 note;
    // "2026-12-14T24:00" yields "24:00".
    const QString timePart = text.section(QRegularExpression(QStringLiteral("[T ]")), -1);
    return QStringLiteral("Поле %1 должно быть местным временем ISO 8601, например "
                          "2026-12-14T07:30, или временем суток, например 07:30.")
               .arg(Quoted(QLatin1String(field.name))) +
           (IsHour24(timePart) ? kNoHour24 : QString());
}

// What the alarm file can hold of a text: a value of one line, 2047 characters as stored; a
// sound as the editor picks one, a whole path to a WAV or MP3 file.
std::optional<QString> CheckText(const QString& name, const QString& text)
{
    const bool message = name == QLatin1String("Message");
    // Message is measured as EncodeMessage stores it, while other texts are measured in
    // characters. Either must fit IniFile::kMaxValueLength.
    const qsizetype stored = message ? EncodeMessage(text).size() : text.size();
    if (stored > IniFile::kMaxValueLength)
        return QStringLiteral("Поле %1 длиннее %2 знаков, которые вмещает файл будильников.")
            .arg(Quoted(name))
            .arg(IniFile::kMaxValueLength);
    // Control characters are refused, except a tab anywhere and CR or LF in Message. Every other
    // field must therefore stay on one line in the file.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control && c != u'\t' &&
            !(message && (c == u'\n' || c == u'\r')))
            return QStringLiteral("Поле %1 не может содержать управляющих знаков.")
                .arg(Quoted(name));
    // An empty SoundFile means no sound. Otherwise the text must start with '/' and end in .wav or
    // .mp3, in any letter case.
    if (name == QLatin1String("SoundFile") && !text.isEmpty() &&
        (!text.startsWith(QLatin1Char('/')) ||
         !(text.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive) ||
           text.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))))
        return QStringLiteral("Поле «SoundFile» должно быть полным путём к файлу WAV или MP3.");
    // ShutDown is either empty or exactly one of kPowerActions.
    if (name == QLatin1String("ShutDown") && !text.isEmpty() && !kPowerActions.contains(text))
        return QStringLiteral("Поле «ShutDown» должно быть одним из: %1.")
            .arg(kPowerActions.join(QStringLiteral(", ")));
    return std::nullopt;
}

// Checks the variant's own type strictly, with no conversion between types, then writes the
// member. On an error that member is left as it was and the message is returned.
std::optional<QString> SetField(AlarmRecord& rec, const Field& field, const QVariant& value,
                                double now)
{
    const QString name = QLatin1String(field.name);
    switch (field.kind) {
    case Kind::Text:
        if (value.typeId() != QMetaType::QString)
            return QStringLiteral("Поле %1 должно быть строкой.").arg(Quoted(name));
        if (std::optional<QString> wrong = CheckText(name, value.toString()))
            return wrong;
        rec.*std::get<QString AlarmRecord::*>(field.member) = value.toString();
        return std::nullopt;
    case Kind::Number: {
        if (!IsInteger(value))
            return QStringLiteral("Поле %1 должно быть целым числом.").arg(Quoted(name));
        // The range test runs on 64 bits before narrowing, so a value outside int cannot wrap into
        // range.
        const qlonglong number = value.toLongLong();
        // A ULongLong above the LongLong range turns negative through toLongLong: 2^64−1 becomes
        // −1, which passes kAny's range. The second test refuses it.
        if (number < field.min || number > field.max ||
            (value.typeId() == QMetaType::ULongLong &&
             value.toULongLong() > static_cast<qulonglong>(kAnyMax)))
            return RangeText(name, field.min, field.max);
        // After the range test, the narrowing cannot change the value.
        rec.*std::get<int AlarmRecord::*>(field.member) = static_cast<int>(number);
        return std::nullopt;
    }
    case Kind::Flag:
        if (value.typeId() != QMetaType::Bool)
            return QStringLiteral("Поле %1 должно быть логическим значением.").arg(Quoted(name));
        rec.*std::get<bool AlarmRecord::*>(field.member) = value.toBool();
        return std::nullopt;
    case Kind::Moment:
    case Kind::TimeOfDay:
        // A double is taken as the stored day number with its fraction. A string is parsed as ISO
        // text or as a time alone.
        if (value.typeId() == QMetaType::Double)
            return SetStoredMoment(rec, field, value.toDouble());
        if (value.typeId() != QMetaType::QString)
            return QStringLiteral("Поле %1 должно быть строкой.").arg(Quoted(name));
        return SetMoment(rec, field, value.toString(), now);
    }
    // Reached only by a Kind value outside the listed cases. It changes nothing.
    return std::nullopt;
}

// The check of the type, which the editor offers as a choice.
std::optional<QString> CheckChoices(const AlarmRecord& rec)
{
    // RecurrenceOf gives nothing for a type name it does not know. CheckRecurrence relies on this
    // test passing before it dereferences the result.
    if (!RecurrenceOf(rec.Type))
        return QStringLiteral("Неизвестный тип %1: ожидается Once, Hourly, Daily, Weekly, "
                              "Monthly, Annualy или Regular.")
            .arg(Quoted(rec.Type));
    return std::nullopt;
}

// Translates the record into the input CompleteAlarm takes. An unknown type falls back to Once,
// though Complete refuses one first.
RecurrenceInput InputOf(const AlarmRecord& rec)
{
    RecurrenceInput in;
    in.recurrence = RecurrenceOf(rec.Type).value_or(Recurrence::Once);
    in.timeOfDay = TimePart(rec.DateTime);
    in.onceDate = DatePart(rec.DateTime);
    // Day i is set only when character i of Weeks is '1'. A short Weeks string leaves the
    // remaining days unset.
    for (std::size_t i = 0; i < in.days.size(); ++i)
        in.days[i] = rec.Weeks.size() > static_cast<qsizetype>(i) &&
                     rec.Weeks[static_cast<qsizetype>(i)] == QLatin1Char('1');
    // Week and Month are one-based in the record and zero-based indexes here. Min feeds both the
    // Regular interval and the Hourly minute, and only the one for the type counts.
    in.weeklyIndex = rec.Week - 1;
    in.monthlyDay = rec.DayOfMonth;
    in.annualyDay = rec.Day;
    in.annualyMonthIndex = rec.Month - 1;
    in.regularMinutes = rec.Min;
    in.hourlyMinute = rec.Min;
    return in;
}

} // namespace

// Gives "yyyy-MM-ddTHH:mm:ss" with a four-digit year, a form ParseMoment reads back exactly to the
// second.
QString IsoText(double dateTime)
{
    const DateParts d = DecodeDate(dateTime);
    return QStringLiteral("%1-%2-%3T")
               .arg(d.year, 4, 10, QLatin1Char('0'))
               .arg(d.month, 2, 10, QLatin1Char('0'))
               .arg(d.day, 2, 10, QLatin1Char('0')) +
           TimeText(dateTime);
}

// Gives every field of the table: moments as ISO text, times of day as HH:MM:SS, texts with LF
// line ends, and numbers and flags as they are.
QVariantMap ToMap(const AlarmRecord& rec)
{
    QVariantMap map;
    for (const Field& field : kFields) {
        const QString name = QLatin1String(field.name);
        std::visit(
            [&](auto member) {
                using Value = std::remove_cvref_t<decltype(rec.*member)>;
                if constexpr (std::is_same_v<Value, double>) {
                    const double value = rec.*member;
                    if (field.kind == Kind::TimeOfDay)
                        map.insert(name, TimeText(value));
                    else
                        map.insert(name,
                                   value == 0 && !field.writable ? QString() : IsoText(value));
                } else if constexpr (std::is_same_v<Value, QString>) {
                    map.insert(name, LfText(rec.*member));
                } else {
                    map.insert(name, rec.*member);
                }
            },
            field.member);
    }
    return map;
}

// The unchecked reverse of ToMap. A missing or unreadable value becomes zero, an empty string or
// false, and no error is reported. Apply is the path that checks.
AlarmRecord FromMap(int id, const QVariantMap& fields)
{
    AlarmRecord rec;
    rec.id = id;
    for (const Field& field : kFields) {
        const QVariant value = fields.value(QLatin1String(field.name));
        std::visit(
            [&](auto member) {
                using Value = std::remove_cvref_t<decltype(rec.*member)>;
                if constexpr (std::is_same_v<Value, double>) {
                    const QString text = value.toString();
                    // Text that does not parse leaves the moment at zero.
                    rec.*member = field.kind == Kind::TimeOfDay ? ParseTime(text).value_or(0)
                                                                : ParseMoment(text).value_or(0);
                } else if constexpr (std::is_same_v<Value, QString>) {
                    rec.*member = value.toString();
                } else if constexpr (std::is_same_v<Value, bool>) {
                    rec.*member = value.toBool();
                } else {
                    rec.*member = value.toInt();
                }
            },
            field.member);
    }
    return rec;
}

// A one-shot alarm with the defaults from NewAlarmBase, set to the start of the next minute within
// the same hour. At 10:41:30 that is 10:42:00, while at 10:59 the cap gives 10:59:00.
AlarmRecord NewAlarm(double now)
{
    AlarmRecord rec = NewAlarmBase();
    rec.Type = QStringLiteral("Once");
    rec.DateTime = DatePart(now) +
                   EncodeTime(DecodeTime(now).hour, std::min(DecodeTime(now).minute + 1, 59), 0);
    rec.Weeks = QStringLiteral("1111111");
    rec.Message = QStringLiteral("Не забыть о ");
    rec.ShutDown = QStringLiteral("shutdown");
    return rec;
}

// Sets the given fields on `rec` and stops at the first error. Fields written before it stay
// written, so on an error the caller must drop `rec`.
std::optional<QString> Apply(AlarmRecord& rec, const QVariantMap& fields, double now)
{
    // The type first: a time alone for "DateTime" means something else for a one-shot alarm.
    const QString type = QStringLiteral("Type");
    if (fields.contains(type))
        if (std::optional<QString> wrong = SetField(rec, *FindField(type), fields[type], now))
            return wrong;
    // Type is set a second time here, with the same result. QVariantMap iterates in key order, so
    // the first error reported is the one for the alphabetically first bad key.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const Field* field = FindField(it.key());
        if (field == nullptr)
            return QStringLiteral("Неизвестное поле %1.").arg(Quoted(it.key()));
        // RDateTime is the only row refused here.
        if (!field->writable)
            return QStringLiteral("Поле %1 задаётся только откладыванием будильника.")
                .arg(Quoted(it.key()));
        if (std::optional<QString> wrong = SetField(rec, *field, it.value(), now))
            return wrong;
    }
    return std::nullopt;
}

// Checks that the type is known, then only the numbers that type uses. The others may hold
// anything, as explained at kAny.
std::optional<QString> CheckRecurrence(const AlarmRecord& rec)
{
    if (std::optional<QString> wrong = CheckChoices(rec))
        return wrong;
    const Recurrence recurrence = *RecurrenceOf(rec.Type);
    switch (recurrence) {
    case Recurrence::Hourly:
        if (rec.Min < 0 || rec.Min > 59)
            return RangeText(QStringLiteral("Min"), 0, 59);
        break;
    case Recurrence::Regular:
        if (rec.Min < 1 || rec.Min > kIntervalMax)
            return RangeText(QStringLiteral("Min"), 1, kIntervalMax);
        break;
    case Recurrence::Daily:
        // Weeks must be exactly seven characters, each '0' or '1'. "1111100" passes, while "11111"
        // and "111110x" fail.
        if (rec.Weeks.size() != 7 ||
            rec.Weeks.count(QLatin1Char('0')) + rec.Weeks.count(QLatin1Char('1')) != 7)
            return QStringLiteral("Поле «Weeks» — семь знаков 0 или 1, первый — воскресенье.");
        break;
    case Recurrence::Weekly:
        if (rec.Week < 1 || rec.Week > 7)
            return RangeText(QStringLiteral("Week"), 1, 7);
        break;
    case Recurrence::Monthly:
        if (rec.DayOfMonth < 1 || rec.DayOfMonth > 31)
            return RangeText(QStringLiteral("DayOfMonth"), 1, 31);
        break;
    case Recurrence::Annualy:
        if (rec.Day < 1 || rec.Day > 31)
            return RangeText(QStringLiteral("Day"), 1, 31);
        if (rec.Month < 1 || rec.Month > 12)
            return RangeText(QStringLiteral("Month"), 1, 12);
        break;
    case Recurrence::Once:
        break;
    }
    return std::nullopt;
}

// The recurrence check comes first, then CompleteAlarm on the record read through InputOf at the
// real moment. A refusal comes back as ScriptText's text.
std::variant<AlarmRecord, QString> Complete(const AlarmRecord& rec, double realNow)
{
    if (std::optional<QString> wrong = CheckRecurrence(rec))
        return *wrong;
    const SaveOutcome outcome = CompleteAlarm(rec, InputOf(rec), realNow);
    if (const auto* refusal = std::get_if<Refusal>(&outcome))
        return ScriptText(*refusal);
    return std::get<AlarmRecord>(outcome);
}

// Accepts a record as stored, keeping its moment where the rules allow. Only an enabled, non-Once
// alarm whose moment has passed in real time is moved on.
std::variant<AlarmRecord, QString> Restored(const AlarmRecord& rec, double realNow)
{
    const double now = LocalFromReal(realNow);
    const bool once = rec.Type == QLatin1String("Once");
    // The editor's rules on everything but the moment, which a switched-off alarm keeps even
    // when it has passed.
    AlarmRecord checked = rec;
    // A switched-off one-shot alarm is checked with a moment at least one kMinute ahead, so a
    // passed moment is not refused. The returned record still keeps the original moment.
    if (once && !rec.Enabled)
        checked.DateTime = std::max(rec.DateTime, now + kMinute);
    const auto outcome = Complete(checked, realNow);
    if (const auto* refusal = std::get_if<QString>(&outcome))
        return *refusal;
    AlarmRecord restored = rec;
    // Kept unchanged when the alarm is one-shot, disabled, or still ahead in real time.
    if (once || !rec.Enabled || RealFromLocal(rec.DateTime, realNow) > realNow)
        return restored;
    if (rec.Type != QLatin1String("Regular")) {
        // Other types take the next moment Complete computed.
        restored.DateTime = std::get<AlarmRecord>(outcome).DateTime;
        return restored;
    }
    // Whole intervals of real time, as the engine counts them, from the stored moment.
    const double from = RealFromLocal(rec.DateTime);
    const double step = rec.Min * 60.0;
    // The first whole interval strictly after now. For a stored moment of 08:00, Min 90 and now
    // 11:00: (10800/5400) is 2, plus 1 makes 3 steps, 16200 s, which gives 12:30. A now exactly on
    // 09:30 moves to 11:00.
    const double real = from + (std::floor((realNow - from) / step) + 1) * step;
    restored.DateTime = LocalFromReal(real);
    return restored;
}

namespace {

// The fields on a new alarm, then `rule` (Complete or Restored) on it, from one reading of the
// clock, so that the time alone and the rule see the same now.
using Rule = std::variant<AlarmRecord, QString> (*)(const AlarmRecord&, double);

// One clock reading serves the defaults, the time alone and the rule. The order is NewAlarm, then
// Apply, then `rule`, then AddAlarm. Only a record that passed every step is written, and
// AddAlarm's id is returned. On an error the message comes back and nothing is written.
std::variant<int, QString> AddThrough(AlarmEngine& alarms, const QVariantMap& fields, Rule rule)
{
    const double realNow = alarms.RealNow();
    const double now = LocalFromReal(realNow);
    AlarmRecord rec = NewAlarm(now);
    if (std::optional<QString> wrong = Apply(rec, fields, now))
        return *wrong;
    auto outcome = rule(rec, realNow);
    if (auto* refusal = std::get_if<QString>(&outcome))
        return *refusal;
    return alarms.AddAlarm(std::get<AlarmRecord>(outcome));
}

} // namespace

// Adds through Restored, keeping a stored alarm's moment where it can.
std::variant<int, QString> AddRestored(AlarmEngine& alarms, const QVariantMap& fields)
{
    return AddThrough(alarms, fields, &Restored);
}

// Adds through Complete, with every rule of the editor.
std::variant<int, QString> AddChecked(AlarmEngine& alarms, const QVariantMap& fields)
{
    return AddThrough(alarms, fields, &Complete);
}

} // namespace quarvel::AlarmFields
