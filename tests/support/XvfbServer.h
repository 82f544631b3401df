#pragma once

#include <QByteArray>
#include <QProcess>

namespace quarvel {

// A private Xvfb on a display number the server picks itself, for the life of this object.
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

private:
    QProcess m_process;
    QByteArray m_display;
};

} // namespace quarvel
