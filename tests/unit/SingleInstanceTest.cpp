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
    EXPECT_EQ(SingleInstance::DefaultFolder(), root.path());
}

TEST_F(SingleInstanceFolderTest, WithoutRuntimeFolderAFolderOfTheUsersOwnInTemp)
{
    const QString folder = SingleInstance::DefaultFolder();
    EXPECT_EQ(folder, fallback) << "never the shared temporary folder itself";
    EXPECT_TRUE(IsPrivate(folder));
    // Found again, as it is, by the next copy.
    EXPECT_EQ(SingleInstance::DefaultFolder(), fallback);
}

TEST_F(SingleInstanceFolderTest, SecondCopyIsKeptOutThroughTheFallbackFolder)
{
    SingleInstance first(SingleInstance::DefaultFolder(), QStringLiteral("Halcymoor"));
    SingleInstance second(SingleInstance::DefaultFolder(), QStringLiteral("Halcymoor"));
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
    if (!MakeSquat())
        GTEST_SKIP() << "cannot make the squatted folder here (needs root for another owner)";
    const QString folder = SingleInstance::DefaultFolder();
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
