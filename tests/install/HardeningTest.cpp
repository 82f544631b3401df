// SPDX-License-Identifier: GPL-3.0-or-later
// Every binary of the program folder as the build leaves it (the executable, its modules, the
// wake helper), read with readelf: built with the distribution's hardening, so that an overflow
// in any of them meets a stack canary, a fortified C library call or read-only relocations
// rather than an open door.
#include "PrintTo.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

const QString kProgramDir = QStringLiteral(PROGRAM_DIR);

// C library functions that _FORTIFY_SOURCE replaces with a checked __<name>_chk where it knows
// the size of the destination, as it does for the fixed buffers of C and C-style code. memcpy,
// memmove and memset are left out: in C++ they come from containers whose size no compiler knows,
// so a fortified binary calls them plain.
const QSet<QString> kFortifiable = {
    QStringLiteral("strcpy"),    QStringLiteral("stpcpy"),      QStringLiteral("strncpy"),
    QStringLiteral("stpncpy"),   QStringLiteral("strcat"),      QStringLiteral("strncat"),
    QStringLiteral("sprintf"),   QStringLiteral("snprintf"),    QStringLiteral("vsprintf"),
    QStringLiteral("vsnprintf"), QStringLiteral("printf"),      QStringLiteral("fprintf"),
    QStringLiteral("vprintf"),   QStringLiteral("vfprintf"),    QStringLiteral("dprintf"),
    QStringLiteral("read"),      QStringLiteral("pread"),       QStringLiteral("pread64"),
    QStringLiteral("readlink"),  QStringLiteral("getcwd"),      QStringLiteral("realpath"),
    QStringLiteral("fgets"),     QStringLiteral("fread"),       QStringLiteral("poll"),
    QStringLiteral("ppoll"),     QStringLiteral("recv"),        QStringLiteral("recvfrom"),
    QStringLiteral("wcscpy"),    QStringLiteral("mbstowcs"),    QStringLiteral("wcstombs"),
    QStringLiteral("ttyname_r"), QStringLiteral("gethostname"),
};

QString ReadElf(const QStringList& options, const QString& file)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"),
                  QStringList{QStringLiteral("-W")} + options + QStringList{file});
    if (!readelf.waitForFinished(30000) || readelf.exitCode() != 0)
        return {};
    return QString::fromLatin1(readelf.readAllStandardOutput());
}

bool IsElf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7f"
                                                                        "ELF");
}

// The symbols a binary takes from shared libraries, without their versions.
QSet<QString> Imports(const QString& file)
{
    QSet<QString> names;
    static const QRegularExpression undefined(
        QStringLiteral("^\\s*\\d+:\\s+\\S+\\s+\\d+\\s+\\S+\\s+\\S+\\s+\\S+\\s+UND\\s+([^@\\s]+)"),
        QRegularExpression::MultilineOption);
    const QString symbols = ReadElf({QStringLiteral("--dyn-syms")}, file);
    for (auto it = undefined.globalMatch(symbols); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

TEST(Hardening, EveryBinaryOfTheProgramFolderIsHardened)
{
    ASSERT_FALSE(ReadElf({QStringLiteral("-h")}, QStringLiteral(PROGRAM_DIR "/Quarvel")).isEmpty())
        << "readelf (binutils) is needed";
    QStringList binaries;
    for (const QString& name : QDir(kProgramDir).entryList(QDir::Files))
        if (IsElf(QDir(kProgramDir).filePath(name)))
            binaries.append(name);
    for (const QString& expected : {QStringLiteral("Quarvel"), QStringLiteral("libClock.so"),
                                    QStringLiteral("libSound.so"), QStringLiteral("quarvel-wake")})
        EXPECT_TRUE(binaries.contains(expected)) << expected.toStdString() << " was not built";

    for (const QString& name : binaries) {
        SCOPED_TRACE(name.toStdString());
        const QString file = QDir(kProgramDir).filePath(name);
        const QString header = ReadElf({QStringLiteral("-h")}, file);
        const QString segments = ReadElf({QStringLiteral("-l")}, file);
        const QString dynamic = ReadElf({QStringLiteral("-d")}, file);
        const bool executable = segments.contains(QStringLiteral(" INTERP "));

        // Position-independent: an executable is ET_DYN (PIE), as a library is.
        EXPECT_TRUE(header.contains(QRegularExpression(QStringLiteral("Type:\\s+DYN"))))
            << header.toStdString();
        if (executable) {
            EXPECT_TRUE(dynamic.contains(QRegularExpression(QStringLiteral("\\(FLAGS_1\\).*PIE"))))
                << dynamic.toStdString();
        }
        // Full RELRO: the relocated data made read-only, every symbol bound at start-up.
        EXPECT_TRUE(segments.contains(QStringLiteral("GNU_RELRO"))) << segments.toStdString();
        EXPECT_TRUE(dynamic.contains(QRegularExpression(
            QStringLiteral("\\(BIND_NOW\\)|\\(FLAGS\\).*BIND_NOW|\\(FLAGS_1\\).*\\bNOW\\b"))))
            << dynamic.toStdString();

        const QSet<QString> imports = Imports(file);
        ASSERT_FALSE(imports.isEmpty());
        EXPECT_TRUE(imports.contains(QStringLiteral("__stack_chk_fail"))) << "no stack protector";
        QStringList plain;
        bool checked = false;
        for (const QString& symbol : imports) {
            if (kFortifiable.contains(symbol))
                plain.append(symbol);
            checked = checked || (symbol.startsWith(QStringLiteral("__")) &&
                                  symbol.endsWith(QStringLiteral("_chk")) &&
                                  symbol != QStringLiteral("__stack_chk_fail"));
        }
        if (!plain.isEmpty()) {
            EXPECT_TRUE(checked) << "fortifiable calls but none fortified: "
                                 << plain.join(u' ').toStdString();
        }
    }
}

} // namespace
