#include "platform/linux/HelperWakeTimer.h"

#include "base/ErrorReport.h"

#include <QTimer>

#include <utility>

namespace quarvel {
namespace {

// An answer of the helper is a short line; a longer one is not the helper's.
constexpr qint64 kMaxAnswer = 64;

} // namespace

HelperWakeTimer::HelperWakeTimer(QString helper, QObject* parent)
    : WakeTimer(parent), m_helper(std::move(helper)),
      m_reason(QStringLiteral("Программа ещё проверяет, может ли она будить компьютер."))
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { Guarded([this] { ReadAnswers(); }); });
    connect(&m_process, &QProcess::finished, this, [this] { Guarded([this] { Ended(); }); });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            Guarded([this] { NotStarted(); });
    });
    // Started from the event loop, once the windows are up: starting a process at start-up
    // would hold up the desktop clock, and nothing needs the answer before the loop runs.
    QTimer::singleShot(0, this, [this] { Guarded([this] { Start(); }); });
}

HelperWakeTimer::~HelperWakeTimer()
{
    // The helper ends with its pipe; it never outlives the program, whatever happens here.
    m_process.disconnect(this);
    m_process.closeWriteChannel();
    m_process.waitForFinished(1000);
}

QString HelperWakeTimer::Unavailable() const
{
    return m_ready ? QString() : m_reason;
}

QString HelperWakeTimer::Remedy() const
{
    return m_ready ? QString() : m_remedy;
}

void HelperWakeTimer::WakeAt(std::int64_t second)
{
    m_wanted = second;
    Send();
}

void HelperWakeTimer::Cancel()
{
    m_wanted.reset();
    Send();
}

void HelperWakeTimer::Start()
{
    m_process.start(m_helper, {});
}

void HelperWakeTimer::ReadAnswers()
{
    while (m_process.canReadLine())
        Answer(m_process.readLine(kMaxAnswer).trimmed());
}

void HelperWakeTimer::Answer(const QByteArray& line)
{
    if (line == "ready") {
        m_ready = true;
        emit AvailabilityChanged();
        Send();
    } else if (line == "unavailable EPERM") {
        Refused(QStringLiteral("У помощника quarvel-wake нет права будить компьютер "
                               "(CAP_WAKE_ALARM)."),
                QStringLiteral("Дайте ему это право командой:\nsudo setcap cap_wake_alarm+ep %1")
                    .arg(m_helper));
    } else if (line.startsWith("unavailable ")) {
        Refused(QStringLiteral("Система не даёт будить компьютер по таймеру (%1).")
                    .arg(QString::fromLatin1(line.mid(12))),
                {});
    } else if (line.startsWith("fired ")) {
        // Unless it has been given another moment since.
        if (m_held && line.mid(6) == QByteArray::number(*m_held))
            m_held.reset();
        emit Fired();
    }
}

void HelperWakeTimer::Send()
{
    if (!m_ready || m_wanted == m_held)
        return;
    m_process.write(m_wanted ? QByteArray::number(*m_wanted) + '\n' : QByteArrayLiteral("none\n"));
    m_held = m_wanted;
}

void HelperWakeTimer::Ended()
{
    if (!m_ready)
        return; // it said why, or failed to start
    // Not started again: a helper that died once would only die again.
    m_held.reset();
    Refused(QStringLiteral("Помощник quarvel-wake неожиданно завершился."), {});
}

void HelperWakeTimer::NotStarted()
{
    Refused(QStringLiteral("Не удалось запустить помощника quarvel-wake (%1).").arg(m_helper),
            QStringLiteral("Переустановите программу: помощник должен лежать рядом с ней."));
}

void HelperWakeTimer::Refused(QString reason, QString remedy)
{
    m_ready = false;
    m_reason = std::move(reason);
    m_remedy = std::move(remedy);
    emit AvailabilityChanged();
}

} // namespace quarvel
