// SPDX-License-Identifier: GPL-3.0-or-later
// A private sound server for the tests and benchmarks that play to a real one.
#pragma once

#include "RunEvents.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

namespace quarvel {

// A PulseAudio of the test's own, in user mode, with one null sink and a socket in a
// temporary folder; nothing of the desktop's own server is touched.
class PrivatePulse
{
public:
    PrivatePulse()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
            m_problem = QStringLiteral("pulseaudio and pactl (pulseaudio-utils) are needed");
            return;
        }
        const QString script = m_dir.filePath(QStringLiteral("test.pa"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly)) {
            m_problem = QStringLiteral("no temporary folder");
            return;
        }
        file.write(QStringLiteral("load-module module-null-sink sink_name=alarm rate=44100\n"
                                  "load-module module-native-protocol-unix socket=%1 "
                                  "auth-anonymous=1\n"
                                  "set-default-sink alarm\n")
                       .arg(Socket())
                       .toUtf8());
        file.close();
        QProcessEnvironment env = Environment();
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // As root it runs in user mode all the same, with a warning.
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("-F"), script,
                        QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--disallow-exit"), QStringLiteral("--log-level=error")});
        if (!m_server.waitForStarted(5000) ||
            !RunEventsUntil([this] { return Pactl({QStringLiteral("info")}).has_value(); },
                            10000)) {
            m_problem = QStringLiteral("the sound server did not start");
            return;
        }
        // The player in this process plays to it.
        qputenv("PULSE_SERVER", Server().toUtf8());
        qputenv("SDL_AUDIODRIVER", "pulseaudio");
    }
    ~PrivatePulse()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    QString Problem() const { return m_problem; }
    QString Server() const { return QStringLiteral("unix:") + Socket(); }
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("PULSE_SERVER"), Server());
        return env;
    }
    // pactl's output, or nothing when it failed.
    std::optional<QString> Pactl(const QStringList& args) const
    {
        QProcess pactl;
        pactl.setProcessEnvironment(Environment());
        pactl.start(QStringLiteral("pactl"), args);
        if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(pactl.readAllStandardOutput());
    }
    // The sink inputs (streams) the server has now.
    int SinkInputs() const
    {
        const auto list =
            Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        return list ? int(list->split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) : -1;
    }

private:
    QString Socket() const { return m_dir.filePath(QStringLiteral("native")); }

    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_problem;
};

} // namespace quarvel
