// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/socket.h>

class QSocketNotifier;

namespace quarvel {

// A server as the user typed it: "host", "host:port", "IPv6", "[IPv6]" or "[IPv6]:port".
struct ServerAddress
{
    QString host;
    quint16 port = 0;
};
// The host and port of `text` (trimmed); `defaultPort` when none is given; nothing when the
// text is empty or its port is not a number from 1 to 65535.
std::optional<ServerAddress> ParseServerAddress(const QString& text, quint16 defaultPort);

// The result of one query.
struct SntpResult
{
    enum class Status
    {
        Ok,
        NoAnswer,     // nothing usable came within the timeout
        NetworkError, // the name did not resolve, or the socket failed
    };
    Status status = Status::NoAnswer;
    // The server's time at the moment the reply came in, corrected by half the round trip
    // (microseconds since 1970 UTC); with Ok only.
    qint64 serverTime = 0;
    // Server minus local clock and the round-trip delay, in microseconds; with Ok only.
    qint64 offset = 0;
    qint64 delay = 0;
    QString error; // what went wrong, for NetworkError and NoAnswer
};

// An SNTP client that never blocks: a query runs in the event loop and ends in its callback,
// exactly once, after the answer, an error or the timeout. One query at a time; a new one
// abandons the one before (its callback is not called). A name is looked up on a thread of its
// own; a literal address is used as it stands. A name with several addresses has them asked in
// turn within the one timeout, each while the ones before it may still answer, so a silent
// path (an IPv6 route that swallows datagrams) does not hide the server.
class SntpClient final : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kPort = 123;
    static constexpr int kTimeoutMs = 5000;
    using UtcClock = std::function<qint64()>; // microseconds since 1970 UTC
    using Done = std::function<void(const SntpResult&)>;
    // The addresses of a host name in the order to ask them, or why there are none.
    struct HostAddresses
    {
        std::vector<sockaddr_storage> addresses;
        QString error;
    };
    // Looks a name up; runs on a thread of its own and may block.
    using Resolver = std::function<HostAddresses(const QByteArray& name)>;

    // The system clock in microseconds since 1970 UTC.
    static qint64 SystemUtcMicroseconds();
    // The system's resolver: the UDP addresses of IPv4 and IPv6 in its order.
    static HostAddresses ResolveName(const QByteArray& name);

    explicit SntpClient(UtcClock utcNow = &SystemUtcMicroseconds, QObject* parent = nullptr);
    ~SntpClient() override;

    void SetTimeoutMs(int ms) { m_timer.setInterval(ms); }
    // Where names are looked up from the next query on; ResolveName unless set.
    void SetResolver(Resolver resolver) { m_resolver = std::move(resolver); }
    // Asks the server `server` (see ParseServerAddress; port 123 unless given).
    void Query(const QString& server, Done done);
    void Abandon();
    bool IsBusy() const { return bool(m_done); }
    // Now by the clock the offsets are measured against.
    qint64 UtcNow() const { return m_utcNow(); }

private:
    struct Lookup;
    using Addresses = std::vector<sockaddr_storage>;
    // One address asked: its socket, and what its reply must match.
    struct Attempt
    {
        int socket = -1;
        QSocketNotifier* notifier = nullptr;
        sockaddr_storage address = {};
        quint64 sent = 0;
        qint64 sentAt = 0;
    };

    void Later(std::function<void()> work);
    void LookUp(const QString& host);
    void Send(Addresses addresses);
    // Asks the next address that takes the request; the one after it follows when this one's
    // share of the time left has passed.
    void AskNext();
    // Sends the request to the attempt's address on a socket of its own; false, with the reason
    // kept, when that cannot be done.
    bool SendRequest(Attempt& attempt);
    void ReadReplies(std::size_t attempt);
    void CloseSockets();
    void Finish(const SntpResult& result);
    void Fail(const QString& error);
    void TimedOut();

    UtcClock m_utcNow;
    Resolver m_resolver = &ResolveName;
    QTimer m_timer;
    QTimer m_nextAddress;
    Done m_done;
    // The name lookup under way, shared with the thread that waits for it.
    std::shared_ptr<Lookup> m_lookup;
    quint16 m_port = kPort;
    Addresses m_waiting; // not asked yet, with their port
    std::vector<Attempt> m_attempts;
    QString m_sendError; // why the last address that could not be asked could not
    int m_unusable = 0;  // replies that came but did not count
    // Counts queries, so that a lookup or a queued step of an abandoned query is ignored.
    quint64 m_generation = 0;
};

} // namespace quarvel
