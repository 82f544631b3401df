#pragma once

#include "platform/WakeTimer.h"

#include <QProcess>

#include <optional>

namespace quarvel {

// The wake timer held by the helper quarvel-wake, which has the one privilege it takes: the
// program feeds it moments over its standard input and reads its answers, never waiting for
// them. The helper is started at once, to learn whether the system lets it wake the computer,
// and then idles with nothing armed until a moment comes; it ends with its pipe.
class HelperWakeTimer final : public WakeTimer
{
    Q_OBJECT
public:
    // `helper` is the path of quarvel-wake. Starts it.
    explicit HelperWakeTimer(QString helper, QObject* parent = nullptr);
    ~HelperWakeTimer() override;

    bool Available() const override { return m_ready; }
    QString Unavailable() const override;
    QString Remedy() const override;
    void WakeAt(std::int64_t second) override;
    void Cancel() override;

private:
    void Start();
    void ReadAnswers();
    void Answer(const QByteArray& line);
    // Tells the helper what is wanted, when that is not what it holds.
    void Send();
    void Ended();
    void NotStarted();
    void Refused(QString reason, QString remedy);

    QString m_helper;
    QProcess m_process;
    bool m_ready = false;
    QString m_reason;
    QString m_remedy;
    std::optional<std::int64_t> m_wanted; // what the program wants armed
    std::optional<std::int64_t> m_held;   // what the helper holds armed
};

} // namespace quarvel
