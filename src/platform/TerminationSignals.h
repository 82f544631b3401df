// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

namespace quarvel {

// SIGTERM, SIGHUP and SIGINT (how a desktop session or a terminal ends a program), delivered as
// a signal on the UI thread instead of killing the process on the spot.
class TerminationSignals final : public QObject
{
    Q_OBJECT
public:
    // Holds the three signals back from the very start of the process until an instance takes
    // them, so that one sent during start-up is handled, not fatal. Call before any thread starts.
    static void HoldUntilHandled();

    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    // The process was asked to end.
    void Requested();

private:
    void OnReadable();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace quarvel
