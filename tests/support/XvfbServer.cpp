// SPDX-License-Identifier: GPL-3.0-or-later
#include "XvfbServer.h"

#include "EndsWithTheTest.h"

#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdio>

namespace quarvel {

namespace {

// Whether a client reaches this server the way every program under test will: xcb tries the
// abstract socket first, and an X server left from another test may still hold that one after
// its lock file is gone, in which case Xvfb starts on the file socket alone.
bool Answers(const QByteArray& display)
{
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

} // namespace

XvfbServer::XvfbServer()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return;
    EndsWithTheTest(m_process);
    // Displays from 20 up: the low numbers are where a compositor's XWayland in another test,
    // whose lock and socket may outlive it for a moment, takes its own. An explicit display
    // that is taken ends the server at once; -displayfd 1 writes the number once it accepts
    // connections. -noreset: a probe's connection closing must not reset the server under the
    // program that connects next.
    for (int number = 20; number < 120 && m_display.isEmpty(); ++number) {
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"),
                         QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!m_process.waitForStarted(5000))
            return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.isEmpty() && m_process.state() == QProcess::Running) {
            // "server already running": one of its sockets is another server's.
            const QByteArray said = m_process.readAllStandardError();
            if (!said.contains("already running") && Answers(':' + line)) {
                m_display = ':' + line;
                break;
            }
            std::fprintf(stderr,
                         "Xvfb on :%s is not wholly its own, trying the next display:\n%s\n",
                         line.constData(), said.constData());
            m_process.terminate();
        }
        m_process.waitForFinished(5000);
    }
}

QByteArray XvfbServer::Report()
{
    const QByteArray state = m_process.state() == QProcess::Running
                                 ? QByteArrayLiteral("running")
                                 : "ended with " + QByteArray::number(m_process.exitCode());
    return "Xvfb " + m_display + ' ' + state + ":\n" + m_process.readAllStandardError();
}

XvfbServer::~XvfbServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

} // namespace quarvel
