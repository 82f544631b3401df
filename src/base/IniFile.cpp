// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/IniFile.h"

#include "base/Cp1251.h"
#include "base/Errors.h"
#include "base/FileReplace.h"
#include "base/FileText.h"
#include "base/ValueText.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvel {
namespace {

// A lone CR counts as a blank: only LF or CR LF end a line.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

QByteArrayView Trimmed(QByteArrayView v)
{
    while (!v.isEmpty() && IsBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && IsBlank(v.back()))
        v.chop(1);
    return v;
}

bool IsAscii(QByteArrayView v)
{
    return std::none_of(v.begin(), v.end(), [](char c) { return (c & 0x80) != 0; });
}

// Names fold byte by byte in Windows-1251 (ASCII folds alike in both encodings); UTF-8 names
// beyond ASCII fold as Unicode text.
QByteArray Folded(QByteArrayView v, bool utf8)
{
    if (utf8 && !IsAscii(v))
        return QString::fromUtf8(v).toCaseFolded().toUtf8();
    QByteArray out(v.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < v.size(); ++i)
        out[i] = static_cast<char>(cp1251::FoldCase(static_cast<unsigned char>(v[i])));
    return out;
}

bool EqualsFolded(QByteArrayView raw, const QByteArray& folded, bool utf8)
{
    if (utf8 && !IsAscii(raw))
        return Folded(raw, true) == folded;
    if (raw.size() != folded.size())
        return false;
    for (qsizetype i = 0; i < raw.size(); ++i)
        if (cp1251::FoldCase(static_cast<unsigned char>(raw[i])) !=
            static_cast<unsigned char>(folded[i]))
            return false;
    return true;
}

// A name as it is looked up: encoded and folded. A name the code page cannot hold cannot be in a
// Windows-1251 file either: it gets a line break, which no name in a file has.
QByteArray LookupName(const QString& name, bool utf8)
{
    if (utf8)
        return Folded(Trimmed(name.toUtf8()), true);
    const auto bytes = cp1251::TryEncode(name);
    return bytes ? Folded(Trimmed(*bytes), false) : QByteArrayLiteral("\n");
}

QByteArray EncodedText(const QString& text, bool utf8)
{
    return utf8 ? text.toUtf8() : cp1251::Encode(text);
}

QString DecodedText(QByteArrayView bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : cp1251::Decode(bytes);
}

// Whether every text a batch writes fits Windows-1251 (erasing a name that does not fit erases
// nothing, so it needs no other encoding).
bool FitsCodePage(const QString& section, const QString& key, const QString& value)
{
    return cp1251::TryEncode(section) && cp1251::TryEncode(key) && cp1251::TryEncode(value);
}

// A UTF-8 file goes back to Windows-1251 as soon as everything in it fits the code page again:
// the mark stays only while it is needed, so the file is again what every reader of the code
// page understands. That one write re-encodes every line. Bytes that are no UTF-8 decode to
// U+FFFD, which the code page cannot hold, so such a file stays as it is, byte for byte.
QByteArray Settled(const QByteArray& utf8File)
{
    const QByteArray encoded = filetext::Encode(filetext::Decode(utf8File));
    return filetext::IsUtf8(encoded) ? utf8File : encoded;
}

// The section name of a header line "[name]", or nothing when the line is no header.
std::optional<QByteArrayView> HeaderName(QByteArrayView line)
{
    qsizetype start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    if (start == line.size() || line[start] != '[')
        return std::nullopt; // most lines: settled by their first character
    line = line.sliced(start + 1);
    const auto* close = static_cast<const char*>(std::memchr(line.data(), ']', line.size()));
    if (close == nullptr)
        return std::nullopt;
    return Trimmed(line.first(close - line.data()));
}

QByteArray EncodedName(const QString& name, const char* forbidden, bool utf8)
{
    const QByteArray bytes = EncodedText(name.trimmed(), utf8);
    if (bytes.isEmpty() || bytes.contains('\r') || bytes.contains('\n') ||
        std::strpbrk(bytes.constData(), forbidden) != nullptr)
        throw Error(
            QStringLiteral("\"%1\" не годится в имя раздела или ключа файла INI").arg(name));
    return bytes;
}

QByteArray EncodedValue(const QString& value, bool utf8)
{
    const QByteArray bytes = EncodedText(value, utf8);
    // A line break would end the line early and let the rest pass for other keys or sections.
    if (bytes.contains('\r') || bytes.contains('\n'))
        throw Error(QStringLiteral("Значение в файле INI не может содержать перевод строки: \"%1\"")
                        .arg(value));
    return bytes;
}

} // namespace

IniBatch& IniBatch::Write(const QString& section, const QString& key, const QString& value)
{
    m_ops.push_back({section, key, value});
    return *this;
}

IniBatch& IniBatch::Erase(const QString& section)
{
    m_ops.push_back({section, QString(), QString()});
    return *this;
}

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

// FNV-1a: names are short, and this is far cheaper than a keyed hash.
std::size_t IniFile::NameHash::operator()(const QByteArray& name) const noexcept
{
    std::size_t h = 14695981039346656037ULL;
    for (const char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h;
}

// ---- reading --------------------------------------------------------------------------------

void IniFile::Refresh()
{
    const QByteArray native = QFile::encodeName(m_path);
    struct stat st
    {
    };
    Stamp stamp;
    if (::stat(native.constData(), &st) == 0) {
        stamp = {true, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_ino,
                 st.st_dev};
    }
    if (m_loaded && stamp == m_stamp)
        return;
    QByteArray bytes;
    m_unreadable = false;
    if (stamp.exists) {
        QFile file(m_path);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        else
            m_unreadable = true; // read as empty; a write must not replace what it cannot see
    }
    m_stamp = stamp;
    m_loaded = true;
    Parse(std::move(bytes));
}

void IniFile::Parse(QByteArray bytes)
{
    m_bytes = std::move(bytes);
    m_utf8 = filetext::IsUtf8(m_bytes);
    m_lines.clear();
    m_sections.clear();
    m_sectionIndex.clear();
    m_names.clear();
    m_lines.reserve(static_cast<std::size_t>(m_bytes.size() / 16)); // a guess: lines are short
    const char* data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    for (qsizetype pos = filetext::HasUtf8Mark(m_bytes) ? filetext::kUtf8Mark.size() : 0;
         pos < size;) {
        const char* nl = static_cast<const char*>(std::memchr(data + pos, '\n', size - pos));
        const qsizetype next = nl != nullptr ? (nl - data) + 1 : size;
        qsizetype end = nl != nullptr ? next - 1 : size;
        if (nl != nullptr && end > pos && data[end - 1] == '\r')
            --end;
        m_lines.push_back({pos, end, next});
        pos = next;
    }
    for (int i = 0; i < static_cast<int>(m_lines.size()); ++i) {
        const QByteArrayView text = LineText(i);
        if (const auto name = HeaderName(text)) {
            if (!m_sections.empty())
                m_sections.back().end = i;
            // A repeated section is kept for erasing, but reads see only the first.
            Section section{DecodedText(*name, m_utf8), Folded(*name, m_utf8), i, i + 1};
            m_sectionIndex.try_emplace(section.folded, static_cast<int>(m_sections.size()));
            m_sections.push_back(std::move(section));
        }
    }
    if (!m_sections.empty())
        m_sections.back().end = static_cast<int>(m_lines.size());
    for (const Section& s : m_sections)
        if (FindSection(s.folded) == &s)
            m_names << s.name;
}

// Where a new key of the section goes: after its last key, else right after its header.
int IniFile::LastKeyLine(const Section& section) const
{
    for (int line = section.end - 1; line > section.header; --line)
        if (!KeyOf(line).isEmpty())
            return line;
    return section.header;
}

QByteArrayView IniFile::LineText(int line) const
{
    const Line& l = m_lines[line];
    return QByteArrayView(m_bytes.constData() + l.begin, l.end - l.begin);
}

// The key of a "key=value" line; empty for blank lines, comments and lines without "=".
QByteArrayView IniFile::KeyOf(int line) const
{
    const QByteArrayView text = LineText(line);
    const auto* eq = static_cast<const char*>(std::memchr(text.data(), '=', text.size()));
    if (eq == nullptr)
        return {};
    const QByteArrayView key = Trimmed(text.first(eq - text.data()));
    return !key.isEmpty() && key.front() == ';' ? QByteArrayView() : key;
}

const IniFile::Section* IniFile::FindSection(const QByteArray& foldedName) const
{
    const auto it = m_sectionIndex.find(foldedName);
    return it == m_sectionIndex.end() ? nullptr : &m_sections[static_cast<std::size_t>(it->second)];
}

int IniFile::FindKeyLine(const Section& section, const QByteArray& foldedKey) const
{
    for (int line = section.header + 1; line < section.end; ++line)
        if (EqualsFolded(KeyOf(line), foldedKey, m_utf8))
            return line;
    return -1;
}

std::optional<QString> IniFile::FindValue(const QString& section, const QString& key)
{
    Refresh();
    const Section* s = FindSection(LookupName(section, m_utf8));
    if (s == nullptr)
        return std::nullopt;
    const int line = FindKeyLine(*s, LookupName(key, m_utf8));
    if (line < 0)
        return std::nullopt;
    return ValueOf(line);
}

// The value of a key line as it is read: trimmed, one pair of quotes removed, cut to length.
QString IniFile::ValueOf(int line) const
{
    const QByteArrayView text = LineText(line);
    QByteArrayView value = Trimmed(text.sliced(text.indexOf('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    if (!m_utf8)
        return cp1251::Decode(value.first(std::min<qsizetype>(value.size(), kMaxValueLength)));
    QString decoded = QString::fromUtf8(value);
    if (decoded.size() > kMaxValueLength)
        decoded.truncate(decoded[kMaxValueLength].isLowSurrogate() ? kMaxValueLength - 1
                                                                   : kMaxValueLength);
    return decoded;
}

std::vector<std::optional<QString>>
IniFile::ValuesOf(const Section& section, const std::vector<QByteArray>& foldedKeys) const
{
    std::vector<std::optional<QString>> values(foldedKeys.size());
    std::size_t found = 0;
    for (int line = section.header + 1; line < section.end && found < values.size(); ++line) {
        const QByteArrayView key = KeyOf(line);
        if (key.isEmpty())
            continue;
        for (std::size_t k = 0; k < foldedKeys.size(); ++k)
            if (!values[k] && EqualsFolded(key, foldedKeys[k], m_utf8)) {
                values[k] = ValueOf(line);
                ++found;
            }
    }
    return values;
}

namespace {

std::vector<QByteArray> LookupNames(const QStringList& names, bool utf8)
{
    std::vector<QByteArray> folded;
    folded.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names)
        folded.push_back(LookupName(name, utf8));
    return folded;
}

} // namespace

std::vector<std::optional<QString>> IniFile::ReadKeys(const QString& section,
                                                      const QStringList& keys)
{
    Refresh();
    const Section* s = FindSection(LookupName(section, m_utf8));
    if (s == nullptr)
        return std::vector<std::optional<QString>>(static_cast<std::size_t>(keys.size()));
    return ValuesOf(*s, LookupNames(keys, m_utf8));
}

std::vector<IniFile::Row> IniFile::ReadTable(const QStringList& keys)
{
    Refresh();
    const std::vector<QByteArray> folded = LookupNames(keys, m_utf8);
    std::vector<Row> rows;
    rows.reserve(m_sections.size());
    for (const Section& s : m_sections)
        if (FindSection(s.folded) == &s)
            rows.push_back({s.name, ValuesOf(s, folded)});
    return rows;
}

QStringList IniFile::SectionNames()
{
    Refresh();
    return m_names;
}

bool IniFile::SectionExists(const QString& section)
{
    Refresh();
    return FindSection(LookupName(section, m_utf8)) != nullptr;
}

QStringList IniFile::KeyNames(const QString& section)
{
    Refresh();
    QStringList keys;
    QList<QByteArray> seen;
    if (const Section* s = FindSection(LookupName(section, m_utf8))) {
        for (int line = s->header + 1; line < s->end; ++line) {
            if (KeyOf(line).isEmpty())
                continue;
            const QByteArray folded = Folded(KeyOf(line), m_utf8);
            if (seen.contains(folded))
                continue;
            seen << folded;
            keys << DecodedText(KeyOf(line), m_utf8);
        }
    }
    return keys;
}

bool IniFile::ValueExists(const QString& section, const QString& key)
{
    return FindValue(section, key).has_value();
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& fallback)
{
    auto value = FindValue(section, key);
    return value ? std::move(*value) : fallback;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int fallback)
{
    const auto value = FindValue(section, key);
    return value ? quarvel::ReadInteger(*value, fallback) : fallback;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool fallback)
{
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

// ---- writing --------------------------------------------------------------------------------

// Collects a batch as edits of the current lines, then lays out the new file in one pass.
class IniFile::Editor final
{
public:
    explicit Editor(const IniFile& file) : m_file(file), m_utf8(file.m_utf8), m_eol(file.LineEnd())
    {
    }

    void Write(const QString& section, const QString& key, const QString& value)
    {
        const QByteArray name = EncodedName(section, "[]", m_utf8);
        const QByteArray keyBytes = EncodedName(key, "=[;", m_utf8);
        const QByteArray valueBytes = EncodedValue(value, m_utf8);
        const QByteArray line = keyBytes + '=' + valueBytes;
        const QByteArray folded = Folded(name, m_utf8);
        const QByteArray foldedKey = Folded(keyBytes, m_utf8);
        if (NewSection* added = FindAdded(folded)) {
            SetPending(added->keys, foldedKey, line);
            return;
        }
        const Section* s = m_erased.count(folded) != 0 ? nullptr : m_file.FindSection(folded);
        if (s == nullptr) {
            m_addedIndex.emplace(folded, static_cast<int>(m_added.size()));
            m_added.push_back({name, folded, {{foldedKey, line}}});
            return;
        }
        const int existing = m_file.FindKeyLine(*s, foldedKey);
        if (existing >= 0) {
            // Keep the key as the file spells it; only the value changes.
            m_replaced[existing] = m_file.KeyOf(existing).toByteArray() + '=' + valueBytes;
            return;
        }
        const int anchor = m_file.LastKeyLine(*s);
        SetPending(m_inserted[anchor], foldedKey, line);
    }

    void Erase(const QString& section)
    {
        const QByteArray folded = LookupName(section, m_utf8);
        if (const auto it = m_addedIndex.find(folded); it != m_addedIndex.end()) {
            m_added.erase(m_added.begin() + it->second);
            m_addedIndex.clear();
            for (std::size_t i = 0; i < m_added.size(); ++i)
                m_addedIndex.emplace(m_added[i].folded, static_cast<int>(i));
        }
        if (!m_erased.emplace(folded, 0).second)
            return;
        for (const Section& s : m_file.m_sections) {
            if (s.folded != folded)
                continue;
            for (int line = s.header; line < s.end; ++line) {
                m_deleted.insert(line);
                m_inserted.erase(line);
            }
        }
    }

    QByteArray Result() const
    {
        const auto& lines = m_file.m_lines;
        const QByteArray& bytes = m_file.m_bytes;
        QByteArray out;
        out.reserve(bytes.size() + 4096);
        qsizetype copied = 0; // bytes of the old file up to here are already in `out`
        for (int i : TouchedLines()) {
            out += QByteArrayView(bytes).sliced(copied, lines[i].begin - copied);
            copied = lines[i].next;
            if (m_deleted.count(i) != 0)
                continue;
            const auto replaced = m_replaced.find(i);
            out += replaced != m_replaced.end() ? QByteArrayView(replaced->second)
                                                : m_file.LineText(i);
            const QByteArrayView eol =
                QByteArrayView(bytes).sliced(lines[i].end, lines[i].next - lines[i].end);
            out += eol.isEmpty() ? QByteArrayView(m_eol) : eol;
            if (const auto ins = m_inserted.find(i); ins != m_inserted.end())
                for (const auto& [key, text] : ins->second)
                    out += text + m_eol;
        }
        out += QByteArrayView(bytes).sliced(copied);
        for (const NewSection& n : m_added) {
            out += '[' + n.name + ']' + m_eol;
            for (const auto& [key, text] : n.keys)
                out += text + m_eol;
        }
        return out;
    }

private:
    using Pending = std::vector<std::pair<QByteArray, QByteArray>>; // folded key, whole line
    struct NewSection
    {
        QByteArray name;
        QByteArray folded;
        Pending keys;
    };

    static void SetPending(Pending& pending, const QByteArray& foldedKey, const QByteArray& line)
    {
        for (auto& [key, text] : pending)
            if (key == foldedKey) {
                text = line;
                return;
            }
        pending.emplace_back(foldedKey, line);
    }

    // The lines the batch changes, in order; a last line without a line end counts as changed
    // when anything follows it.
    std::vector<int> TouchedLines() const
    {
        std::vector<int> touched;
        for (const auto& [line, text] : m_replaced)
            touched.push_back(line);
        for (const auto& [line, pending] : m_inserted)
            touched.push_back(line);
        touched.insert(touched.end(), m_deleted.begin(), m_deleted.end());
        const auto& lines = m_file.m_lines;
        if (!lines.empty() && lines.back().next == lines.back().end && !m_added.empty())
            touched.push_back(static_cast<int>(lines.size()) - 1);
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        return touched;
    }

    NewSection* FindAdded(const QByteArray& folded)
    {
        const auto it = m_addedIndex.find(folded);
        return it == m_addedIndex.end() ? nullptr : &m_added[static_cast<std::size_t>(it->second)];
    }

    const IniFile& m_file;
    bool m_utf8;
    QByteArray m_eol;
    std::map<int, QByteArray> m_replaced;
    std::map<int, Pending> m_inserted; // after that line
    std::unordered_set<int> m_deleted;
    NameIndex m_erased;
    std::vector<NewSection> m_added;
    NameIndex m_addedIndex; // folded name -> position in m_added
};

// The line end new lines get: the file's own, CR LF for a new file.
QByteArray IniFile::LineEnd() const
{
    for (const Line& l : m_lines)
        if (l.next > l.end)
            return m_bytes.mid(l.end, l.next - l.end);
    return QByteArrayLiteral("\r\n");
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Apply(IniBatch().Write(section, key, value));
}

void IniFile::EraseSection(const QString& section)
{
    Apply(IniBatch().Erase(section));
}

void IniFile::Apply(const IniBatch& batch)
{
    Refresh();
    const QByteArray onDisk = m_bytes;
    const auto fits = [](const IniBatch::Op& op) {
        return op.key.isEmpty() || FitsCodePage(op.section, op.key, op.value);
    };
    if (!m_utf8 && !std::all_of(batch.m_ops.begin(), batch.m_ops.end(), fits)) {
        // A character the code page has no byte for: the whole file becomes UTF-8, every line
        // re-encoded (without loss: every byte of the code page has its character).
        Parse(filetext::kUtf8Mark.toByteArray() + cp1251::Decode(onDisk).toUtf8());
        m_loaded = false; // the file on disk is still the old one until the write lands
    }
    Editor editor(*this);
    for (const IniBatch::Op& op : batch.m_ops) {
        if (op.key.isEmpty())
            editor.Erase(op.section);
        else
            editor.Write(op.section, op.key, op.value);
    }
    QByteArray content = m_utf8 ? Settled(editor.Result()) : editor.Result();
    // Code-page bytes that now pass for UTF-8 would read back as other text: UTF-8 behind the
    // mark keeps the text.
    if (!m_utf8 && filetext::IsUtf8(content))
        content = filetext::kUtf8Mark.toByteArray() + cp1251::Decode(content).toUtf8();
    if (content == onDisk && m_stamp.exists)
        return;
    Replace(content);
}

// Writes `content` to a temporary file beside the target and renames it over the target, so
// the file is always either wholly old or wholly new, even after a crash or a power cut.
void IniFile::Replace(const QByteArray& content)
{
    if (m_unreadable)
        throw FileError(m_path, QStringLiteral("файл не читается, поэтому он не заменён"));
    QFileInfo info(m_path);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : m_path;
    const QByteArray native = QFile::encodeName(target);
    struct stat st
    {
    };
    const bool exists = ::stat(native.constData(), &st) == 0;
    if (exists && ((st.st_mode & S_IWUSR) == 0 || ::access(native.constData(), W_OK) != 0))
        throw FileError(m_path, QStringLiteral("файл только для чтения"));

    const QByteArray tmp = WriteBeside(target, content, m_path);
    if (::rename(tmp.constData(), native.constData()) != 0) {
        const int error = errno;
        ::unlink(tmp.constData());
        throw FileError(m_path, ErrnoText(error));
    }
    const QFileInfo targetInfo(target);
    const int dir = ::open(QFile::encodeName(targetInfo.absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // What we just wrote is what is on disk: take it without reading it back.
    m_loaded = false;
    Parse(content);
    struct stat now
    {
    };
    if (::stat(QFile::encodeName(m_path).constData(), &now) == 0) {
        m_stamp = {true, now.st_size, now.st_mtim.tv_sec * 1000000000LL + now.st_mtim.tv_nsec,
                   now.st_ino, now.st_dev};
        m_loaded = true;
    }
}

} // namespace quarvel
