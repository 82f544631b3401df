// SPDX-License-Identifier: GPL-3.0-or-later
#include "XvfbServer.h"

#include "EndsWithTheTest.h"

#include <QStandardPaths>

namespace quarvel {

XvfbServer::XvfbServer()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return;
    EndsWithTheTest(m_process);
    // Displays from 20 up: the low numbers are where a compositor's XWayland in another test,
    // whose lock and socket may outlive it for a moment, takes its own. An explicit display
    // that is taken ends the server at once; -displayfd 1 writes the number once it accepts
    // connections.
    for (int number = 20; number < 120 && m_display.isEmpty(); ++number) {
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"),
                         QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        if (!m_process.waitForStarted(5000))
            return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.isEmpty() && m_process.state() == QProcess::Running)
            m_display = ':' + line;
        else
            m_process.waitForFinished(5000);
    }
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
