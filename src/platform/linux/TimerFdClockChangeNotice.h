// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ClockChangeNotice.h"
#include "platform/linux/CancelOnSetTimer.h"
#include "platform/linux/KernelClocks.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <cstdint>

class QFileSystemWatcher;
class QSocketNotifier;

namespace quarvel {

// Tells of the two things that move every local day number at once: the wall clock set, and the
// system time zone changed. The kernel wakes a CancelOnSetTimer for both a set clock and a
// resume from suspend; only a change of the wall clock's distance to the boot clock (which runs
// on through suspend) is a set clock. A resume must not count: the alarms that came due while
// the machine slept are to fire, late, not to be moved on unseen. It is told as a resume.
class TimerFdClockChangeNotice final : public ClockChangeNotice
{
    Q_OBJECT
public:
    // Less than this is reading jitter or the kernel's own bookkeeping, not a set clock.
    static constexpr std::int64_t kSetToleranceNs = 1'000'000'000;
    // How long the zone file must stay untouched before it is read.
    static constexpr int kZoneSettleMs = 200;

    // `zoneFile` is the file the C library takes the local zone from.
    explicit TimerFdClockChangeNotice(KernelClocks clocks = KernelClocks::System(),
                                      const QString& zoneFile = QStringLiteral("/etc/localtime"),
                                      QObject* parent = nullptr);
    ~TimerFdClockChangeNotice() override;

    // The kernel says the wall clock may have been set: ClockChanged when its distance to the
    // boot clock moved by more than kSetToleranceNs since the last look, Resumed otherwise.
    void CheckWallClock();

private:
    std::int64_t WallToBoot() const;
    void OnTimerReadable();
    void WatchZoneFile();
    void CheckZone();
    QByteArray ReadZone() const;

    KernelClocks m_clocks;
    std::int64_t m_wallToBoot = 0;
    CancelOnSetTimer m_timer;
    QSocketNotifier* m_notifier = nullptr;
    QString m_zoneFile;
    QByteArray m_zone;
    QFileSystemWatcher* m_zoneWatcher = nullptr;
    QTimer m_zoneSettle;
};

} // namespace quarvel
