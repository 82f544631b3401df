// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/XdgAutostart.h"

#include "PrintTo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quarvel {
namespace {

// Reads the whole file as UTF-8. It gives an empty string when the file cannot be opened, so a
// missing entry differs from any expected text.
QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A failed open ends only this helper; the test goes on and fails later on what the file lacks.
void WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The value of `key` in a desktop entry with the string escapes of every value undone.
QString StringValue(const QString& entry, const QString& key)
{
    // A key that appears more than once keeps its last value; a missing key gives an empty string.
    QString raw;
    for (const QString& line : entry.split(u'\n')) {
        if (line.startsWith(key + u'='))
            raw = line.mid(key.size() + 1);
    }
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // A lone backslash at the very end is kept as it is.
        if (raw[i] != u'\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        const QChar next = raw[++i];
        // A backslash before s, n, t or r gives a space, newline, tab or return. Before any other
        // character it gives that character itself, so two backslashes give one.
        value += next == u's'   ? QChar(u' ')
                 : next == u'n' ? QChar(u'\n')
                 : next == u't' ? QChar(u'\t')
                 : next == u'r' ? QChar(u'\r')
                                : next;
    }
    return value;
}

// The Exec key of a desktop entry read back by the Desktop Entry rules: first the string
// escapes of every value, then the Exec quoting, then "%%". Returns the arguments.
QStringList ParseExec(const QString& entry)
{
    const QString value = StringValue(entry, QStringLiteral("Exec"));
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool inWord = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // Inside quotes, a backslash takes the next character literally, so a backslashed quote is
        // a quote. Outside quotes, a backslash is an ordinary character.
        if (quoted && c == u'\\' && i + 1 < value.size()) {
            current += value[++i];
        } else if (c == u'"') {
            quoted = !quoted;
            // A quote starts a word even when nothing follows it, so a pair of empty quotes gives
            // an empty argument.
            inWord = true;
        } else if (c == u'%' && i + 1 < value.size() && value[i + 1] == u'%') {
            // "%%" becomes "%" both inside and outside quotes; a single % followed by anything
            // else is kept as written.
            current += u'%';
            ++i;
        } else if (c == u' ' && !quoted) {
            // A run of unquoted blanks separates arguments without making empty ones. For example,
            // "/a b/Q" in quotes followed by x gives the arguments /a b/Q and x.
            if (inWord)
                arguments.append(std::exchange(current, QString()));
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    // The last word has no blank after it, so it is added here.
    if (inWord)
        arguments.append(current);
    return arguments;
}

// The parameter is the name of a folder in a temporary home; the program named Quarvel goes inside
// it.
class AwkwardPathTest : public ::testing::TestWithParam<const char*>
{
};

// Each folder name is one that a naive Exec line would break on.
INSTANTIATE_TEST_SUITE_P(Folders, AwkwardPathTest,
                         ::testing::Values("plain", "with blanks  two", "Кварвел", R"(quo"te)",
                                           "dollar $HOME", R"(back\slash \\)", "per%cent %f %%",
                                           "back`tick`", "it's; rm x", "tab\there"));

TEST_P(AwkwardPathTest, EntryParsesBackToExactlyTheProgramAndValidates)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(QStringLiteral("autostart"));
    // fromUtf8 because the parameter is a UTF-8 literal, as with the Cyrillic name.
    const QString programFolder = home.filePath(QString::fromUtf8(GetParam()));

    // Neither the autostart folder nor the program folder exists yet; Enable must make the
    // autostart folder itself.
    ASSERT_TRUE(XdgAutostart(folder).Enable(programFolder));
    const QString entry = QDir(folder).filePath(QStringLiteral("Vellamor.desktop"));
    const QString program = programFolder + QStringLiteral("/Quarvel");
    // A path with a percent sign goes through sh as $0 (see ExecValue).
    const QStringList expected = program.contains(u'%')
                                     ? QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                   QStringLiteral("exec \"$0\""), program}
                                     : QStringList{program};
    // The whole argument list must match, so an extra or split argument fails just as a changed
    // character does.
    EXPECT_EQ(ParseExec(ReadText(entry)), expected);
    // The session skips the entry once the program is gone.
    EXPECT_EQ(StringValue(ReadText(entry), QStringLiteral("TryExec")), program);

    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {entry});
    // Needs desktop-file-validate on the PATH; the 10000 ms limit keeps a hung run from stalling
    // the test.
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    // The output must also be empty, so warnings fail the test, not only errors.
    EXPECT_EQ(validate.readAllStandardOutput(), QByteArray());
}

// The desktop's own launcher (GLib, as GNOME, Xfce and others use) starts exactly the program:
// a script at the awkward path records the argv[0] and argument count it was started with.
TEST_P(AwkwardPathTest, DesktopLauncherStartsTheProgramAndNothingElse)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        << "gio is not installed (deps.sh --tests installs it)";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString programFolder = home.filePath(QString::fromUtf8(GetParam()));
    ASSERT_TRUE(QDir().mkpath(programFolder));
    const QString program = programFolder + QStringLiteral("/Quarvel");
    const QString record = home.filePath(QStringLiteral("record"));
    // The script writes to a .tmp file and then renames it, so the record appears complete and the
    // polling below never reads half a file.
    WriteText(program, "#!/bin/sh\nprintf '%s\\n%s\\n' \"$0\" \"$#\" > \"$QUARVEL_RECORD.tmp\"\n"
                       "mv \"$QUARVEL_RECORD.tmp\" \"$QUARVEL_RECORD\"\n");
    // Sets the owner execute bit so the launcher can run the script directly.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString folder = home.filePath(QStringLiteral("autostart"));
    ASSERT_TRUE(XdgAutostart(folder).Enable(programFolder));

    QProcess launch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUARVEL_RECORD"), record);
    launch.setProcessEnvironment(environment);
    launch.start(
        QStringLiteral("gio"),
        {QStringLiteral("launch"), QDir(folder).filePath(QStringLiteral("Vellamor.desktop"))});
    ASSERT_TRUE(launch.waitForFinished(10000));
    ASSERT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
    // gio launch may return before the started program has run, so the test waits for the record:
    // at most 100 polls of 50 ms, five seconds.
    for (int i = 0; i < 100 && !QFileInfo::exists(record); ++i)
        QThread::msleep(50);
    // The record has two lines: the path the script was started as ($0) and its argument count,
    // which must be 0. With a percent sign in the path, sh passes the program as $0 with no
    // further arguments, so the result is the same.
    EXPECT_EQ(ReadText(record), program + QStringLiteral("\n0\n"));
}

TEST(XdgAutostartTest, EnableReplacesTheOldEntryAndDisableLeavesIt)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QDir folder(home.filePath(QStringLiteral("autostart")));
    XdgAutostart autostart(folder.path());
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    // An entry under the old name VellamorLite.desktop, which Enable must remove.
    const QString old = folder.filePath(QStringLiteral("VellamorLite.desktop"));
    const QString entry = folder.filePath(QStringLiteral("Vellamor.desktop"));

    WriteText(old, "[Desktop Entry]\n");
    ASSERT_TRUE(autostart.Enable(QStringLiteral("/opt/Q")));
    EXPECT_TRUE(QFileInfo::exists(entry));
    EXPECT_FALSE(QFileInfo::exists(old));

    WriteText(old, "[Desktop Entry]\n");
    // The old-named entry is written again; Disable must remove only the current entry and leave
    // it.
    EXPECT_TRUE(autostart.Disable());
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_TRUE(QFileInfo::exists(old));
    // A second Disable finds nothing to remove and still reports success.
    EXPECT_TRUE(autostart.Disable()) << "nothing to delete is no failure";
}

TEST(XdgAutostartTest, AnEntryThatSaysTheSameIsNotWrittenAgain)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The autostart folder does not exist yet; the first Enable makes it.
    XdgAutostart autostart(home.filePath(QStringLiteral("autostart")));
    const QString entry = home.filePath(QStringLiteral("autostart/Vellamor.desktop"));
    // Gets the entry's inode number, or 0 if stat fails. A file replaced by a new one gets a new
    // inode, so an unchanged number means the entry was not replaced.
    const auto inode = [&] {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(entry).constData(), &st) == 0 ? st.st_ino : 0;
    };

    ASSERT_TRUE(autostart.Enable(QStringLiteral("/opt/Q")));
    const QString first = ReadText(entry);
    const auto written = inode();
    ASSERT_TRUE(autostart.Enable(QStringLiteral("/opt/Q")));
    EXPECT_EQ(inode(), written) << "the same entry was replaced";

    // An added line makes the file differ, so the next Enable must write it back to exactly the
    // first text.
    WriteText(entry, first.toUtf8() + "X-Extra=1\n");
    ASSERT_TRUE(autostart.Enable(QStringLiteral("/opt/Q")));
    EXPECT_EQ(ReadText(entry), first) << "a changed entry is put right";
    // A different program folder changes the Exec line, so the entry must change.
    ASSERT_TRUE(autostart.Enable(QStringLiteral("/opt/Other")));
    EXPECT_NE(ReadText(entry), first);
}

// Installed, the entry names the `quarvel` command (a link to the executable in the private
// folder), so that it survives the package's upgrades; an entry written earlier by a copy in a
// build folder is replaced. A copy whose folder merely sits beside a bin/quarvel of another
// program keeps naming its own executable.
TEST(XdgAutostartTest, InstalledProgramIsStartedThroughItsCommand)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString privateFolder = root.filePath(QStringLiteral("usr/lib/quarvel"));
    // QUARVEL_COMMAND_FROM_PROGRAM gives the command's place relative to the private folder.
    // cleanPath resolves any '.' and '..' parts so the check below can confirm the path stays
    // inside the temporary root.
    const QString command =
        QDir::cleanPath(privateFolder + u'/' + QStringLiteral(QUARVEL_COMMAND_FROM_PROGRAM));
    ASSERT_TRUE(command.startsWith(root.path())) << command.toStdString();
    ASSERT_TRUE(QDir().mkpath(privateFolder));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(command).path()));
    // The executable only has to exist here; its content is never run.
    WriteText(privateFolder + QStringLiteral("/Quarvel"), "program");
    const QString entry = root.filePath(QStringLiteral("autostart/Vellamor.desktop"));
    XdgAutostart autostart(root.filePath(QStringLiteral("autostart")));

    // Left by a copy in a build folder.
    ASSERT_TRUE(autostart.Enable(root.filePath(QStringLiteral("build/Quarvel"))));
    // An entry for a copy outside the private folder names that copy's own executable.
    ASSERT_EQ(ParseExec(ReadText(entry)),
              QStringList{root.filePath(QStringLiteral("build/Quarvel/Quarvel"))});

    // bin/quarvel that is another program is not ours to start.
    WriteText(command, "other");
    ASSERT_TRUE(autostart.Enable(privateFolder));
    // A plain file at the command's path, not a link to the private executable, leaves the entry
    // naming the executable itself.
    EXPECT_EQ(ParseExec(ReadText(entry)), QStringList{privateFolder + QStringLiteral("/Quarvel")});

    ASSERT_TRUE(QFile::remove(command));
    // A relative link, computed from the command's folder, that resolves to the private
    // executable; only now does the entry name the command.
    ASSERT_TRUE(QFile::link(QDir(QFileInfo(command).path())
                                .relativeFilePath(privateFolder + QStringLiteral("/Quarvel")),
                            command));
    ASSERT_TRUE(autostart.Enable(privateFolder));
    EXPECT_EQ(ParseExec(ReadText(entry)), QStringList{command});
}

TEST(XdgAutostartTest, FolderThatCannotBeMadeIsAFailure)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A regular file sits where the autostart folder's parent must be, so the folder cannot be
    // made.
    const QString blocker = home.filePath(QStringLiteral("file"));
    WriteText(blocker, "x");
    EXPECT_FALSE(
        XdgAutostart(blocker + QStringLiteral("/autostart")).Enable(QStringLiteral("/opt")));
}

TEST(XdgAutostartTest, DefaultFolderFollowsXdgConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    // An absolute XDG_CONFIG_HOME gives its autostart subfolder.
    EXPECT_EQ(XdgAutostart::DefaultFolder(), QStringLiteral("/somewhere/config/autostart"));
    // A relative value is ignored and ~/.config is used, the same as when the variable is unset.
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(XdgAutostart::DefaultFolder(),
              QDir::homePath() + QStringLiteral("/.config/autostart"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(XdgAutostart::DefaultFolder(),
              QDir::homePath() + QStringLiteral("/.config/autostart"));
    // Restores the variable only if it was set before; otherwise the qunsetenv above has already
    // left it unset.
    if (!saved.isNull())
        qputenv("XDG_CONFIG_HOME", saved);
}

} // namespace
} // namespace quarvel
