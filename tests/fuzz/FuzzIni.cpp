// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes (Windows-1251, or UTF-8 with or without its mark) to the INI reader and
// writer and to the date-time reader: none of them may crash, hang or lose what is not theirs to
// change.
#include "base/Errors.h"
#include "base/IniFile.h"
#include "base/ValueText.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {

const QString& FilePath()
{
    static const QString path = QDir::temp().filePath(
        QStringLiteral("quarvel-fuzz-%1.ini").arg(QString::number(::getpid())));
    return path;
}

void ReadEverything(quarvel::IniFile& ini)
{
    for (const QString& section : ini.SectionNames())
        for (const QString& key : ini.KeyNames(section)) {
            const QString value = ini.ReadString(section, key, {});
            if (value.size() > quarvel::IniFile::kMaxValueLength)
                std::abort();
            ini.ReadInteger(section, key, 0);
            try {
                quarvel::ParseDateTime(value, quarvel::LocaleInfo::Russian());
            } catch (const quarvel::ConversionError&) {
            }
        }
}

// Writes one value and checks what became of the file; false when the write was refused.
bool WriteKeepsEverySection(quarvel::IniFile& ini, const QString& value)
{
    const QStringList before = ini.SectionNames();
    try {
        ini.WriteString(QStringLiteral("Alarm1"), QStringLiteral("Sound"), value);
    } catch (const quarvel::Error&) {
        return false;
    }
    // A write adds at most its own section; every section that was there stays.
    quarvel::IniFile fresh(FilePath());
    const QStringList after = fresh.SectionNames();
    for (const QString& s : before)
        if (!after.contains(s))
            std::abort();
    if (ini.ReadString(QStringLiteral("alarm1"), QStringLiteral("sound"), {}) != value ||
        fresh.ReadString(QStringLiteral("ALARM1"), QStringLiteral("SOUND"), {}) != value)
        std::abort();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile file(FilePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    quarvel::IniFile ini(FilePath());
    ReadEverything(ini);
    // The first value fits Windows-1251, the second makes the file UTF-8, the third lets it
    // return to Windows-1251 when nothing else holds it in UTF-8.
    const QString values[] = {QStringLiteral("1"), QStringLiteral("/home/jürgen/Música/🔔.mp3"),
                              QStringLiteral("C:\\Звуки\\звонок.wav")};
    for (const QString& value : values)
        if (!WriteKeepsEverySection(ini, value))
            break;
    return 0;
}
