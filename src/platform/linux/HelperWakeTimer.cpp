// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/HelperWakeTimer.h"

#include "base/ErrorReport.h"

#include <utility>

namespace quarvel {
namespace {

// An answer of the helper is a short line; a longer one is not the helper's.
constexpr qint64 kMaxAnswer = 64;
// A helper that took commands this long before it died was not dying at every start: the
// pauses begin again from the shortest.
constexpr qint64 kSteadyMs = 5 * 60 * 1000;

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
    m_restart.setSingleShot(true);
    connect(&m_restart, &QTimer::timeout, this, [this] { Guarded([this] { Start(); }); });
    // Started from the event loop, once the windows are up: starting a process at start-up
    // would hold up the desktop clock, and nothing needs the answer before the loop runs.
    m_restart.start(0);
}

HelperWakeTimer::~HelperWakeTimer()
{
    // The helper ends with its pipe; it never outlives the program, whatever happens here.
    m_restart.stop();
    m_process.disconnect(this);
    m_process.closeWriteChannel();
    m_process.waitForFinished(1000);
}

QString HelperWakeTimer::Unavailable() const
{
    return m_allowed ? QString() : m_reason;
}

QString HelperWakeTimer::Remedy() const
{
    return m_allowed ? QString() : m_remedy;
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
    m_saidWhy = false;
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
        m_readySince.start();
        if (!m_allowed) {
            m_allowed = true;
            emit AvailabilityChanged();
        }
        Send();
    } else if (line.startsWith("unavailable ")) {
        m_saidWhy = true;
        HelperUnavailable(line.mid(12));
    } else if (line.startsWith("armed ")) {
        m_held = line.mid(6).toLongLong();
    } else if (line == "disarmed") {
        m_held.reset();
    } else if (line.startsWith("refused ")) {
        // The helper keeps what it held before; the moment asked for is not armed, and the
        // computer will not wake for it. Said once: every refusal has the same cause.
        if (!m_refusalReported) {
            m_refusalReported = true;
            ReportError(QStringLiteral("Помощник quarvel-wake не смог завести таймер "
                                       "пробуждения (%1): компьютер может не проснуться к "
                                       "будильнику.")
                            .arg(QString::fromLatin1(line.mid(8))));
        }
    } else if (line.startsWith("fired ")) {
        const std::int64_t second = line.mid(6).toLongLong();
        // Unless it has been given another moment since.
        if (m_held == second)
            m_held.reset();
        if (m_told == second)
            m_told.reset();
        emit Fired();
    }
}

void HelperWakeTimer::HelperUnavailable(const QByteArray& reason)
{
    if (reason == "EPERM") {
        Refused(QStringLiteral("У помощника quarvel-wake нет права будить компьютер "
                               "(CAP_WAKE_ALARM)."),
                QStringLiteral("Дайте ему это право командой:\nsudo setcap cap_wake_alarm+ep %1")
                    .arg(m_helper));
    } else if (reason == "not-authorized") {
        Refused(QStringLiteral("Будить компьютер может только пользователь, который работает за "
                               "ним в активном сеансе, а этот сеанс не такой (правило polkit "
                               "example.quarvel.Quarvel.wake)."),
                QStringLiteral("Запустите программу в своём сеансе за этим компьютером. "
                               "Администратор может разрешить это действие правилом polkit "
                               "в /etc/polkit-1/rules.d/."));
    } else if (reason == "no-authority") {
        Refused(QStringLiteral("Не удалось спросить службу polkit, можно ли этому пользователю "
                               "будить компьютер."),
                QStringLiteral("Проверьте, что служба polkit (пакет polkitd) работает и что "
                               "файл действия example.quarvel.Quarvel.policy лежит в "
                               "/usr/share/polkit-1/actions/."));
    } else {
        Refused(QStringLiteral("Система не даёт будить компьютер по таймеру (%1).")
                    .arg(QString::fromLatin1(reason)),
                {});
    }
}

void HelperWakeTimer::Send()
{
    if (!m_ready || m_wanted == m_told)
        return;
    m_process.write(m_wanted ? QByteArray::number(*m_wanted) + '\n' : QByteArrayLiteral("none\n"));
    m_told = m_wanted;
}

void HelperWakeTimer::Ended()
{
    ReadAnswers(); // what it said last
    const bool wasReady = m_ready;
    m_ready = false;
    m_told.reset();
    m_held.reset();
    if (m_saidWhy)
        return;
    if (wasReady && m_readySince.elapsed() >= kSteadyMs)
        m_restarts = 0;
    Died();
}

void HelperWakeTimer::NotStarted()
{
    if (m_allowed) {
        Died(); // it ran before: perhaps only for now
        return;
    }
    Refused(QStringLiteral("Не удалось запустить помощника quarvel-wake (%1).").arg(m_helper),
            QStringLiteral("Переустановите программу: помощник должен лежать рядом с ней."));
}

void HelperWakeTimer::Died()
{
    if (m_restarts < m_pauses.size()) {
        // Meanwhile the wanted moment waits; the new helper gets it once it is ready.
        m_restart.start(m_pauses.at(m_restarts++));
        return;
    }
    ReportError(QStringLiteral("Помощник quarvel-wake, который будит компьютер к будильникам, "
                               "неожиданно завершился и не запускается снова: компьютер не "
                               "проснётся к будильникам до перезапуска программы."));
    Refused(QStringLiteral("Помощник quarvel-wake неожиданно завершился, и запустить его снова "
                           "не удалось."),
            QStringLiteral("Перезапустите программу."));
}

void HelperWakeTimer::Refused(QString reason, QString remedy)
{
    m_allowed = false;
    m_reason = std::move(reason);
    m_remedy = std::move(remedy);
    emit AvailabilityChanged();
}

} // namespace quarvel
