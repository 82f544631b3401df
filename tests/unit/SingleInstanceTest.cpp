// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include "PrintTo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quarvel;

namespace {

// Where the lock goes when the session gives no runtime folder: a temporary folder and a cache
// folder of the test's own.
class SingleInstanceFolderTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QString temp = root.filePath(QStringLiteral("tmp"));
    QString cache = root.filePath(QStringLiteral("cache"));
    QString fallback = temp + QStringLiteral("/quarvel-%1").arg(::geteuid());
    // Stands for /run/user/<uid>; missing unless a test makes it, so that this machine's own
    // runtime folder plays no part.
    QString userRuntime = root.filePath(QStringLiteral("run-user"));
    QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    QByteArray savedTemp = qgetenv("TMPDIR");
    QByteArray savedCache = qgetenv("XDG_CACHE_HOME");

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(temp));
        ::chmod(QFile::encodeName(temp).constData(), 01777); // shared, like /tmp
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temp));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    }
    void TearDown() override
    {
        Restore("XDG_RUNTIME_DIR", savedRuntime);
        Restore("TMPDIR", savedTemp);
        Restore("XDG_CACHE_HOME", savedCache);
    }
    static void Restore(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QString Folder() const { return SingleInstance::DefaultFolder(userRuntime); }
    // A real folder (no link) of this user's that no one else may enter.
    static ::testing::AssertionResult IsPrivate(const QString& path)
    {
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return ::testing::AssertionFailure() << path.toStdString() << " is missing";
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
            return ::testing::AssertionFailure()
                   << path.toStdString() << " mode " << std::oct << st.st_mode << std::dec
                   << " owner " << st.st_uid;
        return ::testing::AssertionSuccess();
    }
};

} // namespace

TEST_F(SingleInstanceFolderTest, RuntimeFolderWhenTheSessionHasOne)
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.path()));
    EXPECT_EQ(Folder(), root.path());
}

// Copies started from su, cron or a terminal that drops the variable find the lock of the copy
// the session started: in the user's runtime folder, which the session's variable names.
TEST_F(SingleInstanceFolderTest, EveryEnvironmentFindsTheSameLockInTheUsersRuntimeFolder)
{
    ASSERT_TRUE(QDir().mkpath(userRuntime));
    ASSERT_TRUE(QFile::setPermissions(
        userRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString othersRuntime = root.filePath(QStringLiteral("run-other"));
    ASSERT_TRUE(QDir().mkpath(othersRuntime));
    const bool canGiveAway =
        ::chown(QFile::encodeName(othersRuntime).constData(), 65534, 65534) == 0;
    const struct
    {
        const char* environment;
        QByteArray variable; // null: unset
    } cases[] = {
        {"the session's", QFile::encodeName(userRuntime)},
        {"without the variable", QByteArray()},
        {"a folder that does not exist", QFile::encodeName(root.filePath(QStringLiteral("gone")))},
        {"another user's (su)", canGiveAway ? QFile::encodeName(othersRuntime) : QByteArray()},
    };
    SingleInstance running(userRuntime, QStringLiteral("Halcymoor"));
    ASSERT_TRUE(running.TryAcquire());
    for (const auto& c : cases) {
        Restore("XDG_RUNTIME_DIR", c.variable);
        EXPECT_EQ(Folder(), userRuntime) << c.environment;
        SingleInstance another(Folder(), QStringLiteral("Halcymoor"));
        EXPECT_FALSE(another.TryAcquire()) << c.environment;
    }
}

// A runtime folder that is not the user's alone is passed over like the variable's.
TEST_F(SingleInstanceFolderTest, AUserRuntimeFolderOthersMayWriteToIsPassedOver)
{
    ASSERT_TRUE(QDir().mkpath(userRuntime));
    ASSERT_EQ(::chmod(QFile::encodeName(userRuntime).constData(), 0777), 0);
    EXPECT_EQ(Folder(), fallback);
}

TEST_F(SingleInstanceFolderTest, WithoutRuntimeFolderAFolderOfTheUsersOwnInTemp)
{
    const QString folder = Folder();
    EXPECT_EQ(folder, fallback) << "never the shared temporary folder itself";
    EXPECT_TRUE(IsPrivate(folder));
    // Found again, as it is, by the next copy.
    EXPECT_EQ(Folder(), fallback);
}

TEST_F(SingleInstanceFolderTest, SecondCopyIsKeptOutThroughTheFallbackFolder)
{
    SingleInstance first(Folder(), QStringLiteral("Halcymoor"));
    SingleInstance second(Folder(), QStringLiteral("Halcymoor"));
    EXPECT_TRUE(first.TryAcquire());
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_TRUE(QFile::exists(fallback + QStringLiteral("/Halcymoor")));
}

// What someone else may have left under the fallback name in the shared temporary folder.
enum class Squat
{
    LinkToAnotherFolder,
    OpenToAll,
    OwnedByAnotherUser
};

class SquattedFallbackTest : public SingleInstanceFolderTest,
                             public ::testing::WithParamInterface<Squat>
{
protected:
    // Leaves the squat in place; false when this system cannot make it.
    bool MakeSquat()
    {
        const QByteArray path = QFile::encodeName(fallback);
        switch (GetParam()) {
        case Squat::LinkToAnotherFolder: {
            const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
            return ::mkdir(QFile::encodeName(elsewhere).constData(), 0700) == 0 &&
                   ::symlink(QFile::encodeName(elsewhere).constData(), path.constData()) == 0;
        }
        case Squat::OpenToAll:
            return ::mkdir(path.constData(), 0700) == 0 && ::chmod(path.constData(), 0777) == 0;
        case Squat::OwnedByAnotherUser:
            return ::mkdir(path.constData(), 0700) == 0 &&
                   ::chown(path.constData(), 65534, 65534) == 0;
        }
        return false;
    }
};

TEST_P(SquattedFallbackTest, IsPassedOverForAFolderInTheCache)
{
    if (GetParam() == Squat::OwnedByAnotherUser && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder another owner";
    ASSERT_TRUE(MakeSquat());
    const QString folder = Folder();
    EXPECT_NE(folder, fallback);
    EXPECT_EQ(folder, cache + QStringLiteral("/Quarvel"));
    EXPECT_TRUE(IsPrivate(folder));
}

INSTANTIATE_TEST_SUITE_P(Squats, SquattedFallbackTest,
                         ::testing::Values(Squat::LinkToAnotherFolder, Squat::OpenToAll,
                                           Squat::OwnedByAnotherUser));

TEST(SingleInstance, NoFolderMeansNoLockAndTheProgramRuns)
{
    SingleInstance first(QString(), QStringLiteral("Halcymoor"));
    SingleInstance second(QString(), QStringLiteral("Halcymoor"));
    EXPECT_TRUE(first.TryAcquire());
    EXPECT_TRUE(second.TryAcquire());
    EXPECT_FALSE(QFile::exists(QStringLiteral("Halcymoor"))) << "nothing in the working folder";
}
