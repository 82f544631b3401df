// SPDX-License-Identifier: GPL-3.0-or-later
// How long a fired alarm takes to reach the user: from the engine's tick that raises it to
// the notification window mapped on the X server and the first buffer of its sound queued
// in SDL's output. Real engine and alarm file, real window on a private Xvfb, real SDL player
// with its disk driver; only the clock, the mixer's mute, power and documents are fakes.
#include "alarms/AlarmEngine.h"
#include "alarmwin/AlarmDispatcher.h"
#include "alarmwin/NotificationWindow.h"
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "platform/linux/SdlMediaPlayer.h"

#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeDocuments.h"
#include "fakes/FakeMasterMute.h"
#include "fakes/FakePower.h"

#include "ToneWav.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using namespace quarvel;

const double kNow = EncodeDate(2026, 12, 13) + EncodeTime(8, 0, 0);

QTemporaryDir* g_dir = nullptr;

QString AudioFile()
{
    return g_dir->filePath(QStringLiteral("audio.raw"));
}

// A second of 440 Hz, 16-bit mono at 44100 Hz.
void WriteTone(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(ToneWav(44100, 1, 8000));
}

struct Program
{
    QString dir = g_dir->path();
    IniFile file{dir + QStringLiteral("/alarms.ini")};
    FakeClock clock{kNow};
    SdlMediaPlayer player;
    FakeMasterMute mute;
    FakeDialogs dialogs;
    FakePower power;
    FakeDocuments documents;
    AlarmEngine engine{file, clock};
    AlarmDispatcher dispatcher{player, mute, clock, power, documents};
    AlarmSound& sound = dispatcher.Sound();
    QWidget editor;
    NotificationWindow window{engine, sound, dialogs, editor};
    QString tone = dir + QStringLiteral("/tone.wav");

    Program()
    {
        SetCurrentLocale(LocaleInfo::Russian());
        WriteTone(tone);
        engine.OnAlarm = [this](AlarmEngine& sender, const AlarmRecord& rec) {
            dispatcher.Dispatch(sender, rec, window);
        };
    }

    // A one-shot alarm with a message and a sound, due a second ago.
    void Arm()
    {
        AlarmRecord rec;
        rec.Type = QStringLiteral("Once");
        rec.DateTime = clock.Now() - kSecond;
        rec.Message = QStringLiteral("Встреча в 8:30");
        rec.MessageEn = true;
        rec.SoundEn = true;
        rec.SoundFile = tone;
        rec.SoundTimes = 1;
        rec.Enabled = true;
        rec.Icon = 5;
        for (const QString& section : file.SectionNames())
            file.EraseSection(section);
        engine.AddAlarm(rec);
    }

    // Back to quiet: window hidden, sound stopped and its output closed.
    void Quiet()
    {
        window.close();
        sound.PlayAlarmSound(AlarmRecord{}, true);
        QElapsedTimer t;
        t.start();
        while ((player.OutputOpen() || window.isVisible()) && t.elapsed() < 5000) {
            QApplication::processEvents();
            QThread::msleep(5);
        }
        QFile::remove(AudioFile()); // the next output open makes it anew
    }
};

void BM_TickToWindowAndSound(benchmark::State& state)
{
    Program p;
    double windowMs = 0;
    double soundMs = 0;
    for (auto _ : state) {
        p.Quiet();
        p.Arm();
        QElapsedTimer t;
        t.start();
        p.engine.CheckAlarms();
        qint64 mapped = -1;
        qint64 sounding = -1;
        while ((mapped < 0 || sounding < 0) && t.elapsed() < 5000) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            if (mapped < 0 && p.window.windowHandle() != nullptr &&
                p.window.windowHandle()->isExposed())
                mapped = t.nsecsElapsed();
            if (sounding < 0 && QFileInfo(AudioFile()).size() > 0)
                sounding = t.nsecsElapsed();
        }
        if (mapped < 0 || sounding < 0) {
            state.SkipWithError("the window or the sound never came");
            break;
        }
        state.SetIterationTime(std::max(mapped, sounding) / 1e9);
        windowMs += mapped / 1e6;
        soundMs += sounding / 1e6;
    }
    state.counters["window_ms"] = benchmark::Counter(windowMs, benchmark::Counter::kAvgIterations);
    state.counters["sound_ms"] = benchmark::Counter(soundMs, benchmark::Counter::kAvgIterations);
    p.Quiet();
}
BENCHMARK(BM_TickToWindowAndSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    XvfbServer server;
    if (!server.IsRunning()) {
        std::puts("Xvfb is not available");
        return 1;
    }
    QTemporaryDir dir;
    g_dir = &dir;
    qputenv("DISPLAY", server.Display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", AudioFile().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
