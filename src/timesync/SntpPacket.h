// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// The SNTP message (RFC 4330): building a client request and checking a server's reply.
// Pure functions over bytes, so that any reply from the network can be fed to them.
namespace quarvel::sntp {

constexpr int kMessageSize = 48;

// An NTP timestamp: seconds since 1900 in the high 32 bits, the fraction in the low 32.
using NtpTime = quint64;

// Microseconds since 1970-01-01 UTC to an NTP timestamp and back. Timestamps whose top bit is
// clear are read as the era that begins in 2036.
NtpTime ToNtp(qint64 unixMicroseconds);
qint64 FromNtp(NtpTime time);

// A client request (version 4, mode 3) carrying `transmit` as its transmit time. A random
// value serves: the server copies it back as the originate time, and only the one who sent it
// knows it.
QByteArray Request(NtpTime transmit);

// What a usable reply tells.
struct Reply
{
    NtpTime receive = 0;  // T2: the request reached the server
    NtpTime transmit = 0; // T3: the reply left the server
    int stratum = 0;
};

// The reply, when it is a usable answer to the request that carried `sent`: at least 48 bytes,
// originate time equal to `sent`, server mode, version 3 or 4, a synchronised server (leap
// indicator not 3, stratum 1 to 15), receive and transmit times set, and root delay plus root
// dispersion under 16 seconds. Anything else gives nothing.
std::optional<Reply> ParseReply(QByteArrayView data, NtpTime sent);

// Clock offset (server minus local) and round-trip delay, from the four times of one exchange
// in microseconds: t1 request sent, t2 request received, t3 reply sent, t4 reply received.
struct Measurement
{
    qint64 offset = 0;
    qint64 delay = 0;
};
Measurement Measure(qint64 t1, qint64 t2, qint64 t3, qint64 t4);

} // namespace quarvel::sntp
