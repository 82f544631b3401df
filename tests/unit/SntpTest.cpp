// SPDX-License-Identifier: GPL-3.0-or-later
#include "timesync/SntpClient.h"
#include "timesync/SntpPacket.h"

#include "FakeSntpServer.h"
#include "PrintTo.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>

using namespace quarvel;

namespace {

// ---- the message --------------------------------------------------------------------------

TEST(SntpPacketTest, NtpTimestampsRoundTripAcrossTheEras)
{
    // Each row pairs a Unix time in microseconds with the seconds field it must get in the 64-bit
    // NTP timestamp, its high 32 bits. NTP counts from 1900, so Unix zero is already 2208988800
    // seconds in.
    const struct
    {
        qint64 unixMicros;
        quint64 ntpSeconds;
    } cases[] = {
        {0, Q_UINT64_C(2208988800)},
        {Q_INT64_C(1735689600123456), Q_UINT64_C(3944678400)}, // 2025-01-01
        {Q_INT64_C(2085978496) * 1000000, 0},                  // 2036-02-07 06:28:16
        {Q_INT64_C(2085978496) * 1000000 + 1500000, 1},        // the next era
    };
    // In the third row, 2085978496 + 2208988800 = 4294967296 = 2^32, so the 32-bit seconds field
    // wraps to 0, and 1.5 s later it reads 1. FromNtp must still bring both back to the later era,
    // not to 1900.
    for (const auto& c : cases) {
        const sntp::NtpTime ntp = sntp::ToNtp(c.unixMicros);
        EXPECT_EQ(ntp >> 32, c.ntpSeconds) << c.unixMicros;
        // Up to 1 µs of error is allowed because the fraction counts in units of 2^-32 s, and one
        // microsecond is not a whole number of them.
        EXPECT_LE(std::llabs(sntp::FromNtp(ntp) - c.unixMicros), 1) << c.unixMicros;
    }
    // The low 32 bits hold the fraction of a second in units of 2^-32, so 500000 µs is exactly
    // 2^31.
    EXPECT_EQ(sntp::ToNtp(500000) & 0xFFFFFFFFu, Q_UINT64_C(0x80000000)) << "half a second";
}

TEST(SntpPacketTest, RequestIsAVersion4ClientMessageCarryingItsTransmitTime)
{
    // The transmit time is arbitrary here; what matters is that it lands in the last 8 bytes,
    // where a reply's originate time is matched against it.
    const QByteArray request = sntp::Request(Q_UINT64_C(0x0123456789ABCDEF));
    ASSERT_EQ(request.size(), 48);
    // The first byte packs leap into the top 2 bits, version into the next 3 and mode into the low
    // 3: 0<<6 | 4<<3 | 3 = 0x23.
    EXPECT_EQ(quint8(request[0]), 0x23); // leap 0, version 4, mode 3
    EXPECT_EQ(request.mid(40).toHex(), QByteArray("0123456789abcdef"));
    EXPECT_EQ(request.mid(1, 39), QByteArray(39, '\0'));
}

// The four arguments are client send, server receive, server send and client receive, all in µs.
// offset = ((t2-t1)+(t3-t4))/2 and delay = (t4-t1)-(t3-t2). Here (10040000+9960000)/2 = 10000000
// and 82000-2000 = 80000.
TEST(SntpPacketTest, OffsetAndDelayOfOneExchange)
{
    // Server 10 s ahead, 40 ms each way, 2 ms inside the server.
    const sntp::Measurement m = sntp::Measure(1000000, 11040000, 11042000, 1082000);
    EXPECT_EQ(m.offset, 10000000);
    EXPECT_EQ(m.delay, 80000);
    // Server behind, asymmetric numbers.
    const sntp::Measurement behind = sntp::Measure(5000000, 3500100, 3500300, 5000600);
    // (-1499900 + -1500300)/2 = -1500100 for the offset, and 600-200 = 400 for the delay.
    EXPECT_EQ(behind.offset, -1500100);
    EXPECT_EQ(behind.delay, 400);
}

// A sound reply to a request with transmit time kSent, and the ways to spoil it.
constexpr sntp::NtpTime kSent = Q_UINT64_C(0xDEADBEEF12345678);

// The fake server answers a real request carrying kSent, so its reply echoes kSent as the
// originate time and passes every check by default.
QByteArray SoundReply()
{
    FakeSntpServer server;
    return server.SoundReply(sntp::Request(kSent));
}

// One way to break a sound reply: rule names it in failure messages, and mangle edits the bytes in
// place.
struct Spoiled
{
    const char* rule;
    FakeSntpServer::Mangle mangle;
};

// Offsets follow the 48-byte header: 0 holds leap, version and mode, and 1 the stratum. 4–7 and
// 8–11 hold root delay and dispersion in 16.16 fixed point. 24–31, 32–39 and 40–47 hold the
// originate, receive and transmit times, so flipping a bit of byte 31 breaks the match with kSent.
const Spoiled kSpoiled[] = {
    {"shorter than 48 bytes", [](QByteArray& r) { r.chop(1); }},
    {"another originate time", [](QByteArray& r) { r[31] = char(r[31] ^ 1); }},
    {"client mode", [](QByteArray& r) { r[0] = char((r[0] & ~7) | 3); }},
    {"broadcast mode", [](QByteArray& r) { r[0] = char((r[0] & ~7) | 5); }},
    {"version 2", [](QByteArray& r) { r[0] = char((r[0] & ~0x38) | 2 << 3); }},
    {"version 5", [](QByteArray& r) { r[0] = char((r[0] & ~0x38) | 5 << 3); }},
    {"unsynchronised (leap 3)", [](QByteArray& r) { r[0] = char(r[0] | 0xC0); }},
    {"stratum 0 (kiss of death)", [](QByteArray& r) { r[1] = 0; }},
    {"stratum 16", [](QByteArray& r) { r[1] = 16; }},
    {"zero receive time", [](QByteArray& r) { r.replace(32, 8, QByteArray(8, '\0')); }},
    {"zero transmit time", [](QByteArray& r) { r.replace(40, 8, QByteArray(8, '\0')); }},
    {"root delay + dispersion 16 s",
     [](QByteArray& r) {
         // 0x00080000 in 16.16 fixed point is 8 s, so delay plus dispersion reaches 16 s, which
         // must be refused.
         r.replace(4, 4, QByteArray::fromHex("00080000"));
         r.replace(8, 4, QByteArray::fromHex("00080000"));
     }},
    {"negative root delay",
     [](QByteArray& r) { r.replace(4, 4, QByteArray::fromHex("ffff0000")); }},
};

TEST(SntpPacketTest, ASoundReplyIsAcceptedAndEachBrokenRuleRejectsIt)
{
    const QByteArray sound = SoundReply();
    // A reply is judged only against the transmit time the client itself sent, here kSent.
    const std::optional<sntp::Reply> reply = sntp::ParseReply(sound, kSent);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->stratum, 2);
    EXPECT_NE(reply->transmit, 0u);

    // Bytes past the 48-byte header are ignored, so the longer datagram still parses.
    QByteArray longer = sound + QByteArray(20, 'x'); // an authenticator may follow
    EXPECT_TRUE(sntp::ParseReply(longer, kSent));
    // Version 3 is accepted, while 2 and 5 are refused in kSpoiled.
    QByteArray version3 = sound;
    version3[0] = char((version3[0] & ~0x38) | 3 << 3);
    EXPECT_TRUE(sntp::ParseReply(version3, kSent));
    // 0x0007ffff is 8 s less 1/65536 s, so with 8 s of dispersion the sum is one unit under 16 s
    // and passes.
    QByteArray almost16 = sound;
    almost16.replace(4, 4, QByteArray::fromHex("0007ffff"));
    almost16.replace(8, 4, QByteArray::fromHex("00080000"));
    EXPECT_TRUE(sntp::ParseReply(almost16, kSent)) << "just under 16 s";

    // Each spoiling starts from a fresh copy of the sound reply, so only one rule is broken at a
    // time.
    for (const Spoiled& s : kSpoiled) {
        QByteArray spoiled = sound;
        s.mangle(spoiled);
        EXPECT_FALSE(sntp::ParseReply(spoiled, kSent)) << s.rule;
    }
    EXPECT_FALSE(sntp::ParseReply(QByteArray(), kSent));
}

// ---- the server address -------------------------------------------------------------------

TEST(ServerAddressTest, HostPortAndIpv6Forms)
{
    // Each row holds the text given, the host expected (nullptr when the text must be refused) and
    // the port. 123 is the default passed in for text that names none.
    const struct
    {
        const char* text;
        const char* host; // nullptr: refused
        quint16 port;
    } cases[] = {
        {"pool.ntp.org", "pool.ntp.org", 123},
        {"  time.example  ", "time.example", 123},
        {"127.0.0.1:12345", "127.0.0.1", 12345},
        {"::1", "::1", 123},
        {"fe80::1:2", "fe80::1:2", 123},
        {"[::1]", "::1", 123},
        {"[::1]:4123", "::1", 4123},
        {"", nullptr, 0},
        {"   ", nullptr, 0},
        {":123", nullptr, 0},
        {"host:", nullptr, 0},
        {"host:0", nullptr, 0},
        {"host:65536", nullptr, 0},
        {"host:12x", nullptr, 0},
        {"[::1", nullptr, 0},
        {"[::1]x", nullptr, 0},
        {"[]:123", nullptr, 0},
    };
    for (const auto& c : cases) {
        // A bare address with colons, such as fe80::1:2, is taken whole as the host with the
        // default port; only brackets let an IPv6 address carry a port. Ports must be all digits
        // within 1–65535. An empty host, empty brackets or anything but a port after the closing
        // bracket is refused.
        const auto address = ParseServerAddress(QString::fromLatin1(c.text), 123);
        if (!c.host) {
            EXPECT_FALSE(address) << c.text;
            continue;
        }
        ASSERT_TRUE(address) << c.text;
        EXPECT_EQ(address->host, QString::fromLatin1(c.host)) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
    }
}

// ---- the client against a server on loopback ----------------------------------------------

class SntpClientTest : public ::testing::Test
{
protected:
    FakeSntpServer server;
    SntpClient client;
    // Filled by the callback, and reset by Start so that each query's outcome is seen fresh.
    std::optional<SntpResult> result;
    // Never reset, so a second outcome for one query shows up as an extra count.
    int answers = 0;

    // Every test here sends to this server, so nothing can be tested if it failed to bind.
    void SetUp() override { ASSERT_TRUE(server.IsListening()); }

    void Start(const QString& address)
    {
        result.reset();
        client.Query(address, [this](const SntpResult& r) {
            result = r;
            ++answers;
        });
    }
    // Queries the fake server and waits for the outcome.
    SntpResult Ask(const QString& address)
    {
        Start(address);
        // Checked straight after Query, so an outcome delivered from inside the call is caught.
        EXPECT_FALSE(result) << "answers from the event loop, not from the call";
        EXPECT_TRUE(RunEventsUntil([&] { return result.has_value(); }, 10000));
        // value_or gives a default SntpResult when no outcome came in 10 s, so the caller's own
        // checks fail rather than the optional throwing.
        return result.value_or(SntpResult{});
    }
    SntpResult Ask() { return Ask(server.Server()); }
};

// Skews run from zero to 90000 s ahead (90000000000 µs). Offset and serverTime are each held
// within 20 ms of the skew, serverTime measured against the system clock read before and after.
TEST_F(SntpClientTest, MeasuresTheServersOffset)
{
    const struct
    {
        qint64 skew;
    } cases[] = {{0}, {-1500000}, {7000}, {Q_INT64_C(90000000000)}};
    for (const auto& c : cases) {
        server.skewMicros = c.skew;
        const qint64 before = SntpClient::SystemUtcMicroseconds();
        const SntpResult r = Ask();
        const qint64 after = SntpClient::SystemUtcMicroseconds();
        ASSERT_EQ(r.status, SntpResult::Status::Ok) << c.skew;
        EXPECT_LT(std::llabs(r.offset - c.skew), 20000) << c.skew;
        EXPECT_GE(r.delay, 0) << c.skew;
        EXPECT_LT(r.delay, 200000) << c.skew;
        EXPECT_GE(r.serverTime, before + c.skew - 20000) << c.skew;
        EXPECT_LE(r.serverTime, after + c.skew + 20000) << c.skew;
    }
    // Four queries and four requests: each query sent exactly one request to a prompt server.
    EXPECT_EQ(server.requests, 4);
}

TEST_F(SntpClientTest, EachUnusableReplyIsNoAnswer)
{
    // The short timeout keeps the thirteen spoiled cases quick, since each one ends in NoAnswer
    // once the timeout runs out.
    client.SetTimeoutMs(300);
    for (const Spoiled& s : kSpoiled) {
        server.mangle = s.mangle;
        const SntpResult r = Ask();
        EXPECT_EQ(r.status, SntpResult::Status::NoAnswer) << s.rule;
    }
}

TEST_F(SntpClientTest, AnUnusableReplyDoesNotEndTheWaitForAGoodOne)
{
    // A forger's guess, or a server's refusal, must not stop the real answer from counting.
    server.skewMicros = 3000000;
    for (const Spoiled& s : kSpoiled) {
        // With a decoy set, a spoiled reply comes alongside the sound one. The client must drop it
        // and keep waiting, so the offset still matches the 3 s skew.
        server.decoy = s.mangle;
        const SntpResult r = Ask();
        ASSERT_EQ(r.status, SntpResult::Status::Ok) << s.rule;
        EXPECT_LT(std::llabs(r.offset - server.skewMicros), 20000) << s.rule;
    }
}

TEST_F(SntpClientTest, OnlyTheAddressAndPortAskedMayAnswer)
{
    client.SetTimeoutMs(500);
    // The reply comes from a port other than the one asked, so it must be refused. Switching it
    // back shows the same client and server otherwise succeed.
    server.fromOtherPort = true;
    EXPECT_EQ(Ask().status, SntpResult::Status::NoAnswer);
    server.fromOtherPort = false;
    EXPECT_EQ(Ask().status, SntpResult::Status::Ok);
}

TEST_F(SntpClientTest, ALateReplyAfterTheTimeoutIsIgnored)
{
    client.SetTimeoutMs(300);
    // The reply is held 600 ms, twice the timeout, so NoAnswer comes first. The next 700 ms of
    // events let the reply land, and answers staying at 1 shows it was not reported again.
    server.delayMs = 600;
    EXPECT_EQ(Ask().status, SntpResult::Status::NoAnswer);
    RunEventsUntil([] { return false; }, 700); // the late reply arrives now
    EXPECT_EQ(answers, 1) << "one outcome per query";
    EXPECT_EQ(server.requests, 1);
}

TEST_F(SntpClientTest, NoReplyEndsAfterFiveSecondsWithoutFreezingTheEventLoop)
{
    // With the reply emptied the client gets nothing usable, so only the default timeout of about
    // five seconds ends the query.
    server.mangle = [](QByteArray& r) { r.clear(); };
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(Ask().status, SntpResult::Status::NoAnswer);
    EXPECT_GE(timer.elapsed(), 4900);
    EXPECT_LT(timer.elapsed(), 7000);
    // The 100 ms ticker should fire roughly 50 times during a five-second wait; 20 is the lower
    // bar.
    EXPECT_GE(ticks, 20) << "other timers ran during the wait"; // a frozen loop gives at most one
}

TEST_F(SntpClientTest, UnresolvableOrEmptyServerIsANetworkError)
{
    // Empty text, a name under the reserved .invalid domain and a port above 65535 each fail
    // before any answer could come. The error must quote the text asked.
    for (const char* text : {"", "no-such-host.invalid", "host:99999"}) {
        const SntpResult r = Ask(QString::fromLatin1(text));
        EXPECT_EQ(r.status, SntpResult::Status::NetworkError) << text;
        EXPECT_FALSE(r.error.isEmpty()) << text;
        EXPECT_TRUE(r.error.contains(QString::fromLatin1(text))) << r.error.toStdString();
    }
}

TEST_F(SntpClientTest, ANewQueryAbandonsThePreviousOne)
{
    // The 200 ms delay keeps the first query pending when Ask starts the second. Its callback must
    // stay silent even after 400 ms more, when its reply would have arrived.
    server.delayMs = 200;
    int first = 0;
    client.Query(server.Server(), [&](const SntpResult&) { ++first; });
    EXPECT_EQ(Ask().status, SntpResult::Status::Ok);
    RunEventsUntil([] { return false; }, 400);
    EXPECT_EQ(first, 0);
}

// A name with several addresses: each is asked in turn within the one timeout, and an earlier
// one may still answer while a later one is asked. The first address here swallows datagrams.
TEST_F(SntpClientTest, ASilentAddressGivesWayToTheNextWithinTheOneTimeout)
{
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress(QStringLiteral("127.0.0.2")), server.Port()));
    FakeSntpServer late(QHostAddress(QStringLiteral("127.0.0.3")), server.Port());
    ASSERT_TRUE(late.IsListening());
    late.delayMs = 900;
    late.skewMicros = 7000000;
    server.skewMicros = 3000000;
    const auto resolveTo = [&](std::initializer_list<const char*> hosts) {
        // Replaces name resolution with a fixed, ordered list of IPv4 addresses whose ports stay
        // zero. The expected error below shows the port taken from the name is the one used.
        client.SetResolver([hosts = std::vector<const char*>(hosts)](const QByteArray&) {
            SntpClient::HostAddresses found;
            for (const char* host : hosts) {
                sockaddr_in v4 = {};
                v4.sin_family = AF_INET;
                ::inet_pton(AF_INET, host, &v4.sin_addr);
                sockaddr_storage address = {};
                // Each address is copied into a sockaddr_storage, the form HostAddresses holds for
                // either family.
                std::memcpy(&address, &v4, sizeof v4);
                found.addresses.push_back(address);
            }
            return found;
        });
    };
    const QString name = QStringLiteral("dual.test:%1").arg(server.Port());
    client.SetTimeoutMs(1500);
    const struct
    {
        std::initializer_list<const char*> hosts;
        SntpResult::Status status;
        qint64 skew; // whose answer counts
    } cases[] = {
        {{"127.0.0.2", "127.0.0.1"}, SntpResult::Status::Ok, 3000000},
        {{"127.0.0.3", "127.0.0.2"}, SntpResult::Status::Ok, 7000000}, // late, but in time
        {{"127.0.0.2", "127.0.0.2"}, SntpResult::Status::NoAnswer, 0},
    };
    for (const auto& c : cases) {
        resolveTo(c.hosts);
        QElapsedTimer timer;
        timer.start();
        const SntpResult r = Ask(name);
        // All addresses share the one 1.5 s timeout: two silent addresses at 1.5 s each would pass
        // 2.5 s.
        EXPECT_LT(timer.elapsed(), 2500) << *c.hosts.begin();
        ASSERT_EQ(r.status, c.status) << *c.hosts.begin() << ": " << r.error.toStdString();
        if (c.status == SntpResult::Status::Ok) {
            // The fake server stamps its late reply when it sends it: half its delay is offset.
            EXPECT_LT(std::llabs(r.offset - c.skew), 600000) << *c.hosts.begin();
        } else {
            // Lists each address asked with its port, then the timeout in seconds, so 1500 ms
            // reads 1.5 s.
            EXPECT_EQ(r.error,
                      QStringLiteral("no answer from 127.0.0.2:%1, 127.0.0.2:%1 within 1.5 s")
                          .arg(server.Port()));
        }
    }
    EXPECT_TRUE(silent.hasPendingDatagrams()) << "the silent address was asked first";
}

// A time server on every loopback address at once, so that a name may resolve to either family.
class SntpLookupTest : public ::testing::Test
{
protected:
    // QHostAddress::Any binds dual-stack in Qt, so IPv4 and IPv6 loopback both reach this one
    // port.
    FakeSntpServer server{QHostAddress::Any};

    void SetUp() override
    {
        // Skipped rather than failed where the dual-stack bind is not possible.
        if (!server.IsListening())
            GTEST_SKIP() << "no dual-stack socket here";
    }
    QString At(const char* host) const
    {
        return QStringLiteral("%1:%2").arg(QLatin1String(host)).arg(server.Port());
    }
};

TEST_F(SntpLookupTest, NamesAndLiteralsOfEitherFamilyReachTheServer)
{
    // The IPv4-mapped form goes out on an IPv6 socket, and its answer still counts as from
    // the address asked.
    for (const char* host : {"localhost", "127.0.0.1", "[::ffff:127.0.0.1]"}) {
        SntpClient client;
        std::optional<SntpResult> result;
        client.Query(At(host), [&](const SntpResult& r) { result = r; });
        EXPECT_FALSE(result) << host;
        ASSERT_TRUE(RunEventsUntil([&] { return result.has_value(); })) << host;
        EXPECT_EQ(result->status, SntpResult::Status::Ok)
            << host << ": " << result->error.toStdString();
    }
}

TEST_F(SntpLookupTest, AQueryDroppedDuringItsLookupNeverAnswers)
{
    // The lookup's thread may end before or after the query is dropped; either way the
    // dropped query stays silent and nothing touches a client that is gone.
    enum class Drop
    {
        Abandon,
        NewQuery,
        Destroy
    };
    for (const Drop drop : {Drop::Abandon, Drop::NewQuery, Drop::Destroy}) {
        // Twenty rounds per way of dropping, since whether the lookup's thread ends before or
        // after the drop varies between runs.
        for (int round = 0; round < 20; ++round) {
            auto client = std::make_unique<SntpClient>();
            int dropped = 0;
            std::optional<SntpResult> second;
            // "localhost" is a name, so this query goes through a lookup, and the drop below comes
            // while the lookup may still be running.
            client->Query(At("localhost"), [&](const SntpResult&) { ++dropped; });
            if (drop == Drop::Abandon)
                client->Abandon();
            else if (drop == Drop::NewQuery)
                client->Query(At("127.0.0.1"), [&](const SntpResult& r) { second = r; });
            else
                client.reset();
            if (drop == Drop::NewQuery) {
                // With NewQuery the second query, to a literal, must still succeed while the first
                // callback stays silent.
                ASSERT_TRUE(RunEventsUntil([&] { return second.has_value(); }));
                EXPECT_EQ(second->status, SntpResult::Status::Ok);
            }
            // 30 ms of events give the abandoned lookup time to hand back, and its result must be
            // thrown away.
            RunEventsUntil([] { return false; }, 30); // the lookup hands back meanwhile
            EXPECT_EQ(dropped, 0) << int(drop) << " round " << round;
            // After Destroy there is no client; in the other two ways it must no longer be busy.
            if (client) {
                EXPECT_FALSE(client->IsBusy());
            }
        }
    }
}

TEST(SntpClientIpv6Test, BracketedAddressWithPort)
{
    // Bound to ::1 only, and skipped where there is no IPv6 loopback.
    FakeSntpServer server(QHostAddress::LocalHostIPv6);
    if (!server.IsListening())
        GTEST_SKIP() << "no IPv6 loopback here";
    SntpClient client;
    std::optional<SntpResult> result;
    client.Query(server.Server(), [&](const SntpResult& r) { result = r; });
    ASSERT_TRUE(RunEventsUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->status, SntpResult::Status::Ok);
    // Server() writes the IPv6 address in brackets with the port, the same text the query above
    // used.
    EXPECT_TRUE(server.Server().startsWith(QLatin1String("[::1]:")));
}

} // namespace
