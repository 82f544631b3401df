// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm engine with 10,000 alarms in its file.
#include "alarms/AlarmEngine.h"
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "fakes/FakeClock.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace quarvel;

// This is the number of alarm sections written to the file, with ids 1 through kAlarms.
constexpr int kAlarms = 10000;
const double kNow = EncodeDate(2008, 1, 7) + EncodeTime(8, 0, 0);

struct Engine
{
    QTemporaryDir dir;
    IniFile file{dir.filePath(QStringLiteral("alarms.ini"))};
    // The clock starts before kNow for the first load and is moved to kNow afterwards. Every alarm
    // is due at kNow plus id minutes, so at either moment none is due.
    FakeClock clock{kNow - 1};
    std::unique_ptr<AlarmEngine> alarms;

    Engine()
    {
        SetCurrentLocale(LocaleInfo::Russian());
        // The engine is made before the file is written. LoadAlarms below reads what Apply writes.
        alarms = std::make_unique<AlarmEngine>(file, clock);
        AlarmRecord r;
        r.Type = QStringLiteral("Daily");
        r.Weeks = QStringLiteral("1111111");
        r.Message = QStringLiteral("Проснуться\r\nи петь");
        r.Enabled = true;
        // Written as one batch of sections, as AddAlarm would write them one by one.
        IniBatch batch;
        for (int id = 1; id <= kAlarms; ++id) {
            const QString section = QStringLiteral("Alarm%1").arg(id);
            // DateTime is written with ten decimals in fixed notation, one minute apart per id.
            batch
                .Write(section, QStringLiteral("DateTime"),
                       QString::number(kNow + id * kMinute, 'f', 10))
                .Write(section, QStringLiteral("Type"), r.Type)
                .Write(section, QStringLiteral("Weeks"), r.Weeks)
                .Write(section, QStringLiteral("Message"), QStringLiteral("Проснуться#13и петь"))
                .Write(section, QStringLiteral("id"), QString::number(id))
                .Write(section, QStringLiteral("Enabled"), QStringLiteral("1"));
            // The six named keys plus these 28 make 34 keys per section.
            for (int k = 0; k < 28; ++k) // the rest of the 34 keys
                batch.Write(section, QStringLiteral("Key%1").arg(k), QStringLiteral("0"));
        }
        // The whole file is written in a single Apply call.
        file.Apply(batch);
        alarms->LoadAlarms();
        clock.Set(kNow);
    }
};

void BM_LoadAlarms(benchmark::State& state)
{
    // The engine and its file are set up outside the timed loop. Each iteration rereads all 10,000
    // sections.
    Engine e;
    for (auto _ : state)
        e.alarms->LoadAlarms();
}
BENCHMARK(BM_LoadAlarms)->Unit(benchmark::kMillisecond);

void BM_TickWithNothingDue(benchmark::State& state)
{
    Engine e;
    // At kNow the earliest alarm is a minute away, so each tick finds nothing due.
    for (auto _ : state)
        e.alarms->CheckAlarms();
}
BENCHMARK(BM_TickWithNothingDue)->Unit(benchmark::kMicrosecond);

void BM_FireAlarm(benchmark::State& state)
{
    Engine e;
    for (auto _ : state) {
        // ReadAlarm is inside the timed loop, so its cost is counted together with FireAlarm's.
        AlarmRecord rec = e.alarms->ReadAlarm(5000);
        e.alarms->FireAlarm(rec);
    }
}
BENCHMARK(BM_FireAlarm)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The QCoreApplication lives for the whole run, before any Engine is made.
    // benchmark::Initialize then takes its own flags from the arguments.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
