// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarvel {

// Several changes to one INI file, applied together as one replacement of the file.
class IniBatch final
{
public:
    // Sets `key` in `section` to `value` (replaced in place, else added to the section, else a
    // new section at the end of the file).
    IniBatch& Write(const QString& section, const QString& key, const QString& value);
    // Removes `section` with all its lines.
    IniBatch& Erase(const QString& section);
    bool IsEmpty() const { return m_ops.empty(); }

private:
    friend class IniFile;
    struct Op
    {
        QString section;
        QString key; // empty: erase the section
        QString value;
    };
    std::vector<Op> m_ops;
};

// The one INI facility. Windows-1251 on disk while every character fits, else UTF-8 behind a
// byte-order mark (see FileText.h), and Unicode text in memory; section and key names match
// without regard to case; values read trimmed, without one pair of enclosing quotes, and at most
// 2047 characters long. Every read sees the file as it is on disk now, but an unchanged file
// (same size, modification time and inode) is not parsed again. Every write replaces the whole
// file atomically and keeps every line it does not change byte for byte.
class IniFile final
{
public:
    static constexpr int kMaxValueLength = 2047;

    explicit IniFile(QString path);

    const QString& Path() const { return m_path; }

    // Section names in file order, each once.
    QStringList SectionNames();
    bool SectionExists(const QString& section);
    // Key names of a section in file order, each once.
    QStringList KeyNames(const QString& section);
    bool ValueExists(const QString& section, const QString& key);

    // The raw values of `keys` in one section (nothing for a missing key), with one look at the
    // file: for reading a whole record.
    std::vector<std::optional<QString>> ReadKeys(const QString& section, const QStringList& keys);
    // Every section in file order (each once) with the values of `keys`, with one look at the
    // file: for building tables of many sections.
    struct Row
    {
        QString section;
        std::vector<std::optional<QString>> values;
    };
    std::vector<Row> ReadTable(const QStringList& keys);

    // A missing or unreadable value gives the fallback, never an error.
    QString ReadString(const QString& section, const QString& key, const QString& fallback);
    // Decimal or "0x" hexadecimal; anything else gives the fallback.
    int ReadInteger(const QString& section, const QString& key, int fallback);
    // An integer other than 0 is true; anything else that is no integer gives the fallback.
    bool ReadBool(const QString& section, const QString& key, bool fallback);

    // Writes throw FileError (naming the file) when the file system refuses and Error for a line
    // break or a malformed name; the file is then left as it was. No character is refused: a
    // file that must hold one outside Windows-1251 is written whole as UTF-8.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void EraseSection(const QString& section);
    void Apply(const IniBatch& batch);

private:
    struct Line
    {
        qsizetype begin; // first byte of the content
        qsizetype end;   // one past the content, before the line end
        qsizetype next;  // first byte of the next line
    };
    struct Section
    {
        QString name;
        QByteArray folded;
        int header; // line index of [name]
        int end;    // one past its last line (the next header or the end of the file)
    };
    struct Stamp
    {
        bool exists = false;
        off_t size = 0;
        qint64 mtimeNs = 0;
        ino_t inode = 0;
        dev_t device = 0;
        bool operator==(const Stamp&) const = default;
    };
    class Editor;

    void Refresh();
    void Parse(QByteArray bytes);
    const Section* FindSection(const QByteArray& foldedName) const;
    int FindKeyLine(const Section& section, const QByteArray& foldedKey) const;
    int LastKeyLine(const Section& section) const;
    std::optional<QString> FindValue(const QString& section, const QString& key);
    QString ValueOf(int line) const;
    std::vector<std::optional<QString>> ValuesOf(const Section& section,
                                                 const std::vector<QByteArray>& foldedKeys) const;
    QByteArrayView LineText(int line) const;
    QByteArrayView KeyOf(int line) const;
    QByteArray LineEnd() const;
    void Replace(const QByteArray& content);

    QString m_path;
    bool m_loaded = false;
    bool m_unreadable = false;
    bool m_utf8 = false; // m_bytes are UTF-8 (behind the mark or by their bytes), else Windows-1251
    Stamp m_stamp;
    QByteArray m_bytes;
    std::vector<Line> m_lines;
    std::vector<Section> m_sections;
    struct NameHash
    {
        std::size_t operator()(const QByteArray& name) const noexcept;
    };
    using NameIndex = std::unordered_map<QByteArray, int, NameHash>;

    NameIndex m_sectionIndex; // folded name -> first section with it
    QStringList m_names;      // section names in file order, each once
};

} // namespace quarvel
