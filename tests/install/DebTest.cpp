// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian package built from this tree by CPack, checked as a distribution and a user's
// machine would: lintian, its contents, its dependencies, apt's resolution (simulated only: the
// package is never installed here), and the program unpacked from it.
#include "Hardening.h"
#include "Installed.h"
#include "PrintTo.h"
#include "ProgramRun.h"
#include "RunTests.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace quarvel;

namespace {

// Build and test tools that must never be among what the package pulls in.
const QStringList kBuildAndTestPackages = {
    QStringLiteral("gcc"),       QStringLiteral("g++"),
    QStringLiteral("clang"),     QStringLiteral("cpp"),
    QStringLiteral("cmake"),     QStringLiteral("ninja-build"),
    QStringLiteral("make"),      QStringLiteral("pkg-config"),
    QStringLiteral("dpkg-dev"),  QStringLiteral("googletest"),
    QStringLiteral("xvfb"),      QStringLiteral("openbox"),
    QStringLiteral("tint2"),     QStringLiteral("picom"),
    QStringLiteral("xdotool"),   QStringLiteral("imagemagick"),
    QStringLiteral("sox"),       QStringLiteral("lintian"),
    QStringLiteral("appstream"), QStringLiteral("python3-dbusmock"),
    QStringLiteral("chrony"),
};

// SetUpTestSuite builds the package once per suite with CPack into a temporary folder and unpacks
// its files into Root(). Every test reads the same s_deb and Root(), which TearDownTestSuite
// removes with the folder.
class DebTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dir->isValid());
        // CPACK_COMMAND and BUILD_DIR are string macros given by the build. -B puts CPack's output
        // into the temporary folder.
        const ToolResult cpack = RunTool(
            QStringLiteral(CPACK_COMMAND),
            {QStringLiteral("--config"), QStringLiteral(BUILD_DIR "/CPackConfig.cmake"),
             QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), s_dir->path()});
        ASSERT_EQ(cpack.code, 0) << cpack.out.toStdString() << cpack.err.toStdString();
        // Exactly one quarvel_*.deb must come out, so that s_deb names one package without doubt.
        const QStringList debs =
            QDir(s_dir->path()).entryList({QStringLiteral("quarvel_*.deb")}, QDir::Files);
        ASSERT_EQ(debs.size(), 1) << debs.join(u' ').toStdString();
        s_deb = s_dir->filePath(debs.front());
        // dpkg-deb -x only unpacks the data files into the root folder. Nothing is installed, and
        // no maintainer script runs.
        const ToolResult extract =
            RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), s_deb, Root()});
        ASSERT_EQ(extract.code, 0) << extract.err.toStdString();
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static QString Root() { return s_dir->filePath(QStringLiteral("root")); }
    // dpkg-deb -f prints the value of one control field. The tests treat an empty, trimmed result
    // as a field the package does not have.
    static QString Field(const QString& name)
    {
        return RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), s_deb, name})
            .out.trimmed();
    }
    // Package names of a relation field, without versions and alternatives' bars.
    static QStringList Names(const QString& field)
    {
        // For example, "libc6 (>= 2.34), foo | bar:any" splits on commas and bars into "libc6 (>=
        // 2.34)", "foo" and "bar:any". The text before the first space and then before the first
        // colon leaves libc6, foo and bar.
        QStringList names;
        static const QRegularExpression separator(QStringLiteral("\\s*[,|]\\s*"));
        for (const QString& part : field.split(separator, Qt::SkipEmptyParts))
            names.append(part.section(u' ', 0, 0).section(u':', 0, 0));
        return names;
    }

    // Static inline members, so the one package built in SetUpTestSuite is shared by all tests
    // without a definition outside the class.
    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline QString s_deb;
};

TEST_F(DebTest, LintianFindsNoError)
{
    const ToolResult lintian = RunTool(QStringLiteral("lintian"), {s_deb});
    // Lintian starts each error line with "E: ". Comparing against an empty list prints every
    // error line if any appear.
    const QStringList errors =
        lintian.out.split(u'\n').filter(QRegularExpression(QStringLiteral("^E: ")));
    EXPECT_EQ(errors, QStringList()) << lintian.out.toStdString();
    EXPECT_EQ(lintian.code, 0) << lintian.out.toStdString() << lintian.err.toStdString();
    // Shown, so that a new warning is seen in the log.
    std::printf("%s", lintian.out.toUtf8().constData());
}

TEST_F(DebTest, HoldsTheInstalledProgramAndNothingOfTheBuild)
{
    const ToolResult list = RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), s_deb});
    ASSERT_EQ(list.code, 0);
    QSet<QString> files;
    // Each line of dpkg-deb -c has the tar listing's columns. The sixth field, skipping runs of
    // spaces, is the path, and mid(2) strips its leading "./". For a link, the "->" and its target
    // fall outside that field.
    for (const QString& line : list.out.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'd'))
            continue; // folders
        // "-rw-r--r-- root/root 1234 2026-12-13 18:00 ./usr/share/... [-> target]"
        files.insert(line.section(u' ', 5, 5, QString::SectionSkipEmpty).mid(2));
    }
    const QStringList required = {
        QStringLiteral("usr/bin/quarvel"),
        QStringLiteral("usr/lib/quarvel/Quarvel"),
        QStringLiteral("usr/lib/quarvel/libClock.so"),
        QStringLiteral("usr/lib/quarvel/libSound.so"),
        QStringLiteral("usr/lib/quarvel/quarvel-wake"),
        QStringLiteral("usr/share/quarvel/TimeZones.ini"),
        QStringLiteral("usr/share/quarvel/Readme.txt"),
        QStringLiteral("usr/share/quarvel/skins/Gold/skin.ini"),
        QStringLiteral("usr/share/quarvel/Sounds/Chime.wav"),
        QStringLiteral("usr/share/quarvel/Sounds/Rising.mp3"),
        QStringLiteral("usr/share/quarvel/Calendars/Vista2/config.ini"),
        QStringLiteral("usr/share/applications/example.quarvel.Quarvel.desktop"),
        QStringLiteral("usr/share/metainfo/example.quarvel.Quarvel.metainfo.xml"),
        QStringLiteral("usr/share/icons/hicolor/48x48/apps/example.quarvel.Quarvel.png"),
        QStringLiteral("usr/share/icons/hicolor/scalable/apps/example.quarvel.Quarvel.svg"),
        QStringLiteral("usr/share/man/man1/quarvel.1.gz"),
        QStringLiteral("usr/share/bash-completion/completions/quarvel"),
        QStringLiteral("usr/share/dbus-1/interfaces/example.quarvel.Quarvel.Alarms.xml"),
        QStringLiteral("usr/share/polkit-1/actions/example.quarvel.Quarvel.policy"),
        QStringLiteral("usr/share/doc/quarvel/copyright"),
        QStringLiteral("usr/share/doc/quarvel/Readme.txt"),
    };
    // Each required file is checked on its own, so the log names every missing one.
    for (const QString& file : required)
        EXPECT_TRUE(files.contains(file)) << file.toStdString();

    // Anchored at both ends: every shipped path must lie wholly under one of these folders, or be
    // one of the named binaries.
    static const QRegularExpression allowed(QStringLiteral(
        "^usr/(bin/quarvel|lib/quarvel/(Quarvel|quarvel-wake|libClock\\.so|libSound\\.so)|"
        "share/(quarvel|applications|metainfo|icons/hicolor|man/man1|doc/quarvel|"
        "dbus-1/interfaces|polkit-1/actions|bash-completion/completions)/.+)$"));
    // Case-insensitive and unanchored, so "Test" anywhere in a path, or a path ending in a source
    // or object suffix, fails.
    static const QRegularExpression buildOrTest(
        QStringLiteral("test|CMakeFiles|autogen|\\.(o|a|cmake|cpp|h)$|mp3-source"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& file : files) {
        EXPECT_TRUE(allowed.match(file).hasMatch()) << file.toStdString();
        EXPECT_FALSE(buildOrTest.match(file).hasMatch()) << file.toStdString();
    }
}

// What the package ships is what the build hardened: stripping and packing keep PIE, full RELRO,
// the stack protector and the fortified calls of every binary.
TEST_F(DebTest, EveryShippedBinaryIsHardened)
{
    // The list is compared in order, so ElfFiles must yield exactly these four paths in this
    // sequence.
    const QStringList binaries = ElfFiles(Root());
    EXPECT_EQ(binaries, (QStringList{QStringLiteral("usr/lib/quarvel/Quarvel"),
                                     QStringLiteral("usr/lib/quarvel/libClock.so"),
                                     QStringLiteral("usr/lib/quarvel/libSound.so"),
                                     QStringLiteral("usr/lib/quarvel/quarvel-wake")}));
    for (const QString& binary : binaries) {
        SCOPED_TRACE(binary.toStdString());
        // An empty list means HardeningGaps found nothing missing in that binary.
        EXPECT_EQ(HardeningGaps(Root() + u'/' + binary), QStringList());
    }
}

// The licence as Debian and software centres read it from the package.
TEST_F(DebTest, CopyrightAndMetainfoNameTheLicence)
{
    EXPECT_EQ(LicenceGaps(Root() + QStringLiteral("/usr")), QStringList());
}

TEST_F(DebTest, DependsOnRuntimePackagesOnly)
{
    const QStringList depends = Names(Field(QStringLiteral("Depends")));
    // Without any Depends, the loops below would pass on nothing.
    ASSERT_FALSE(depends.isEmpty());
    EXPECT_TRUE(depends.contains(QStringLiteral("libqt6widgets6")))
        << "not computed from the libraries";
    // What Qt loads by name at run time: the X11 plugin and the Russian texts of its dialogs.
    EXPECT_TRUE(depends.contains(QStringLiteral("qt6-qpa-plugins")));
    EXPECT_TRUE(depends.contains(QStringLiteral("qt6-translations-l10n")));
    for (const QString& name : depends) {
        EXPECT_FALSE(name.endsWith(QStringLiteral("-dev"))) << name.toStdString();
        EXPECT_FALSE(name.startsWith(QStringLiteral("libgtest")) ||
                     name.startsWith(QStringLiteral("libgmock")) ||
                     name.startsWith(QStringLiteral("libbenchmark")))
            << name.toStdString();
        EXPECT_FALSE(kBuildAndTestPackages.contains(name)) << name.toStdString();
    }
    EXPECT_TRUE(Names(Field(QStringLiteral("Recommends"))).contains(QStringLiteral("xdg-utils")));
    // polkitd decides who may wake the computer; libsystemd0 carries the helper's question.
    EXPECT_TRUE(Names(Field(QStringLiteral("Recommends"))).contains(QStringLiteral("polkitd")));
    EXPECT_TRUE(depends.contains(QStringLiteral("libsystemd0")));
    // Nothing that takes a desktop service's place, nothing taken over.
    for (const QString& field : {QStringLiteral("Conflicts"), QStringLiteral("Replaces"),
                                 QStringLiteral("Provides"), QStringLiteral("Breaks")})
        EXPECT_EQ(Field(field), QString()) << field.toStdString();

    // No maintainer script touches a user's files: removing the package leaves ~/.config alone.
    QTemporaryDir control;
    // dpkg-deb -e extracts the control files, including any maintainer scripts, into the temporary
    // folder.
    ASSERT_EQ(
        RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), s_deb, control.path()}).code, 0);
    for (const QString& script : {QStringLiteral("preinst"), QStringLiteral("postinst"),
                                  QStringLiteral("prerm"), QStringLiteral("postrm")}) {
        QFile file(control.filePath(script));
        // A script the package does not have is skipped.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // A plain text search: any occurrence of "home", ".config" or "rm ", even in a comment,
        // fails the script.
        EXPECT_FALSE(text.contains(QStringLiteral("home")) ||
                     text.contains(QStringLiteral(".config")) ||
                     text.contains(QStringLiteral("rm ")))
            << script.toStdString() << ":\n"
            << text.toStdString();
    }
    // dpkg keeps no capabilities: the postinst gives the wake helper its one, with setcap from
    // a package the installed one depends on.
    QFile postinst(control.filePath(QStringLiteral("postinst")));
    // postinst must exist, since it is where the capability is given.
    ASSERT_TRUE(postinst.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromUtf8(postinst.readAll())
            .contains(QStringLiteral("setcap cap_wake_alarm+ep /usr/lib/quarvel/quarvel-wake")));
    EXPECT_TRUE(depends.contains(QStringLiteral("libcap2-bin")));
}

TEST_F(DebTest, AptResolvesItsInstall)
{
    // --simulate makes apt resolve the install and print its plan without touching the system. -q
    // keeps the output to that plan.
    const ToolResult apt =
        RunTool(QStringLiteral("apt-get"), {QStringLiteral("install"), QStringLiteral("--simulate"),
                                            QStringLiteral("-q"), s_deb});
    EXPECT_EQ(apt.code, 0) << apt.out.toStdString() << apt.err.toStdString();
    // MultilineOption lets ^ match at each line start, so one line must begin with the "Inst
    // quarvel " entry of the plan.
    EXPECT_TRUE(apt.out.contains(
        QRegularExpression(QStringLiteral("^Inst quarvel "), QRegularExpression::MultilineOption)))
        << apt.out.toStdString();
}

// Every library the unpacked program and its modules load is found, and comes from a package
// its dependencies pull in: a machine with the runtime packages alone runs it.
TEST_F(DebTest, EveryLibraryComesFromTheRuntimePackages)
{
    // Recursive apt-cache depends on the Depends names, without recommends, suggests or the other
    // relations. This gives every package a runtime install pulls in.
    const ToolResult closure =
        RunTool(QStringLiteral("apt-cache"),
                QStringList{QStringLiteral("depends"), QStringLiteral("--recurse"),
                            QStringLiteral("--no-recommends"), QStringLiteral("--no-suggests"),
                            QStringLiteral("--no-conflicts"), QStringLiteral("--no-breaks"),
                            QStringLiteral("--no-replaces"), QStringLiteral("--no-enhances")} +
                    Names(Field(QStringLiteral("Depends"))));
    ASSERT_EQ(closure.code, 0) << closure.err.toStdString();
    QSet<QString> pulled;
    for (const QString& line : closure.out.split(u'\n', Qt::SkipEmptyParts)) {
        // In apt-cache's output, package names start a line and their relations are indented. Only
        // the names are kept, with any ":architecture" suffix cut.
        if (!line.startsWith(u' '))
            pulled.insert(line.section(u':', 0, 0));
    }
    // Checks that the closure was read at all before the tests below rely on it.
    ASSERT_TRUE(pulled.contains(QStringLiteral("libqt6core6")) &&
                pulled.contains(QStringLiteral("libc6")))
        << closure.out.left(500).toStdString();
    for (const QString& name : kBuildAndTestPackages)
        EXPECT_FALSE(pulled.contains(name)) << name.toStdString() << " is pulled in";

    for (const QString& binary :
         {QStringLiteral("usr/lib/quarvel/Quarvel"), QStringLiteral("usr/lib/quarvel/libClock.so"),
          QStringLiteral("usr/lib/quarvel/libSound.so"),
          QStringLiteral("usr/lib/quarvel/quarvel-wake")}) {
        SCOPED_TRACE(binary.toStdString());
        const ToolResult ldd = RunTool(QStringLiteral("ldd"), {Root() + u'/' + binary});
        ASSERT_EQ(ldd.code, 0) << ldd.err.toStdString();
        EXPECT_FALSE(ldd.out.contains(QStringLiteral("not found"))) << ldd.out.toStdString();
        // Captures the resolved path after "=>" on each ldd line. canonicalFilePath follows links
        // to the real file, which is what a package ships.
        static const QRegularExpression resolved(QStringLiteral("=> (/\\S+)"));
        for (auto it = resolved.globalMatch(ldd.out); it.hasNext();) {
            const QString library = QFileInfo(it.next().captured(1)).canonicalFilePath();
            // dpkg knows a file by the path its package ships, which may go through /lib.
            ToolResult owner = RunTool(QStringLiteral("dpkg"), {QStringLiteral("-S"), library});
            // For example, if dpkg knows no owner of /usr/lib/x.so, mid(4) drops "/usr" and asks
            // about /lib/x.so.
            if (owner.code != 0 && library.startsWith(QStringLiteral("/usr/")))
                owner = RunTool(QStringLiteral("dpkg"), {QStringLiteral("-S"), library.mid(4)});
            ASSERT_EQ(owner.code, 0) << library.toStdString() << " belongs to no package";
            // dpkg -S prints the package before the first colon, with or without an architecture
            // after it.
            const QString package = owner.out.section(u':', 0, 0);
            EXPECT_TRUE(pulled.contains(package))
                << library.toStdString() << " comes from " << package.toStdString()
                << ", which the package does not depend on";
        }
    }
}

TEST_F(DebTest, UnpackedProgramStartsAndShowsItsClock)
{
    // XServer::display is set by the global test environment that main registers.
    ASSERT_FALSE(XServer::display.isEmpty()) << "no X server";
    ProgramRun run(XServer::display);
    ASSERT_NO_FATAL_FAILURE(run.Prepare());
    ProgramRun::Launch launch = run.DefaultLaunch();
    // Separate channels keep stderr apart, so the report lines below come from stderr alone.
    launch.channels = QProcess::SeparateChannels;
    launch.program = Root() + QStringLiteral("/usr/bin/quarvel");
    QProcess& p = run.Start(launch);
    // The program's lock file appearing, within 20 seconds, is taken as the sign that it started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(run.Lock()); }, 20000));
    // Grabs the root window repeatedly for up to 10 seconds until more than 300 gold pixels show
    // in the clock corner.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return GoldPixelsInTheClockCorner(run.Grab(QStringLiteral("root"))) > 300; }, 10000))
        << "no clock with its Gold skin";
    // After a normal termination, the exit code must be 0 and stderr must hold no report lines.
    ASSERT_TRUE(ProgramRun::Terminate(p));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(ReportLines(QString::fromUtf8(p.readAllStandardError())), QStringList());
}

} // namespace

// The XServer environment is handed to gtest, which owns and deletes it, and it starts before any
// test runs.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XServer);
    return RunTests();
}
