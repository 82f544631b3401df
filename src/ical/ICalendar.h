#pragma once

#include "alarms/clalarms.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

// Alarms to and from iCalendar (RFC 5545) through libical. Knows no widget and writes no alarm:
// an import hands back records, which the caller adds through the engine's own checks.
namespace quarvel {

// One VEVENT with a DISPLAY VALARM per alarm, its recurrence as an RRULE; what iCalendar has no
// form for travels in X-QUARVEL- properties, so that a file written here reads back whole.
// `now` (a local day number, from the clock service) stamps the events (DTSTAMP).
QByteArray ExportAlarms(const std::vector<TAlRecord>& alarms, double now);

struct ImportResult
{
    std::vector<TAlRecord> alarms; // ids are -1: the engine gives them new numbers
    QStringList skipped;           // one Russian line per item left out, naming it and why
};

// Reads the events and to-dos that carry an alarm, one alarm per VALARM. A recurring one starts
// at its first occurrence after `now` (a local day number); one whose repetitions have all
// passed, or that the editor would refuse (a past moment, a reversed active window), is skipped.
// Parts dropped from an alarm that does come in (UNTIL, COUNT, EXDATE, REPEAT) are listed too.
// A file that is no calendar at all gives no alarms and one skipped line saying so.
ImportResult ImportAlarms(const QByteArray& ics, double now);

} // namespace quarvel
