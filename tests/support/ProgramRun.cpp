// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include <signal.h>

namespace quarvel {

// The display goes into every environment this run builds, for the program and for its tools.
ProgramRun::ProgramRun(QString display) : m_display(std::move(display)) {}

// Programs still running get SIGTERM first, then SIGKILL.
ProgramRun::~ProgramRun()
{
    StopAll();
}

// Asserts, so the caller must check for fatal failures. QFile::copy does not overwrite, so a
// second Prepare in the same root fails at the first copy.
void ProgramRun::Prepare()
{
    ASSERT_TRUE(m_root.isValid()) << "no temporary folder";
    for (const QString& folder : {ProgramFolder(), Home(), Runtime()})
        ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    // The runtime folder is private to its user, as XDG wants it.
    ASSERT_TRUE(QFile::setPermissions(Runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner));
    // The sources are paths given as macros at build time. The program's modules, its data and its
    // wake helper go beside the copied executable.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUARVEL_EXE), Executable()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CLOCK_MODULE),
                            ProgramFolder() + QStringLiteral("/libClock.so")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SOUND_LIBRARY),
                            ProgramFolder() + QStringLiteral("/libSound.so")));
    // Data beside the executable: without any, the program reports that it found none.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PROGRAM_DATA "/TimeZones.ini"),
                            ProgramFolder() + QStringLiteral("/TimeZones.ini")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUARVEL_WAKE),
                            ProgramFolder() + QStringLiteral("/quarvel-wake")));
}

// Points home, configuration, cache and runtime into the run's own folder. QT_QPA_PLATFORM is
// removed so that the test's own setting is not inherited. SDL's disk driver writes the sound to
// the Audio() file.
QProcessEnvironment ProgramRun::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("HOME"), Home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Config());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), Path(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime());
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), Audio());
    return env;
}

ProgramRun::Launch ProgramRun::DefaultLaunch() const
{
    // With an empty program and no wrapper or arguments, Start runs the copied executable as it
    // is.
    return Launch{Environment(), QProcess::ForwardedErrorChannel, {}, {}, {}};
}

// The process is owned by m_running, so the returned reference stays valid until StopAll or
// KillAll clears it.
QProcess& ProgramRun::Start(const Launch& launch)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(launch.environment);
    p->setProcessChannelMode(launch.channels);
    EndsWithTheTest(*p);
    const QString program = launch.program.isEmpty() ? Executable() : launch.program;
    // The wrapper's first item is what runs. For example, a wrapper {"w", "-x"} runs w -x
    // <program> <arguments>.
    if (launch.wrapper.isEmpty())
        p->start(program, launch.arguments);
    else
        p->start(launch.wrapper.front(),
                 launch.wrapper.mid(1) + QStringList{program} + launch.arguments);
    // EXPECT, not ASSERT, so a process that did not start is still recorded and returned.
    EXPECT_TRUE(p->waitForStarted(5000)) << "the program did not start";
    m_running.push_back(std::move(p));
    return *m_running.back();
}

// True when the process had already ended or ends within 10 s of SIGTERM.
bool ProgramRun::Terminate(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return true;
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    return p.waitForFinished(10000);
}

// Goes in start order and gives each process up to 10 s to end on SIGTERM before killing it.
void ProgramRun::StopAll()
{
    for (auto& p : m_running) {
        if (!Terminate(*p)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    m_running.clear();
}

// No process gets a chance to shut down, for tests of what a killed program leaves behind.
void ProgramRun::KillAll()
{
    for (auto& p : m_running) {
        p->kill();
        p->waitForFinished(5000);
    }
    m_running.clear();
}

// Runs in the program's environment, so the tool sees the same display and folders. Only standard
// output is returned, whatever there is after at most 15 s, whatever the exit status.
QByteArray ProgramRun::Tool(const QString& tool, const QStringList& arguments) const
{
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(tool, arguments);
    p.waitForFinished(15000);
    return p.readAllStandardOutput();
}

QString ProgramRun::ToolText(const QString& tool, const QStringList& arguments) const
{
    return QString::fromUtf8(Tool(tool, arguments)).trimmed();
}

// The import tool writes the window as PNG to its standard output. No output gives a null image.
QImage ProgramRun::Grab(const QString& window) const
{
    return QImage::fromData(Tool(QStringLiteral("import"),
                                 {QStringLiteral("-window"), window, QStringLiteral("png:-")}));
}

namespace {

// More than one colour: a window drawn, not only cleared.
bool HasDrawing(const QImage& image)
{
    // ARGB32 rows hold 4-byte pixels with no padding, so the pixels can be read as one run of
    // width × height values. An empty image has no pixels and counts as undrawn.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const auto* pixels = reinterpret_cast<const QRgb*>(argb.constBits());
    return std::any_of(pixels, pixels + qsizetype(argb.width()) * argb.height(),
                       [&](QRgb p) { return p != pixels[0]; });
}

} // namespace

// Grabs again and again until two grabs in a row are equal and have drawing, and returns the last
// one; a null image after `ms`.
QImage ProgramRun::DrawnGrab(const QString& window, int ms) const
{
    QImage last;
    const auto drawn = [&] {
        QImage now = Grab(window);
        // On the first poll `last` is null, so at least two grabs are needed. A window still being
        // painted changes between grabs and is not taken.
        const bool steady = !now.isNull() && now == last && HasDrawing(now);
        last = std::move(now);
        return steady;
    };
    return QTest::qWaitFor(drawn, ms) ? last : QImage();
}

// Creates the parent folders first. Then it asserts that every byte was written, so a short write
// fails the test with the path in the message.
void ProgramRun::WriteFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
}

} // namespace quarvel
