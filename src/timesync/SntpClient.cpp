#include "timesync/SntpClient.h"

#include "timesync/SntpPacket.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QUdpSocket>

#include <chrono>

namespace quarvel {

std::optional<ServerAddress> ParseServerAddress(const QString& text, quint16 defaultPort)
{
    const QString trimmed = text.trimmed();
    QString host = trimmed;
    QString port;
    if (trimmed.startsWith(QLatin1Char('['))) {
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        host = trimmed.mid(1, close - 1);
        const QString rest = trimmed.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            port = rest.mid(1);
        }
    } else if (trimmed.count(QLatin1Char(':')) == 1) {
        // More than one colon is a bare IPv6 address, which has no port.
        const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
        host = trimmed.left(colon);
        port = trimmed.mid(colon + 1);
    }
    if (host.isEmpty())
        return std::nullopt;
    ServerAddress address{host, defaultPort};
    if (trimmed != host && !port.isNull()) {
        bool ok = false;
        const uint number = port.toUInt(&ok);
        if (!ok || number < 1 || number > 65535)
            return std::nullopt;
        address.port = quint16(number);
    }
    return address;
}

qint64 SntpClient::SystemUtcMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

SntpClient::SntpClient(UtcClock utcNow, QObject* parent)
    : QObject(parent), m_utcNow(std::move(utcNow))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer); // a coarse timer may end the wait 5 % early
    m_timer.setInterval(kTimeoutMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Finish({}); });
}

SntpClient::~SntpClient()
{
    Abandon();
}

void SntpClient::Query(const QString& server, Done done)
{
    Abandon();
    m_done = std::move(done);
    const std::optional<ServerAddress> address = ParseServerAddress(server, kPort);
    if (!address) {
        // Reported from the event loop like every other outcome, never from inside this call.
        QTimer::singleShot(0, this, [this, generation = m_generation, server] {
            if (generation == m_generation)
                Fail(QStringLiteral("No server address in \"%1\"").arg(server));
        });
        return;
    }
    m_port = address->port;
    m_timer.start(); // the name lookup counts toward the wait
    QHostAddress literal;
    if (literal.setAddress(address->host)) {
        QTimer::singleShot(0, this, [this, generation = m_generation, literal] {
            if (generation == m_generation)
                Send(literal);
        });
        return;
    }
    m_lookupId = QHostInfo::lookupHost(
        address->host, this, [this, generation = m_generation](const QHostInfo& info) {
            if (generation != m_generation)
                return;
            m_lookupId = -1;
            if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
                Fail(info.errorString());
            else
                Send(info.addresses().constFirst());
        });
}

void SntpClient::Abandon()
{
    ++m_generation;
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
    m_timer.stop();
    if (m_socket)
        m_socket.release()->deleteLater(); // may be inside its own signal
    m_done = nullptr;
}

void SntpClient::Send(const QHostAddress& address)
{
    m_address = address;
    m_socket = std::make_unique<QUdpSocket>();
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (!m_socket->bind(v6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0)) {
        Fail(m_socket->errorString());
        return;
    }
    connect(m_socket.get(), &QUdpSocket::readyRead, this, &SntpClient::ReadReplies);
    m_sent = QRandomGenerator::system()->generate64();
    m_sentAt = m_utcNow();
    if (m_socket->writeDatagram(sntp::Request(m_sent), address, m_port) != sntp::kMessageSize)
        Fail(m_socket->errorString());
}

void SntpClient::ReadReplies()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        const qint64 arrived = m_utcNow();
        // Only the address and port asked may answer.
        if (datagram.senderPort() != m_port ||
            !datagram.senderAddress().isEqual(m_address, QHostAddress::ConvertV4MappedToIPv4))
            continue;
        const std::optional<sntp::Reply> reply = sntp::ParseReply(datagram.data(), m_sent);
        if (!reply)
            continue; // a forged or unusable reply does not end the wait
        const sntp::Measurement m = sntp::Measure(m_sentAt, sntp::FromNtp(reply->receive),
                                                  sntp::FromNtp(reply->transmit), arrived);
        SntpResult result;
        result.status = SntpResult::Status::Ok;
        result.offset = m.offset;
        result.delay = m.delay;
        result.serverTime = arrived + m.offset;
        Finish(result);
        return;
    }
}

void SntpClient::Fail(const QString& error)
{
    SntpResult result;
    result.status = SntpResult::Status::NetworkError;
    result.error = error;
    Finish(result);
}

void SntpClient::Finish(const SntpResult& result)
{
    Done done = std::move(m_done);
    Abandon();
    if (done)
        done(result);
}

} // namespace quarvel
