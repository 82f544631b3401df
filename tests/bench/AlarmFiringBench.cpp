// SPDX-License-Identifier: GPL-3.0-or-later
// How long a fired alarm takes to reach the user: from the engine's tick that raises it to
// the notification window mapped on the X server and the first buffer of its sound queued
// in SDL's output. Real engine and alarm file, real window on a private Xvfb, real SDL player
// with its disk driver; only the clock, the mixer's mute, power and documents are fakes.
// And how late the first sample of an alarm's sound reaches a real sound server after the
// second the alarm is due, for the first alarm after start: the real clock, engine and sound
// library, a private PulseAudio with a null sink whose monitor is recorded.
#include "alarms/AlarmEngine.h"
#include "alarmwin/AlarmDispatcher.h"
#include "alarmwin/NotificationWindow.h"
#include "alarmwin/SoundPreload.h"
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "platform/linux/SdlMediaPlayer.h"
#include "platform/linux/SoundLibraryPlayer.h"
#include "platform/linux/SystemClock.h"

#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeDocuments.h"
#include "fakes/FakeMasterMute.h"
#include "fakes/FakePower.h"

#include "PrivatePulse.h"
#include "ToneWav.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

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

// The real time now, in seconds since 1970.
double RealSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// When the first loud sample came out of the null sink, by its monitor recorded with parec in
// small blocks: the arrival of the block that holds it, less the samples after it in the block.
// The recording's own delay counts against the program, so the figure is an upper bound.
class SinkRecorder
{
public:
    static constexpr int kRate = 44100;

    explicit SinkRecorder(const PrivatePulse& pulse)
    {
        m_parec.setProcessEnvironment(pulse.Environment());
        QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, [this] { Read(); });
        m_parec.start(QStringLiteral("parec"),
                      {QStringLiteral("--device=alarm.monitor"), QStringLiteral("--raw"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                       QStringLiteral("--rate=44100"), QStringLiteral("--latency-msec=2")});
        m_parec.waitForStarted(5000);
    }
    ~SinkRecorder()
    {
        m_parec.kill();
        m_parec.waitForFinished(5000);
    }
    std::optional<double> FirstSound() const { return m_first; }

private:
    void Read()
    {
        const double arrived = RealSeconds();
        m_pending += m_parec.readAllStandardOutput();
        const qsizetype samples = m_pending.size() / 2;
        const auto* data = reinterpret_cast<const qint16*>(m_pending.constData());
        for (qsizetype i = 0; i < samples && !m_first; ++i) {
            if (std::abs(int(data[i])) > 2000)
                m_first = arrived - double(samples - i) / kRate;
        }
        m_pending.remove(0, samples * 2);
    }

    QProcess m_parec;
    QByteArray m_pending;
    std::optional<double> m_first;
};

// From the due second to the first sample at the sink, for an alarm with a message and a looped
// sound that is the first after start (the sound library not yet loaded). Argument 1: the sound
// is readied ahead of the alarm as in the program; 0: it is not.
void BM_DueSecondToFirstSampleAtTheSink(benchmark::State& state)
{
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    PrivatePulse pulse;
    if (!pulse.Problem().isEmpty()) {
        state.SkipWithError(qPrintable(pulse.Problem()));
        return;
    }
    const QString tone = g_dir->filePath(QStringLiteral("loud.wav"));
    {
        QFile f(tone);
        f.open(QIODevice::WriteOnly);
        f.write(ToneWav(44100, 1, 8000));
    }
    SetCurrentLocale(LocaleInfo::Russian());
    std::vector<double> lates;
    int run = 0;
    for (auto _ : state) {
        QFile::remove(g_dir->filePath(QStringLiteral("due.ini")));
        IniFile file(g_dir->filePath(QStringLiteral("due.ini")));
        SystemClock clock;
        SoundLibraryPlayer player{QStringLiteral(SOUND_LIBRARY)};
        FakeMasterMute mute;
        FakeDialogs dialogs;
        FakePower power;
        FakeDocuments documents;
        AlarmEngine engine(file, clock);
        AlarmDispatcher dispatcher(player, mute, clock, power, documents);
        QWidget editor;
        NotificationWindow window(engine, dispatcher.Sound(), dialogs, editor);
        engine.OnAlarm = [&](AlarmEngine& sender, const AlarmRecord& rec) {
            dispatcher.Dispatch(sender, rec, window);
        };
        std::unique_ptr<SoundPreload> preload;
        if (state.range(0) != 0)
            preload = std::make_unique<SoundPreload>(engine, dispatcher.Sound());
        SinkRecorder recorder(pulse);

        const double due = std::floor(RealSeconds()) + SoundPreload::kLeadSeconds + 2;
        AlarmRecord rec;
        rec.Type = QStringLiteral("Once");
        rec.DateTime = LocalFromReal(due);
        rec.Message = QStringLiteral("Подъём");
        rec.MessageEn = true;
        rec.SoundEn = true;
        rec.SoundFile = tone;
        rec.SoundLoop = true;
        rec.SoundPause = 1;
        rec.Enabled = true;
        rec.Icon = 5;
        engine.AddAlarm(rec);

        QElapsedTimer wait;
        wait.start();
        while (!recorder.FirstSound() && wait.elapsed() < 15000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        dispatcher.Sound().PlayAlarmSound({}, true);
        window.close();
        if (!recorder.FirstSound()) {
            state.SkipWithError("no sound reached the sink");
            break;
        }
        const double late = *recorder.FirstSound() - due;
        state.SetIterationTime(std::max(late, 0.0));
        lates.push_back(late * 1000);
        if (run++ == 0)
            state.counters["first_run_ms"] = late * 1000;
    }
    if (!lates.empty()) {
        state.counters["late_ms"] = benchmark::Counter(
            std::accumulate(lates.begin(), lates.end(), 0.0) / double(lates.size()));
        state.counters["late_max_ms"] = *std::max_element(lates.begin(), lates.end());
    }
    qputenv("SDL_AUDIODRIVER", driver);
}
BENCHMARK(BM_DueSecondToFirstSampleAtTheSink)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
