// SPDX-License-Identifier: GPL-3.0-or-later
// Calendar files in and out, one way for the main window's menu and the quarvel command: a
// bounded read, every alarm through the same checked add, one report. No widget.
#pragma once

#include "ical/ICalendar.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace quarvel::CalendarTransfer {

// Before each alarm whose program or power action came in switched off.
inline constexpr char16_t kDisarmedPrefix[] = u"Действие не включено: ";

// The file read and parsed at `now` (a local day number), or the Russian reason it cannot be:
// missing, unreadable, or larger than kMaxCalendarBytes, which is found before it is parsed (an
// endless device included). Touches no engine and no widget, so it may run on any thread.
std::variant<ImportResult, QString> ReadFile(const QString& path, double now);

// Writes `alarms` to `path` whole or not at all; the Russian reason when it cannot.
std::optional<QString> WriteFile(const QString& path, const std::vector<AlarmRecord>& alarms,
                                 double now);
// The same for a calendar already written (ExportAlarms).
std::optional<QString> WriteCalendar(const QString& path, const QByteArray& calendar);

// The fields an imported alarm is added with: all of it but the snooze, the running copy's own.
// Its moments are the numbers alarms.ini stores, so they come back to the last digit.
QVariantMap FieldsOf(const AlarmRecord& rec);

// Adds one alarm made of `fields` through the editor's checks: its new number or the refusal.
// `restore` for an alarm this program wrote (ImportedAlarm::restore): it is put back as it was
// (AlarmFields::AddRestored, D-Bus Restore), the others are added as new (AddChecked, Add).
using AddAlarm = std::function<std::variant<int, QString>(const QVariantMap& fields, bool restore)>;

struct Added
{
    int id = 0;
    QString caption;      // the message on one line
    QStringList disarmed; // each with kDisarmedPrefix
};

struct Refused
{
    QString caption;
    QString reason;
};

struct Report
{
    std::vector<Added> added;
    std::vector<Refused> refused;
    QStringList skipped; // items the file reader left out, and why
};

// Whether `imported` is `present` over again: every field the same, the moment as its recurrence
// repeats it (a one-shot alarm's moment, the time of day of a daily one, a Regular one's phase),
// so that it does not matter when either was made.
bool SameAlarm(const AlarmRecord& imported, const AlarmRecord& present);

// Hands each alarm of `result` to `add`, in file order, but for one that is among the alarms
// `present` before the import already: that one is listed in `skipped`. `add` may throw to stop
// the import; the alarms added before stay.
Report AddAll(const ImportResult& result, const std::vector<AlarmRecord>& present,
              const AddAlarm& add);

// The report as one message for the user: how many came, the actions left off, what was refused
// and what was left out.
QString ReportText(const Report& report);

} // namespace quarvel::CalendarTransfer
