// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

#include <functional>

namespace quarvel {

// The application object. Every entry point from Qt catches its own errors (`Guarded`); the
// catch here is only the last resort that keeps an error from unwinding through Qt.
class Application final : public QApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // What the end of the desktop session runs. The session's request to commit runs
    // `closeQuery` (the program runs on: the session may only be saving itself); its request
    // to quit, and any other end of the main loop, runs `exitCommand` first, so the settings are
    // saved as by the exit command. Unset ones do nothing.
    void SetSessionEnd(std::function<void()> closeQuery, std::function<void()> exitCommand);

protected:
    // A request to quit ends the main loop even while a window refuses to close: the exit
    // command ends the program in every state.
    bool event(QEvent* event) override;

private:
    void RunExitCommand();

    std::function<void()> m_closeQuery;
    std::function<void()> m_exitCommand;
};

} // namespace quarvel
