// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/TimerFdClockChangeNotice.h"

#include "base/ErrorReport.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <cstdlib>
#include <ctime>

namespace quarvel {

TimerFdClockChangeNotice::TimerFdClockChangeNotice(KernelClocks clocks, const QString& zoneFile,
                                                   QObject* parent)
    : ClockChangeNotice(parent), m_clocks(std::move(clocks)), m_wallToBoot(WallToBoot()),
      m_zoneFile(zoneFile), m_zone(ReadZone()), m_zoneWatcher(new QFileSystemWatcher(this))
{
    if (m_timer.Fd() >= 0) { // without it, alarms are still checked every tick
        m_notifier = new QSocketNotifier(m_timer.Fd(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this,
                [this] { Guarded([this] { OnTimerReadable(); }); });
    }
    // The folder too: a zone is changed by replacing the file (or the link), which a watch on the
    // file itself does not see.
    m_zoneWatcher->addPath(QFileInfo(m_zoneFile).absolutePath());
    WatchZoneFile();
    // A file written in place shows up half written first: look once the writing has settled.
    m_zoneSettle.setSingleShot(true);
    m_zoneSettle.setInterval(kZoneSettleMs);
    connect(m_zoneWatcher, &QFileSystemWatcher::directoryChanged, &m_zoneSettle,
            qOverload<>(&QTimer::start));
    connect(m_zoneWatcher, &QFileSystemWatcher::fileChanged, &m_zoneSettle,
            qOverload<>(&QTimer::start));
    connect(&m_zoneSettle, &QTimer::timeout, this, [this] { Guarded([this] { CheckZone(); }); });
}

TimerFdClockChangeNotice::~TimerFdClockChangeNotice() = default;

std::int64_t TimerFdClockChangeNotice::WallToBoot() const
{
    return m_clocks.wall() - m_clocks.boot();
}

void TimerFdClockChangeNotice::CheckWallClock()
{
    const std::int64_t wallToBoot = WallToBoot();
    const bool set = std::llabs(wallToBoot - m_wallToBoot) > kSetToleranceNs;
    m_wallToBoot = wallToBoot;
    if (set)
        emit ClockChanged();
    else
        emit Resumed();
}

void TimerFdClockChangeNotice::OnTimerReadable()
{
    if (m_timer.Collect())
        CheckWallClock();
}

QByteArray TimerFdClockChangeNotice::ReadZone() const
{
    QFile file(m_zoneFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A replaced file is no longer watched under its name; a missing one (UTC) is not watched at all.
void TimerFdClockChangeNotice::WatchZoneFile()
{
    if (QFileInfo::exists(m_zoneFile) && !m_zoneWatcher->files().contains(m_zoneFile))
        m_zoneWatcher->addPath(m_zoneFile);
}

void TimerFdClockChangeNotice::CheckZone()
{
    WatchZoneFile();
    QByteArray zone = ReadZone();
    if (zone == m_zone)
        return; // another file of the folder, or the same zone written again
    m_zone = std::move(zone);
    ::tzset(); // local time is worked out in the new zone from here on
    emit ClockChanged();
}

} // namespace quarvel
