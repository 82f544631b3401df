// SPDX-License-Identifier: GPL-3.0-or-later
#include "timesync/SntpPacket.h"

namespace quarvel::sntp {

namespace {

// 1900-01-01 to 1970-01-01.
constexpr qint64 kUnixEpochInNtp = Q_INT64_C(2208988800);
// One NTP era, 2^32 seconds; FromNtp adds it to a timestamp whose top bit is clear, so such a
// timestamp counts from 2036 rather than 1900.
constexpr qint64 kEraSeconds = Q_INT64_C(1) << 32;
constexpr qint64 kMicrosPerSecond = 1000000;
// 16 seconds in the 16.16 fixed-point form of root delay and root dispersion.
constexpr quint64 kSixteenSecondsFixed = quint64(16) << 16;

// Byte offsets of the fields within the 48-byte message, matching the layout Request writes and
// ParseReply reads.
enum Offsets : int
{
    kRootDelay = 4,
    kRootDispersion = 8,
    kOriginate = 24,
    kReceive = 32,
    kTransmit = 40,
};

// Big-endian read of four bytes from `at`; there is no bounds check, so ParseReply rejects
// messages shorter than kMessageSize before any field is read.
quint32 Read32(QByteArrayView data, int at)
{
    const auto byte = [&](int i) { return quint32(quint8(data[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

NtpTime Read64(QByteArrayView data, int at)
{
    return NtpTime(Read32(data, at)) << 32 | Read32(data, at + 4);
}

// Writes the timestamp most significant byte first, in network order, over bytes `at` to `at + 7`.
void Write64(QByteArray& data, int at, NtpTime value)
{
    for (int i = 0; i < 8; ++i)
        data[at + i] = char(quint8(value >> (56 - 8 * i)));
}

} // namespace

// For -1 microsecond, C++ division gives seconds 0 and micros -1; the correction makes them
// seconds -1 and micros 999999, so the fraction never goes negative.
NtpTime ToNtp(qint64 unixMicroseconds)
{
    qint64 seconds = unixMicroseconds / kMicrosPerSecond;
    qint64 micros = unixMicroseconds % kMicrosPerSecond;
    if (micros < 0) { // before 1970: the fraction still counts forward
        micros += kMicrosPerSecond;
        --seconds;
    }
    // Only the low 32 bits of the seconds are kept, so a time after 2036 wraps into the next era;
    // FromNtp reads it back there through kEraSeconds.
    const quint64 ntpSeconds = quint64(seconds + kUnixEpochInNtp) & 0xFFFFFFFFu;
    // Scales microseconds to a 2^32 fraction and truncates: 500000 gives 2^31. The shifted value
    // stays under 2^52, so it cannot overflow.
    const quint64 fraction = (quint64(micros) << 32) / kMicrosPerSecond;
    return ntpSeconds << 32 | fraction;
}

qint64 FromNtp(NtpTime time)
{
    qint64 seconds = qint64(time >> 32);
    if (!(seconds & 0x80000000))
        seconds += kEraSeconds; // past 2036-02-07
    const quint64 fraction = time & 0xFFFFFFFFu;
    // Adds half a unit (2^31) before the shift, so the result rounds to the nearest microsecond:
    // fraction 2^31 gives exactly 500000.
    const qint64 micros = qint64((fraction * kMicrosPerSecond + (quint64(1) << 31)) >> 32);
    return (seconds - kUnixEpochInNtp) * kMicrosPerSecond + micros;
}

QByteArray Request(NtpTime transmit)
{
    QByteArray data(kMessageSize, '\0');
    // Leap indicator in the top two bits, version in the next three, mode in the low three; every
    // other byte stays zero.
    data[0] = char(0 << 6 | 4 << 3 | 3); // no leap warning, version 4, client
    Write64(data, kTransmit, transmit);
    return data;
}

std::optional<Reply> ParseReply(QByteArrayView data, NtpTime sent)
{
    if (data.size() < kMessageSize)
        return std::nullopt;
    const int first = quint8(data[0]);
    const int leap = first >> 6;
    const int version = (first >> 3) & 7;
    const int mode = first & 7;
    const int stratum = quint8(data[1]);
    // Mode 4 is a server reply. Leap indicator 3 and a stratum outside 1 to 15 both mark a server
    // that is not synchronised.
    if (mode != 4 || (version != 3 && version != 4) || leap == 3 || stratum < 1 || stratum > 15)
        return std::nullopt;
    // The originate field must echo the transmit time this client sent; a reply to any other
    // request fails here.
    if (Read64(data, kOriginate) != sent)
        return std::nullopt;
    // Both fields are 16.16 fixed point. Adding them as 64-bit values keeps the sum from wrapping.
    const quint64 rootDistance =
        quint64(Read32(data, kRootDelay)) + quint64(Read32(data, kRootDispersion));
    if (rootDistance >= kSixteenSecondsFixed)
        return std::nullopt;
    Reply reply;
    reply.receive = Read64(data, kReceive);
    reply.transmit = Read64(data, kTransmit);
    reply.stratum = stratum;
    if (reply.receive == 0 || reply.transmit == 0)
        return std::nullopt;
    return reply;
}

Measurement Measure(qint64 t1, qint64 t2, qint64 t3, qint64 t4)
{
    // With t1=0, t2=1100, t3=1200, t4=400 the offset is (1100+800)/2=950 and the delay is
    // 400-100=300. The integer division truncates toward zero.
    return {((t2 - t1) + (t3 - t4)) / 2, (t4 - t1) - (t3 - t2)};
}

} // namespace quarvel::sntp
