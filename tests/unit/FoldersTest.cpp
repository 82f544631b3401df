// SPDX-License-Identifier: GPL-3.0-or-later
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

#include <sys/stat.h>
#include <unistd.h>

namespace quarvel {
namespace {

// Sets or removes an environment variable for the life of the object.
class ScopedEnv final
{
public:
    // A std::nullopt value removes the variable, while an empty QString sets it to an empty
    // string; the tests below rely on that difference, for example to give HOME an empty value.
    ScopedEnv(const char* name, const std::optional<QString>& value) : m_name(name)
    {
        // Only a variable that is set is remembered, so the destructor can tell one that was set
        // to an empty string, and is put back empty, from one that was unset, and is removed
        // again.
        if (qEnvironmentVariableIsSet(name))
            m_old = qEnvironmentVariable(name);
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    // The variable is restored when the object leaves scope, so a failed ASSERT in a test still
    // leaves the environment as it found it.
    ~ScopedEnv()
    {
        if (m_old)
            qputenv(m_name, m_old->toLocal8Bit());
        else
            qunsetenv(m_name);
    }
    // A copy would restore the same variable a second time, possibly after another ScopedEnv had
    // changed it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // The name pointer is kept, not copied, so the string must outlive the object; every use here
    // passes a literal.
    const char* m_name;
    std::optional<QString> m_old;
};

TEST(DataFolder, IsTheProgramsOwnFolderMadeWithItsParents)
{
    QTemporaryDir temp;
    const QString home = temp.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    // A plain file named "file" makes any folder path through it, such as file/config, impossible
    // to create; the last case uses it.
    QFile blocker(temp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    struct Case
    {
        const char* what;
        std::optional<QString> xdgConfigHome;
        QString expected;
    };
    // Unset, empty and relative XDG_CONFIG_HOME all fall back to HOME/.config; an absolute one is
    // used with its missing parents made, a trailing slash is not doubled, and an unmakeable one
    // falls back to the program folder. Every expected result ends with a slash.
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
    // HOME is set once for the whole loop, so each fallback lands under the temporary home, never
    // the real one.
    const ScopedEnv homeEnv("HOME", home);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created inside the loop, this is restored at the end of each case, so one case's value
        // cannot leak into the next.
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(DataFolder(), c.expected);
        // The folder must exist after the call: DataFolder makes it, not only names it.
        EXPECT_TRUE(QFileInfo(c.expected).isDir());
        EXPECT_EQ(DataFolderProblem(), QString()) << "both folders are writable here";
    }
    // The user's files belong in the program's own subfolder, never loose in the configuration
    // folder.
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config/alarms.ini")));
}

TEST(DataFolder, WithoutAHomeTheProgramFolderServes)
{
    // HOME is set, but to an empty string, which must count as having no home.
    const ScopedEnv home("HOME", QString());
    const ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(DataFolder(), ProgramFolder() + QLatin1Char('/'));
}

// The program folder stands in for the data folder only where no other user can change what it
// holds: a file another user put there could arm alarms that start programs. Refused, the user
// is told, and the user's files go nowhere rather than there.
TEST(DataFolder, ProgramFolderThatOthersMayChangeIsRefusedAndSaidSo)
{
    // Giving a file to another user with chown needs root, so the test only runs as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of another user need root";
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    QFile blocker(temp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ScopedEnv home("HOME", temp.path());
    // The own folder cannot be made: a file is in the way.
    const ScopedEnv xdg("XDG_CONFIG_HOME", temp.filePath(QStringLiteral("file/config")));

    // chown(2) takes -1 as "leave the owner or group unchanged".
    constexpr uid_t kMine = static_cast<uid_t>(-1); // chown(2): leave as it is
    // Used only as a user id other than root's, since the test runs as root.
    constexpr uid_t kNobody = 65534;
    struct Case
    {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        const char* file; // a file already there, or nullptr
        mode_t fileMode;
        uid_t fileOwner;
        bool refused;
    };
    // Refused when the group or others may write the folder, when another user owns it, or when a
    // file in it is another user's or writable by others. The sticky 01777 folder is accepted
    // while it holds only the user's own files, since the sticky bit lets only a file's owner
    // remove or rename it.
    const Case cases[] = {
        {"mine, 0755", 0755, kMine, nullptr, 0, kMine, false},
        {"mine, 0700, with my files", 0700, kMine, "alarms.ini", 0600, kMine, false},
        {"group may write", 0775, kMine, nullptr, 0, kMine, true},
        {"others may write", 0757, kMine, nullptr, 0, kMine, true},
        {"anyone may write", 0777, kMine, nullptr, 0, kMine, true},
        {"another user's folder", 0755, kNobody, nullptr, 0, kMine, true},
        {"sticky, shared folder", 01777, kMine, nullptr, 0, kMine, false},
        {"sticky, with another user's alarm file", 01777, kMine, "alarms.ini", 0644, kNobody, true},
        {"my folder, settings anyone may write", 0755, kMine, "Quarvel.ini", 0666, kMine, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh program folder for each case, so one case's modes and owners never carry over.
        QTemporaryDir program;
        ASSERT_TRUE(program.isValid());
        const QString folder = program.path() + QLatin1Char('/');
        if (c.file != nullptr) {
            const QString path = folder + QLatin1String(c.file);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Alarm1]\r\nid=1\r\n");
            f.close();
            // The file's mode and owner are set before the folder's; the group is left as it is.
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.fileMode), 0);
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), c.fileOwner, kMine), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), c.folderOwner, kMine), 0);

        // OthersMayChange is checked directly, on the folder and on the file, and must agree with
        // the expected refusal.
        EXPECT_EQ(OthersMayChange(folder) ||
                      (c.file != nullptr && OthersMayChange(folder + QLatin1String(c.file))),
                  c.refused);
        // XDG_CONFIG_HOME is blocked, so the program folder passed here is the only fallback left.
        const QString data = DataFolder(program.path());
        const QString problem = DataFolderProblem(program.path());
        if (!c.refused) {
            EXPECT_EQ(data, folder);
            EXPECT_EQ(problem, QString());
            continue;
        }
        // When refused, the data folder must be neither the program folder nor anywhere below it.
        EXPECT_FALSE(data.startsWith(folder)) << data.toStdString();
        // The message names the own folder that could not be made (XDG_CONFIG_HOME plus Quarvel)
        // and the program folder, and must match word for word.
        EXPECT_EQ(problem,
                  QStringLiteral("Не удаётся создать папку данных \"%1\", а папку программы "
                                 "\"%2\" могут изменять другие пользователи, и хранить в ней "
                                 "свои файлы небезопасно. Будильники и настройки не будут "
                                 "сохранены.")
                      .arg(temp.filePath(QStringLiteral("file/config/Quarvel")), program.path()));
        // Nothing is read from there, and nothing can be saved where the files would go.
        for (const char* name : {"alarms.ini", "Quarvel.ini"}) {
            // Even as root, nothing exists in the returned folder and nothing can be created
            // there.
            QFile saved(data + QLatin1String(name));
            EXPECT_FALSE(saved.exists()) << name;
            EXPECT_FALSE(saved.open(QIODevice::WriteOnly)) << name;
        }
    }
}

TEST(DataFolder, WithoutAHomeASharedProgramFolderIsRefusedToo)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    // 0777 lets anyone write the folder, and with no home it is the only candidate.
    ASSERT_EQ(::chmod(QFile::encodeName(program.path()).constData(), 0777), 0);
    const ScopedEnv home("HOME", QString());
    const ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    // Compared without the trailing slash, so a sibling path that merely shares the prefix would
    // also fail.
    EXPECT_FALSE(DataFolder(program.path()).startsWith(program.path()));
    // Without a home the message names only the program folder, with its own wording.
    EXPECT_EQ(DataFolderProblem(program.path()),
              QStringLiteral("Домашняя папка не задана, а папку программы \"%1\" могут изменять "
                             "другие пользователи, и хранить в ней свои файлы небезопасно. "
                             "Будильники и настройки не будут сохранены.")
                  .arg(program.path()));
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
    // Any data beside the executable wins, even sounds alone; with nothing beside it the installed
    // folder is used; with data in both, the copy beside it keeps its own.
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
        // The compile-time relative path from the executable to the installed data is cleaned
        // here; the next line checks it stays inside the temporary root, so no case writes outside
        // it.
        const QString installed =
            QDir::cleanPath(program + QLatin1Char('/') + QStringLiteral(QUARVEL_DATA_FROM_PROGRAM));
        ASSERT_TRUE(installed.startsWith(root.path())) << installed.toStdString();
        ASSERT_TRUE(QDir().mkpath(program));
        // Each pair is a folder and the files to create under it; empty files suffice, since only
        // their presence is looked at.
        for (const auto& [folder, files] :
             {std::pair(program, c.beside), std::pair(installed, c.installed)}) {
            for (const QString& file : files) {
                const QString path = folder + QLatin1Char('/') + file;
                ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
                QFile f(path);
                // Opening for writing creates the empty file; QFile's destructor closes it.
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            }
        }
        const QString expected = c.expectInstalled ? installed : program;
        EXPECT_EQ(ProgramDataFolder(program), expected);
        EXPECT_EQ(ProgramDataProblem(program), QString());
        // Every data path follows the chosen folder, but the sound module path stays with the
        // executable either way.
        const ProgramPaths paths = ProgramPaths::From(program);
        EXPECT_EQ(paths.skins, expected + QStringLiteral("/skins/"));
        EXPECT_EQ(paths.calendars, expected + QStringLiteral("/Calendars/"));
        EXPECT_EQ(paths.chime, expected + QStringLiteral("/Sounds/Chime.wav"));
        // paths.root already ends with a slash, so appending a bare name gives the same path.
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
    // With data in neither place, the program folder is still returned, and the problem text
    // reports the miss.
    EXPECT_EQ(ProgramDataFolder(program), program);
    const QString problem = ProgramDataProblem(program);
    // Both searched folders appear in the problem text, each quoted in «».
    EXPECT_TRUE(problem.contains(QStringLiteral("«%1»").arg(program))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("«%1»").arg(installed))) << problem.toStdString();
}

} // namespace
} // namespace quarvel
