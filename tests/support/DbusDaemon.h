// SPDX-License-Identifier: GPL-3.0-or-later
// A dbus-daemon of the test's own: the bus the program and the test's clients meet on, so that
// no test reaches the machine's own buses.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace quarvel {

// Writes a bus configuration of `type` ("system" or "session") that listens in `folder` and lets
// everyone own and send everything, and returns its path; empty when it cannot be written.
inline QString WriteOpenBusConfig(const QString& folder, const char* type)
{
    const QString config = folder + QStringLiteral("/%1.conf").arg(QLatin1String(type));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QByteArray("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                          "Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig><type>") +
               type + "</type><listen>unix:dir=" + folder.toUtf8() +
               "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
               "<allow receive_sender=\"*\"/></policy></busconfig>\n");
    return config;
}

// Starts `daemon` as dbus-daemon with `arguments` (a configuration, or --session and an
// address) and returns the address it listens on once it does; empty when it does not start.
inline QString StartDbusDaemon(QProcess& daemon, const QStringList& arguments, int waitMs = 5000)
{
    daemon.start(QStringLiteral("dbus-daemon"),
                 arguments +
                     QStringList{QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(waitMs))
        return {};
    while (!daemon.canReadLine() && daemon.waitForReadyRead(waitMs)) {
    }
    return QString::fromUtf8(daemon.readLine().trimmed());
}

} // namespace quarvel
