// SPDX-License-Identifier: GPL-3.0-or-later
#include "timesync/SntpClient.h"

#include "base/ErrorReport.h"
#include "timesync/SntpPacket.h"

#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

namespace quarvel {
namespace {

// The UDP addresses of `host`, in the resolver's order, or why there are none. Blocks on a
// name server unless `numericOnly`.
SntpClient::HostAddresses Resolve(const QByteArray& host, bool numericOnly)
{
    // AF_UNSPEC asks for both IPv4 and IPv6 answers, and SOCK_DGRAM keeps each address listed once
    // for UDP rather than once per socket type.
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // AI_NUMERICHOST makes getaddrinfo accept only a literal address and return at once without
    // asking a name server.
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
    addrinfo* found = nullptr;
    SntpClient::HostAddresses resolution;
    const int code = ::getaddrinfo(host.constData(), nullptr, &hints, &found);
    // A failed lookup leaves `found` unset, so the function returns before freeaddrinfo, with the
    // host and the resolver's own wording as the error.
    if (code != 0) {
        resolution.error = QStringLiteral("%1: %2").arg(
            QString::fromUtf8(host), QString::fromLocal8Bit(::gai_strerror(code)));
        return resolution;
    }
    for (const addrinfo* a = found; a; a = a->ai_next) {
        // Families other than IPv4 and IPv6 are skipped, and so is any entry too long for
        // sockaddr_storage, so the memcpy below always fits.
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) ||
            a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        sockaddr_storage address = {};
        std::memcpy(&address, a->ai_addr, a->ai_addrlen);
        resolution.addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    // Every entry skipped, or none given: the caller still gets an error text and no addresses.
    if (resolution.addresses.empty())
        resolution.error =
            QStringLiteral("%1: no IPv4 or IPv6 address").arg(QString::fromUtf8(host));
    return resolution;
}

// The length the socket calls expect for this family; any family other than IPv6 is taken as IPv4.
socklen_t SizeOf(const sockaddr_storage& address)
{
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

void SetPort(sockaddr_storage& address, quint16 port)
{
    // The port goes in network byte order; 123 is stored as the bytes 0x00 0x7B.
    if (address.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(port);
    else
        reinterpret_cast<sockaddr_in&>(address).sin_port = htons(port);
}

// `address` with an IPv4-mapped IPv6 address turned into the IPv4 address itself.
sockaddr_storage Unmapped(const sockaddr_storage& address)
{
    // Only an IPv6 address of the form ::ffff:a.b.c.d changes; every other address comes back as
    // given.
    if (address.ss_family != AF_INET6)
        return address;
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (!IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
        return address;
    sockaddr_storage unmapped = {};
    auto& v4 = reinterpret_cast<sockaddr_in&>(unmapped);
    v4.sin_family = AF_INET;
    v4.sin_port = v6.sin6_port;
    std::memcpy(&v4.sin_addr, &v6.sin6_addr.s6_addr[12], 4);
    return unmapped;
}

// The same address and port; an IPv4-mapped IPv6 address is the IPv4 address it carries.
bool SameEndpoint(const sockaddr_storage& a, const sockaddr_storage& b)
{
    const sockaddr_storage x = Unmapped(a);
    const sockaddr_storage y = Unmapped(b);
    if (x.ss_family != y.ss_family)
        return false;
    if (x.ss_family == AF_INET) {
        const auto& p = reinterpret_cast<const sockaddr_in&>(x);
        const auto& q = reinterpret_cast<const sockaddr_in&>(y);
        return p.sin_port == q.sin_port && p.sin_addr.s_addr == q.sin_addr.s_addr;
    }
    const auto& p = reinterpret_cast<const sockaddr_in6&>(x);
    const auto& q = reinterpret_cast<const sockaddr_in6&>(y);
    return p.sin6_port == q.sin6_port && IN6_ARE_ADDR_EQUAL(&p.sin6_addr, &q.sin6_addr);
}

QString LastSystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// "192.0.2.1:123" or "[2001:db8::1]:123".
QString AddressText(const sockaddr_storage& address)
{
    char host[INET6_ADDRSTRLEN] = {};
    char port[8] = {};
    // Numeric forms only, so no name server is asked; on failure the text is "?".
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), SizeOf(address), host,
                      sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return QStringLiteral("?");
    const QString text = QString::fromLatin1(host);
    return (address.ss_family == AF_INET6 ? QLatin1Char('[') + text + QLatin1Char(']') : text) +
           QLatin1Char(':') + QLatin1String(port);
}

} // namespace

// What a lookup's thread shares with the client: the client to hand the addresses to, cleared
// under the lock when the query is dropped, so a lookup that ends late reaches no one.
struct SntpClient::Lookup
{
    // Held by the lookup thread from reading `client` until its result is posted, and by Abandon
    // while it clears `client`.
    std::mutex mutex;
    SntpClient* client = nullptr;
};

std::optional<ServerAddress> ParseServerAddress(const QString& text, quint16 defaultPort)
{
    const QString trimmed = text.trimmed();
    QString host = trimmed;
    QString port;
    // A bracketed host may contain colons; the port, if any, must follow the ']' directly after
    // one colon, so "[::1]x" is refused.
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
    // "[]:123" and ":123" both leave an empty host and give no address.
    if (host.isEmpty())
        return std::nullopt;
    ServerAddress address{host, defaultPort};
    // A port is parsed only when one was split off; "[2001:db8::1]" and "2001:db8::1" both keep
    // `defaultPort`, and "host:0" or "host:70000" is refused.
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
    // Microseconds since the Unix epoch by the system clock, the default source of `m_utcNow`.
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

SntpClient::SntpClient(UtcClock utcNow, QObject* parent)
    : QObject(parent), m_utcNow(std::move(utcNow))
{
    // `m_timer` bounds the whole query, name lookup included; its timeout ends the query through
    // TimedOut.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer); // a coarse timer may end the wait 5 % early
    m_timer.setInterval(kTimeoutMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Guarded([this] { TimedOut(); }); });
    // `m_nextAddress` spaces out the attempts: each timeout sends to the next waiting address
    // while earlier ones stay open.
    m_nextAddress.setSingleShot(true);
    m_nextAddress.setTimerType(Qt::PreciseTimer);
    connect(&m_nextAddress, &QTimer::timeout, this, [this] { Guarded([this] { AskNext(); }); });
}

SntpClient::HostAddresses SntpClient::ResolveName(const QByteArray& name)
{
    return Resolve(name, false);
}

SntpClient::~SntpClient()
{
    Abandon();
}

void SntpClient::Query(const QString& server, Done done)
{
    // Any query still running is dropped without its callback being called.
    Abandon();
    m_done = std::move(done);
    const std::optional<ServerAddress> address = ParseServerAddress(server, kPort);
    if (!address) {
        // Reported from the event loop like every other outcome, never from inside this call.
        Later([this, server] { Fail(QStringLiteral("No server address in \"%1\"").arg(server)); });
        return;
    }
    m_port = address->port;
    m_timer.start(); // the name lookup counts toward the wait
    // A literal address resolves without blocking; only a name goes to the lookup thread.
    HostAddresses literal = Resolve(address->host.toUtf8(), true);
    if (!literal.addresses.empty()) {
        // Even a literal address is sent from the event loop, so `done` is never called before
        // Query returns.
        Later([this, addresses = std::move(literal.addresses)] { Send(addresses); });
        return;
    }
    LookUp(address->host);
}

void SntpClient::Abandon()
{
    // Raising the generation makes every callback queued by Later or by a lookup thread for the
    // old query return without effect.
    ++m_generation;
    if (m_lookup) {
        const std::lock_guard lock(m_lookup->mutex);
        m_lookup->client = nullptr;
    }
    m_lookup.reset();
    m_timer.stop();
    CloseSockets();
    m_done = nullptr;
}

void SntpClient::Later(std::function<void()> work)
{
    // The generation is captured now and compared when the call runs, so work queued for a query
    // that has since been dropped or replaced is skipped.
    QTimer::singleShot(0, this, [this, generation = m_generation, work = std::move(work)] {
        if (generation == m_generation)
            Guarded(work);
    });
}

void SntpClient::LookUp(const QString& host)
{
    // toAce turns an internationalised name into its ASCII form; a name it cannot convert gives an
    // empty result and the query fails.
    const QByteArray name = QUrl::toAce(host);
    if (name.isEmpty()) {
        Later([this, host] { Fail(QStringLiteral("No host name in \"%1\"").arg(host)); });
        return;
    }
    // The resolver may wait on a name server for many seconds: it waits on a thread of its
    // own, and hands the addresses back through the event loop.
    m_lookup = std::make_shared<Lookup>();
    m_lookup->client = this;
    try {
        // The thread holds its own copies of the shared Lookup and the resolver, so it never
        // touches the client directly while the client may be gone.
        std::thread([lookup = m_lookup, resolver = m_resolver, name, generation = m_generation] {
            const HostAddresses resolution = resolver(name);
            const std::lock_guard lock(lookup->mutex);
            SntpClient* client = lookup->client;
            if (!client)
                return;
            // Posting under the lock means Abandon cannot clear `client` between the check and the
            // post; the posted call still compares generations, since a newer query may have begun
            // by the time it runs.
            QMetaObject::invokeMethod(
                client,
                [client, generation, resolution] {
                    if (generation != client->m_generation)
                        return;
                    client->m_lookup.reset();
                    Guarded([&] {
                        if (resolution.addresses.empty())
                            client->Fail(resolution.error);
                        else
                            client->Send(resolution.addresses);
                    });
                },
                Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error& e) {
        // A thread that could not be started is reported as a network error through the event
        // loop.
        m_lookup.reset();
        Later([this, error = QString::fromLocal8Bit(e.what())] { Fail(error); });
    }
}

void SntpClient::Send(Addresses addresses)
{
    // The resolver was asked for no service, so each address gets the query's port here.
    for (sockaddr_storage& address : addresses)
        SetPort(address, m_port);
    m_waiting = std::move(addresses);
    m_unusable = 0;
    AskNext();
}

void SntpClient::AskNext()
{
    // Addresses are tried in the resolver's order; one whose socket or send fails is passed over
    // at once for the next.
    while (!m_waiting.empty()) {
        Attempt attempt;
        attempt.address = m_waiting.front();
        m_waiting.erase(m_waiting.begin());
        if (!SendRequest(attempt))
            continue;
        const std::size_t index = m_attempts.size();
        attempt.notifier = new QSocketNotifier(attempt.socket, QSocketNotifier::Read, this);
        connect(attempt.notifier, &QSocketNotifier::activated, this,
                [this, index] { Guarded([this, index] { ReadReplies(index); }); });
        m_attempts.push_back(attempt);
        // The remaining wait is shared out: with 4000 ms left and 3 addresses waiting, the next is
        // asked after 1000 ms.
        if (!m_waiting.empty())
            m_nextAddress.start(int(m_timer.remainingTime() / qint64(m_waiting.size() + 1)));
        return;
    }
    // Only when no address could be sent to does the query fail here, with the last send error;
    // otherwise the open attempts wait for a reply or the timeout.
    if (m_attempts.empty())
        Fail(m_sendError);
}

bool SntpClient::SendRequest(Attempt& attempt)
{
    attempt.socket =
        ::socket(attempt.address.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (attempt.socket < 0) {
        m_sendError = LastSystemError();
        return false;
    }
    // A fresh random value per attempt goes into the request and is handed to ParseReply with each
    // reply to match against.
    attempt.sent = QRandomGenerator::system()->generate64();
    const QByteArray request = sntp::Request(attempt.sent);
    // The send time is read just before sendto so that building the request does not count toward
    // the measured delay.
    attempt.sentAt = m_utcNow();
    // A send shorter than the request counts as a failure, and the socket is closed.
    if (::sendto(attempt.socket, request.constData(), size_t(request.size()), 0,
                 reinterpret_cast<const sockaddr*>(&attempt.address),
                 SizeOf(attempt.address)) == request.size())
        return true;
    const QString error = LastSystemError();
    m_sendError = AddressText(attempt.address) + QStringLiteral(": ") + error;
    ::close(attempt.socket);
    return false;
}

void SntpClient::ReadReplies(std::size_t index)
{
    // The socket is non-blocking, so the loop reads every queued datagram until recvfrom reports
    // that none is left; the bound on `index` ends the loop once Finish has cleared the attempts.
    while (index < m_attempts.size()) {
        const Attempt& attempt = m_attempts[index];
        char datagram[2048];
        sockaddr_storage sender = {};
        socklen_t senderSize = sizeof sender;
        const ssize_t size = ::recvfrom(attempt.socket, datagram, sizeof datagram, 0,
                                        reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (size < 0) {
            if (errno == EINTR)
                continue;
            return; // all read; an error report from the network does not end the wait either
        }
        // The arrival time is read before parsing so that parsing is not counted in the delay.
        const qint64 arrived = m_utcNow();
        // Only the address and port asked may answer.
        if (!SameEndpoint(sender, attempt.address))
            continue;
        const std::optional<sntp::Reply> reply =
            sntp::ParseReply(QByteArray(datagram, qsizetype(size)), attempt.sent);
        if (!reply) {
            ++m_unusable;
            continue; // a forged or unusable reply does not end the wait
        }
        const sntp::Measurement m = sntp::Measure(attempt.sentAt, sntp::FromNtp(reply->receive),
                                                  sntp::FromNtp(reply->transmit), arrived);
        SntpResult result;
        result.status = SntpResult::Status::Ok;
        result.offset = m.offset;
        result.delay = m.delay;
        // The server's time is the local arrival time corrected by the measured offset.
        result.serverTime = arrived + m.offset;
        Finish(result);
        return;
    }
}

void SntpClient::CloseSockets()
{
    m_nextAddress.stop();
    m_waiting.clear();
    for (Attempt& attempt : m_attempts) {
        // Disabling first stops any further activation of a notifier whose socket is about to be
        // closed.
        attempt.notifier->setEnabled(false);
        attempt.notifier->deleteLater(); // may be inside its own signal
        ::close(attempt.socket);
    }
    m_attempts.clear();
    m_sendError.clear();
}

void SntpClient::TimedOut()
{
    QStringList asked;
    for (const Attempt& attempt : m_attempts)
        asked << AddressText(attempt.address);
    // The whole wait in seconds; an interval of 3000 ms reads "3".
    const QString within = QString::number(m_timer.interval() / 1000.0);
    SntpResult result;
    // No attempt open at the timeout means the lookup had not finished, or had not yet handed back
    // its addresses.
    if (asked.isEmpty())
        result.error = QStringLiteral("the name was not looked up within %1 s").arg(within);
    else if (m_unusable == 0)
        result.error = QStringLiteral("no answer from %1 within %2 s")
                           .arg(asked.join(QStringLiteral(", ")), within);
    else
        result.error = QStringLiteral("no usable answer from %1 within %2 s (%3 unusable)")
                           .arg(asked.join(QStringLiteral(", ")), within)
                           .arg(m_unusable);
    Finish(result);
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
    // The callback is taken out before Abandon clears it, and called only after, so it may start a
    // new Query without that query being torn down.
    Done done = std::move(m_done);
    Abandon();
    if (done)
        done(result);
}

} // namespace quarvel
