#include "platform/InstanceChannel.h"

#include "base/ErrorReport.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quarvel {
namespace {

// A peer that connects but never finishes its line is dropped after this long.
constexpr int kRequestTimeoutMs = 2000;

QString SocketPath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name + QStringLiteral(".socket"));
}

// The user on the other end of a connected local socket; -1 when it cannot be told.
uid_t PeerUid(qintptr fd)
{
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return uid_t(-1);
    return credentials.uid;
}

} // namespace

bool InstanceChannel::AskToShow(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(SocketPath(folder, name));
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // Never waits: a running copy too busy to take the call is left alone.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const size_t length = std::strlen(kShowRequest);
    const bool sent =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, kShowRequest, length, MSG_NOSIGNAL) == ssize_t(length);
    ::close(fd);
    return sent;
}

bool InstanceChannel::IsShowRequest(const QByteArray& received, uid_t peerUid)
{
    return peerUid == ::geteuid() && received == kShowRequest;
}

InstanceChannel::InstanceChannel(const QString& folder, const QString& name, QObject* parent)
    : QObject(parent), m_server(new QLocalServer(this))
{
    if (folder.isEmpty())
        return;
    const QString path = SocketPath(folder, name);
    QLocalServer::removeServer(path); // left by a copy that has ended: we hold the lock now
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path))
        return;
    connect(m_server, &QLocalServer::newConnection, this,
            [this] { Guarded([this] { Accept(); }); });
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::IsListening() const
{
    return m_server->isListening();
}

void InstanceChannel::Accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const uid_t peer = PeerUid(socket->socketDescriptor());
        if (peer != ::geteuid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, peer] { Guarded([&] { Read(socket, peer); }); });
        if (socket->bytesAvailable() > 0)
            Read(socket, peer);
    }
}

void InstanceChannel::Read(QLocalSocket* socket, uid_t peerUid)
{
    const qint64 limit = qint64(std::strlen(kShowRequest));
    if (!socket->canReadLine() && socket->bytesAvailable() < limit)
        return; // the rest of the line is still on its way
    const QByteArray line = socket->readLine(limit + 1);
    socket->abort();
    socket->deleteLater();
    if (IsShowRequest(line, peerUid))
        emit ShowRequested();
}

} // namespace quarvel
