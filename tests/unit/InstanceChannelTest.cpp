#include "platform/InstanceChannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quarvel {
namespace {

void RunEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Connects to the channel's socket like any other local program would and sends `bytes`.
bool SendRaw(const QString& path, const QByteArray& bytes)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool sent =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    ::close(fd);
    return sent;
}

TEST(InstanceChannel, OnlyTheFixedLineOfThisUserIsTheRequest)
{
    const uid_t me = ::geteuid();
    const struct
    {
        QByteArray received;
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

class InstanceChannelTest : public ::testing::Test
{
protected:
    QTemporaryDir folder; // mode 0700, as the lock's folder is
    QString socket = QDir(folder.path()).filePath(QStringLiteral("Halcymoor.socket"));
};

TEST_F(InstanceChannelTest, SecondStartsRequestReachesTheRunningCopyEachTime)
{
    EXPECT_FALSE(InstanceChannel::AskToShow(folder.path(), QStringLiteral("Halcymoor")))
        << "no copy listens yet";
    // A socket left behind by a copy that was killed does not keep the next one deaf.
    QFile stale(socket);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    InstanceChannel channel(folder.path(), QStringLiteral("Halcymoor"));
    ASSERT_TRUE(channel.IsListening());
    QSignalSpy shown(&channel, &InstanceChannel::ShowRequested);
    for (int start = 1; start <= 2; ++start) {
        EXPECT_TRUE(InstanceChannel::AskToShow(folder.path(), QStringLiteral("Halcymoor")));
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
    for (const QByteArray& junk : {QByteArray("quit\n"), QByteArray("show main window"),
                                   QByteArray(4096, 'x'), QByteArray("show main windowshow\n")})
        EXPECT_TRUE(SendRaw(socket, junk));
    RunEventsFor(300);
    EXPECT_EQ(shown.size(), 0);
    // The channel still listens after the junk.
    EXPECT_TRUE(InstanceChannel::AskToShow(folder.path(), QStringLiteral("Halcymoor")));
    for (int i = 0; i < 100 && shown.isEmpty(); ++i)
        RunEventsFor(10);
    EXPECT_EQ(shown.size(), 1);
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
    ASSERT_EQ(::chmod(QFile::encodeName(socket).constData(), 0777), 0);
    QSignalSpy shown(&channel, &InstanceChannel::ShowRequested);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool sent = ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
                          InstanceChannel::AskToShow(folder.path(), QStringLiteral("Halcymoor"));
        ::_exit(sent ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0)
        RunEventsFor(10);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not even send";
    RunEventsFor(300);
    EXPECT_EQ(shown.size(), 0);
}

TEST(InstanceChannel, NoFolderNoChannel)
{
    InstanceChannel channel(QString(), QStringLiteral("Halcymoor"));
    EXPECT_FALSE(channel.IsListening());
    EXPECT_FALSE(InstanceChannel::AskToShow(QString(), QStringLiteral("Halcymoor")));
}

} // namespace
} // namespace quarvel
