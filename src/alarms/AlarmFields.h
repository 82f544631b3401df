// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/AlarmEngine.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <variant>

// One alarm as the scripting interface and the calendar import carry it: a map of its fields by
// their alarms.ini names. Moments are ISO 8601 local times, texts have LF between lines. Every new
// alarm from outside the editor passes these checks and the editor's rules (AlarmRules).
namespace quarvel {
class AlarmEngine;
}

namespace quarvel::AlarmFields {

// Every field of `rec` but its id and the never-stored `Missed`; `RDateTime` is "" when the alarm
// is not snoozed.
QVariantMap ToMap(const AlarmRecord& rec);

// The record of alarm `id` whose fields List gave; what is missing or unreadable stays blank.
AlarmRecord FromMap(int id, const QVariantMap& fields);

// The record a new alarm starts from, as the editor proposes one at `now`: enabled, with a
// message, its time the next minute.
AlarmRecord NewAlarm(double now);

// Puts `fields` into `rec`; the Russian text of the first field that is unknown, read-only, of
// the wrong kind or out of the editor's range, and nothing when all were taken. A "DateTime" of a
// time alone means, for a one-shot alarm, its next coming at `now`; for the others, the time of
// day.
std::optional<QString> Apply(AlarmRecord& rec, const QVariantMap& fields, double now);

// What the recurrence of `rec` needs and its range checks, as the editor's controls would have
// them; the Russian text of what is missing or wrong.
std::optional<QString> CheckRecurrence(const AlarmRecord& rec);

// The editor's rules on `rec` as the editor would save it: its type and due moment completed
// and moved on to its first due time, or the refusal (the editor's own text). `realNow` is the
// real now (AlarmEngine::RealNow), as CompleteAlarm takes it.
std::variant<AlarmRecord, QString> Complete(const AlarmRecord& rec, double realNow);

// A new alarm made of `fields` over NewAlarm(now), checked by Apply and Complete, and stored
// through the engine: its number, or the Russian refusal. Nothing is stored when it is refused.
std::variant<int, QString> AddChecked(AlarmEngine& alarms, const QVariantMap& fields);

// An alarm this program wrote out, put back as it was: the checks of AddChecked, but its moment
// kept, so a switched-off one-shot alarm may lie in the past and a Regular one keeps its phase.
// Only an enabled recurrence whose moment has passed moves on: to its next occurrence, a Regular
// one by whole intervals.
// `realNow` is the real now (Clock::RealNow).
std::variant<AlarmRecord, QString> Restored(const AlarmRecord& rec, double realNow);

// Restored over NewAlarm(now) with `fields`, stored through the engine: its number, or the
// Russian refusal.
std::variant<int, QString> AddRestored(AlarmEngine& alarms, const QVariantMap& fields);

// ISO 8601 local time of a day number, to the second ("2026-12-14T07:30:00").
QString IsoText(double dateTime);

} // namespace quarvel::AlarmFields
