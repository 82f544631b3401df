// SPDX-License-Identifier: GPL-3.0-or-later
#include "timesync/SyncSchedule.h"

#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/SettingsKeys.h"
#include "base/ValueText.h"

#include <cmath>

namespace quarvel {

QStringList SntpServers()
{
    return {QStringLiteral("pool.ntp.org"), QStringLiteral("time.google.com"),
            QStringLiteral("time.cloudflare.com"), QStringLiteral("time.windows.com"),
            QStringLiteral("ntp1.vniiftri.ru")};
}

QStringList SyncIntervalNames()
{
    return {QStringLiteral("Никогда"),  QStringLiteral("Час"),  QStringLiteral("3 часа"),
            QStringLiteral("12 часов"), QStringLiteral("День"), QStringLiteral("3 дня"),
            QStringLiteral("7 дней")};
}

std::optional<double> SyncInterval(int every)
{
    // Indexed by `every - 1`: entry 1 gives 1/24 day (an hour), entry 2 gives 0.125 (three hours)
    // and entry 6 gives 7 days; entry 0, the first name in the list, has no interval.
    static constexpr double kIntervals[] = {1.0 / 24, 0.125, 0.5, 1, 3, 7};
    if (every < 1 || every > 6)
        return std::nullopt;
    return kIntervals[every - 1];
}

QString DifferenceText(double difference)
{
    constexpr qint64 kDayMs = 86400000;
    // The whole days are dropped by the modulo. For example, a difference of -1.25 days is
    // 108000000 ms, which leaves 21600000 ms and gives "- 06:00:00.0".
    const qint64 ms = std::llround(std::fabs(difference) * kDayMs) % kDayMs;
    const QString text = QStringLiteral("%1:%2:%3.%4")
                             .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                             .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                             .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                             .arg(ms % 1000);
    // A difference of exactly zero counts as ahead and gets "+ ".
    return (difference >= 0 ? QStringLiteral("+ ") : QStringLiteral("- ")) + text;
}

QString LastSyncText(double lastSync, const LocaleInfo& locale)
{
    // A stored time of 0 means no synchronisation has succeeded yet.
    return QStringLiteral("Последняя удачная синхронизация: ") +
           (lastSync == 0 ? QStringLiteral("Never") : DateTimeText(lastSync, locale));
}

SyncSchedule::SyncSchedule(QString settingsPath, double nextSync)
    : m_settingsPath(std::move(settingsPath)), m_next(nextSync)
{
}

// A schedule entry with no interval (never, or an index outside the list) returns false and leaves
// the stored due time as it is.
bool SyncSchedule::CheckSchedule(int every, double now)
{
    const std::optional<double> interval = SyncInterval(every);
    // A due time of 0 (none stored) makes the first check at any positive `now` due at once. Equal
    // times are not yet due.
    if (!interval || !(now > m_next))
        return false;
    // Counted from `now` and not from the old due time. For example, with entry 1 at now = 100.0,
    // the next due time is 100.0 + 1/24 ≈ 100.0417.
    m_next = now + *interval;
    StoreNextSync(m_next);
    return true;
}

void SyncSchedule::StoreNextSync(double when)
{
    // The file is opened by its path on each write, and no handle is kept between calls.
    IniFile(m_settingsPath)
        .WriteString(settingskey::kSection, settingskey::kNextSync, FormatSettingsDateTime(when));
}

QString SyncSchedule::RecordLastSync(double now)
{
    IniFile(m_settingsPath)
        .WriteString(settingskey::kSection, settingskey::kLastSync, FormatSettingsDateTime(now));
    // Formats the time just stored with the default, current locale.
    return LastSyncText(now);
}

} // namespace quarvel
