// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/AlarmEngine.h"

#include <QString>

#include <array>
#include <optional>
#include <variant>

namespace quarvel {

// The seven recurrences, in the order of the editor's radios.
enum class Recurrence
{
    Once,
    Hourly,
    Daily,
    Weekly,
    Monthly,
    Annualy,
    Regular
};

// The type name stored in the alarm file for a recurrence ("Once", "Annualy", ...).
QString TypeName(Recurrence recurrence);
// The recurrence of a stored type name; nothing for a name that is none of the seven.
std::optional<Recurrence> RecurrenceOf(const QString& typeName);

// What the "when" half of an alarm is made of, as the editor's controls hold it.
struct RecurrenceInput
{
    Recurrence recurrence = Recurrence::Once;
    double timeOfDay = 0;       // dtTime
    double onceDate = 0;        // dtOnceDate, the date alone
    std::array<bool, 7> days{}; // Sunday first
    int weeklyIndex = 0;        // cbWeekly
    int monthlyDay = 1;         // sedMonthly
    int annualyDay = 1;         // sedAnnualy
    int annualyMonthIndex = 0;  // cbAnnualy
    int regularMinutes = 30;    // sedRegular
    int hourlyMinute = 0;       // sedHourly
};

// Why an alarm cannot be saved: the error box to show.
struct Refusal
{
    QString caption;
    QString text;
};

// The record to store, or the reason it cannot be.
using SaveOutcome = std::variant<AlarmRecord, Refusal>;

// The record `base` completed with the recurrence: its type, due moment and recurrence fields,
// moved on to its first due time; or the refusal when it cannot be saved. `base` holds every
// other field already. Every writer of a new or changed alarm goes through these rules: the
// editor and the scripting interface alike. `realNow` is the real now (seconds since 1970 UTC,
// Clock::RealNow): a time of day inside a repeated autumn hour means its pass still to come when
// now is in the second pass, and the past is the past in real time. The engine stores a moment
// written to it for its next pass still ahead, so the record alone carries the choice.
SaveOutcome CompleteAlarm(AlarmRecord base, const RecurrenceInput& input, double realNow);

// The fields a new alarm starts with whoever makes it: on, showing its message, icon 5, the
// sound's starting values, the active period 09:00 to 22:00. Its time and texts are the maker's.
AlarmRecord NewAlarmBase();

// The refusal as a script or a calendar import reads it: in Russian. The editor's message boxes
// keep their own words (Refusal::text), which users of older copies know.
QString ScriptText(const Refusal& refusal);

} // namespace quarvel
