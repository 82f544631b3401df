// Feeds arbitrary bytes to the INI reader and writer and to the date-time reader: none of them
// may crash, hang or lose what is not theirs to change.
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
    const QStringList before = ini.SectionNames();
    try {
        ini.WriteString(QStringLiteral("Alarm1"), QStringLiteral("Enabled"), QStringLiteral("1"));
    } catch (const quarvel::Error&) {
        return 0;
    }
    // A write adds at most its own section; every section that was there stays.
    const QStringList after = quarvel::IniFile(FilePath()).SectionNames();
    for (const QString& s : before)
        if (!after.contains(s))
            std::abort();
    if (ini.ReadString(QStringLiteral("alarm1"), QStringLiteral("enabled"), {}) !=
        QStringLiteral("1"))
        std::abort();
    return 0;
}
