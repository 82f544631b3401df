// SPDX-License-Identifier: GPL-3.0-or-later
#include "Hardening.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

namespace quarvel {

namespace {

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

// readelf's report, or nothing when it did not run or could not read the file.
QString ReadElf(const QStringList& options, const QString& file)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"),
                  QStringList{QStringLiteral("-W")} + options + QStringList{file});
    if (!readelf.waitForFinished(30000) || readelf.exitStatus() != QProcess::NormalExit ||
        readelf.exitCode() != 0)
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
QSet<QString> Imports(const QString& symbols)
{
    QSet<QString> names;
    static const QRegularExpression undefined(
        QStringLiteral("^\\s*\\d+:\\s+\\S+\\s+\\d+\\s+\\S+\\s+\\S+\\s+\\S+\\s+UND\\s+([^@\\s]+)"),
        QRegularExpression::MultilineOption);
    for (auto it = undefined.globalMatch(symbols); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

} // namespace

QStringList ElfFiles(const QString& dir)
{
    QStringList files;
    const QDir root(dir);
    QDirIterator it(dir, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (IsElf(path))
            files.append(root.relativeFilePath(path));
    }
    files.sort();
    return files;
}

QStringList HardeningGaps(const QString& file)
{
    const QString header = ReadElf({QStringLiteral("-h")}, file);
    const QString segments = ReadElf({QStringLiteral("-l")}, file);
    const QString dynamic = ReadElf({QStringLiteral("-d")}, file);
    const QString symbols = ReadElf({QStringLiteral("--dyn-syms")}, file);
    if (header.isEmpty())
        return {QStringLiteral("readelf (binutils) could not read it")};

    QStringList gaps;
    // Position-independent: an executable is ET_DYN (PIE), as a library is.
    if (!header.contains(QRegularExpression(QStringLiteral("Type:\\s+DYN"))))
        gaps.append(QStringLiteral("not position-independent:\n") + header);
    const bool executable = segments.contains(QStringLiteral(" INTERP "));
    if (executable && !dynamic.contains(QRegularExpression(QStringLiteral("\\(FLAGS_1\\).*PIE"))))
        gaps.append(QStringLiteral("an executable not marked PIE:\n") + dynamic);
    // Full RELRO: the relocated data made read-only, every symbol bound at start-up.
    if (!segments.contains(QStringLiteral("GNU_RELRO")))
        gaps.append(QStringLiteral("no GNU_RELRO segment:\n") + segments);
    if (!dynamic.contains(QRegularExpression(
            QStringLiteral("\\(BIND_NOW\\)|\\(FLAGS\\).*BIND_NOW|\\(FLAGS_1\\).*\\bNOW\\b"))))
        gaps.append(QStringLiteral("symbols not bound at start-up (no BIND_NOW):\n") + dynamic);

    const QSet<QString> imports = Imports(symbols);
    if (!imports.contains(QStringLiteral("__stack_chk_fail")))
        gaps.append(QStringLiteral("no stack protector (__stack_chk_fail not imported)"));
    QStringList plain;
    bool checked = false;
    for (const QString& symbol : imports) {
        if (kFortifiable.contains(symbol))
            plain.append(symbol);
        checked = checked || (symbol.startsWith(QStringLiteral("__")) &&
                              symbol.endsWith(QStringLiteral("_chk")) &&
                              symbol != QStringLiteral("__stack_chk_fail"));
    }
    if (!plain.isEmpty() && !checked) {
        plain.sort();
        gaps.append(QStringLiteral("fortifiable calls but none fortified: ") + plain.join(u' '));
    }
    return gaps;
}

} // namespace quarvel
