// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the calendar import as a file's contents. It may not crash, hang or
// leak; whatever it brings in arms no program or power action, holds finite moments, stays
// within the alarm count of one file, and writes out and reads back again.
#include "alarms/AlarmFields.h"
#include "base/DateTime.h"
#include "ical/ICalendar.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quarvel;
    // Sunday 13 December 2026, 20:00 local time.
    const double now = EncodeDate(2026, 12, 13) + EncodeTime(20, 0, 0);
    const QByteArray ics(reinterpret_cast<const char*>(data), qsizetype(size));
    // A smaller step budget than a real import's: the walk is the same, and the fuzzer gets
    // through many more inputs than the full budget's half a second each allows.
    constexpr int kSteps = 2000;
    const ImportResult result = ImportAlarms(ics, now, kSteps);
    if (result.alarms.size() > 500)
        std::abort();
    std::vector<AlarmRecord> records;
    for (const ImportedAlarm& alarm : result.alarms) {
        const AlarmRecord& rec = alarm.rec;
        if (rec.OpenfileEn || rec.ShutdownEn || rec.RDateTime != 0)
            std::abort();
        if (!std::isfinite(rec.DateTime) || !std::isfinite(rec.AfterTime) ||
            !std::isfinite(rec.BeforeTime))
            std::abort();
        // The form an import hands to the checked add (UBSan watches the conversions).
        (void)AlarmFields::ToMap(rec);
        records.push_back(rec);
    }
    const ImportResult again = ImportAlarms(ExportAlarms(records, now), now, kSteps);
    if (again.alarms.size() > records.size())
        std::abort();
    return 0;
}
