// Where the user's files go: the program's own folder under the user's configuration folder,
// made when missing; the program folder only when that cannot be made.
#include "platform/Folders.h"

#include "PrintTo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace quarvel {
namespace {

// Sets or removes an environment variable for the life of the object.
class ScopedEnv final
{
public:
    ScopedEnv(const char* name, const std::optional<QString>& value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qEnvironmentVariable(name);
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            qputenv(m_name, m_old->toLocal8Bit());
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<QString> m_old;
};

TEST(DataFolder, IsTheProgramsOwnFolderMadeWithItsParents)
{
    QTemporaryDir temp;
    const QString home = temp.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    QFile blocker(temp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    struct Case
    {
        const char* what;
        std::optional<QString> xdgConfigHome;
        QString expected;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME unset, no ~/.config yet", std::nullopt,
         home + QStringLiteral("/.config/Quarvel/")},
        {"XDG_CONFIG_HOME empty", QString(), home + QStringLiteral("/.config/Quarvel/")},
        {"XDG_CONFIG_HOME relative is ignored", QStringLiteral("relative/config"),
         home + QStringLiteral("/.config/Quarvel/")},
        {"XDG_CONFIG_HOME naming folders that do not exist",
         temp.filePath(QStringLiteral("a/b/config")),
         temp.filePath(QStringLiteral("a/b/config/Quarvel/"))},
        {"XDG_CONFIG_HOME with a trailing slash",
         temp.filePath(QStringLiteral("c")) + QLatin1Char('/'),
         temp.filePath(QStringLiteral("c/Quarvel/"))},
        {"cannot be made: a file is in the way", temp.filePath(QStringLiteral("file/config")),
         ProgramFolder() + QLatin1Char('/')},
    };
    const ScopedEnv homeEnv("HOME", home);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(DataFolder(), c.expected);
        EXPECT_TRUE(QFileInfo(c.expected).isDir());
        EXPECT_EQ(DataFolderProblem(), QString()) << "both folders are writable here";
    }
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config/alarms.ini")));
}

TEST(DataFolder, WithoutAHomeTheProgramFolderServes)
{
    const ScopedEnv home("HOME", QString());
    const ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(DataFolder(), ProgramFolder() + QLatin1Char('/'));
}

} // namespace
} // namespace quarvel
