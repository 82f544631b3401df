// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Application.h"

#include "base/ErrorReport.h"

#include <QSessionManager>

namespace quarvel {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // Direct: the session waits for the answer before it goes on.
    connect(
        this, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager&) {
            if (m_closeQuery)
                Guarded(m_closeQuery);
        },
        Qt::DirectConnection);
    connect(this, &QCoreApplication::aboutToQuit, this, &Application::RunExitCommand);
}

void Application::SetSessionEnd(std::function<void()> closeQuery, std::function<void()> exitCommand)
{
    m_closeQuery = std::move(closeQuery);
    m_exitCommand = std::move(exitCommand);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    Guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

bool Application::event(QEvent* event)
{
    if (event->type() != QEvent::Quit)
        return QApplication::event(event);
    // The session manager's quit request comes this way, as does the exit command's own end.
    RunExitCommand();
    QCoreApplication::exit(0);
    return true;
}

void Application::RunExitCommand()
{
    if (m_exitCommand)
        Guarded(m_exitCommand);
}

} // namespace quarvel
