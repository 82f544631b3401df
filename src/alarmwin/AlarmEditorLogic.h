#pragma once

#include "alarms/clalarms.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <variant>

class QCollator;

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

// What the "when" half of the editor holds, read from its controls.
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
using SaveOutcome = std::variant<TAlRecord, Refusal>;

// The editor's rules, apart from its widgets: defaults, the quick time menu's arithmetic, the
// sound list and the record a save builds.
namespace AlarmEditorLogic {

// The time of day a new alarm proposes: this hour, the next minute (59 stays 59), 0 seconds.
double NewAlarmTimeOfDay(double now);

// The quick time menu: the working date-time moved on by `days` ("Add"), or now plus `days`
// ("In").
double Shift(double working, bool add, double days, double now);

// The names of `folder`'s regular files ending in ".wav" or ".mp3" in any letter case, sorted
// by `collator`. An unreadable or missing folder lists nothing.
QStringList SoundFiles(const QString& folder, const QCollator& collator);

// `folder` with one trailing "/".
QString WithTrailingSlash(QString folder);

// The memo's text in its stored form: each line break becomes "#13".
QString StoredMessage(const QString& memoText);
// A decoded message (CR LF between lines) as the memo's text (LF between lines).
QString MemoText(const QString& message);

// The record `base` completed with the recurrence: its type, due moment and recurrence fields,
// moved on to its first due time; or the refusal when the input cannot be saved. `base` holds
// every other field already (the editor's controls).
SaveOutcome Complete(TAlRecord base, const RecurrenceInput& input, double now);

} // namespace AlarmEditorLogic
} // namespace quarvel
