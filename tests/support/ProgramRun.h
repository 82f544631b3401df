// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EndsWithTheTest.h"

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
// QTest::qWaitFor, which waits without an application object too.
#include <QtCore/qtestsupport_core.h>

#include <memory>
#include <vector>

namespace quarvel {

// The real program in an account of its own on an X display of the test's: a copy of the
// program folder (Quarvel, libClock.so, libSound.so, quarvel-wake and the zone table
// TimeZones.ini, which makes it the program's data folder too), a home, a configuration folder
// (XDG_CONFIG_HOME) that holds the data folder, a cache and a private runtime folder, and SDL's
// disk output instead of a sound card. Only the program folder, the home and the runtime folder
// exist before the first start, as on a fresh account. The copies still running when it goes are
// asked to end as a desktop session asks (SIGTERM).
class ProgramRun final
{
public:
    explicit ProgramRun(QString display);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Makes the folders and copies the program; a fatal test failure when it cannot.
    void Prepare();

    const QString& Display() const { return m_display; }
    // The run's temporary folder, and a path inside it.
    QString Root() const { return m_root.path(); }
    QString Path(const QString& relative) const { return m_root.filePath(relative); }
    QString ProgramFolder() const { return Path(QStringLiteral("Quarvel")); }
    QString Executable() const { return ProgramFolder() + QStringLiteral("/Quarvel"); }
    QString Home() const { return Path(QStringLiteral("home")); }
    QString Config() const { return Path(QStringLiteral("config")); }
    QString Data() const { return Config() + QStringLiteral("/Quarvel"); }
    QString Settings() const { return Data() + QStringLiteral("/Quarvel.ini"); }
    QString Alarms() const { return Data() + QStringLiteral("/alarms.ini"); }
    QString Runtime() const { return Path(QStringLiteral("run")); }
    // The single-instance lock: there while a copy runs.
    QString Lock() const { return Runtime() + QStringLiteral("/Halcymoor"); }
    QString Audio() const { return Path(QStringLiteral("audio.raw")); }

    // The display and the folders above, no Qt platform override.
    QProcessEnvironment Environment() const;

    // How one copy is started.
    struct Launch
    {
        QProcessEnvironment environment;
        QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel;
        // A command that runs the program given as its last argument (e.g. setpriv ...).
        QStringList wrapper;
        // Another copy of the program (an installed one) instead of Executable().
        QString program;
        // The program's command line.
        QStringList arguments;
    };
    // Environment(), standard error shown, the program itself.
    Launch DefaultLaunch() const;

    // Starts one more copy; it runs until stopped or until the run goes.
    QProcess& Start() { return Start(DefaultLaunch()); }
    QProcess& Start(const Launch& launch);
    // Every copy still running gets SIGTERM (then SIGKILL after 10 s); all are forgotten.
    void StopAll();
    // Every copy is killed at once, with no chance to save; all are forgotten.
    void KillAll();
    // SIGTERM to `p`; false when it still runs 10 s later.
    static bool Terminate(QProcess& p);

    // Runs an X client (or any tool) with Environment(); what it wrote to standard output.
    QByteArray Tool(const QString& tool, const QStringList& arguments) const;
    // The same as UTF-8 text without the surrounding white space.
    QString ToolText(const QString& tool, const QStringList& arguments) const;
    // What window `window` (an id, or "root" for the screen) shows; null when it cannot be had.
    QImage Grab(const QString& window) const;
    // What `window` shows once it is drawn: two grabs in a row that agree on a picture of
    // more than one colour; null when they do not come within `ms`.
    QImage DrawnGrab(const QString& window, int ms = 10000) const;

    // Writes `bytes` to `path`, making its folder first; a fatal test failure when it cannot.
    static void WriteFile(const QString& path, const QByteArray& bytes);

private:
    QString m_display;
    QTemporaryDir m_root;
    std::vector<std::unique_ptr<QProcess>> m_running;
};

} // namespace quarvel
