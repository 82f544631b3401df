// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms/AlarmRules.h"

#include "base/DateTime.h"

#include <utility>

namespace quarvel {
namespace {

const QString kIncorrectTime = QStringLiteral("Incorrect time");

constexpr std::array<const char*, 7> kTypeNames = {"Once",    "Hourly",  "Daily",  "Weekly",
                                                   "Monthly", "Annualy", "Regular"};

Refusal PastTime()
{
    return {kIncorrectTime, QStringLiteral("The time you've set up for this alarm is in the past. "
                                           "Please check your settings.")};
}

Refusal ReversedPeriod()
{
    return {kIncorrectTime, QStringLiteral("The end of activity period is earlier than start. "
                                           "Please verify your settings.")};
}

Refusal NoWeekday()
{
    return {QStringLiteral("Кварвел"), QStringLiteral("Please, select day of week")};
}

// A day and month that never meet (31 April, 30 February) would be stored as an alarm that
// never comes due; the user is told instead.
Refusal NeverDue()
{
    return {QStringLiteral("Неверная дата"),
            QStringLiteral("Такой будильник никогда не сработает: в этом месяце нет такого дня. "
                           "Проверьте день и месяц.")};
}

// The time of day as the pickers show it, in whole seconds; the stored times carry a hidden
// fraction of a second that the user can neither see nor change.
int ShownSeconds(double timeOfDay)
{
    const TimeParts t = DecodeTime(timeOfDay);
    return (t.hour * 60 + t.minute) * 60 + t.second;
}

bool PeriodReversed(const AlarmRecord& rec)
{
    return rec.ActiveTime && ShownSeconds(rec.AfterTime) >= ShownSeconds(rec.BeforeTime);
}

QString WeeksText(const std::array<bool, 7>& days)
{
    QString weeks;
    for (bool day : days)
        weeks += day ? QLatin1Char('1') : QLatin1Char('0');
    return weeks;
}

// Fills the recurrence fields and the moment the recurrence starts from; a refusal when the
// input breaks a rule of its recurrence. Now is real time: the local clock repeats an hour in
// autumn, and only the real moment tells the passes apart.
std::optional<Refusal> FillRecurrence(AlarmRecord& rec, const RecurrenceInput& in, double realNow)
{
    const double now = LocalFromReal(realNow);
    const double todayAtTime = DatePart(now) + in.timeOfDay;
    switch (in.recurrence) {
    case Recurrence::Once:
        rec.DateTime = in.onceDate + in.timeOfDay;
        if (realNow > RealFromLocal(rec.DateTime, realNow))
            return PastTime();
        break;
    case Recurrence::Hourly:
        if (PeriodReversed(rec))
            return ReversedPeriod();
        rec.Min = in.hourlyMinute;
        rec.DateTime = now - 1;
        break;
    case Recurrence::Daily:
        rec.Weeks = WeeksText(in.days);
        if (!rec.Weeks.contains(QLatin1Char('1')))
            return NoWeekday();
        rec.DateTime = todayAtTime;
        break;
    case Recurrence::Weekly:
        rec.DateTime = todayAtTime;
        rec.Week = in.weeklyIndex + 1;
        break;
    case Recurrence::Monthly:
        rec.DateTime = todayAtTime;
        rec.DayOfMonth = in.monthlyDay;
        break;
    case Recurrence::Annualy:
        rec.DateTime = todayAtTime;
        rec.Day = in.annualyDay;
        rec.Month = in.annualyMonthIndex + 1;
        break;
    case Recurrence::Regular:
        if (PeriodReversed(rec))
            return ReversedPeriod();
        // Real seconds: on the clock the interval may cross a gap or a repeated hour.
        rec.DateTime = LocalFromReal(realNow + in.regularMinutes * 60.0);
        rec.Min = in.regularMinutes;
        break;
    }
    rec.Type = TypeName(in.recurrence);
    return std::nullopt;
}

} // namespace

QString TypeName(Recurrence recurrence)
{
    return QString::fromLatin1(kTypeNames[static_cast<std::size_t>(recurrence)]);
}

std::optional<Recurrence> RecurrenceOf(const QString& typeName)
{
    for (std::size_t i = 0; i < kTypeNames.size(); ++i)
        if (typeName == QLatin1String(kTypeNames[i]))
            return static_cast<Recurrence>(i);
    return std::nullopt;
}

SaveOutcome CompleteAlarm(AlarmRecord base, const RecurrenceInput& input, double realNow)
{
    if (const std::optional<Refusal> refusal = FillRecurrence(base, input, realNow))
        return *refusal;
    if (input.recurrence == Recurrence::Once)
        return base;
    const std::optional<Occurrence> next =
        NextOccurrenceAt(base, realNow, RealFromLocal(base.DateTime, realNow));
    if (!next)
        return NeverDue();
    return next->rec;
}

AlarmRecord NewAlarmBase()
{
    AlarmRecord rec;
    rec.Enabled = true;
    rec.MessageEn = true;
    rec.Icon = 5;
    rec.SoundTimes = 1;
    rec.SoundPause = 1;
    rec.SoundVolume = 100;
    rec.AfterTime = kDefaultAfterTime;
    rec.BeforeTime = kDefaultBeforeTime;
    return rec;
}

QString ScriptText(const Refusal& refusal)
{
    static const std::array<std::pair<Refusal (*)(), const char*>, 3> kTexts = {{
        {PastTime, "Время этого будильника уже прошло. Проверьте настройки."},
        {ReversedPeriod, "Период активности кончается раньше, чем начинается. Проверьте "
                         "настройки."},
        {NoWeekday, "Выберите хотя бы один день недели."},
    }};
    for (const auto& [english, russian] : kTexts)
        if (refusal.text == english().text)
            return QString::fromUtf8(russian);
    return refusal.text;
}

} // namespace quarvel
