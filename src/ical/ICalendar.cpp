// SPDX-License-Identifier: GPL-3.0-or-later
// Alarms written as iCalendar events and read back from the files calendar programs write.
#include "ical/ICalendar.h"

#include "alarms/AlarmRules.h"
#include "base/DateTime.h"
#include "base/Errors.h"

#include <libical/ical.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <set>

namespace quarvel {
namespace {

struct ComponentFree
{
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

struct IteratorFree
{
    void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};
using RecurIterator = std::unique_ptr<icalrecur_iterator, IteratorFree>;

const QByteArray kXPrefix = QByteArrayLiteral("X-QUARVEL-");
constexpr std::array<const char*, 7> kDays = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
// Alarms one file may bring: each is a whole rewrite of the alarm file.
constexpr std::size_t kMaxAlarms = 500;

// The fields iCalendar has no form for, named after their alarms.ini keys.
struct TextField
{
    const char* name;
    QString AlarmRecord::*field;
};
constexpr std::array<TextField, 4> kTexts = {{{"SOUNDFILE", &AlarmRecord::SoundFile},
                                              {"OPENFILE", &AlarmRecord::OpenFile},
                                              {"PARAMFILE", &AlarmRecord::ParamFile},
                                              {"SHUTDOWN", &AlarmRecord::ShutDown}}};
struct IntField
{
    const char* name;
    int AlarmRecord::*field;
};
constexpr std::array<IntField, 6> kInts = {{{"ICON", &AlarmRecord::Icon},
                                            {"WINDOWSTYLE", &AlarmRecord::WindowStyle},
                                            {"SOUNDPAUSE", &AlarmRecord::SoundPause},
                                            {"SOUNDTIMES", &AlarmRecord::SoundTimes},
                                            {"SOUNDVOLUME", &AlarmRecord::SoundVolume},
                                            {"SOUNDFADEIN", &AlarmRecord::SoundFadeIn}}};
struct FlagField
{
    const char* name;
    bool AlarmRecord::*field;
};
constexpr std::array<FlagField, 12> kFlags = {{{"ENABLED", &AlarmRecord::Enabled},
                                               {"MESSAGEEN", &AlarmRecord::MessageEn},
                                               {"SOUNDEN", &AlarmRecord::SoundEn},
                                               {"OPENFILEEN", &AlarmRecord::OpenfileEn},
                                               {"SHUTDOWNEN", &AlarmRecord::ShutdownEn},
                                               {"ACTIVETIME", &AlarmRecord::ActiveTime},
                                               {"FORCECLOSE", &AlarmRecord::ForceClose},
                                               {"AUTODELETE", &AlarmRecord::AutoDelete},
                                               {"SOUNDLOOP", &AlarmRecord::SoundLoop},
                                               {"SOUNDCHIMES", &AlarmRecord::SoundChimes},
                                               {"SOUNDCUSTVOL", &AlarmRecord::SoundCustVol},
                                               {"WAKEUP", &AlarmRecord::WakeUp}}};
// The recurrence numbers as stored, those of the other types included, which the RRULE leaves
// out; read back only when they agree with the rule.
constexpr std::array<IntField, 5> kRecurrenceInts = {{{"WEEK", &AlarmRecord::Week},
                                                      {"DAYOFMONTH", &AlarmRecord::DayOfMonth},
                                                      {"DAY", &AlarmRecord::Day},
                                                      {"MONTH", &AlarmRecord::Month},
                                                      {"MIN", &AlarmRecord::Min}}};
// Moments with their fraction of a second, which DTSTART cannot hold; the active window.
struct MomentField
{
    const char* name;
    double AlarmRecord::*field;
};
constexpr std::array<MomentField, 3> kMoments = {{{"RDATETIME", &AlarmRecord::RDateTime},
                                                  {"AFTERTIME", &AlarmRecord::AfterTime},
                                                  {"BEFORETIME", &AlarmRecord::BeforeTime}}};

// ---- Export ---------------------------------------------------------------------------------

QString MomentText(double value)
{
    return QString::number(value, 'g', 15);
}

qint64 WholeMsec(double days)
{
    return std::llround(days * 86400000.0);
}

qint64 WholeSeconds(double days)
{
    return std::llround(days * 86400.0);
}

icaltimetype FloatingTime(double local)
{
    const double second = static_cast<double>(WholeSeconds(local)) / 86400.0;
    const DateParts d = DecodeDate(second);
    const TimeParts t = DecodeTime(second);
    icaltimetype time = icaltime_null_time();
    time.year = d.year;
    time.month = d.month;
    time.day = d.day;
    time.hour = t.hour;
    time.minute = t.minute;
    time.second = t.second;
    return time;
}

void AddX(icalcomponent* c, const char* name, const QString& value)
{
    icalproperty* p = icalproperty_new_x(value.toUtf8().constData());
    icalproperty_set_x_name(p, (kXPrefix + name).constData());
    icalcomponent_add_property(c, p);
}

void AddUnmappedFields(icalcomponent* event, const AlarmRecord& rec)
{
    AddX(event, "TYPE", rec.Type);
    AddX(event, "DATETIME", MomentText(rec.DateTime));
    // An empty value is a parse error to libical: an empty text is left out, and reads back
    // empty.
    if (!rec.Weeks.isEmpty())
        AddX(event, "WEEKS", rec.Weeks);
    for (const IntField& f : kRecurrenceInts)
        AddX(event, f.name, QString::number(rec.*f.field));
    for (const TextField& f : kTexts)
        if (!(rec.*f.field).isEmpty())
            AddX(event, f.name, rec.*f.field);
    for (const IntField& f : kInts)
        AddX(event, f.name, QString::number(rec.*f.field));
    for (const FlagField& f : kFlags)
        AddX(event, f.name, rec.*f.field ? QStringLiteral("1") : QStringLiteral("0"));
    for (const MomentField& f : kMoments)
        AddX(event, f.name, MomentText(rec.*f.field));
}

// The hours whose minute `min` lies inside the active window, as the engine compares them.
QStringList ActiveHours(const AlarmRecord& rec)
{
    QStringList hours;
    for (int h = 0; h < 24; ++h) {
        const qint64 at = WholeMsec(EncodeTime(h, rec.Min, 0));
        if (WholeMsec(rec.AfterTime) <= at && at <= WholeMsec(rec.BeforeTime))
            hours << QString::number(h);
    }
    return hours;
}

QString HourlyRule(const AlarmRecord& rec)
{
    QString rule = QStringLiteral("FREQ=HOURLY;BYMINUTE=%1").arg(rec.Min);
    const QStringList hours = ActiveHours(rec);
    if (rec.ActiveTime && !hours.isEmpty())
        rule += QStringLiteral(";BYHOUR=") + hours.join(QLatin1Char(','));
    return rule;
}

QString DailyRule(const AlarmRecord& rec)
{
    QStringList days;
    for (int i = 0; i < 7 && i < rec.Weeks.size(); ++i)
        if (rec.Weeks[i] == QLatin1Char('1'))
            days << QLatin1String(kDays[static_cast<size_t>(i)]);
    return QStringLiteral("FREQ=WEEKLY;BYDAY=") + days.join(QLatin1Char(','));
}

// The recurrence in RRULE form; empty for a single moment (and for a type that is none of the
// seven).
QString RuleText(const AlarmRecord& rec)
{
    const QString& type = rec.Type;
    if (type == QLatin1String("Hourly"))
        return HourlyRule(rec);
    if (type == QLatin1String("Daily") && rec.Weeks.contains(QLatin1Char('1')))
        return DailyRule(rec);
    if (type == QLatin1String("Weekly") && rec.Week >= 1 && rec.Week <= 7)
        return QStringLiteral("FREQ=WEEKLY;BYDAY=") +
               QLatin1String(kDays[static_cast<size_t>(rec.Week - 1)]);
    if (type == QLatin1String("Monthly"))
        return QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=%1").arg(rec.DayOfMonth);
    if (type == QLatin1String("Annualy"))
        return QStringLiteral("FREQ=YEARLY;BYMONTH=%1;BYMONTHDAY=%2").arg(rec.Month).arg(rec.Day);
    if (type == QLatin1String("Regular"))
        return QStringLiteral("FREQ=MINUTELY;INTERVAL=%1").arg(rec.Min);
    return {};
}

QByteArray CalendarText(const QString& message)
{
    QString text = message;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.toUtf8();
}

icalcomponent* DisplayAlarm(const QByteArray& message)
{
    icalcomponent* alarm = icalcomponent_new_valarm();
    icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icaltriggertype atStart{icaltime_null_time(), icaldurationtype_null_duration()};
    icalcomponent_add_property(alarm, icalproperty_new_trigger(atStart));
    icalcomponent_add_property(alarm, icalproperty_new_description(message.constData()));
    return alarm;
}

icalcomponent* EventOf(const AlarmRecord& rec, const icaltimetype& stamp)
{
    const QByteArray message = CalendarText(rec.Message);
    const QByteArray uid = QStringLiteral("alarm-%1@quarvel.example").arg(rec.id).toUtf8();
    icalcomponent* event = icalcomponent_new_vevent();
    icalcomponent_add_property(event, icalproperty_new_uid(uid.constData()));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(stamp));
    icalcomponent_add_property(event, icalproperty_new_dtstart(FloatingTime(rec.DateTime)));
    icalcomponent_add_property(event,
                               icalproperty_new_summary(message.split('\n').first().constData()));
    icalcomponent_add_property(event, icalproperty_new_description(message.constData()));
    const QByteArray rule = RuleText(rec).toLatin1();
    if (!rule.isEmpty())
        icalcomponent_add_property(
            event, icalproperty_new_rrule(icalrecurrencetype_from_string(rule.constData())));
    AddUnmappedFields(event, rec);
    // A switched-off alarm must not remind anyone through a calendar program: it travels with
    // no reminder at all, X-QUARVEL-ENABLED:0 keeping it for this program.
    if (rec.Enabled)
        icalcomponent_add_component(event, DisplayAlarm(message));
    return event;
}

// ---- Import ---------------------------------------------------------------------------------

// What one calendar item says before its alarms are read.
struct Item
{
    icalcomponent* component = nullptr;
    QString name;      // for the skipped list
    bool ours = false; // written by this program: its X-QUARVEL- fields apply
};

// A moment as a local day number: floating times and dates as they stand, zoned ones converted.
double LocalOf(const icaltimetype& t)
{
    if (t.zone == nullptr || t.is_date)
        return EncodeDate(t.year, t.month, t.day) + EncodeTime(t.hour, t.minute, t.second);
    return LocalFromReal(static_cast<double>(icaltime_as_timet_with_zone(t, t.zone)));
}

double Shifted(double local, int seconds)
{
    return LocalFromReal(RealFromLocal(local) + seconds);
}

std::vector<short> Values(const short* array, int size)
{
    std::vector<short> values;
    for (int i = 0; i < size && array[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        values.push_back(array[i]);
    return values;
}

QString Quoted(const QString& name)
{
    return QStringLiteral("«%1»").arg(name);
}

// Why an alarm is left out, as the user reads it in the list.
struct Skip
{
    QString reason;
};

// The occurrence an alarm is computed from, in the item's own zone and as a local moment.
struct ItemOccurrence
{
    icaltimetype start;
    double alarm = 0; // local day number of the alarm for it
};

class ItemReader
{
public:
    ItemReader(const Item& item, double now, QStringList& notes, int& steps)
        : m_item(item), m_now(now), m_notes(notes), m_steps(steps)
    {
    }

    std::optional<ImportedAlarm> Read(icalcomponent* valarm, Skip& skip);

private:
    std::optional<icaltimetype> Base(icalcomponent* valarm) const;
    // Fills the recurrence of `rec` from the rule; false, with the reason, when it has none.
    bool FromRule(const icalrecurrencetype& rule, const ItemOccurrence& next, AlarmRecord& rec,
                  Skip& skip) const;
    bool Repeated(icalproperty* ruleProp, const icaltimetype& base, int offset, AlarmRecord& rec,
                  Skip& skip) const;
    std::optional<ItemOccurrence> NextOccurrence(const icalrecurrencetype& rule,
                                                 const icaltimetype& base, int offset,
                                                 Skip& skip) const;
    bool Excluded(const icaltimetype& t) const;
    void ReadExcluded() const;
    void NoteDrift(const icalrecurrencetype& rule, const ItemOccurrence& next, int offset) const;
    void Note(const QString& text) const
    {
        m_notes << Quoted(m_item.name) + QStringLiteral(": ") + text;
    }

    const Item& m_item;
    double m_now;
    QStringList& m_notes;
    int& m_steps; // left for the whole file
    // EXDATE, read once: whole days (all-day items) as day numbers, moments as local seconds.
    mutable std::optional<std::pair<std::set<int>, std::set<qint64>>> m_excluded;
};

// An alarm as the editor proposes a new one: on, showing its message, icon 5, sound settings
// at their starting values, the active window 09:00 to 22:00.
AlarmRecord NewAlarm(const QString& message)
{
    AlarmRecord rec = NewAlarmBase();
    rec.id = -1;
    rec.Message = message;
    return rec;
}

QString SummaryOf(icalcomponent* c)
{
    icalproperty* p = icalcomponent_get_first_property(c, ICAL_SUMMARY_PROPERTY);
    return p == nullptr ? QString() : QString::fromUtf8(icalproperty_get_summary(p));
}

QString DescriptionOf(icalcomponent* c)
{
    icalproperty* p = icalcomponent_get_first_property(c, ICAL_DESCRIPTION_PROPERTY);
    return p == nullptr ? QString() : QString::fromUtf8(icalproperty_get_description(p));
}

// The value of one of this program's own properties; empty when the item has none.
QString OurField(icalcomponent* c, const char* key)
{
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY))
        if (QByteArray(icalproperty_get_x_name(p)).toUpper() == kXPrefix + key)
            return QString::fromUtf8(icalproperty_get_x(p));
    return {};
}

QString MemoryText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

// The item's start, or the moment its alarm is related to when that is its end.
std::optional<icaltimetype> ItemReader::Base(icalcomponent* valarm) const
{
    icalproperty* trigger = valarm == nullptr
                                ? nullptr
                                : icalcomponent_get_first_property(valarm, ICAL_TRIGGER_PROPERTY);
    icalparameter* related =
        trigger == nullptr ? nullptr
                           : icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
    const bool toEnd = related != nullptr && icalparameter_get_related(related) == ICAL_RELATED_END;
    icalcomponent* c = m_item.component;
    const bool todo = icalcomponent_isa(c) == ICAL_VTODO_COMPONENT;
    icaltimetype base = icaltime_null_time();
    if (toEnd)
        base = todo ? icalcomponent_get_due(c) : icalcomponent_get_dtend(c);
    if (icaltime_is_null_time(base))
        base = icalcomponent_get_dtstart(c);
    if (icaltime_is_null_time(base) && todo)
        base = icalcomponent_get_due(c);
    if (icaltime_is_null_time(base))
        return std::nullopt;
    return base;
}

int DayKey(const icaltimetype& t)
{
    return (t.year * 100 + t.month) * 100 + t.day;
}

void ItemReader::ReadExcluded() const
{
    auto& [days, moments] = m_excluded.emplace();
    for (icalproperty* p = icalcomponent_get_first_property(m_item.component, ICAL_EXDATE_PROPERTY);
         p != nullptr;
         p = icalcomponent_get_next_property(m_item.component, ICAL_EXDATE_PROPERTY)) {
        const icaltimetype ex = icalproperty_get_datetime_with_component(p, m_item.component);
        if (ex.is_date)
            days.insert(DayKey(ex));
        else
            moments.insert(WholeSeconds(LocalOf(ex)));
    }
}

// EXDATE names whole days (all-day items) or moments; looked up, not walked, at every step.
bool ItemReader::Excluded(const icaltimetype& t) const
{
    if (!m_excluded)
        ReadExcluded();
    const auto& [days, moments] = *m_excluded;
    return days.contains(DayKey(t)) ||
           (!moments.empty() && moments.contains(WholeSeconds(LocalOf(t))));
}

// The length of one step of a series counted in minutes or hours; 0 for the others, which the
// iterator steps by the calendar.
double StepSeconds(const icalrecurrencetype& rule)
{
    const double interval = rule.interval < 1 ? 1 : rule.interval;
    if (rule.freq == ICAL_MINUTELY_RECURRENCE)
        return interval * 60;
    if (rule.freq == ICAL_HOURLY_RECURRENCE)
        return interval * 3600;
    return 0;
}

// Where to start looking: a little before now, in the item's own zone (floating times on the
// local clock), so an old series needs no walk through its past. A series of minutes or hours
// starts on one of its own steps, since the iterator counts them from where it starts.
icaltimetype SearchStart(const icalrecurrencetype& rule, const icaltimetype& base, double now,
                         int offset)
{
    const bool floating = base.zone == nullptr;
    const double local = now - 2 - std::abs(offset) / 86400.0;
    const double first = floating ? LocalOf(base) * 86400 : RealFromLocal(LocalOf(base));
    double from = floating ? local * 86400 : RealFromLocal(local);
    if (const double step = StepSeconds(rule); step > 0)
        from = first + std::floor((from - first) / step) * step;
    icaltimetype start =
        floating ? FloatingTime(from / 86400)
                 : icaltime_from_timet_with_zone(static_cast<time_t>(from), 0, base.zone);
    start.is_date = base.is_date;
    if (base.is_date)
        start.hour = start.minute = start.second = 0;
    return start;
}

// The first occurrence, not excluded, whose alarm is still to come.
std::optional<ItemOccurrence> ItemReader::NextOccurrence(const icalrecurrencetype& rule,
                                                         const icaltimetype& base, int offset,
                                                         Skip& skip) const
{
    const bool ends = rule.count != 0 || !icaltime_is_null_time(rule.until);
    skip.reason = ends ? QStringLiteral("все повторения уже прошли")
                       : QStringLiteral("повторение не приходится ни на одну дату");
    const icaltimetype start = SearchStart(rule, base, m_now, offset);
    const bool skipPast = rule.count == 0 && icaltime_compare(start, base) > 0;
    // A series of minutes or hours starts again on one of its own steps: libical's own
    // set_start moves them off it.
    const bool stepped = StepSeconds(rule) > 0;
    RecurIterator it(icalrecur_iterator_new(rule, skipPast && stepped ? start : base));
    if (!it)
        return std::nullopt;
    if (skipPast && !stepped)
        icalrecur_iterator_set_start(it.get(), start);
    while (m_steps > 0) {
        --m_steps;
        icaltimetype t = icalrecur_iterator_next(it.get());
        if (icaltime_is_null_time(t))
            return std::nullopt;
        t.zone = base.zone;
        if (Excluded(t))
            continue;
        const double alarm = Shifted(LocalOf(t), offset);
        if (alarm > m_now)
            return ItemOccurrence{t, alarm};
    }
    skip.reason = QStringLiteral("повторений до ближайшего слишком много: разбор повторений файла "
                                 "прерван");
    return std::nullopt;
}

QString NoCounterpart(icalrecurrencetype rule)
{
    return QStringLiteral("у повторения «%1» нет соответствия в будильнике")
        .arg(QString::fromLatin1(icalrecurrencetype_as_string(&rule)));
}

bool OnlyPlainDays(const std::vector<short>& days)
{
    for (short day : days)
        if (icalrecurrencetype_day_position(day) != 0)
            return false;
    return true;
}

// A day of the month that stays the same every month once the alarm's offset moves it.
std::optional<int> SteadyDay(int itemDay, const DateParts& alarm, int itemMonth)
{
    if (alarm.day == itemDay)
        return itemDay;
    if (alarm.month == itemMonth && itemDay <= 28 && alarm.day <= 28)
        return alarm.day;
    return std::nullopt;
}

// The parts of a rule the alarm types can follow, read once.
struct RuleParts
{
    std::vector<short> byDay, byHour, byMinute, byMonthDay, byMonth;
    int interval = 1;
    bool plain = true; // no part that no alarm type has (BYSETPOS, BYWEEKNO, 2MO, ...)
};

RuleParts PartsOf(const icalrecurrencetype& rule)
{
    RuleParts p;
    p.byDay = Values(rule.by_day, ICAL_BY_DAY_SIZE);
    p.byHour = Values(rule.by_hour, ICAL_BY_HOUR_SIZE);
    p.byMinute = Values(rule.by_minute, ICAL_BY_MINUTE_SIZE);
    p.byMonthDay = Values(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    p.byMonth = Values(rule.by_month, ICAL_BY_MONTH_SIZE);
    p.interval = rule.interval < 1 ? 1 : rule.interval;
    p.plain = Values(rule.by_second, ICAL_BY_SECOND_SIZE).empty() &&
              Values(rule.by_year_day, ICAL_BY_YEARDAY_SIZE).empty() &&
              Values(rule.by_week_no, ICAL_BY_WEEKNO_SIZE).empty() &&
              Values(rule.by_set_pos, ICAL_BY_SETPOS_SIZE).empty() && OnlyPlainDays(p.byDay);
    return p;
}

// "Regular" every INTERVAL minutes, or "Hourly" at the alarm's minute; BYHOUR, as the alarm's
// clock sees it, becomes the active window when its hours run unbroken.
std::optional<QString> MinutesOrHours(const icalrecurrencetype& rule, const RuleParts& p,
                                      const ItemOccurrence& next, AlarmRecord& rec)
{
    const bool minutely = rule.freq == ICAL_MINUTELY_RECURRENCE;
    if (!p.plain || !p.byDay.empty() || !p.byMonthDay.empty() || !p.byMonth.empty() ||
        (minutely && !p.byMinute.empty()) || (!minutely && p.interval != 1) ||
        p.byMinute.size() > 1)
        return NoCounterpart(rule);
    rec.Type = QLatin1String(minutely ? "Regular" : "Hourly");
    rec.Min = minutely ? p.interval : DecodeTime(next.alarm).minute;
    if (p.byHour.empty())
        return std::nullopt;
    const int hourShift = (DecodeTime(next.alarm).hour - next.start.hour + 24) % 24;
    std::vector<int> hours;
    for (short h : p.byHour)
        hours.push_back((h + hourShift) % 24);
    std::sort(hours.begin(), hours.end());
    if (hours.back() - hours.front() + 1 != static_cast<int>(hours.size()))
        return QStringLiteral("часы повторения не образуют один промежуток дня");
    rec.ActiveTime = true;
    rec.AfterTime = EncodeTime(hours.front(), 0, 0);
    rec.BeforeTime = EncodeTime(hours.back(), 59, 59);
    return std::nullopt;
}

// "Daily" on the marked weekdays, or "Weekly" on one; the days as the alarm's clock sees them.
std::optional<QString> Weekdays(const icalrecurrencetype& rule, const RuleParts& p,
                                const ItemOccurrence& next, bool markedDaily, AlarmRecord& rec)
{
    if (!p.plain || p.interval != 1 || !p.byHour.empty() || !p.byMinute.empty() ||
        !p.byMonthDay.empty() || !p.byMonth.empty())
        return NoCounterpart(rule);
    const bool weekly = rule.freq == ICAL_WEEKLY_RECURRENCE;
    QString days(7, QLatin1Char(p.byDay.empty() && !weekly ? '1' : '0'));
    if (p.byDay.empty() && weekly)
        days[icaltime_day_of_week(next.start) - 1] = QLatin1Char('1');
    for (short day : p.byDay)
        days[icalrecurrencetype_day_day_of_week(day) - 1] = QLatin1Char('1');
    // The offset and the zones may move the alarm to another weekday than the item's.
    const int dayShift = (DayOfWeek(next.alarm) - icaltime_day_of_week(next.start) + 7) % 7;
    QString weeks(7, QLatin1Char('0'));
    for (int d = 0; d < 7; ++d)
        weeks[(d + dayShift) % 7] = days[d];
    const bool daily = !weekly || p.byDay.size() > 1 || markedDaily;
    if (weeks.count(QLatin1Char('1')) == 1 && !daily) {
        rec.Type = QStringLiteral("Weekly");
        rec.Week = static_cast<int>(weeks.indexOf(QLatin1Char('1'))) + 1;
    } else {
        rec.Type = QStringLiteral("Daily");
        rec.Weeks = weeks;
    }
    return std::nullopt;
}

// "Monthly" on a day, or "Annualy" on a day of a month.
std::optional<QString> MonthDays(const icalrecurrencetype& rule, const RuleParts& p,
                                 const ItemOccurrence& next, AlarmRecord& rec)
{
    const bool yearly = rule.freq == ICAL_YEARLY_RECURRENCE;
    if (!p.plain || p.interval != 1 || !p.byDay.empty() || !p.byHour.empty() ||
        !p.byMinute.empty() || p.byMonthDay.size() > 1 ||
        (!p.byMonthDay.empty() && p.byMonthDay[0] < 1) || p.byMonth.size() > (yearly ? 1u : 0u))
        return NoCounterpart(rule);
    const DateParts alarmDate = DecodeDate(next.alarm);
    const std::optional<int> day = SteadyDay(next.start.day, alarmDate, next.start.month);
    if (!day || (yearly && alarmDate.month != next.start.month))
        return QStringLiteral("напоминание приходится на другой день месяца");
    rec.Type = QLatin1String(yearly ? "Annualy" : "Monthly");
    (yearly ? rec.Day : rec.DayOfMonth) = *day;
    if (yearly)
        rec.Month = alarmDate.month;
    return std::nullopt;
}

bool ItemReader::FromRule(const icalrecurrencetype& rule, const ItemOccurrence& next,
                          AlarmRecord& rec, Skip& skip) const
{
    rec.DateTime = next.alarm;
    const RuleParts parts = PartsOf(rule);
    std::optional<QString> refusal = NoCounterpart(rule);
    switch (rule.freq) {
    case ICAL_MINUTELY_RECURRENCE:
    case ICAL_HOURLY_RECURRENCE:
        refusal = MinutesOrHours(rule, parts, next, rec);
        break;
    case ICAL_DAILY_RECURRENCE:
    case ICAL_WEEKLY_RECURRENCE:
        refusal = Weekdays(rule, parts, next,
                           OurField(m_item.component, "TYPE") == QLatin1String("Daily"), rec);
        break;
    case ICAL_MONTHLY_RECURRENCE:
    case ICAL_YEARLY_RECURRENCE:
        refusal = MonthDays(rule, parts, next, rec);
        break;
    default:
        break;
    }
    if (refusal)
        skip.reason = *refusal;
    return !refusal;
}

// What a file may only propose: a program to run, its parameters, a power action and their
// switches. A file is nobody's word that its author wants them armed on this computer, so they
// come in switched off and are named for the user to look at in the editor.
struct ArmedClaims
{
    bool openFile = false;
    bool shutdown = false;
};

QString PowerActionText(const QString& action)
{
    static const std::array<std::pair<const char*, const char*>, 6> kNames = {{
        {"shutdown", "выключение компьютера"},
        {"restart", "перезагрузка"},
        {"standby", "ждущий режим"},
        {"hibernate", "спящий режим"},
        {"logon", "завершение сеанса"},
        {"monitor", "выключение монитора"},
    }};
    for (const auto& [name, text] : kNames)
        if (action == QLatin1String(name))
            return QStringLiteral("%1 («%2»)").arg(QString::fromUtf8(text), action);
    return QStringLiteral("действие «%1»").arg(action);
}

QStringList Disarmed(const AlarmRecord& rec, const ArmedClaims& claims)
{
    const QString caption = Quoted(MessageCaption(EncodeMessage(rec.Message)));
    QStringList notes;
    if (claims.openFile) {
        QString what = QStringLiteral("%1: запуск «%2»").arg(caption, rec.OpenFile);
        if (!rec.ParamFile.isEmpty())
            what += QStringLiteral(" с параметрами «%1»").arg(rec.ParamFile);
        notes << what;
    }
    if (claims.shutdown)
        notes << QStringLiteral("%1: %2").arg(caption, PowerActionText(rec.ShutDown));
    return notes;
}

QString BadValue(const QByteArray& name, const QString& value, const char* wanted)
{
    return QStringLiteral("значение «%1» поля %2 — не %3")
        .arg(value.left(40), QString::fromLatin1(name), QString::fromUtf8(wanted));
}

// Day numbers a stored moment may hold: years 100 to 9999.
constexpr double kFirstDay = -657434;
constexpr double kLastDay = 2958465;

// The recurrence numbers as stored (see kRecurrenceInts) into a restored alarm, when they give
// the rule the file holds; else the alarm is not restored but made anew from the rule.
std::optional<QString> RestoreRecurrence(icalcomponent* c, AlarmRecord& rec, bool& restore)
{
    AlarmRecord stored = rec;
    for (const IntField& f : kRecurrenceInts) {
        const QString value = OurField(c, f.name).trimmed();
        if (value.isEmpty())
            continue;
        bool ok = false;
        stored.*f.field = value.toInt(&ok);
        if (!ok)
            return BadValue(kXPrefix + f.name, value, "целое число");
    }
    if (const QString weeks = OurField(c, "WEEKS").trimmed(); !weeks.isEmpty())
        stored.Weeks = weeks;
    if (RuleText(stored) == RuleText(rec))
        rec = stored;
    else
        restore = false;
    return std::nullopt;
}

// Reads this program's own fields into `rec`, strictly: a number that does not read whole
// refuses the alarm (the reason), never turns into 0, NaN or infinity. Names in any case.
// `restore` is set when the stored moment still agrees with the event's start `atStart` (no
// calendar program has moved it): the moment is then taken as stored, a recurrence's included,
// so that its phase and a past one-shot moment come back as they were.
std::optional<QString> ApplyOurFields(icalcomponent* c, std::optional<double> atStart,
                                      AlarmRecord& rec, ArmedClaims& claims, bool& restore)
{
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY)) {
        const QByteArray name = QByteArray(icalproperty_get_x_name(p)).toUpper();
        if (!name.startsWith(kXPrefix))
            continue;
        const QByteArray key = name.mid(kXPrefix.size());
        const QString value = QString::fromUtf8(icalproperty_get_x(p)).trimmed();
        bool ok = true;
        if (key == "OPENFILEEN" || key == "SHUTDOWNEN") {
            const int on = value.toInt(&ok);
            if (!ok)
                return BadValue(name, value, "0 или 1");
            (key == "OPENFILEEN" ? claims.openFile : claims.shutdown) = on != 0;
            continue;
        }
        for (const TextField& f : kTexts)
            if (key == f.name)
                rec.*f.field = value;
        for (const IntField& f : kInts)
            if (key == f.name && (rec.*f.field = value.toInt(&ok), !ok))
                return BadValue(name, value, "целое число");
        for (const FlagField& f : kFlags)
            if (key == f.name && (rec.*f.field = value.toInt(&ok) != 0, !ok))
                return BadValue(name, value, "0 или 1");
        if (key == "AFTERTIME" || key == "BEFORETIME") {
            const double time = value.toDouble(&ok);
            if (!ok || !(time >= 0 && time < 1))
                return BadValue(name, value, "время суток (доля дня от 0 до 1)");
            (key == "AFTERTIME" ? rec.AfterTime : rec.BeforeTime) = time;
        }
        // The exact moment, unless a calendar program has moved the event since.
        if (key == "DATETIME") {
            const double moment = value.toDouble(&ok);
            if (!ok || !(moment >= kFirstDay && moment <= kLastDay))
                return BadValue(name, value, "дата и время");
            restore = atStart && WholeSeconds(moment) == WholeSeconds(*atStart);
            if (restore || WholeSeconds(moment) == WholeSeconds(rec.DateTime))
                rec.DateTime = moment;
        }
    }
    // A file written by an older copy, or by hand, may leave the power action unnamed; an alarm
    // restored keeps it unnamed, as it was stored.
    if ((rec.ShutDown.isEmpty() && !restore) || rec.ShutDown == QLatin1String("NOTFOUND"))
        rec.ShutDown = QStringLiteral("shutdown");
    claims.openFile = claims.openFile && !rec.OpenFile.trimmed().isEmpty();
    return restore ? RestoreRecurrence(c, rec, restore) : std::nullopt;
}

QString UnmappedAction(icalproperty_action action)
{
    if (action == ICAL_ACTION_EMAIL)
        return QStringLiteral("напоминание письмом не переносится");
    if (action == ICAL_ACTION_PROCEDURE)
        return QStringLiteral("напоминание запуском программы не переносится");
    return QStringLiteral("напоминание без сообщения и звука не переносится");
}

// What the alarm editor would not save either: a single moment already past, an active window
// that ends before it starts.
// A switched-off alarm of this program's own is restored as it was: a one-shot one that has rung
// (or was never to ring) comes back with its moment.
std::optional<QString> EditorRefusal(const AlarmRecord& rec, double now, bool restore)
{
    if (rec.Type == QLatin1String("Once") && !(rec.DateTime > now) && !(restore && !rec.Enabled))
        return QStringLiteral("время напоминания уже прошло");
    const bool windowed =
        rec.Type == QLatin1String("Hourly") || rec.Type == QLatin1String("Regular");
    if (windowed && rec.ActiveTime && WholeSeconds(rec.AfterTime) >= WholeSeconds(rec.BeforeTime))
        return QStringLiteral("период активности кончается раньше, чем начинается");
    return std::nullopt;
}

// Days looked ahead for a change of summer time that the local clock does not share.
constexpr int kDriftDays = 371;

// The local moment of the item's time on `days` after the occurrence `start`, in its own zone.
double LocalAfterDays(const icaltimetype& start, int days, int offset)
{
    icaltimetype t = start;
    icaltime_adjust(&t, days, 0, 0, 0);
    t.zone = start.zone;
    return Shifted(LocalOf(t), offset);
}

// An item in a zone of its own keeps its time there; the alarm keeps the local time it has now.
// When the two zones change their clocks on different days (or only one of them does), the
// alarm is an hour or so off from the first such day: the user is told that day.
void ItemReader::NoteDrift(const icalrecurrencetype& rule, const ItemOccurrence& next,
                           int offset) const
{
    const bool dayBased =
        rule.freq == ICAL_DAILY_RECURRENCE || rule.freq == ICAL_WEEKLY_RECURRENCE ||
        rule.freq == ICAL_MONTHLY_RECURRENCE || rule.freq == ICAL_YEARLY_RECURRENCE;
    if (!dayBased || next.start.zone == nullptr || next.start.is_date)
        return;
    const qint64 time = WholeSeconds(TimePart(next.alarm));
    const auto off = [&](int days) {
        return WholeSeconds(TimePart(LocalAfterDays(next.start, days, offset))) != time;
    };
    // A week at a time, then the day inside the week: the clocks change far apart.
    for (int week = 7, last = 0; last < kDriftDays; last = week, week += 7) {
        if (!off(week))
            continue;
        int day = last + 1;
        while (day < week && !off(day))
            ++day;
        const double moved = LocalAfterDays(next.start, day, offset);
        const char* zone = icaltimezone_get_tzid(const_cast<icaltimezone*>(next.start.zone));
        Note(QStringLiteral("событие идёт по часам пояса «%1»: будильник поставлен на %2 по "
                            "здешним часам, но с %3 из-за перевода часов на летнее или зимнее "
                            "время событие будет в %4 — поправьте будильник в тот день")
                 .arg(QString::fromUtf8(zone == nullptr ? "" : zone),
                      ToQDateTime(next.alarm).toString(QStringLiteral("HH:mm")),
                      ToQDateTime(moved).toString(QStringLiteral("dd.MM.yyyy")),
                      ToQDateTime(moved).toString(QStringLiteral("HH:mm"))));
        return;
    }
}

bool ItemReader::Repeated(icalproperty* ruleProp, const icaltimetype& base, int offset,
                          AlarmRecord& rec, Skip& skip) const
{
    const icalrecurrencetype rule = icalproperty_get_rrule(ruleProp);
    if (rule.freq == ICAL_SECONDLY_RECURRENCE) {
        skip.reason = NoCounterpart(rule);
        return false;
    }
    const std::optional<ItemOccurrence> next = NextOccurrence(rule, base, offset, skip);
    if (!next)
        return false;
    if (!FromRule(rule, *next, rec, skip))
        return false;
    NoteDrift(rule, *next, offset);
    if (m_item.ours)
        return true;
    if (rule.count != 0 || !icaltime_is_null_time(rule.until))
        Note(QStringLiteral("конец повторений (COUNT, UNTIL) не перенесён: "
                            "будильник повторяется без конца"));
    if (icalcomponent_get_first_property(m_item.component, ICAL_EXDATE_PROPERTY) != nullptr)
        Note(QStringLiteral("пропущенные даты (EXDATE) не перенесены"));
    return true;
}

std::optional<ImportedAlarm> ItemReader::Read(icalcomponent* valarm, Skip& skip)
{
    // No VALARM: a switched-off alarm of this program's own, due at the event's start.
    icalproperty* actionProp = valarm == nullptr
                                   ? nullptr
                                   : icalcomponent_get_first_property(valarm, ICAL_ACTION_PROPERTY);
    const icalproperty_action action = valarm == nullptr ? ICAL_ACTION_DISPLAY
                                       : actionProp == nullptr
                                           ? ICAL_ACTION_NONE
                                           : icalproperty_get_action(actionProp);
    if (action != ICAL_ACTION_DISPLAY && action != ICAL_ACTION_AUDIO) {
        skip.reason = UnmappedAction(action);
        return std::nullopt;
    }
    icalproperty* triggerProp =
        valarm == nullptr ? nullptr
                          : icalcomponent_get_first_property(valarm, ICAL_TRIGGER_PROPERTY);
    if (valarm != nullptr && triggerProp == nullptr) {
        skip.reason = QStringLiteral("у напоминания нет времени срабатывания");
        return std::nullopt;
    }
    const icaltriggertype trigger =
        triggerProp == nullptr
            ? icaltriggertype{icaltime_null_time(), icaldurationtype_null_duration()}
            : icalproperty_get_trigger(triggerProp);
    const QString ownText = DescriptionOf(valarm == nullptr ? m_item.component : valarm);
    AlarmRecord rec = NewAlarm(m_item.ours ? MemoryText(ownText) : m_item.name);
    rec.Type = QStringLiteral("Once");
    // The event's own start, when the alarm is due right at it: where this program put it.
    std::optional<double> atStart;
    if (!icaltime_is_null_time(trigger.time)) {
        rec.DateTime = LocalOf(trigger.time);
    } else {
        const std::optional<icaltimetype> base = Base(valarm);
        if (!base) {
            skip.reason = QStringLiteral("нет даты, к которой привязано напоминание");
            return std::nullopt;
        }
        const int offset = icaldurationtype_as_int(trigger.duration);
        rec.DateTime = Shifted(LocalOf(*base), offset);
        if (offset == 0)
            atStart = LocalOf(*base);
        icalproperty* rule =
            icalcomponent_get_first_property(m_item.component, ICAL_RRULE_PROPERTY);
        if (rule != nullptr && !Repeated(rule, *base, offset, rec, skip))
            return std::nullopt;
    }
    ArmedClaims claims;
    bool restore = false;
    if (m_item.ours)
        if (const std::optional<QString> wrong =
                ApplyOurFields(m_item.component, atStart, rec, claims, restore)) {
            skip.reason = *wrong;
            return std::nullopt;
        }
    if (const std::optional<QString> refusal = EditorRefusal(rec, m_now, restore)) {
        skip.reason = *refusal;
        return std::nullopt;
    }
    if (valarm != nullptr &&
        icalcomponent_get_first_property(valarm, ICAL_REPEAT_PROPERTY) != nullptr)
        Note(QStringLiteral("повтор напоминания (REPEAT) не перенесён"));
    // Switched off whatever the file claims; see ArmedClaims.
    rec.OpenfileEn = false;
    rec.ShutdownEn = false;
    return ImportedAlarm{rec, Disarmed(rec, claims), restore};
}

bool Finished(icalcomponent* c)
{
    const icalproperty_status status = icalcomponent_get_status(c);
    return status == ICAL_STATUS_CANCELLED || status == ICAL_STATUS_COMPLETED ||
           icalcomponent_get_first_property(c, ICAL_COMPLETED_PROPERTY) != nullptr;
}

bool HasOurFields(icalcomponent* c)
{
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY))
        if (QByteArray(icalproperty_get_x_name(p)).toUpper().startsWith(kXPrefix))
            return true;
    return false;
}

void ReadItem(icalcomponent* c, double now, int& steps, ImportResult& result)
{
    Item item{c, SummaryOf(c), HasOurFields(c)};
    const bool todo = icalcomponent_isa(c) == ICAL_VTODO_COMPONENT;
    if (item.name.isEmpty())
        item.name =
            todo ? QStringLiteral("Задача без названия") : QStringLiteral("Событие без названия");
    const auto skipped = [&](const QString& reason) {
        result.skipped << Quoted(item.name) + QStringLiteral(": ") + reason;
    };
    if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) != nullptr)
        return skipped(QStringLiteral("изменённое повторение серии не переносится"));
    if (Finished(c))
        return skipped(todo ? QStringLiteral("задача выполнена или отменена")
                            : QStringLiteral("событие отменено"));
    icalcomponent* valarm = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT);
    // This program writes a switched-off alarm with no reminder, so calendars do not ring it.
    const bool switchedOff = item.ours && OurField(c, "ENABLED").trimmed() == QLatin1String("0");
    if (valarm == nullptr && !switchedOff)
        return skipped(QStringLiteral("нет напоминания"));
    ItemReader reader(item, now, result.skipped, steps);
    bool first = true;
    for (; valarm != nullptr || first;
         valarm = icalcomponent_get_next_component(c, ICAL_VALARM_COMPONENT), first = false) {
        if (result.alarms.size() >= kMaxAlarms)
            return skipped(QStringLiteral("в файле больше %1 напоминаний").arg(kMaxAlarms));
        Skip skip;
        // libical keeps dates it cannot vouch for (a 14th month, day 0): such an item is
        // skipped with the reason, and the rest of the file still comes in.
        std::optional<ImportedAlarm> alarm;
        try {
            alarm = reader.Read(valarm, skip);
        } catch (const Error& e) {
            skip.reason = e.Text();
        }
        if (alarm)
            result.alarms.push_back(std::move(*alarm));
        else
            skipped(skip.reason);
    }
}

// Property names are case-insensitive, but libical reads an extension name ("x-...") in lower
// case as a parse error: every content line's name is put in capitals first, so a property
// counts the same in any letter case. Folded continuations (a leading blank) are left alone.
QByteArray CapitalNames(QByteArray text)
{
    bool lineStart = true;
    bool inName = false;
    for (char& c : text) {
        if (lineStart)
            inName = c != ' ' && c != '\t';
        lineStart = c == '\n';
        if (lineStart || c == ':' || c == ';')
            inName = false;
        else if (inName && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

} // namespace

QString NotCalendarText()
{
    return QStringLiteral("Файл не является календарём iCalendar");
}

QString TooLargeText()
{
    return QStringLiteral("Файл больше %1 МиБ: это не календарь будильников, он не прочитан")
        .arg(kMaxCalendarBytes / (1024 * 1024));
}

QByteArray ExportAlarms(const std::vector<AlarmRecord>& alarms, double now)
{
    Component calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(),
                               icalproperty_new_prodid("-//quarvel.example//Кварвел//RU"));
    const icaltimetype stamp = icaltime_from_timet_with_zone(
        static_cast<time_t>(RealFromLocal(now)), 0, icaltimezone_get_utc_timezone());
    for (const AlarmRecord& rec : alarms)
        icalcomponent_add_component(calendar.get(), EventOf(rec, stamp));
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    const QByteArray result(text);
    free(text);
    return result;
}

ImportResult ImportAlarms(const QByteArray& ics, double now, int stepBudget)
{
    icalerror_set_errors_are_fatal(0);
    ImportResult result;
    if (ics.size() > kMaxCalendarBytes) {
        result.skipped << TooLargeText();
        return result;
    }
    Component calendar(icalparser_parse_string(CapitalNames(ics).constData()));
    if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT) {
        result.skipped << NotCalendarText();
        return result;
    }
    int steps = stepBudget;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar.get(), ICAL_ANY_COMPONENT);
         c != nullptr; c = icalcomponent_get_next_component(calendar.get(), ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        if (kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT)
            ReadItem(c, now, steps, result);
    }
    return result;
}

} // namespace quarvel
