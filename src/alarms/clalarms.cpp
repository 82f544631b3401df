/*
 * Turns the sections of an ini file into alarm records and back, and runs them: a timer tick
 * checks a compact schedule built from the file, fires what is due and moves each fired alarm on
 * to its next occurrence. LoadAlarms rebuilds m_schedule and the alarm list from one read of the
 * file; most changes write the file first and then reload, so the schedule follows the file rather
 * than the other way round. Snoozes live in the separate RDateTime key, which only PostponeAlarm
 * writes. Sections whose moments cannot be read are remembered in m_unreadable and skipped until
 * rewritten, and each distinct problem is reported once.
 */
#include "alarms/clalarms.h"

#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/Errors.h"
#include "base/IniFile.h"
#include "base/ValueText.h"
#include "platform/Clock.h"

namespace quarvel {
namespace {

// Section names are this prefix followed by the id; AddAlarm reads the id back by dropping the
// prefix, so "Alarm2" gives 2.
const QString kPrefix = QStringLiteral("Alarm");
const QString kCrLf = QStringLiteral("\r\n");
// Every line break of a message is stored as this marker, so the message stays on one line of the
// file.
const QString kStoredBreak = QStringLiteral("#13");

// Keys of a new section, in the order they are written.
const QStringList kRecordKeys = {
    QStringLiteral("DateTime"),    QStringLiteral("AfterTime"),    QStringLiteral("BeforeTime"),
    QStringLiteral("Type"),        QStringLiteral("Weeks"),        QStringLiteral("Message"),
    QStringLiteral("SoundFile"),   QStringLiteral("OpenFile"),     QStringLiteral("ParamFile"),
    QStringLiteral("ShutDown"),    QStringLiteral("id"),           QStringLiteral("Week"),
    QStringLiteral("DayOfMonth"),  QStringLiteral("Day"),          QStringLiteral("Month"),
    QStringLiteral("Min"),         QStringLiteral("Icon"),         QStringLiteral("WindowStyle"),
    QStringLiteral("SoundPause"),  QStringLiteral("SoundTimes"),   QStringLiteral("SoundVolume"),
    QStringLiteral("SoundFadeIn"), QStringLiteral("Enabled"),      QStringLiteral("MessageEn"),
    QStringLiteral("SoundEn"),     QStringLiteral("SoundLoop"),    QStringLiteral("SoundChimes"),
    QStringLiteral("SoundCustVol"), QStringLiteral("OpenfileEn"),  QStringLiteral("ShutdownEn"),
    QStringLiteral("ForceClose"),  QStringLiteral("AutoDelete"),   QStringLiteral("ActiveTime"),
    QStringLiteral("WakeUp"),
};

// Booleans are written as "1" or "0"; RecordReader::Flag reads any nonzero integer back as true.
QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The values of a record in the order of kRecordKeys.
QStringList RecordValues(const TAlRecord& r, int id)
{
    auto n = [](int v) { return QString::number(v); };
    // Values must stay at the same positions as their keys in kRecordKeys, since WriteRecord pairs
    // them by index. The id is passed on its own, so AddAlarm can write the id of its new section
    // instead of rec.id.
    return {FormatGeneral(r.DateTime), FormatGeneral(r.AfterTime), FormatGeneral(r.BeforeTime),
            r.Type,           r.Weeks,           EncodeMessage(r.Message),
            r.SoundFile,      r.OpenFile,        r.ParamFile,
            r.ShutDown,       n(id),             n(r.Week),
            n(r.DayOfMonth),  n(r.Day),          n(r.Month),
            n(r.Min),         n(r.Icon),         n(r.WindowStyle),
            n(r.SoundPause),  n(r.SoundTimes),   n(r.SoundVolume),
            n(r.SoundFadeIn), Flag(r.Enabled),   Flag(r.MessageEn),
            Flag(r.SoundEn),  Flag(r.SoundLoop), Flag(r.SoundChimes),
            Flag(r.SoundCustVol), Flag(r.OpenfileEn), Flag(r.ShutdownEn),
            Flag(r.ForceClose), Flag(r.AutoDelete), Flag(r.ActiveTime),
            Flag(r.WakeUp)};
}

// Writes every key of kRecordKeys; RDateTime is not among them, so a save leaves a pending snooze
// as it is.
void WriteRecord(IniBatch& batch, const QString& section, const TAlRecord& rec, int id)
{
    const QStringList values = RecordValues(rec, id);
    for (qsizetype i = 0; i < kRecordKeys.size(); ++i)
        batch.Write(section, kRecordKeys[i], values[i]);
}

// Reads keys by name with their defaults, from values read in one look at the file.
class RecordReader final
{
public:
    // Holds references only: keys and values must outlive the reader, and values[i] belongs to
    // keys[i].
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
        // A missing key gives the fallback at once; present text goes to ReadInteger with the same
        // fallback.
        return raw ? ReadInteger(*raw, fallback) : fallback;
    }
    bool Flag(const QString& key, bool fallback) const { return Integer(key, fallback) != 0; }
    double DateTime(const QString& key, const char* fallback) const
    {
        // A missing key parses the fallback text instead. A stored value that ParseDateTime
        // rejects surfaces as the ConversionError that LoadAlarms, ReadDueAlarm and RecalcAlarms
        // catch.
        return ParseDateTime(Raw(key).value_or(QString::fromLatin1(fallback)));
    }

private:
    std::optional<QString> Raw(const QString& key) const
    {
        // Looks a value up by its key's position, so the key must be one of m_keys.
        return m_values[static_cast<std::size_t>(m_keys.indexOf(key))];
    }
    const QStringList& m_keys;
    const std::vector<std::optional<QString>>& m_values;
};

// ReadAlarm also needs the snooze moment, which WriteRecord never writes.
const QStringList kReadKeys = kRecordKeys + QStringList{QStringLiteral("RDateTime")};
// LoadAlarms takes the raw DateTime text as row.values[2], so DateTime must stay third here.
const QStringList kTableKeys = {QStringLiteral("Enabled"), QStringLiteral("id"),
                                QStringLiteral("DateTime"), QStringLiteral("RDateTime"),
                                QStringLiteral("Icon"),    QStringLiteral("Message"),
                                QStringLiteral("Type"),    QStringLiteral("WakeUp")};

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
            // CR LF counts as one break: "a\r\nb\rc" becomes a, marker, b, marker, c.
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
    // The search goes on from the replaced spot; the inserted CR LF cannot match the marker, so
    // "a#13b" ends as "a\r\nb" after one pass.
    for (qsizetype at = text.indexOf(kStoredBreak); at >= 0; at = text.indexOf(kStoredBreak, at))
        text.replace(at, kStoredBreak.size(), kCrLf);
    return text;
}

QString MessageCaption(QString text)
{
    // The list shows one line per alarm, so breaks become spaces.
    return text.replace(kStoredBreak, QStringLiteral(" "));
}

// ---- TAlarms --------------------------------------------------------------------------------

TAlarms::TAlarms(IniFile& file, const Clock& clock, QObject* parent)
    : QObject(parent), m_file(file), m_clock(clock)
{
    // Each tick runs inside Guarded, so a failing tick does not stop the timer.
    connect(&m_timer, &QTimer::timeout, this, [this] { Guarded([this] { CheckAlarms(); }); });
    m_timer.start(kTickMs);
    Guarded([this] { LoadAlarms(); }); // a broken file is reported; the program still starts
}

TAlarms::~TAlarms() = default;

double TAlarms::Now() const
{
    return m_clock.Now();
}

QString TAlarms::SectionOf(int id)
{
    return kPrefix + QString::number(id);
}

TAlRecord TAlarms::ReadAlarm(int id)
{
    // All keys come from one read of the section.
    const auto values = m_file.ReadKeys(SectionOf(id), kReadKeys);
    const RecordReader r(kReadKeys, values);
    TAlRecord rec;
    rec.DateTime = r.DateTime(QStringLiteral("DateTime"), "0");
    rec.RDateTime = r.DateTime(QStringLiteral("RDateTime"), "0");
    rec.AfterTime = r.DateTime(QStringLiteral("AfterTime"), "0.3750065046");
    rec.BeforeTime = r.DateTime(QStringLiteral("BeforeTime"), "0.9166731713");
    const QString notFound = QStringLiteral("NOTFOUND");
    // With the NOTFOUND default no recurrence type matches: NextOccurrence finds nothing and
    // ShouldRaise answers false.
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
    // Missed is never stored; CheckAlarms sets it on the copy it fires.
    rec.Missed = false;
    return rec;
}

QString TAlarms::NewSectionName()
{
    // Takes the first gap: with Alarm1 and Alarm3 present this returns "Alarm2", so a deleted
    // alarm's id is used again.
    int n = 1;
    while (m_file.SectionExists(SectionOf(n)))
        ++n;
    return SectionOf(n);
}

void TAlarms::AddAlarm(const TAlRecord& rec)
{
    const QString section = NewSectionName();
    const int id = section.mid(kPrefix.size()).toInt();
    IniBatch batch;
    WriteRecord(batch, section, rec, id);
    m_file.Apply(batch);
    // Clears the id from m_unreadable before the reload, since a reused id may belong to a section
    // that was once broken.
    Rewritten(id);
    LoadAlarms();
}

void TAlarms::SaveAlarm(const TAlRecord& rec)
{
    IniBatch batch;
    // Does not reload; FireAlarm reloads after it.
    WriteRecord(batch, SectionOf(rec.id), rec, rec.id);
    m_file.Apply(batch);
    Rewritten(rec.id);
}

std::optional<TAlRecord> TAlarms::NextOccurrence(const TAlRecord& rec) const
{
    return quarvel::NextOccurrence(rec, Now());
}

void TAlarms::LoadAlarms()
{
    const std::vector<IniFile::Row> rows = m_file.ReadTable(kTableKeys);
    std::vector<TScheduleEntry> schedule;
    std::vector<AlarmRow> list;
    schedule.reserve(rows.size());
    list.reserve(rows.size());
    std::vector<std::pair<QString, QString>> broken;
    for (const IniFile::Row& row : rows) {
        const RecordReader r(kTableKeys, row.values);
        TScheduleEntry entry;
        entry.Enabled = r.Flag(QStringLiteral("Enabled"), false);
        entry.id = r.Integer(QStringLiteral("id"), -1);
        entry.WakeUp = r.Flag(QStringLiteral("WakeUp"), false);
        // A section whose id names another section, such as [Alarm3] holding id 5, cannot be fired
        // or moved on; the comparison ignores case.
        entry.addressable = row.section.compare(SectionOf(entry.id), Qt::CaseInsensitive) == 0;
        try {
            entry.DateTime = r.DateTime(QStringLiteral("DateTime"), "0");
            entry.RDateTime = r.DateTime(QStringLiteral("RDateTime"), "0");
        } catch (const ConversionError& e) {
            // A broken moment never comes due; the rest of the table is still built.
            entry.Enabled = false;
            // The snooze is dropped too, so the broken entry never comes due by either moment.
            entry.RDateTime = 0;
            broken.emplace_back(row.section, e.Text());
        }
        schedule.push_back(entry);
        // The raw DateTime text is shown as stored, empty when the key is missing, even when it
        // could not be parsed.
        list.push_back({entry.id, r.Integer(QStringLiteral("Icon"), -1), entry.Enabled,
                        MessageCaption(r.Text(QStringLiteral("Message"), QStringLiteral("NOT FOUND"))),
                        row.values[2], r.Text(QStringLiteral("Type"), QStringLiteral("none"))});
    }
    m_schedule = std::move(schedule);
    if (m_list != nullptr)
        m_list->FillAlarmList(list);
    // Reports come after the list is filled, so the list is current when a report is shown.
    for (const auto& [section, reason] : broken)
        ReportBroken(section, reason);
    emit ScheduleChanged();
}

std::optional<double>
TAlarms::NextDueMoment(const std::function<bool(const TScheduleEntry&)>& wanted) const
{
    if (m_globalSwitch && !m_globalSwitch())
        return std::nullopt;
    std::optional<double> next;
    const auto consider = [&next](double moment) {
        if (!next || moment < *next)
            next = moment;
    };
    for (const TScheduleEntry& entry : m_schedule) {
        // The same entries CheckAlarms would fire.
        if (!entry.addressable || entry.id == 0 || (wanted && !wanted(entry)))
            continue;
        if (entry.Enabled)
            consider(entry.DateTime);
        // An alarm's snooze moment competes with its own next moment, and the earlier one wins,
        // even when the alarm is disabled.
        if (entry.RDateTime != 0)
            consider(entry.RDateTime);
    }
    return next;
}

void TAlarms::CheckAlarms()
{
    if (m_globalSwitch && !m_globalSwitch())
        return;
    // The clock is read once a tick, not twice for every alarm, and again after each firing,
    // which may take its time.
    double now = Now();
    // Firing reloads m_schedule, so the loop is bounded both by the starting length and by the
    // current size.
    const std::size_t startLength = m_schedule.size();
    for (std::size_t pos = 0; pos < startLength && pos < m_schedule.size(); ++pos) {
        TScheduleEntry entry = m_schedule[pos];
        if (now > entry.DateTime && entry.Enabled && entry.addressable) {
            if (entry.id == 0)
                return;
            if (std::optional<TAlRecord> rec = ReadDueAlarm(entry.id)) {
                // A moment is in days, so 0.0001 is about 8.64 seconds: an alarm caught within
                // that is on time, a later one fires as missed.
                rec->Missed = now - entry.DateTime > 0.0001;
                FireAlarm(*rec);
                now = Now();
            }
            if (pos >= m_schedule.size())
                break;
            // FireAlarm rewrote the file and reloaded, so the snooze check below must see the
            // entry as it is now.
            entry = m_schedule[pos];
        }
        if (now > entry.RDateTime && entry.RDateTime != 0 && entry.addressable) {
            // Read before clearing, so an alarm that cannot be read keeps its file as it was.
            if (std::optional<TAlRecord> rec = ReadDueAlarm(entry.id)) {
                // Clears the stored snooze before firing, so the next tick does not fire it again;
                // FireAlarm's reload picks the cleared value up.
                PostponeAlarm(entry.id, 0, true);
                rec->RDateTime = 0;
                rec->Missed = false;
                FireAlarm(*rec);
                now = Now();
            }
        }
    }
}

std::optional<TAlRecord> TAlarms::ReadDueAlarm(int id)
{
    // Stays skipped until Rewritten removes it, which an add, save or delete of that id does.
    if (m_unreadable.contains(id))
        return std::nullopt;
    try {
        return ReadAlarm(id);
    } catch (const ConversionError& e) {
        // Left as it is: firing it would store a guess, and reading it at every tick would hold
        // up every alarm after it.
        m_unreadable.insert(id);
        ReportBroken(SectionOf(id), e.Text());
        return std::nullopt;
    }
}

void TAlarms::ReportBroken(const QString& section, const QString& reason)
{
    const QString text =
        QStringLiteral("%1 (section [%2] of %3)").arg(reason, section, m_file.Path());
    // Keyed by the full text, so the same problem in the same section is reported once for the
    // life of this object.
    if (m_reported.contains(text))
        return;
    m_reported.insert(text);
    ReportError(text);
}

void TAlarms::Rewritten(int id)
{
    m_unreadable.erase(id);
}

// The alarm's next occurrence; one that has none is kept, disarmed, as it was.
TAlRecord TAlarms::NextOrDisarmed(const TAlRecord& rec) const
{
    if (const std::optional<TAlRecord> next = NextOccurrence(rec))
        return *next;
    TAlRecord disarmed = rec;
    disarmed.Enabled = false;
    return disarmed;
}

void TAlarms::FireAlarm(const TAlRecord& rec)
{
    // The next occurrence is saved and reloaded before the alarm is raised, while ShouldRaise and
    // OnAlarm get the record as it fired.
    SaveAlarm(NextOrDisarmed(rec));
    LoadAlarms();
    if (ShouldRaise(rec, Now()) && OnAlarm)
        OnAlarm(*this, rec);
}

void TAlarms::PostponeAlarm(int id, int minutes, bool clear)
{
    // The alarm may have been deleted while its window was open: a bare section would be left.
    if (id == 0 || !m_file.SectionExists(SectionOf(id)))
        return;
    if (clear) {
        // Clearing neither calls OnPostponed nor reloads; its caller reloads.
        m_file.WriteString(SectionOf(id), QStringLiteral("RDateTime"), QStringLiteral("0"));
        return;
    }
    if (OnPostponed)
        OnPostponed();
    // The snooze counts from now, not from the alarm's moment: 10 minutes gives Now() + 10 *
    // kMinute.
    m_file.WriteString(SectionOf(id), QStringLiteral("RDateTime"),
                       FormatGeneral(Now() + minutes * kMinute));
    LoadAlarms();
}

void TAlarms::DeleteAlarm(int id)
{
    // Does not reload the schedule.
    m_file.EraseSection(SectionOf(id));
    Rewritten(id);
}

void TAlarms::EnableAlarm(int id, bool enabled)
{
    if (id == 0 || !m_file.SectionExists(SectionOf(id)))
        return;
    m_file.WriteString(SectionOf(id), QStringLiteral("Enabled"), Flag(enabled));
    LoadAlarms();
}

void TAlarms::RecalcAlarms()
{
    IniBatch batch; // every alarm in one replacement of the file
    for (const QString& section : m_file.SectionNames()) {
        // A missing id reads as 0, and "Alarm0" never equals a real section such as "Alarm4", so
        // that section is skipped.
        const int id = m_file.ReadInteger(section, QStringLiteral("id"), 0);
        // A section whose id names another section cannot be stored back where it came from.
        if (section.compare(SectionOf(id), Qt::CaseInsensitive) != 0)
            continue;
        try {
            const TAlRecord rec = ReadAlarm(id);
            // A pending one-shot alarm keeps its moment: a clock change must not cancel it, and
            // one the change put in the past fires as missed at the next tick.
            if (rec.Type != QLatin1String("Once"))
                WriteRecord(batch, section, NextOrDisarmed(rec), id);
        } catch (const ConversionError& e) {
            ReportBroken(section, e.Text()); // the others are still moved on
        }
    }
    // One replacement of the file for all alarms; the schedule is reloaded by ClockChanged
    // afterwards.
    m_file.Apply(batch);
}

void TAlarms::ClockChanged()
{
    // A set flag swallows exactly one clock-change notice and clears itself.
    if (m_timeSetFlag) {
        m_timeSetFlag = false;
        return;
    }
    // Guarded separately, so the schedule is still reloaded when the recalculation fails.
    Guarded([this] { RecalcAlarms(); });
    Guarded([this] { LoadAlarms(); });
}

} // namespace quarvel
