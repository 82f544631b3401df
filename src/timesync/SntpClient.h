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
    QString error; // what went wrong, for NetworkError
};

// An SNTP client that never blocks: a query runs in the event loop and ends in its callback,
// exactly once, after the answer, an error or the timeout. One query at a time; a new one
// abandons the one before (its callback is not called). A name is looked up on a thread of its
// own; a literal address is used as it stands.
class SntpClient final : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kPort = 123;
    static constexpr int kTimeoutMs = 5000;
    using UtcClock = std::function<qint64()>; // microseconds since 1970 UTC
    using Done = std::function<void(const SntpResult&)>;

    // The system clock in microseconds since 1970 UTC.
    static qint64 SystemUtcMicroseconds();

    explicit SntpClient(UtcClock utcNow = &SystemUtcMicroseconds, QObject* parent = nullptr);
    ~SntpClient() override;

    void SetTimeoutMs(int ms) { m_timer.setInterval(ms); }
    // Asks the server `server` (see ParseServerAddress; port 123 unless given).
    void Query(const QString& server, Done done);
    void Abandon();
    bool IsBusy() const { return bool(m_done); }
    // Now by the clock the offsets are measured against.
    qint64 UtcNow() const { return m_utcNow(); }

private:
    struct Lookup;
    using Addresses = std::vector<sockaddr_storage>;

    void Later(std::function<void()> work);
    void LookUp(const QString& host);
    void Send(Addresses addresses);
    void ReadReplies();
    void CloseSocket();
    void Finish(const SntpResult& result);
    void Fail(const QString& error);

    UtcClock m_utcNow;
    QTimer m_timer;
    Done m_done;
    // The name lookup under way, shared with the thread that waits for it.
    std::shared_ptr<Lookup> m_lookup;
    quint16 m_port = kPort;
    sockaddr_storage m_address = {}; // asked, with its port
    int m_socket = -1;
    QSocketNotifier* m_notifier = nullptr;
    quint64 m_sent = 0;
    qint64 m_sentAt = 0;
    // Counts queries, so that a lookup or a queued step of an abandoned query is ignored.
    quint64 m_generation = 0;
};

} // namespace quarvel
