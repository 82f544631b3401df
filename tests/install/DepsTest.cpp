// SPDX-License-Identifier: GPL-3.0-or-later
// What run.sh and test.sh ask apt to install on a machine that has nothing yet: deps.sh and
// run.sh run as they are, with dpkg-query, apt-get and cmake replaced by recorders.
#include "Installed.h"
#include "PrintTo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// What only the tests, fuzzing and benchmarks use; a desktop that runs the program wants none.
const QStringList kTestTools = {
    QStringLiteral("openbox"),
    QStringLiteral("tint2"),
    QStringLiteral("picom"),
    QStringLiteral("mutter"),
    QStringLiteral("xwayland"),
    QStringLiteral("clang"),
    QStringLiteral("libgtest-dev"),
    QStringLiteral("libgmock-dev"),
    QStringLiteral("googletest"),
    QStringLiteral("libbenchmark-dev"),
    QStringLiteral("imagemagick"),
    QStringLiteral("xvfb"),
    QStringLiteral("xdotool"),
    QStringLiteral("chrony"),
    QStringLiteral("lintian"),
    QStringLiteral("appstream"),
    QStringLiteral("python3-dbusmock"),
    QStringLiteral("sox"),
    QStringLiteral("python3-icalendar"),
    QStringLiteral("python3-pyatspi"),
    QStringLiteral("clang-format"),
};

// Writes `text` as a shell script, with "#!/bin/sh" put before it. If the file cannot be opened,
// ASSERT_TRUE ends this void function early and the test fails; no script is left behind.
void WriteScript(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("#!/bin/sh\n" + text);
    file.close();
    // The permissions are set after closing: owner-only read, write and execute. Without the
    // execute bit, a script that calls this file by name through PATH could not run it.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A copy of the project's scripts on a machine where no package is installed, with apt-get,
// cmake and the program recorded instead of run.
class FreshMachine
{
public:
    // Builds the temporary tree in order: folders first, then the copied project scripts, then the
    // recorders in tools, then the environment. The program stub needs project/build/Quarvel to
    // exist before it is written.
    FreshMachine()
    {
        const QString tools = m_dir.filePath(QStringLiteral("tools"));
        EXPECT_TRUE(QDir().mkpath(tools));
        EXPECT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("project/build/Quarvel"))));
        for (const QString& folder : {QStringLiteral("src"), QStringLiteral("tests"),
                                      QStringLiteral("assets"), QStringLiteral("build-asan")})
            EXPECT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("project/") + folder)));
        for (const QString& script : {QStringLiteral("deps.sh"), QStringLiteral("run.sh"),
                                      QStringLiteral("package.sh"), QStringLiteral("test.sh")})
            EXPECT_TRUE(QFile::copy(QStringLiteral(SOURCE_DIR "/") + script,
                                    m_dir.filePath(QStringLiteral("project/") + script)));
        // Every dpkg-query call fails, as a query about a package that is not installed does, so
        // the scripts see a machine with nothing on it.
        WriteScript(tools + QStringLiteral("/dpkg-query"), "exit 1\n");
        // A script that checks the user id sees 0, which is root's id.
        WriteScript(tools + QStringLiteral("/id"), "echo 0\n");
        // Nothing is installed. Each call only appends "apt-get <arguments>" as one line to the
        // file named by RECORD.
        WriteScript(tools + QStringLiteral("/apt-get"), "echo \"apt-get $*\" >> \"$RECORD\"\n");
        WriteScript(tools + QStringLiteral("/cmake"), "echo \"cmake $*\" >> \"$RECORD\"\n");
        for (const char* tool : {"cpack", "ctest", "clang-format"})
            WriteScript(tools + u'/' + QLatin1String(tool),
                        QByteArray("echo \"") + tool + " $*\" >> \"$RECORD\"\n");
        // The stub takes the built program's place, so a script that starts it leaves "program" in
        // the record.
        WriteScript(m_dir.filePath(QStringLiteral("project/build/Quarvel/Quarvel")),
                    "echo \"program\" >> \"$RECORD\"\n");
        // tools comes first on PATH, so the recorders shadow any real dpkg-query, apt-get or
        // cmake. /usr/bin and /bin stay for the ordinary commands the scripts use.
        m_env.insert(QStringLiteral("PATH"), tools + QStringLiteral(":/usr/bin:/bin"));
        m_env.insert(QStringLiteral("RECORD"), Record());
        m_env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    }

    // Runs one of the copied scripts; the lines it recorded.
    QStringList Run(const QString& script, const QStringList& arguments)
    {
        // The record is removed before each run, so one FreshMachine can run several scripts and
        // each Run returns only its own lines. A run that recorded nothing has no file, and the
        // result is an empty list.
        QFile::remove(Record());
        const ToolResult result =
            RunTool(m_dir.filePath(QStringLiteral("project/") + script), arguments, m_env);
        EXPECT_EQ(result.code, 0) << result.err.toStdString();
        QFile record(Record());
        if (!record.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The packages of the one "apt-get install" line among `lines`.
    static QStringList Installed(const QStringList& lines)
    {
        // Only lines containing "apt-get install " count. If there is not exactly one, the failure
        // is reported and an empty list comes back. Example: "apt-get install -y qt6-base-dev
        // cmake" gives {qt6-base-dev, cmake}, since every word starting with '-' and the two
        // command words are dropped.
        const QStringList installs = lines.filter(QStringLiteral("apt-get install "));
        EXPECT_EQ(installs.size(), 1) << lines.join(u'\n').toStdString();
        if (installs.size() != 1)
            return {};
        QStringList words = installs.front().split(u' ', Qt::SkipEmptyParts);
        words.removeIf([](const QString& w) {
            return w.startsWith(u'-') || w == QStringLiteral("apt-get") ||
                   w == QStringLiteral("install");
        });
        return words;
    }

private:
    // The record lies in the temporary folder, and the same path reaches the scripts through
    // RECORD.
    QString Record() const { return m_dir.filePath(QStringLiteral("record")); }

    // The temporary folder, with everything copied and recorded into it, goes away when the
    // FreshMachine is destroyed.
    QTemporaryDir m_dir;
    // The scripts start from the test runner's environment; only PATH, RECORD and DISPLAY are
    // replaced.
    QProcessEnvironment m_env = QProcessEnvironment::systemEnvironment();
};

// Every package apt would bring in for `packages`, without recommendations, as on a fresh machine.
QSet<QString> AptClosure(const QStringList& packages)
{
    // Runs the host's real apt-cache, not a recorder, so this needs the host's package lists. With
    // recommends, suggests and the other relations turned off, only hard dependencies are
    // followed.
    const ToolResult closure =
        RunTool(QStringLiteral("apt-cache"),
                QStringList{QStringLiteral("depends"), QStringLiteral("--recurse"),
                            QStringLiteral("--no-recommends"), QStringLiteral("--no-suggests"),
                            QStringLiteral("--no-conflicts"), QStringLiteral("--no-breaks"),
                            QStringLiteral("--no-replaces"), QStringLiteral("--no-enhances")} +
                    packages);
    EXPECT_EQ(closure.code, 0) << closure.err.toStdString();
    QSet<QString> pulled;
    // Package names start a line, and their dependency lines are indented. The text before ':'
    // drops an architecture suffix, for example "libc6:i386" gives "libc6".
    for (const QString& line : closure.out.split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(u' '))
            pulled.insert(line.section(u':', 0, 0));
    }
    return pulled;
}

TEST(DepsTest, RunShInstallsNoTestToolAndBuildsNoTest)
{
    FreshMachine machine;
    const QStringList lines = machine.Run(QStringLiteral("run.sh"), {});
    const QStringList runtime = FreshMachine::Installed(lines);
    ASSERT_TRUE(runtime.contains(QStringLiteral("qt6-base-dev")))
        << runtime.join(u' ').toStdString();
    const QSet<QString> pulled = AptClosure(runtime);
    // libc6 must be in any real closure. Without this check, an empty closure would pass every
    // EXPECT_FALSE below.
    ASSERT_TRUE(pulled.contains(QStringLiteral("libc6")));
    for (const QString& tool : kTestTools)
        EXPECT_FALSE(pulled.contains(tool)) << tool.toStdString() << " would be installed";

    // The tests are left out of the build, and only the program, its modules and data (with
    // what an install takes: icons, launcher, manual page) are made.
    const QStringList configure = lines.filter(QStringLiteral("cmake -S"));
    // run.sh must configure exactly one tree.
    ASSERT_EQ(configure.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(configure.front().contains(QStringLiteral("-DQUARVEL_TESTS=OFF")));
    EXPECT_TRUE(configure.front().contains(QStringLiteral("-DQUARVEL_BENCH=OFF")));
    const QStringList build = lines.filter(QStringLiteral("cmake --build"));
    ASSERT_EQ(build.size(), 1);
    // The target names are matched as one substring, so their order counts.
    EXPECT_TRUE(build.front().contains(QStringLiteral("--target Quarvel Clock Sound program_assets "
                                                      "hicolor_icons desktop_files")))
        << build.front().toStdString();
    // "program" is the last line, so the program is started only after the build.
    EXPECT_EQ(lines.last(), QStringLiteral("program"));
}

// Warnings are errors in every tree test.sh (and so CI) builds, and not in the builds of a user
// or a package, where a newer compiler's new warning must not stop the build.
TEST(DepsTest, OnlyTheTestBuildsMakeWarningsErrors)
{
    // One machine serves all three scripts, because Run clears the record before each one.
    FreshMachine machine;
    const struct
    {
        const char* script;
        const char* werror;
        // The number of "cmake -S" configure lines the script must record. test.sh configures
        // three trees, the other scripts one.
        int trees;
    } cases[] = {
        {"test.sh", "-DQUARVEL_WERROR=ON", 3},
        {"run.sh", "-DQUARVEL_WERROR=OFF", 1},
        {"package.sh", "-DQUARVEL_WERROR=OFF", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const QStringList configures =
            machine.Run(QLatin1String(c.script), {}).filter(QStringLiteral("cmake -S"));
        EXPECT_EQ(configures.size(), c.trees) << configures.join(u'\n').toStdString();
        for (const QString& configure : configures)
            EXPECT_TRUE(configure.split(u' ').contains(QLatin1String(c.werror)))
                << configure.toStdString();
    }
}

// A fresh CI machine gets every tool the tests start from what test.sh asks for.
TEST(DepsTest, TestListBringsEveryToolTheTestsStart)
{
    // The commands are looked up on this host, not on the recorded machine. Each command's owning
    // package must be in the closure of what deps.sh --tests installs.
    FreshMachine machine;
    const QStringList all = FreshMachine::Installed(
        machine.Run(QStringLiteral("deps.sh"), {QStringLiteral("--tests")}));
    const QSet<QString> pulled = AptClosure(all);
    const QStringList commands = {
        QStringLiteral("Xvfb"),
        QStringLiteral("xauth"),
        QStringLiteral("openbox"),
        QStringLiteral("tint2"),
        QStringLiteral("picom"),
        QStringLiteral("mutter"),
        QStringLiteral("Xwayland"),
        QStringLiteral("dbus-run-session"),
        QStringLiteral("setpriv"),
        QStringLiteral("xdotool"),
        QStringLiteral("xprop"),
        QStringLiteral("xwininfo"),
        QStringLiteral("import"),
        QStringLiteral("dbus-daemon"),
        QStringLiteral("gio"),
        QStringLiteral("sox"),
        QStringLiteral("chronyd"),
        QStringLiteral("lintian"),
        QStringLiteral("appstreamcli"),
        QStringLiteral("desktop-file-validate"),
        QStringLiteral("dpkg-shlibdeps"),
        QStringLiteral("file"),
        QStringLiteral("readelf"),
        QStringLiteral("clang++"),
        QStringLiteral("lame"),
    };
    for (const QString& command : commands) {
        SCOPED_TRACE(command.toStdString());
        QString path = QStandardPaths::findExecutable(command);
        // A second look in /usr/sbin, for commands kept there, since the runner's PATH may not
        // include it.
        if (path.isEmpty())
            path = QStandardPaths::findExecutable(command, {QStringLiteral("/usr/sbin")});
        ASSERT_FALSE(path.isEmpty()) << "not installed here";
        ToolResult owner = RunTool(QStringLiteral("dpkg"), {QStringLiteral("-S"), path});
        // dpkg -S knows only the path the package shipped. A path reached through a symbolic link
        // fails there, so the resolved path is tried next.
        if (owner.code != 0)
            owner = RunTool(QStringLiteral("dpkg"),
                            {QStringLiteral("-S"), QFileInfo(path).canonicalFilePath()});
        ASSERT_EQ(owner.code, 0) << path.toStdString() << " belongs to no package";
        // dpkg -S prints "package: path". Example: "sox: /usr/bin/sox" gives "sox"; an
        // architecture suffix such as "pkg:amd64: path" is cut off as well.
        const QString package = owner.out.section(u':', 0, 0);
        EXPECT_TRUE(pulled.contains(package))
            << package.toStdString() << " is not in deps.sh --tests";
    }
}

} // namespace
