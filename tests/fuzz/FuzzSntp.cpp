// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the SNTP reply check: the first 8 bytes are the transmit time the
// request carried, the rest is the datagram. The check may not crash, and what it accepts must
// keep every rule of a usable reply.
#include "timesync/SntpPacket.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return 0;
    quarvel::sntp::NtpTime sent = 0;
    for (int i = 0; i < 8; ++i)
        sent = sent << 8 | data[i];
    const QByteArray datagram(reinterpret_cast<const char*>(data + 8), qsizetype(size - 8));
    const auto reply = quarvel::sntp::ParseReply(datagram, sent);
    if (!reply)
        return 0;
    const auto byte = [&](int i) { return quint8(datagram[i]); };
    const int mode = byte(0) & 7;
    const int version = (byte(0) >> 3) & 7;
    const bool originateIsSent =
        datagram.mid(24, 8) == QByteArray(reinterpret_cast<const char*>(data), 8);
    if (datagram.size() < 48 || mode != 4 || (version != 3 && version != 4) || byte(0) >> 6 == 3 ||
        byte(1) < 1 || byte(1) > 15 || reply->receive == 0 || reply->transmit == 0 ||
        !originateIsSent)
        std::abort();
    // The exchange's arithmetic on whatever times were accepted (UBSan watches for overflow).
    const qint64 t1 = quarvel::sntp::FromNtp(sent);
    const auto m = quarvel::sntp::Measure(t1, quarvel::sntp::FromNtp(reply->receive),
                                          quarvel::sntp::FromNtp(reply->transmit), t1 + 1000);
    // A time inside the two eras read (1968 to 2104) round-trips to the microsecond.
    constexpr qint64 kFirst = (Q_INT64_C(1) << 31) - Q_INT64_C(2208988800);
    constexpr qint64 kEnd = kFirst + (Q_INT64_C(1) << 32);
    const qint64 time = t1 + m.offset;
    if (time >= kFirst * 1000000 && time < kEnd * 1000000 &&
        std::llabs(quarvel::sntp::FromNtp(quarvel::sntp::ToNtp(time)) - time) > 1)
        std::abort();
    return 0;
}
