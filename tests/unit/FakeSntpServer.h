// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "timesync/SntpClient.h"
#include "timesync/SntpPacket.h"

#include "RunEvents.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <functional>
#include <memory>

namespace quarvel {

// A time server on loopback that answers as a test tells it: by default a sound reply with
// the real time moved by `skewMicros`. Only for tests; the real thing is chronyd.
class FakeSntpServer final
{
public:
    // Turns the sound reply into the one sent; may empty it to send nothing.
    using Mangle = std::function<void(QByteArray& reply)>;

    qint64 skewMicros = 0;
    int delayMs = 0; // the reply leaves this long after the request came
    bool fromOtherPort = false;
    Mangle mangle;
    Mangle decoy; // when set, a reply spoiled by it goes out just before the real one
    int requests = 0;

    // On `port` of `address`; any free port for 0.
    explicit FakeSntpServer(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0)
    {
        m_ok = m_socket.bind(address, port) && m_other.bind(address, 0);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] { Serve(); });
    }

    bool IsListening() const { return m_ok; }
    quint16 Port() const { return m_socket.localPort(); }
    QString Server() const
    {
        const QHostAddress a = m_socket.localAddress();
        const QString host = a.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QStringLiteral("[%1]").arg(a.toString())
                                 : a.toString();
        return QStringLiteral("%1:%2").arg(host).arg(Port());
    }

    // A sound reply to `request` with this server's clock at T2 and T3.
    QByteArray SoundReply(const QByteArray& request) const
    {
        QByteArray reply(sntp::kMessageSize, '\0');
        reply[0] = char(0 << 6 | 4 << 3 | 4);     // no leap warning, version 4, server
        reply[1] = 2;                             // stratum
        reply[6] = 0x01;                          // root delay 1/256 s (bytes 4..7, 16.16)
        reply[10] = 0x01;                         // root dispersion 1/256 s
        reply.replace(24, 8, request.mid(40, 8)); // originate = the request's transmit
        const qint64 now = SntpClient::SystemUtcMicroseconds() + skewMicros;
        Put(reply, 32, sntp::ToNtp(now));
        Put(reply, 40, sntp::ToNtp(now));
        return reply;
    }

    static void Put(QByteArray& data, int at, sntp::NtpTime value)
    {
        for (int i = 0; i < 8; ++i)
            data[at + i] = char(quint8(value >> (56 - 8 * i)));
    }

private:
    void Serve()
    {
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram request = m_socket.receiveDatagram();
            ++requests;
            const QHostAddress to = request.senderAddress();
            const quint16 port = request.senderPort();
            const QByteArray data = request.data();
            QTimer::singleShot(delayMs, &m_socket, [this, data, to, port] {
                if (decoy) {
                    QByteArray spoiled = SoundReply(data);
                    decoy(spoiled);
                    m_socket.writeDatagram(spoiled, to, port);
                }
                QByteArray reply = SoundReply(data);
                if (mangle)
                    mangle(reply);
                if (!reply.isEmpty())
                    (fromOtherPort ? m_other : m_socket).writeDatagram(reply, to, port);
            });
        }
    }

    QUdpSocket m_socket;
    QUdpSocket m_other;
    bool m_ok = false;
};

} // namespace quarvel
