// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

namespace quarvel {

class Dialogs;

// Shows the general error report in message boxes titled with the program's name. A report is
// never shown from inside the handler that failed: it waits for the next turn of the event loop,
// and the box does not wait for the user, so timers, the alarm engine and the exit command run
// on while it is open. A text that is already waiting or open is folded into that box instead
// of opening another. Each new text is also written to standard error.
class ErrorReportBoxes final : public QObject
{
    Q_OBJECT
public:
    // Becomes the sink of the error report until destroyed.
    explicit ErrorReportBoxes(Dialogs& dialogs);
    ~ErrorReportBoxes() override;
    ErrorReportBoxes(const ErrorReportBoxes&) = delete;
    ErrorReportBoxes& operator=(const ErrorReportBoxes&) = delete;

private:
    void Report(const QString& text);
    void ShowWaiting();

    Dialogs& m_dialogs;
    QStringList m_waiting; // reported, shown at the next turn of the loop
    QStringList m_open;    // shown and not yet closed by the user
    bool m_showScheduled = false;
};

} // namespace quarvel
