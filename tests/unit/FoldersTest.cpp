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
#include <utility>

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

// The program's data: beside the executable first (the build folder, a copied program folder),
// then share/quarvel of an installed tree; when neither holds any, both are named.
TEST(ProgramDataFolder, BesideTheProgramFirstThenTheInstalledFolder)
{
    struct Case
    {
        const char* what;
        QStringList beside;    // data beside the executable
        QStringList installed; // data in the installed data folder
        bool expectInstalled;
    };
    const Case cases[] = {
        {"build folder", {"skins/Gold/skin.ini", "Sounds/Chime.wav", "TimeZones.ini"}, {}, false},
        {"copied folder with only its sounds", {"Sounds/Chime.wav"}, {}, false},
        {"installed", {}, {"skins/Gold/skin.ini", "Calendars/Paper/config.ini"}, true},
        {"a copy beside an installed tree keeps its own",
         {"skins/Gold/skin.ini"},
         {"skins/Gold/skin.ini"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        const QString program = root.filePath(QStringLiteral("usr/lib/quarvel"));
        const QString installed =
            QDir::cleanPath(program + QLatin1Char('/') + QStringLiteral(QUARVEL_DATA_FROM_PROGRAM));
        ASSERT_TRUE(installed.startsWith(root.path())) << installed.toStdString();
        ASSERT_TRUE(QDir().mkpath(program));
        for (const auto& [folder, files] :
             {std::pair(program, c.beside), std::pair(installed, c.installed)}) {
            for (const QString& file : files) {
                const QString path = folder + QLatin1Char('/') + file;
                ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            }
        }
        const QString expected = c.expectInstalled ? installed : program;
        EXPECT_EQ(ProgramDataFolder(program), expected);
        EXPECT_EQ(ProgramDataProblem(program), QString());
        const ProgramPaths paths = ProgramPaths::From(program);
        EXPECT_EQ(paths.skins, expected + QStringLiteral("/skins/"));
        EXPECT_EQ(paths.calendars, expected + QStringLiteral("/Calendars/"));
        EXPECT_EQ(paths.chime, expected + QStringLiteral("/Sounds/Chime.wav"));
        EXPECT_EQ(paths.root + QStringLiteral("TimeZones.ini"),
                  expected + QStringLiteral("/TimeZones.ini"));
        EXPECT_EQ(paths.soundLibrary, program + QStringLiteral("/libSound.so"))
            << "the modules stay with the executable";
    }
}

TEST(ProgramDataFolder, NeitherFolderHoldingDataNamesBoth)
{
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("opt/lib/quarvel"));
    ASSERT_TRUE(QDir().mkpath(program));
    const QString installed =
        QDir::cleanPath(program + QLatin1Char('/') + QStringLiteral(QUARVEL_DATA_FROM_PROGRAM));
    // An empty installed folder holds nothing either.
    ASSERT_TRUE(QDir().mkpath(installed));
    EXPECT_EQ(ProgramDataFolder(program), program);
    const QString problem = ProgramDataProblem(program);
    EXPECT_TRUE(problem.contains(QStringLiteral("«%1»").arg(program))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("«%1»").arg(installed))) << problem.toStdString();
}

} // namespace
} // namespace quarvel
