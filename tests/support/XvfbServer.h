// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace quarvel {

// A private Xvfb on the first free display from 20 up, for the life of this object.
class XvfbServer final
{
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool IsRunning() const { return !m_display.isEmpty(); }
    // ":N", or empty when the server did not start.
    QByteArray Display() const { return m_display; }
    // For a failed test's log: whether the server still runs, and what it has said.
    QByteArray Report();

private:
    QProcess m_process;
    QByteArray m_display;
};

// One private X server for a whole test program: register with
// ::testing::AddGlobalTestEnvironment(new XServer); tests read XServer::display.
class XServer final : public ::testing::Environment
{
public:
    static inline QString display;

    void SetUp() override
    {
        m_server = std::make_unique<XvfbServer>();
        display = QString::fromLatin1(m_server->Display());
    }
    void TearDown() override { m_server.reset(); }

private:
    std::unique_ptr<XvfbServer> m_server;
};

} // namespace quarvel
