// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop clock's face, drawn once a second while the clock shows: its cost is most of what
// the program spends while idle.
#include "clockmodule/ClockFace.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace quarvel;

// 0: the default look; 1: Longhorn layout with a gradient and the second zone; 2: the time alone.
ClockSettings Look(int look)
{
    ClockSettings s;
    if (look == 2) {
        s.showDate = false;
        s.weekShow = false;
    }
    if (look == 1) {
        s.lClockStyle = true;
        s.gradientClock = true;
        s.showZone = true;
        s.gmt = 5.5;
    }
    return s;
}

void BM_DrawClock(benchmark::State& state)
{
    const ClockSettings settings = Look(static_cast<int>(state.range(0)));
    const ClockSkin skin = ClockSkin::Load(QStringLiteral(SKINS_FOLDER "/Gold"));
    ClockFaceCache cache; // as the clock's window keeps it
    QDateTime local(QDate(2026, 12, 13), QTime(9, 0, 0));
    for (auto _ : state) {
        local = local.addSecs(1);
        const QImage image = DrawClock(settings, skin, {local, local.toUTC(), 3600}, cache,
                                       static_cast<qreal>(state.range(1)));
        benchmark::DoNotOptimize(image.constBits());
    }
}
// Each look at one and at two device pixels to the logical one.
BENCHMARK(BM_DrawClock)
    ->ArgsProduct({{0, 1, 2}, {1, 2}})
    ->ArgNames({"look", "ratio"})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
