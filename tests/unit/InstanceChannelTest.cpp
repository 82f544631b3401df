// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InstanceChannel.h"

#include "RunEvents.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>
#include <ctime>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quarvel {
namespace {

// Connects to the channel's socket like any other local program would and sends `bytes`.
bool SendRaw(const QString& path, const QByteArray& bytes)
{
    // Zeroed first, because memcpy copies the name without its terminating NUL and the rest of
    // sun_path has to supply it.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The send counts only if connect succeeds and a single send writes every byte. MSG_NOSIGNAL
    // makes a closed peer return an error instead of raising SIGPIPE in the test process.
    const bool sent =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    ::close(fd);
    // The descriptor is closed whatever happened, so the channel sees end of stream right after
    // the bytes.
    return sent;
}

// The pure check takes the received bytes and the peer's uid. Only the exact line with one
// trailing newline from this effective user counts. A missing newline, a doubled line, a different
// case, a bare newline or no bytes are each refused.
TEST(InstanceChannel, OnlyTheFixedLineOfThisUserIsTheRequest)
{
    const uid_t me = ::geteuid();
    const struct
    {
        QByteArray received;
        // me + 1 stands for any other user.
        uid_t peer;
        bool expected;
    } cases[] = {{"show main window\n", me, true},
                 {"show main window\n", me + 1, false},
                 {"show main window", me, false},
                 {"show main window\nshow main window\n", me, false},
                 {"SHOW MAIN WINDOW\n", me, false},
                 {"\n", me, false},
                 {"", me, false}};
    for (const auto& c : cases)
        EXPECT_EQ(InstanceChannel::IsShowRequest(c.received, c.peer), c.expected)
            << c.received.constData() << " from " << c.peer;
}

// Each test gets a fresh temporary folder that goes away with the fixture, so a socket from one
// test never meets the next.
class InstanceChannelTest : public ::testing::Test
{
protected:
    QTemporaryDir folder; // mode 0700, as the lock's folder is
    // The tests reach the channel through this path directly: the folder, then the name with
    // ".socket".
    QString socket = QDir(folder.path()).filePath(QStringLiteral("Halcymoor.socket"));
};

TEST_F(InstanceChannelTest, SecondStartsRequestReachesTheRunningCopyEachTime)
{
    // Before any channel exists, asking must report failure.
    EXPECT_FALSE(InstanceChannel::AskToShow(folder.path(), QStringLiteral("Halcymoor")))
        << "no copy listens yet";
    // A socket left behind by a copy that was killed does not keep the next one deaf.
    QFile stale(socket);
    // This is an empty regular file, not a socket, standing where the channel wants its socket.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    InstanceChannel channel(folder.path(), QStringLiteral("Halcymoor"));
    ASSERT_TRUE(channel.IsListening());
    QSignalSpy shown(&channel, &InstanceChannel::ShowRequested);
    // The loop asks twice to show that a first request leaves the channel able to accept a second.
    for (int start = 1; start <= 2; ++start) {
        EXPECT_TRUE(InstanceChannel::AskToShow(folder.path(), QStringLiteral("Halcymoor")));
        // This polls up to 100 × 10 ms and stops as soon as the count reaches `start`. A slow
        // machine gets up to a second, and a fast one leaves early.
        for (int i = 0; i < 100 && shown.size() < start; ++i)
            RunEventsFor(10);
        EXPECT_EQ(shown.size(), start);
    }
}

TEST_F(InstanceChannelTest, AnythingElseIsIgnored)
{
    InstanceChannel channel(folder.path(), QStringLiteral("Halcymoor"));
    ASSERT_TRUE(channel.IsListening());
    QSignalSpy shown(&channel, &InstanceChannel::ShowRequested);
    // Each is wrong in its own way: another command, the line without its newline, 4096 bytes with
    // no newline, and extra text before the newline.
    for (const QByteArray& junk : {QByteArray("quit\n"), QByteArray("show main window"),
                                   QByteArray(4096, 'x'), QByteArray("show main windowshow\n")})
        EXPECT_TRUE(SendRaw(socket, junk));
    // A fixed wait, since nothing is expected to arrive.
    RunEventsFor(300);
    EXPECT_EQ(shown.size(), 0);
    // The channel still listens after the junk.
    EXPECT_TRUE(InstanceChannel::AskToShow(folder.path(), QStringLiteral("Halcymoor")));
    for (int i = 0; i < 100 && shown.isEmpty(); ++i)
        RunEventsFor(10);
    EXPECT_EQ(shown.size(), 1);
}

// A local connection that has sent `bytes` and stays open; -1 when it could not connect.
int OpenPeer(const QString& path, const QByteArray& bytes = {})
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // SOCK_CLOEXEC keeps the peer's descriptor out of any program the test process execs.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // With empty `bytes`, send returns 0, which equals the size, so a silent peer still comes back
    // open.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) != bytes.size()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The other end has closed: end of stream, or a reset when it left data unread.
bool HungUp(int fd)
{
    char byte = 0;
    // MSG_DONTWAIT makes a peer that is open but quiet give EAGAIN rather than block the test.
    const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    // 0 is an orderly close. Any other error, such as a reset, also means the channel let go.
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

TEST_F(InstanceChannelTest, SilentOrEndlessPeersNeitherFreezeNorBlockIt)
{
    InstanceChannel channel(folder.path(), QStringLiteral("Halcymoor"));
    ASSERT_TRUE(channel.IsListening());
    QSignalSpy shown(&channel, &InstanceChannel::ShowRequested);
    // More peers than it holds: some say nothing, some half a line, and none hangs up.
    std::vector<int> peers;
    for (int i = 0; i < InstanceChannel::kMaxPeers + 4; ++i) {
        // Even indices send nothing and odd ones send half the request without a newline.
        peers.push_back(OpenPeer(socket, i % 2 ? QByteArray("show main") : QByteArray()));
        ASSERT_GE(peers.back(), 0);
    }
    QElapsedTimer loop;
    loop.start();
    RunEventsFor(300);
    // If the channel blocked reading a silent or half-line peer, RunEventsFor(300) would overrun
    // the one-second bound.
    EXPECT_LT(loop.elapsed(), 1000) << "the event loop was held";
    // Exactly kMaxPeers are held at once. The four extra are not counted.
    EXPECT_EQ(channel.PeerCount(), InstanceChannel::kMaxPeers);
    EXPECT_EQ(shown.size(), 0);

    // Each is dropped after the time for one line; the one past the limit at once.
    EXPECT_TRUE(HungUp(peers.back())) << "turned away";
    // This waits up to 3 s for the per-line timeout to drop every held peer.
    for (int i = 0; i < 300 && channel.PeerCount() > 0; ++i)
        RunEventsFor(10);
    EXPECT_EQ(channel.PeerCount(), 0);
    // peers.front() sent nothing, and peers[1] sent "show main".
    EXPECT_TRUE(HungUp(peers.front())) << "dropped";
    EXPECT_TRUE(HungUp(peers[1])) << "dropped with half a line";
    for (int fd : peers)
        ::close(fd);

    // A request sent in pieces is still one request.
    const int slow = OpenPeer(socket, "show main ");
    ASSERT_GE(slow, 0);
    // The 50 ms pause lets the channel read the first piece on its own before the rest arrives.
    RunEventsFor(50);
    EXPECT_EQ(::send(slow, "window\n", 7, MSG_NOSIGNAL), 7);
    for (int i = 0; i < 100 && shown.isEmpty(); ++i)
        RunEventsFor(10);
    EXPECT_EQ(shown.size(), 1);
    ::close(slow);
}

// Runs the event loop as the program does, waiting for events, and gives the CPU time it took.
double CpuMsOfEventsFor(int ms)
{
    const auto cpu = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        // Thread CPU time in ms. For example, 2 s and 500000 ns give 2000 + 0.5 = 2000.5.
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    };
    const double before = cpu();
    // A real QEventLoop sleeps while idle, so the CPU time it uses reflects how busy the loop is
    // rather than the wall time.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return cpu() - before;
}

TEST_F(InstanceChannelTest, NoDescriptorLeftNeitherSpinsTheLoopNorLosesTheRequest)
{
    InstanceChannel channel(folder.path(), QStringLiteral("Halcymoor"));
    ASSERT_TRUE(channel.IsListening());
    QSignalSpy shown(&channel, &InstanceChannel::ShowRequested);
    // The request is sent before descriptors run out, so it waits on the socket unaccepted.
    const int peer = OpenPeer(socket, InstanceChannel::kShowRequest);
    ASSERT_GE(peer, 0);

    // Every descriptor below a lowered limit taken, so the request cannot be accepted.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    // The soft limit is lowered to 256 so that filling the table takes few calls.
    tight.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> taken;
    // dup until it fails, taking every free descriptor below the limit.
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
        taken.push_back(fd);
    // errno is saved at once, before later calls can overwrite it.
    const int full = errno;
    const double cpuMs = CpuMsOfEventsFor(400);
    // Descriptors are released and the limit restored before any ASSERT, because a failing ASSERT
    // returns early and would leave the process starved.
    for (int fd : taken)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    // EMFILE proves the descriptor table really was full.
    ASSERT_EQ(full, EMFILE);
    // A loop woken again and again by the unaccepted connection would use most of the 400 ms.
    EXPECT_LT(cpuMs, 100) << "the loop spun on the waiting connection";
    EXPECT_EQ(shown.size(), 0);

    // Once descriptors are free, the waiting request is heard.
    for (int i = 0; i < 300 && shown.isEmpty(); ++i)
        RunEventsFor(10);
    EXPECT_EQ(shown.size(), 1);
    ::close(peer);
}

TEST_F(InstanceChannelTest, TheSocketIsThisUsersOnlyAndGoesWithTheChannel)
{
    {
        InstanceChannel channel(folder.path(), QStringLiteral("Halcymoor"));
        ASSERT_TRUE(channel.IsListening());
        struct stat info = {};
        // lstat examines the socket entry itself. The mask 0777 keeps only the permission bits,
        // and 0700 means owner only.
        ASSERT_EQ(::lstat(QFile::encodeName(socket).constData(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // Hidden and system entries are listed too, so any extra file in the folder would show.
        EXPECT_EQ(
            QDir(folder.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("Halcymoor.socket")})
            << "nothing else left beside it";
    }
    // Once the channel is gone, its socket file is gone as well, and asking fails.
    EXPECT_FALSE(QFile::exists(socket));
    EXPECT_FALSE(InstanceChannel::AskToShow(folder.path(), QStringLiteral("Halcymoor")));
}

TEST_F(InstanceChannelTest, AnotherUsersRequestIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to speak as another user";
    // Here the folder lets others in, so only the peer check stands between them and the copy.
    ASSERT_TRUE(QFile::setPermissions(
        folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                           QFileDevice::ReadOther | QFileDevice::ExeOther));
    InstanceChannel channel(folder.path(), QStringLiteral("Halcymoor"));
    ASSERT_TRUE(channel.IsListening());
    // The socket is opened to everyone as well.
    ASSERT_EQ(::chmod(QFile::encodeName(socket).constData(), 0777), 0);
    QSignalSpy shown(&channel, &InstanceChannel::ShowRequested);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed before the user, because once root is given up the group can no
        // longer be changed. _exit skips the test framework's teardown in the child.
        const bool sent = ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
                          InstanceChannel::AskToShow(folder.path(), QStringLiteral("Halcymoor"));
        ::_exit(sent ? 0 : 1);
    }
    int status = 0;
    // WNOHANG polling keeps events running, so the channel can accept and read the child's
    // connection meanwhile.
    while (::waitpid(child, &status, WNOHANG) == 0)
        RunEventsFor(10);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit status 0 means the send succeeded, so any refusal has to come from the peer check.
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not even send";
    RunEventsFor(300);
    EXPECT_EQ(shown.size(), 0);
}

TEST(InstanceChannel, NoFolderNoChannel)
{
    // An empty folder gives no socket path.
    InstanceChannel channel(QString(), QStringLiteral("Halcymoor"));
    EXPECT_FALSE(channel.IsListening());
    EXPECT_FALSE(InstanceChannel::AskToShow(QString(), QStringLiteral("Halcymoor")));
}

} // namespace
} // namespace quarvel
