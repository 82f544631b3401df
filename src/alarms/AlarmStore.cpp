// SPDX-License-Identifier: GPL-3.0-or-later
// The record store: alarms.ini's sections, read with their defaults and written key by key in
// the order older copies wrote them.
#include "alarms/AlarmStore.h"

#include "base/IniFile.h"
#include "base/ValueText.h"

namespace quarvel {
namespace {

// Sections are named "Alarm" followed by the id, so alarm 7 lives in [Alarm7]; Add reads the new
// id back by cutting this prefix off the section name.
const QString kPrefix = QStringLiteral("Alarm");
const QString kCrLf = QStringLiteral("\r\n");
// The stored form of a line break; DecodeMessage turns each back into CR LF, and MessageCaption
// turns each into a space.
const QString kStoredBreak = QStringLiteral("#13");

// Keys of a new section, in the order they are written.
const QStringList kRecordKeys = {
    QStringLiteral("DateTime"),     QStringLiteral("AfterTime"),  QStringLiteral("BeforeTime"),
    QStringLiteral("Type"),         QStringLiteral("Weeks"),      QStringLiteral("Message"),
    QStringLiteral("SoundFile"),    QStringLiteral("OpenFile"),   QStringLiteral("ParamFile"),
    QStringLiteral("ShutDown"),     QStringLiteral("id"),         QStringLiteral("Week"),
    QStringLiteral("DayOfMonth"),   QStringLiteral("Day"),        QStringLiteral("Month"),
    QStringLiteral("Min"),          QStringLiteral("Icon"),       QStringLiteral("WindowStyle"),
    QStringLiteral("SoundPause"),   QStringLiteral("SoundTimes"), QStringLiteral("SoundVolume"),
    QStringLiteral("SoundFadeIn"),  QStringLiteral("Enabled"),    QStringLiteral("MessageEn"),
    QStringLiteral("SoundEn"),      QStringLiteral("SoundLoop"),  QStringLiteral("SoundChimes"),
    QStringLiteral("SoundCustVol"), QStringLiteral("OpenfileEn"), QStringLiteral("ShutdownEn"),
    QStringLiteral("ForceClose"),   QStringLiteral("AutoDelete"), QStringLiteral("ActiveTime"),
    QStringLiteral("WakeUp"),
};
// Keys older copies never wrote: they stay out of a section while they hold their default, so
// a file without them is written back as it was.
const QString kWakeUp = QStringLiteral("WakeUp");

// Flags are written as "1" or "0"; RecordReader::Flag reads any nonzero integer as true.
QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The values of a record in the order of kRecordKeys.
QStringList RecordValues(const AlarmRecord& r, int id)
{
    // Each value must sit at the same index as its key in kRecordKeys, because WriteRecord pairs
    // them by position; a new key needs an entry in both lists. The id comes in as a parameter so
    // that Add can write an id the record does not hold yet.
    auto n = [](int v) { return QString::number(v); };
    return {FormatGeneral(r.DateTime),
            FormatGeneral(r.AfterTime),
            FormatGeneral(r.BeforeTime),
            r.Type,
            r.Weeks,
            EncodeMessage(r.Message),
            r.SoundFile,
            r.OpenFile,
            r.ParamFile,
            r.ShutDown,
            n(id),
            n(r.Week),
            n(r.DayOfMonth),
            n(r.Day),
            n(r.Month),
            n(r.Min),
            n(r.Icon),
            n(r.WindowStyle),
            n(r.SoundPause),
            n(r.SoundTimes),
            n(r.SoundVolume),
            n(r.SoundFadeIn),
            Flag(r.Enabled),
            Flag(r.MessageEn),
            Flag(r.SoundEn),
            Flag(r.SoundLoop),
            Flag(r.SoundChimes),
            Flag(r.SoundCustVol),
            Flag(r.OpenfileEn),
            Flag(r.ShutdownEn),
            Flag(r.ForceClose),
            Flag(r.AutoDelete),
            Flag(r.ActiveTime),
            Flag(r.WakeUp)};
}

// `hasWakeUp`: the section already holds the key, so turning it off must overwrite it.
void WriteRecord(IniBatch& batch, const QString& section, const AlarmRecord& rec, int id,
                 bool hasWakeUp)
{
    const QStringList values = RecordValues(rec, id);
    for (qsizetype i = 0; i < kRecordKeys.size(); ++i) {
        // WakeUp is left out only while it is off and absent from the section, so a file from an
        // older copy keeps its shape. If the section already has the key, a "0" is written so the
        // old "1" does not survive.
        if (kRecordKeys[i] == kWakeUp && !rec.WakeUp && !hasWakeUp)
            continue;
        batch.Write(section, kRecordKeys[i], values[i]);
    }
}

// Reads keys by name with their defaults, from values read in one look at the file.
class RecordReader final
{
public:
    // Keeps references, so the key list and values must outlive the reader. Every key asked for
    // must be in `keys`, because values are found by the key's index there.
    RecordReader(const QStringList& keys, const std::vector<std::optional<QString>>& values)
        : m_keys(keys), m_values(values)
    {
    }
    QString Text(const QString& key, const QString& fallback) const
    {
        return Raw(key).value_or(fallback);
    }
    int Integer(const QString& key, int fallback) const
    {
        const auto raw = Raw(key);
        // A key that is absent gives the fallback; a key that is present is handed to ReadInteger
        // together with the fallback.
        return raw ? ReadInteger(*raw, fallback) : fallback;
    }
    bool Flag(const QString& key, bool fallback) const { return Integer(key, fallback) != 0; }
    double DateTime(const QString& key, double fallback) const
    {
        const std::optional<QString> text = Raw(key);
        if (!text)
            return fallback;
        // A moment that is present but unreadable does not fall back: it throws BrokenAlarm, whose
        // Russian text names the key and its value. This applies to AfterTime and BeforeTime as
        // well, so a bad period also marks the whole record as broken.
        try {
            return ParseDateTime(*text);
        } catch (const ConversionError&) {
            throw BrokenAlarm(
                QStringLiteral("значение %1 «%2» не является датой и временем").arg(key, *text));
        }
    }
    bool Has(const QString& key) const { return Raw(key).has_value(); }

private:
    std::optional<QString> Raw(const QString& key) const
    {
        return m_values[static_cast<std::size_t>(m_keys.indexOf(key))];
    }
    const QStringList& m_keys;
    const std::vector<std::optional<QString>>& m_values;
};

// Fills the entry's two moments. A missing DateTime would read as 30 December 1899, long
// passed, and fire at once: like a value that cannot be read, it leaves the entry unarmed.
void ReadMoments(const RecordReader& r, ScheduleEntry& entry)
{
    // The check comes first because r.DateTime would otherwise quietly return the fallback 0,
    // which is the 1899 moment described above.
    if (!r.Has(QStringLiteral("DateTime")))
        throw BrokenAlarm(QStringLiteral("нет значения DateTime"));
    entry.DateTime = r.DateTime(QStringLiteral("DateTime"), 0);
    // A missing RDateTime reads as 0, which stands for a record that is not snoozed.
    entry.RDateTime = r.DateTime(QStringLiteral("RDateTime"), 0);
}

// RDateTime is read but is not in kRecordKeys, so WriteRecord never writes it.
const QStringList kReadKeys = kRecordKeys + QStringList{QStringLiteral("RDateTime")};
// The few keys the schedule table needs; ReadTable relies on "DateTime" being at index 2.
const QStringList kTableKeys = {
    QStringLiteral("Enabled"),   QStringLiteral("id"),     QStringLiteral("DateTime"),
    QStringLiteral("RDateTime"), QStringLiteral("Icon"),   QStringLiteral("Message"),
    QStringLiteral("Type"),      QStringLiteral("WakeUp"), QStringLiteral("SoundEn")};

// The record of one section from its values (in the order of kReadKeys).
AlarmRecord RecordOf(const RecordReader& r)
{
    AlarmRecord rec;
    rec.DateTime = r.DateTime(QStringLiteral("DateTime"), 0);
    rec.RDateTime = r.DateTime(QStringLiteral("RDateTime"), 0);
    rec.AfterTime = r.DateTime(QStringLiteral("AfterTime"), kDefaultAfterTime);
    rec.BeforeTime = r.DateTime(QStringLiteral("BeforeTime"), kDefaultBeforeTime);
    // Type, Weeks and ShutDown read as "NOTFOUND" when missing, so an absent key can be told apart
    // from an empty value.
    const QString notFound = QStringLiteral("NOTFOUND");
    rec.Type = r.Text(QStringLiteral("Type"), notFound);
    rec.Weeks = r.Text(QStringLiteral("Weeks"), notFound);
    rec.Message = DecodeMessage(r.Text(QStringLiteral("Message"), {}));
    rec.SoundFile = r.Text(QStringLiteral("SoundFile"), {});
    rec.OpenFile = r.Text(QStringLiteral("OpenFile"), {});
    rec.ParamFile = r.Text(QStringLiteral("ParamFile"), {});
    rec.ShutDown = r.Text(QStringLiteral("ShutDown"), notFound);
    rec.id = r.Integer(QStringLiteral("id"), -1);
    rec.Week = r.Integer(QStringLiteral("Week"), 0);
    rec.DayOfMonth = r.Integer(QStringLiteral("DayOfMonth"), -1);
    rec.Day = r.Integer(QStringLiteral("Day"), -1);
    rec.Month = r.Integer(QStringLiteral("Month"), 0);
    rec.Min = r.Integer(QStringLiteral("Min"), 0);
    // A missing Icon gives 5, the same icon NewAlarmBase gives; a missing SoundPause or SoundTimes
    // gives 1.
    rec.Icon = r.Integer(QStringLiteral("Icon"), 5);
    rec.WindowStyle = r.Integer(QStringLiteral("WindowStyle"), 0);
    rec.Enabled = r.Flag(QStringLiteral("Enabled"), false);
    rec.MessageEn = r.Flag(QStringLiteral("MessageEn"), false);
    rec.SoundEn = r.Flag(QStringLiteral("SoundEn"), false);
    rec.OpenfileEn = r.Flag(QStringLiteral("OpenfileEn"), false);
    rec.ShutdownEn = r.Flag(QStringLiteral("ShutdownEn"), false);
    rec.ActiveTime = r.Flag(QStringLiteral("ActiveTime"), false);
    rec.ForceClose = r.Flag(QStringLiteral("ForceClose"), false);
    rec.AutoDelete = r.Flag(QStringLiteral("AutoDelete"), false);
    rec.SoundLoop = r.Flag(QStringLiteral("SoundLoop"), false);
    rec.SoundChimes = r.Flag(QStringLiteral("SoundChimes"), false);
    rec.SoundCustVol = r.Flag(QStringLiteral("SoundCustVol"), false);
    rec.SoundPause = r.Integer(QStringLiteral("SoundPause"), 1);
    rec.SoundTimes = r.Integer(QStringLiteral("SoundTimes"), 1);
    rec.SoundVolume = r.Integer(QStringLiteral("SoundVolume"), 1);
    rec.SoundFadeIn = r.Integer(QStringLiteral("SoundFadeIn"), 0);
    rec.WakeUp = r.Flag(QStringLiteral("WakeUp"), false);
    // Missed only marks a fired copy, so a record fresh from the file always starts with it
    // cleared.
    rec.Missed = false;
    return rec;
}

} // namespace

QString EncodeMessage(QString text)
{
    // Text widgets give LF alone, pasted text may bring CR LF or CR: each is one line break.
    QString stored;
    stored.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            stored += kStoredBreak;
            // A CR directly followed by LF counts as one break: "a\r\nb" becomes "a#13b", while
            // "a\n\rb" gives two breaks, "a#13#13b".
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            stored += c;
        }
    }
    return stored;
}

QString DecodeMessage(QString text)
{
    // The search resumes at the position of the inserted CR LF, which cannot itself match "#13".
    // So "a#13b#13" becomes "a\r\nb\r\n".
    for (qsizetype at = text.indexOf(kStoredBreak); at >= 0; at = text.indexOf(kStoredBreak, at))
        text.replace(at, kStoredBreak.size(), kCrLf);
    return text;
}

QString MessageCaption(QString text)
{
    return text.replace(kStoredBreak, QStringLiteral(" "));
}

// ---- AlarmStore ---------------------------------------------------------------------------------

const QString& AlarmStore::Path() const
{
    return m_file.Path();
}

QString AlarmStore::SectionOf(int id)
{
    return kPrefix + QString::number(id);
}

QString AlarmStore::NewSectionName() const
{
    // Picks the lowest free number: with [Alarm1] and [Alarm3] present, the new section is Alarm2.
    int n = 1;
    while (m_file.SectionExists(SectionOf(n)))
        ++n;
    return SectionOf(n);
}

bool AlarmStore::Exists(int id) const
{
    return m_file.SectionExists(SectionOf(id));
}

AlarmRecord AlarmStore::ReadAlarm(int id) const
{
    const auto values = m_file.ReadKeys(SectionOf(id), kReadKeys);
    return RecordOf(RecordReader(kReadKeys, values));
}

AllRecords AlarmStore::ReadAll() const
{
    AllRecords all;
    for (const IniFile::Row& row : m_file.ReadTable(kReadKeys)) {
        const RecordReader r(kReadKeys, row.values);
        const int id = r.Integer(QStringLiteral("id"), -1);
        // A section whose id names another section cannot be reached by its id.
        if (row.section.compare(SectionOf(id), Qt::CaseInsensitive) != 0)
            continue;
        try {
            all.records.push_back(RecordOf(r));
        } catch (const BrokenAlarm& e) {
            all.broken.push_back({id, row.section, e.Text()});
        }
    }
    return all;
}

ScheduleTable AlarmStore::ReadTable() const
{
    const std::vector<IniFile::Row> rows = m_file.ReadTable(kTableKeys);
    ScheduleTable table;
    table.entries.reserve(rows.size());
    table.rows.reserve(rows.size());
    for (const IniFile::Row& row : rows) {
        const RecordReader r(kTableKeys, row.values);
        ScheduleEntry entry;
        entry.Enabled = r.Flag(QStringLiteral("Enabled"), false);
        entry.id = r.Integer(QStringLiteral("id"), -1);
        entry.WakeUp = r.Flag(QStringLiteral("WakeUp"), false);
        entry.SoundEn = r.Flag(QStringLiteral("SoundEn"), false);
        // Unlike ReadAll, the table keeps sections whose id does not match their name, and marks
        // them as not addressable.
        entry.addressable = row.section.compare(SectionOf(entry.id), Qt::CaseInsensitive) == 0;
        try {
            ReadMoments(r, entry);
        } catch (const BrokenAlarm& e) {
            // A broken moment never comes due; the rest of the table is still built.
            entry.Enabled = false;
            // Disabling the entry and clearing its snooze keeps a broken entry from being
            // scheduled, while its row stays visible in the list.
            entry.RDateTime = 0;
            table.broken.push_back({entry.id, row.section, e.Text()});
        }
        table.entries.push_back(entry);
        // The row shows the message on one line, "NOT FOUND" when the message is absent, and the
        // raw DateTime text (index 2 of kTableKeys) as stored. A missing Icon gives -1 here,
        // unlike the 5 RecordOf uses.
        table.rows.push_back(
            {entry.id, r.Integer(QStringLiteral("Icon"), -1), entry.Enabled,
             MessageCaption(r.Text(QStringLiteral("Message"), QStringLiteral("NOT FOUND"))),
             row.values[2], r.Text(QStringLiteral("Type"), QStringLiteral("none"))});
    }
    return table;
}

QString AlarmStore::BrokenText(const BrokenRecord& broken) const
{
    // Builds the Russian notice for one unread section, naming the section, the file path and the
    // reason.
    return QStringLiteral("Будильник [%1] в файле %2 не прочитан: %3")
        .arg(broken.section, m_file.Path(), broken.reason);
}

int AlarmStore::Add(const AlarmRecord& rec)
{
    const QString section = NewSectionName();
    // Example: for section "Alarm12", cutting the five-character prefix leaves "12", which becomes
    // the id written into the section.
    const int id = section.mid(kPrefix.size()).toInt();
    IniBatch batch;
    // A new section cannot hold WakeUp yet, so the key is written only when it is on.
    WriteRecord(batch, section, rec, id, false);
    m_file.Apply(batch);
    return id;
}

void AlarmStore::Save(const AlarmRecord& rec)
{
    IniBatch batch;
    // The record overwrites the section its own id names; keys the record does not write are left
    // in place.
    WriteRecord(batch, SectionOf(rec.id), rec, rec.id, HasWakeUp(rec.id));
    m_file.Apply(batch);
}

void AlarmStore::SaveAll(const std::vector<AlarmRecord>& records)
{
    // All records go into one batch that is applied once; HasWakeUp still reads the file
    // separately for each record.
    IniBatch batch;
    for (const AlarmRecord& rec : records)
        WriteRecord(batch, SectionOf(rec.id), rec, rec.id, HasWakeUp(rec.id));
    m_file.Apply(batch);
}

bool AlarmStore::HasWakeUp(int id) const
{
    // Looks up this single key; a value that is present, even "0", counts as the key being there.
    return m_file.ReadKeys(SectionOf(id), {kWakeUp}).front().has_value();
}

void AlarmStore::Erase(int id)
{
    m_file.EraseSection(SectionOf(id));
}

void AlarmStore::WriteValue(int id, const QString& key, const QString& value)
{
    // Writes one key as given, without encoding; the caller has to pass the stored form, for
    // instance a message whose breaks are already "#13".
    m_file.WriteString(SectionOf(id), key, value);
}

} // namespace quarvel
