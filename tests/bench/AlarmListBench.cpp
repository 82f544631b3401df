// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm list page with 10,000 alarms: the refill that follows every LoadAlarms, and one sort.
#include "mainwin/AlarmListModel.h"
#include "mainwin/AlarmListPage.h"
#include "alarms/AlarmEngine.h"
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace quarvel;

constexpr int kAlarms = 10000;
const double kNow = EncodeDate(2008, 1, 7) + EncodeTime(8, 0, 0);
const char* const kTypes[] = {"Once", "Hourly", "Daily", "Weekly", "Monthly", "Annualy", "Regular"};

// Keeps what the engine hands the list, so a refill can be timed without reading the file.
class RecordingList final : public AlarmList
{
public:
    std::vector<AlarmRow> rows;
    void FillAlarmList(const std::vector<AlarmRow>& r) override { rows = r; }
};

struct Page
{
    QTemporaryDir dir;
    IniFile file{dir.filePath(QStringLiteral("alarms.ini"))};
    FakeClock clock{kNow};
    FakeDialogs dialogs;
    std::unique_ptr<AlarmEngine> alarms;
    std::unique_ptr<AlarmListPage> page;
    std::vector<AlarmRow> rows;

    Page()
    {
        SetCurrentLocale(LocaleInfo::Russian());
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        IniBatch batch;
        // Moments and messages in no order, so every sort has work to do.
        for (int id = 1; id <= kAlarms; ++id) {
            const QString section = QStringLiteral("Alarm%1").arg(id);
            const int scrambled = (id * 7919) % kAlarms;
            batch
                .Write(section, QStringLiteral("DateTime"),
                       QString::number(kNow + scrambled * kMinute * 13, 'f', 10).replace('.', ','))
                .Write(section, QStringLiteral("Type"), QString::fromLatin1(kTypes[id % 7]))
                .Write(section, QStringLiteral("Message"),
                       QStringLiteral("Будильник %1#13вторая строка").arg(scrambled))
                .Write(section, QStringLiteral("Icon"), QString::number(id % 33))
                .Write(section, QStringLiteral("id"), QString::number(id))
                .Write(section, QStringLiteral("Enabled"), QString::number(id % 2));
            for (int k = 0; k < 27; ++k) // the rest of the 34 keys
                batch.Write(section, QStringLiteral("Key%1").arg(k), QStringLiteral("0"));
        }
        file.Apply(batch);
        alarms = std::make_unique<AlarmEngine>(file, clock);
        RecordingList recorder;
        alarms->SetAlarmList(&recorder);
        alarms->LoadAlarms();
        rows = recorder.rows;
        page = std::make_unique<AlarmListPage>(*alarms, dialogs);
        page->show();
        QApplication::processEvents();
    }
};

// The list's part of LoadAlarms: rows to model, sorted by column 0 (message, the default), 1 (date)
// or 2 (type), the view told; then (second argument 1) the repaint the event loop does next.
void BM_FillAlarmList(benchmark::State& state)
{
    Page p;
    p.page->SetSortState({static_cast<int>(state.range(0)), true, true});
    for (auto _ : state) {
        p.page->FillAlarmList(p.rows);
        if (state.range(1) == 1)
            p.page->repaint();
    }
}
BENCHMARK(BM_FillAlarmList)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// The whole LoadAlarms: the file read and the schedule table, then (argument 1) the list too.
void BM_LoadAlarms(benchmark::State& state)
{
    Page p;
    if (state.range(0) == 0)
        p.alarms->SetAlarmList(nullptr);
    for (auto _ : state)
        p.alarms->LoadAlarms();
    p.alarms->SetAlarmList(p.page.get());
}
BENCHMARK(BM_LoadAlarms)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One header click on a column: 0 message (collation), 1 date, 2 type; each click comes to a
// list sorted by another column, as it does when the user changes the sort.
void BM_SortByColumn(benchmark::State& state)
{
    Page p;
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        p.page->SortAlarmList((column + 1) % kAlarmColumns, true);
        state.ResumeTiming();
        p.page->SortAlarmList(column, true);
        p.page->repaint();
    }
}
BENCHMARK(BM_SortByColumn)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
