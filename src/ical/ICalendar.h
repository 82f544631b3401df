// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/AlarmEngine.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

// Alarms to and from iCalendar (RFC 5545) through libical. Knows no widget and writes no alarm:
// an import hands back records, which the caller adds through the engine's own checks.
namespace quarvel {

// One VEVENT with a DISPLAY VALARM per alarm, its recurrence as an RRULE; what iCalendar has no
// form for travels in X-QUARVEL- properties, so that a file written here reads back whole.
// `now` (a local day number, from the clock service) stamps the events (DTSTAMP).
QByteArray ExportAlarms(const std::vector<AlarmRecord>& alarms, double now);

// One alarm read from a file, with what of it was switched off on the way in.
struct ImportedAlarm
{
    AlarmRecord rec; // id -1: the engine gives it a new number; RDateTime 0
    // The program or power action the file asked to arm, which comes in switched off: one
    // Russian line each, naming the alarm and the action.
    QStringList disarmed;
    // Written by this program and not moved by a calendar program since: the alarm is restored
    // as it was (its moment kept, even a past one of a switched-off one-shot alarm, and a
    // recurrence's phase), not made anew at the first occurrence to come.
    bool restore = false;
};

struct ImportResult
{
    std::vector<ImportedAlarm> alarms;
    QStringList skipped; // one Russian line per item left out, naming it and why
};

// The largest calendar file read: a few thousand events with their reminders fit many times
// over, and libical reads this much in well under a second.
inline constexpr qsizetype kMaxCalendarBytes = 4 * 1024 * 1024;
// The one line a larger file gives.
QString TooLargeText();
// The one line a file that holds no single calendar gives.
QString NotCalendarText();

// Steps through the series of one file to their next occurrences, all items together: a series
// counted out (COUNT) cannot skip its past, and a file that needs more steps than this is not
// read further, so that a small hostile file cannot hold the import for minutes.
inline constexpr int kMaxImportSteps = 200'000;

// Reads the events and to-dos that carry an alarm, one alarm per VALARM (at most 500 from one
// file). A program to run or a power action comes in switched off, whatever the file says, and is
// listed in `disarmed`; a value of this program's own fields that does not read whole (NaN,
// infinity, a word for a number) leaves the alarm out. All the recurrences of one file together
// get a bounded number of steps to their next occurrences; what needs more is left out. A recurring
// one starts at its first occurrence after `now` (a local day number); one whose repetitions have
// all passed, or that the editor would refuse (a past moment, a reversed active window), is
// skipped; an alarm this program wrote comes back as it was stored (see ImportedAlarm::restore),
// a switched-off one also from an event without a reminder. Parts dropped from an alarm that does
// come in (UNTIL, COUNT, EXDATE, REPEAT) are listed too, and so is an event in a zone whose clocks
// change on other days than the local ones, with the day from which the alarm will be off. A file
// that is no calendar at all gives no alarms and one skipped line saying so. `stepBudget` is that
// bound, smaller only where a test or fuzzer wants it so.
ImportResult ImportAlarms(const QByteArray& ics, double now, int stepBudget = kMaxImportSteps);

} // namespace quarvel
