// SPDX-License-Identifier: GPL-3.0-or-later
// IniFile on an alarm file of 10,000 alarms of 34 keys each.
#include "base/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Each alarm becomes one section, named Alarm1 to Alarm10000; the reads below ask for the same
// "Alarm%1" names.
constexpr int kAlarms = 10000;

const char* const kKeys[] = {
    "DateTime",   "AfterTime",  "BeforeTime",  "Type",         "Weeks",      "Message",
    "SoundFile",  "OpenFile",   "ParamFile",   "ShutDown",     "id",         "Week",
    "DayOfMonth", "Day",        "Month",       "Min",          "Icon",       "WindowStyle",
    "SoundPause", "SoundTimes", "SoundVolume", "SoundFadeIn",  "Enabled",    "MessageEn",
    "SoundEn",    "SoundLoop",  "SoundChimes", "SoundCustVol", "OpenfileEn", "ShutdownEn",
    "ForceClose", "AutoDelete", "ActiveTime",  "RDateTime",
};

// The temporary folder and the file in it are removed when the object goes. Members are set up in
// the order they are declared, so dir exists before path is taken from it.
struct AlarmFile
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("alarms.ini"));

    AlarmFile()
    {
        QByteArray text;
        for (int a = 1; a <= kAlarms; ++a) {
            text += "[Alarm" + QByteArray::number(a) + "]\r\n";
            for (const char* key : kKeys)
                text += QByteArray(key) + "=" + QByteArray::number(a * 7 % 1000) + ",375\r\n";
        }
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
};

void BM_SectionNames(benchmark::State& state)
{
    AlarmFile file;
    quarvel::IniFile ini(file.path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.SectionNames());
}
BENCHMARK(BM_SectionNames)->Unit(benchmark::kMicrosecond);

void BM_ReadKeyOfUnchangedFile(benchmark::State& state)
{
    AlarmFile file;
    quarvel::IniFile ini(file.path);
    // The parse happens here, outside the timed loop, so each iteration times a read from a file
    // that has already been parsed and has not changed.
    ini.SectionNames(); // the one parse
    int a = 0;
    for (auto _ : state) {
        // Cycles through 1..kAlarms: 0 becomes 1, 9999 becomes 10000, and 10000 becomes 1 again.
        a = a % kAlarms + 1;
        benchmark::DoNotOptimize(
            ini.ReadString(QStringLiteral("Alarm%1").arg(a), QStringLiteral("RDateTime"), {}));
    }
}
BENCHMARK(BM_ReadKeyOfUnchangedFile)->Unit(benchmark::kMicrosecond);

void BM_FirstReadParses(benchmark::State& state)
{
    AlarmFile file;
    for (auto _ : state) {
        // A new IniFile each iteration, so every SectionNames call pays for the first parse.
        quarvel::IniFile ini(file.path);
        benchmark::DoNotOptimize(ini.SectionNames());
    }
}
BENCHMARK(BM_FirstReadParses)->Unit(benchmark::kMillisecond);

void BM_GroupWriteOf34Keys(benchmark::State& state)
{
    AlarmFile file;
    quarvel::IniFile ini(file.path);
    int n = 0;
    for (auto _ : state) {
        // All 34 keys of one section go into one batch that is applied once. The value ++n keeps
        // rising, so no write repeats an earlier value.
        quarvel::IniBatch batch;
        for (const char* key : kKeys)
            batch.Write(QStringLiteral("Alarm5000"), QString::fromLatin1(key),
                        QString::number(++n));
        ini.Apply(batch);
    }
}
BENCHMARK(BM_GroupWriteOf34Keys)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
