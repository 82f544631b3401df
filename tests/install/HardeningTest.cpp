// SPDX-License-Identifier: GPL-3.0-or-later
// Every binary of the program folder as the build leaves it (the executable, its modules, the
// wake helper), read with readelf: built with the distribution's hardening, so that an overflow
// in any of them meets a stack canary, a fortified C library call or read-only relocations
// rather than an open door. The package test checks the same of what the .deb ships.
#include "Hardening.h"
#include "PrintTo.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

const QString kProgramDir = QStringLiteral(PROGRAM_DIR);

TEST(Hardening, EveryBinaryOfTheProgramFolderIsHardened)
{
    const QStringList binaries = ElfFiles(kProgramDir);
    for (const QString& expected : {QStringLiteral("Quarvel"), QStringLiteral("libClock.so"),
                                    QStringLiteral("libSound.so"), QStringLiteral("quarvel-wake")})
        EXPECT_TRUE(binaries.contains(expected)) << expected.toStdString() << " was not built";
    for (const QString& name : binaries) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(HardeningGaps(QDir(kProgramDir).filePath(name)), QStringList());
    }
}

// The check tells an unhardened binary from a hardened one: a program built here without PIE,
// RELRO, the stack protector and fortification shows each gap.
TEST(Hardening, FindsEveryGapOfAnUnhardenedBinary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile source(dir.filePath(QStringLiteral("open.c")));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("#include <string.h>\n"
                 "int main(int argc, char** argv) {\n"
                 "  char name[16];\n"
                 "  strcpy(name, argv[argc - 1]);\n"
                 "  return name[1];\n"
                 "}\n");
    source.close();
    const QString binary = dir.filePath(QStringLiteral("open"));
    QProcess cc;
    cc.start(QStringLiteral(C_COMPILER),
             {QStringLiteral("-O2"), QStringLiteral("-U_FORTIFY_SOURCE"),
              QStringLiteral("-fno-stack-protector"), QStringLiteral("-no-pie"),
              QStringLiteral("-Wl,-z,norelro"), QStringLiteral("-Wl,-z,lazy"), source.fileName(),
              QStringLiteral("-o"), binary});
    ASSERT_TRUE(cc.waitForFinished(60000)) << cc.errorString().toStdString();
    ASSERT_EQ(cc.exitCode(), 0) << cc.readAllStandardError().toStdString();

    QStringList gaps;
    for (const QString& gap : HardeningGaps(binary))
        gaps.append(gap.section(u':', 0, 0));
    EXPECT_EQ(gaps,
              (QStringList{QStringLiteral("not position-independent"),
                           QStringLiteral("an executable not marked PIE"),
                           QStringLiteral("no GNU_RELRO segment"),
                           QStringLiteral("symbols not bound at start-up (no BIND_NOW)"),
                           QStringLiteral("no stack protector (__stack_chk_fail not imported)"),
                           QStringLiteral("fortifiable calls but none fortified")}));
}

} // namespace
