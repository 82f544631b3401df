// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InstanceChannel.h"

#include "base/ErrorReport.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quarvel {
namespace {

// Connections the kernel queues until they are accepted (and counted against kMaxPeers).
constexpr int kBacklog = 32;

QString SocketPath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name + QStringLiteral(".socket"));
}

std::optional<sockaddr_un> UnixAddress(const QByteArray& path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

// The user on the other end of a connected local socket; -1 when it cannot be told.
uid_t PeerUid(int fd)
{
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return uid_t(-1);
    return credentials.uid;
}

// A listening socket at `path`, open to this user only. It is bound under a passing name in a
// folder of its own, closed to others, and then moved into place: it is never reachable with
// looser rights, and a socket left by a copy that has ended is replaced in one step. -1 on
// failure.
int ListenAt(const QString& folder, const QByteArray& path)
{
    QByteArray passing =
        QFile::encodeName(QDir(folder).filePath(QStringLiteral(".channel-XXXXXX")));
    if (!::mkdtemp(passing.data()))
        return -1;
    const QByteArray bound = passing + "/s";
    const std::optional<sockaddr_un> address = UnixAddress(bound);
    int fd = address ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0) : -1;
    if (fd >= 0 &&
        (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
         ::chmod(bound.constData(), S_IRWXU) != 0 || ::listen(fd, kBacklog) != 0 ||
         ::rename(bound.constData(), path.constData()) != 0)) {
        ::close(fd);
        fd = -1;
    }
    ::unlink(bound.constData()); // still there only when something failed
    ::rmdir(passing.constData());
    return fd;
}

} // namespace

// One accepted connection, until it has sent its line, gone, or run out of time. It reads no
// more than the request is long, so a talkative peer costs nothing.
class InstanceChannel::Peer final : public QObject
{
public:
    Peer(int fd, uid_t uid, InstanceChannel* channel)
        : QObject(channel), m_fd(fd), m_uid(uid), m_notifier(fd, QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this,
                [this, channel] { Guarded([&] { Read(channel); }); });
        QTimer::singleShot(kRequestTimeoutMs, this,
                           [this, channel] { Guarded([&] { channel->Drop(this); }); });
    }
    ~Peer() override { Close(); }

    uid_t Uid() const { return m_uid; }

    // False when it was closed already.
    bool Close()
    {
        if (m_fd < 0)
            return false;
        m_notifier.setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
        return true;
    }

    void Read(InstanceChannel* channel)
    {
        const qsizetype limit = qsizetype(std::strlen(kShowRequest));
        while (m_received.size() < limit && !m_received.contains('\n')) {
            char chunk[64];
            const ssize_t got = ::recv(m_fd, chunk, size_t(limit - m_received.size()), 0);
            if (got > 0) {
                m_received.append(chunk, got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;          // the rest of the line is still on its way
            channel->Drop(this); // gone before the line ended
            return;
        }
        const qsizetype end = m_received.indexOf('\n');
        channel->Heard(this, end < 0 ? m_received : m_received.left(end + 1));
    }

private:
    int m_fd;
    uid_t m_uid;
    QSocketNotifier m_notifier;
    QByteArray m_received;
};

bool InstanceChannel::AskToShow(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return false;
    const std::optional<sockaddr_un> address =
        UnixAddress(QFile::encodeName(SocketPath(folder, name)));
    if (!address)
        return false;
    // Never waits: a running copy too busy to take the call is left alone.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const size_t length = std::strlen(kShowRequest);
    const bool sent =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
        ::send(fd, kShowRequest, length, MSG_NOSIGNAL) == ssize_t(length);
    ::close(fd);
    return sent;
}

bool InstanceChannel::IsShowRequest(const QByteArray& received, uid_t peerUid)
{
    return peerUid == ::geteuid() && received == kShowRequest;
}

InstanceChannel::InstanceChannel(const QString& folder, const QString& name, QObject* parent)
    : QObject(parent)
{
    if (folder.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(SocketPath(folder, name));
    if (!UnixAddress(path))
        return;
    m_fd = ListenAt(folder, path);
    if (m_fd < 0)
        return;
    m_path = path;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this,
            [this] { Guarded([this] { Accept(); }); });
}

InstanceChannel::~InstanceChannel()
{
    if (m_fd < 0)
        return;
    m_notifier->setEnabled(false);
    ::close(m_fd);
    ::unlink(m_path.constData());
}

void InstanceChannel::Accept()
{
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                RestAfterFailedAccept();
            return; // none left, or none to be had now
        }
        const uid_t uid = PeerUid(fd);
        if (uid != ::geteuid() || m_peers >= kMaxPeers) {
            ::close(fd);
            continue;
        }
        ++m_peers;
        Peer* peer = new Peer(fd, uid, this);
        peer->Read(this); // the line may be here already
    }
}

// The connection stays queued and the socket readable, so the notifier would fire at every pass
// of the event loop until a descriptor is free again.
void InstanceChannel::RestAfterFailedAccept()
{
    m_notifier->setEnabled(false);
    QTimer::singleShot(kAcceptRetryMs, this, [this] { m_notifier->setEnabled(true); });
}

void InstanceChannel::Heard(Peer* peer, const QByteArray& line)
{
    const uid_t uid = peer->Uid();
    Drop(peer);
    if (IsShowRequest(line, uid))
        emit ShowRequested();
}

void InstanceChannel::Drop(Peer* peer)
{
    if (!peer->Close())
        return;
    --m_peers;
    peer->deleteLater();
}

} // namespace quarvel
