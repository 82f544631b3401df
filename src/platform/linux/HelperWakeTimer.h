// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/WakeTimer.h"

#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QTimer>

#include <optional>
#include <utility>

namespace quarvel {

// The wake timer held by the helper quarvel-wake, which has the one privilege it takes: the
// program feeds it moments over its standard input and reads its answers, never waiting for
// them. The helper is started at once, to learn whether the system lets it wake the computer,
// and then idles with nothing armed until a moment comes; it ends with its pipe. A helper that
// dies is started again after a growing pause, a few times; then the program gives up and says so.
class HelperWakeTimer final : public WakeTimer
{
    Q_OBJECT
public:
    // `helper` is the path of quarvel-wake. Starts it.
    explicit HelperWakeTimer(QString helper, QObject* parent = nullptr);
    ~HelperWakeTimer() override;

    bool Available() const override { return m_allowed; }
    QString Unavailable() const override;
    QString Remedy() const override;
    void WakeAt(std::int64_t second) override;
    void Cancel() override;

    // The moment the helper has confirmed armed; nothing when it holds none.
    std::optional<std::int64_t> Armed() const { return m_held; }
    // The pauses before each new start of a helper that died, in milliseconds; as many starts.
    void SetRestartPauses(QList<int> pauses) { m_pauses = std::move(pauses); }

private:
    void Start();
    void ReadAnswers();
    void Answer(const QByteArray& line);
    void HelperUnavailable(const QByteArray& reason);
    // Tells the helper what is wanted, when that is not what it was last told.
    void Send();
    void Ended();
    void NotStarted();
    // The helper ended without saying why: started again, or given up on.
    void Died();
    void Refused(QString reason, QString remedy);

    QString m_helper;
    QProcess m_process;
    QTimer m_restart;
    QList<int> m_pauses{1000, 5000, 30000};
    int m_restarts = 0;         // starts since the last helper that kept running
    QElapsedTimer m_readySince; // how long the running helper has taken commands
    bool m_ready = false;       // the running helper takes commands
    bool m_allowed = false;     // the system lets the helper wake the computer
    bool m_saidWhy = false;     // the running helper said why it cannot serve
    bool m_refusalReported = false;
    QString m_reason;
    QString m_remedy;
    std::optional<std::int64_t> m_wanted; // what the program wants armed
    std::optional<std::int64_t> m_told;   // what the running helper was last told to hold
    std::optional<std::int64_t> m_held;   // what the running helper confirmed it holds
};

} // namespace quarvel
