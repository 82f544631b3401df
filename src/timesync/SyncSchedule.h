// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/LocaleInfo.h"

#include <QString>
#include <QStringList>

#include <optional>

// The time synchronisation's bookkeeping: the schedule, the stored times and the texts shown.
namespace quarvel {

// The five public SNTP servers offered; the first is the default.
QStringList SntpServers();
// The entries of the schedule list; the index is what the settings store.
QStringList SyncIntervalNames();
// The interval of schedule entry `every` in days; nothing for "never" and for an index
// outside the list, which schedules nothing either.
std::optional<double> SyncInterval(int every);

// A clock difference in days as "+ hh:mm:ss.z": rounded to the millisecond, the day part left
// out, "+ " when the computer is ahead or equal, "- " when it is behind.
QString DifferenceText(double difference);

// "Последняя удачная синхронизация: " with the date-time text of `lastSync`, or "Never" for 0.
QString LastSyncText(double lastSync, const LocaleInfo& locale = CurrentLocale());

// When the next automatic synchronisation is due, kept in the settings file.
class SyncSchedule final
{
public:
    // `settingsPath` is the settings file; `nextSync` its stored NextSync (0: none).
    SyncSchedule(QString settingsPath, double nextSync);

    double NextSyncTime() const { return m_next; }
    const QString& SettingsPath() const { return m_settingsPath; }

    // One schedule check at `now` with schedule entry `every`: true when a synchronisation is
    // due, after the next due time has been moved to one interval after now and stored (so a
    // failed attempt waits for the next interval, and missed intervals give one attempt).
    bool CheckSchedule(int every, double now);

    // Writes NextSync = `when`.
    void StoreNextSync(double when);
    // Writes LastSync = `now`; returns the text for the last-synchronisation label.
    QString RecordLastSync(double now);

private:
    QString m_settingsPath;
    double m_next;
};

} // namespace quarvel
