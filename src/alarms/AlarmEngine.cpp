// The alarm engine, AlarmEngine: the alarm file, firing, snoozing and switching.
#include "alarms/AlarmEngine.h"

#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/Errors.h"
#include "base/IniFile.h"
#include "base/ValueText.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cmath>

namespace quarvel {
namespace {

const QString kPrefix = QStringLiteral("Alarm");
const QString kCrLf = QStringLiteral("\r\n");
const QString kStoredBreak = QStringLiteral("#13");
// Later than this after its moment, in real time, an alarm fired as missed (0.0001 day).
constexpr double kOnTimeSeconds = 8.64;
// The longest the timer is armed for: it counts milliseconds in an int, and the recheck sets it
// again long before a day is out.
constexpr double kLongestWaitMs = 86'400'000;

// The same moment, one as computed and one as read back from the file (15 significant digits).
bool SameMoment(double a, double b)
{
    return std::abs(a - b) < 1e-8;
}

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

QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The values of a record in the order of kRecordKeys.
QStringList RecordValues(const AlarmRecord& r, int id)
{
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

void WriteRecord(IniBatch& batch, const QString& section, const AlarmRecord& rec, int id)
{
    const QStringList values = RecordValues(rec, id);
    for (qsizetype i = 0; i < kRecordKeys.size(); ++i)
        batch.Write(section, kRecordKeys[i], values[i]);
}

// A stored value the engine cannot use; the text names the key and the value.
class BrokenValue final : public Error
{
public:
    using Error::Error;
};

// Reads keys by name with their defaults, from values read in one look at the file.
class RecordReader final
{
public:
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
        return raw ? ReadInteger(*raw, fallback) : fallback;
    }
    bool Flag(const QString& key, bool fallback) const { return Integer(key, fallback) != 0; }
    double DateTime(const QString& key, double fallback) const
    {
        const std::optional<QString> text = Raw(key);
        if (!text)
            return fallback;
        try {
            return ParseDateTime(*text);
        } catch (const ConversionError&) {
            throw BrokenValue(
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
    if (!r.Has(QStringLiteral("DateTime")))
        throw BrokenValue(QStringLiteral("нет значения DateTime"));
    entry.DateTime = r.DateTime(QStringLiteral("DateTime"), 0);
    entry.RDateTime = r.DateTime(QStringLiteral("RDateTime"), 0);
}

const QStringList kReadKeys = kRecordKeys + QStringList{QStringLiteral("RDateTime")};
const QStringList kTableKeys = {QStringLiteral("Enabled"),  QStringLiteral("id"),
                                QStringLiteral("DateTime"), QStringLiteral("RDateTime"),
                                QStringLiteral("Icon"),     QStringLiteral("Message"),
                                QStringLiteral("Type"),     QStringLiteral("WakeUp")};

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
    for (qsizetype at = text.indexOf(kStoredBreak); at >= 0; at = text.indexOf(kStoredBreak, at))
        text.replace(at, kStoredBreak.size(), kCrLf);
    return text;
}

QString MessageCaption(QString text)
{
    return text.replace(kStoredBreak, QStringLiteral(" "));
}

// ---- AlarmEngine --------------------------------------------------------------------------------

AlarmEngine::AlarmEngine(IniFile& file, const Clock& clock, QObject* parent)
    : QObject(parent), m_file(file), m_clock(clock), m_checkTimer(this), m_recheckTimer(this)
{
    // Precise: a coarse timer may come 5 % of its wait late, half a minute in ten minutes.
    m_checkTimer.setObjectName(QStringLiteral("checkTimer"));
    m_checkTimer.setSingleShot(true);
    m_checkTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_checkTimer, &QTimer::timeout, this, [this] { CheckTimerTimeout(); });
    m_recheckTimer.setObjectName(QStringLiteral("recheckTimer"));
    m_recheckTimer.setInterval(kRecheckMs);
    m_recheckTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_recheckTimer, &QTimer::timeout, this, [this] { Guarded([this] { Arm(); }); });
    Guarded([this] { LoadAlarms(); }); // a broken file is reported; the program still starts
}

AlarmEngine::~AlarmEngine() = default;

double AlarmEngine::Now() const
{
    return m_clock.Now();
}

double AlarmEngine::RealNow() const
{
    return m_clock.RealNow();
}

QString AlarmEngine::SectionOf(int id)
{
    return kPrefix + QString::number(id);
}

AlarmRecord AlarmEngine::ReadAlarm(int id)
{
    const auto values = m_file.ReadKeys(SectionOf(id), kReadKeys);
    const RecordReader r(kReadKeys, values);
    AlarmRecord rec;
    rec.DateTime = r.DateTime(QStringLiteral("DateTime"), 0);
    rec.RDateTime = r.DateTime(QStringLiteral("RDateTime"), 0);
    rec.AfterTime = r.DateTime(QStringLiteral("AfterTime"), kDefaultAfterTime);
    rec.BeforeTime = r.DateTime(QStringLiteral("BeforeTime"), kDefaultBeforeTime);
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
    rec.Missed = false;
    return rec;
}

QString AlarmEngine::NewSectionName()
{
    int n = 1;
    while (m_file.SectionExists(SectionOf(n)))
        ++n;
    return SectionOf(n);
}

void AlarmEngine::AddAlarm(const AlarmRecord& rec)
{
    const QString section = NewSectionName();
    const int id = section.mid(kPrefix.size()).toInt();
    IniBatch batch;
    WriteRecord(batch, section, rec, id);
    m_file.Apply(batch);
    Rewritten(id);
    LoadAlarms();
}

void AlarmEngine::SaveAlarm(const AlarmRecord& rec)
{
    IniBatch batch;
    WriteRecord(batch, SectionOf(rec.id), rec, rec.id);
    m_file.Apply(batch);
    Rewritten(rec.id);
}

std::optional<AlarmRecord> AlarmEngine::NextOccurrence(const AlarmRecord& rec) const
{
    const std::optional<Occurrence> next =
        NextOccurrenceAt(rec, m_clock.RealNow(), DueOf(rec.id, rec.DateTime));
    return next ? std::optional<AlarmRecord>(next->rec) : std::nullopt;
}

bool AlarmEngine::InSecondPass(int id, double local) const
{
    return std::any_of(m_secondPass.begin(), m_secondPass.end(), [&](const auto& moment) {
        return moment.first == id && SameMoment(moment.second, local);
    });
}

double AlarmEngine::DueOf(int id, double local) const
{
    const RealMoments real = RealMomentsOf(local);
    return InSecondPass(id, local) ? real.last : real.first;
}

void AlarmEngine::NoteDue(int id, double local, double due)
{
    if (due > RealFromLocal(local) + 1 && !InSecondPass(id, local))
        m_secondPass.emplace_back(id, local);
}

void AlarmEngine::LoadAlarms()
{
    const std::vector<IniFile::Row> rows = m_file.ReadTable(kTableKeys);
    std::vector<ScheduleEntry> schedule;
    std::vector<AlarmRow> list;
    schedule.reserve(rows.size());
    list.reserve(rows.size());
    std::vector<std::pair<QString, QString>> broken;
    for (const IniFile::Row& row : rows) {
        const RecordReader r(kTableKeys, row.values);
        ScheduleEntry entry;
        entry.Enabled = r.Flag(QStringLiteral("Enabled"), false);
        entry.id = r.Integer(QStringLiteral("id"), -1);
        entry.WakeUp = r.Flag(QStringLiteral("WakeUp"), false);
        entry.addressable = row.section.compare(SectionOf(entry.id), Qt::CaseInsensitive) == 0;
        try {
            ReadMoments(r, entry);
        } catch (const BrokenValue& e) {
            // A broken moment never comes due; the rest of the table is still built.
            entry.Enabled = false;
            entry.RDateTime = 0;
            broken.emplace_back(row.section, e.Text());
        }
        schedule.push_back(entry);
        list.push_back(
            {entry.id, r.Integer(QStringLiteral("Icon"), -1), entry.Enabled,
             MessageCaption(r.Text(QStringLiteral("Message"), QStringLiteral("NOT FOUND"))),
             row.values[2], r.Text(QStringLiteral("Type"), QStringLiteral("none"))});
    }
    m_schedule = std::move(schedule);
    std::erase_if(m_secondPass, [this](const std::pair<int, double>& moment) {
        return std::none_of(m_schedule.begin(), m_schedule.end(), [&](const ScheduleEntry& e) {
            return e.id == moment.first && (SameMoment(e.DateTime, moment.second) ||
                                            SameMoment(e.RDateTime, moment.second));
        });
    });
    if (m_list != nullptr)
        m_list->FillAlarmList(list);
    for (const auto& [section, reason] : broken)
        ReportBroken(section, reason);
    Changed();
}

void AlarmEngine::GlobalSwitchToggled()
{
    Changed();
}

void AlarmEngine::Changed()
{
    Arm();
    emit ScheduleChanged();
}

void AlarmEngine::Arm()
{
    if (!m_checking)
        ArmAt(NextDueMoment(), m_clock.RealNow());
}

void AlarmEngine::ArmAt(std::optional<double> due, double now, int passedMs)
{
    if (!due) {
        m_checkTimer.stop();
        m_recheckTimer.stop();
        return;
    }
    // Just after the moment: a check fires only what is strictly past it.
    const double wait = (*due - now) * 1000.0;
    m_checkTimer.start(wait < 0 ? passedMs
                                : static_cast<int>(std::min(std::floor(wait) + 1, kLongestWaitMs)));
    if (!m_recheckTimer.isActive())
        m_recheckTimer.start();
}

void AlarmEngine::CheckTimerTimeout()
{
    const int firings = m_firings;
    bool failed = false;
    m_checking = true;
    try {
        CheckAlarms();
    } catch (...) {
        failed = true;
        ReportError(CurrentErrorText());
    }
    m_checking = false;
    Guarded([&] {
        const double now = m_clock.RealNow();
        if (failed) // the rest are checked at the next look
            ArmAt(NextDueMoment(), now, kRetryMs);
        else if (m_firings != firings) // a firing may have moved an alarm behind the scan
            ArmAt(NextDueMoment(), now);
        else // what the check passed over stays so until the table changes, which arms again
            ArmAt(NextDueMoment({}, m_checkedAt), now);
    });
}

std::optional<double>
AlarmEngine::NextDueMoment(const std::function<bool(const ScheduleEntry&)>& wanted,
                           std::optional<double> after) const
{
    if (m_globalSwitch && !m_globalSwitch())
        return std::nullopt;
    std::optional<double> next;
    const auto consider = [&next, after](double moment) {
        if ((!next || moment < *next) && (!after || moment > *after))
            next = moment;
    };
    for (const ScheduleEntry& entry : m_schedule) {
        // The same entries CheckAlarms would fire.
        if (!entry.addressable || entry.id == 0 || (wanted && !wanted(entry)))
            continue;
        if (entry.Enabled)
            consider(DueOf(entry.id, entry.DateTime));
        if (entry.RDateTime != 0)
            consider(DueOf(entry.id, entry.RDateTime));
    }
    return next;
}

void AlarmEngine::CheckAlarms()
{
    if (m_globalSwitch && !m_globalSwitch())
        return;
    // The clock is read once a check, not twice for every alarm, and again after each firing,
    // which may take its time. Moments are compared in real time: local time jumps or repeats an
    // hour at daylight-saving changes, which must neither lose an alarm nor make it late.
    double now = m_clock.RealNow();
    m_checkedAt = now;
    const std::size_t startLength = m_schedule.size();
    for (std::size_t pos = 0; pos < startLength && pos < m_schedule.size(); ++pos) {
        ScheduleEntry entry = m_schedule[pos];
        if (entry.Enabled && entry.addressable && now > DueOf(entry.id, entry.DateTime)) {
            if (entry.id == 0)
                return;
            if (std::optional<AlarmRecord> rec = ReadDueAlarm(entry.id)) {
                rec->Missed = now - DueOf(entry.id, entry.DateTime) > kOnTimeSeconds;
                FireAlarm(*rec);
                now = m_clock.RealNow();
            }
            if (pos >= m_schedule.size())
                break;
            entry = m_schedule[pos];
        }
        if (entry.RDateTime != 0 && entry.addressable && now > DueOf(entry.id, entry.RDateTime)) {
            // Read before clearing, so an alarm that cannot be read keeps its file as it was.
            if (std::optional<AlarmRecord> rec = ReadDueAlarm(entry.id)) {
                PostponeAlarm(entry.id, 0, true);
                rec->RDateTime = 0;
                rec->Missed = false;
                FireAlarm(*rec);
                now = m_clock.RealNow();
            }
        }
    }
}

std::optional<AlarmRecord> AlarmEngine::ReadDueAlarm(int id)
{
    if (m_unreadable.contains(id))
        return std::nullopt;
    try {
        return ReadAlarm(id);
    } catch (const BrokenValue& e) {
        // Left as it is: firing it would store a guess, and reading it at every check would hold
        // up every alarm after it.
        m_unreadable.insert(id);
        ReportBroken(SectionOf(id), e.Text());
        return std::nullopt;
    }
}

void AlarmEngine::ReportBroken(const QString& section, const QString& reason)
{
    const QString text = QStringLiteral("Будильник [%1] в файле %2 не прочитан: %3")
                             .arg(section, m_file.Path(), reason);
    if (m_reported.contains(text))
        return;
    m_reported.insert(text);
    ReportError(text);
}

void AlarmEngine::Rewritten(int id)
{
    m_unreadable.erase(id);
}

// The alarm's next occurrence; one that has none is kept, disarmed, as it was.
AlarmRecord AlarmEngine::NextOrDisarmed(const AlarmRecord& rec)
{
    const std::optional<Occurrence> next =
        NextOccurrenceAt(rec, m_clock.RealNow(), DueOf(rec.id, rec.DateTime));
    if (!next) {
        AlarmRecord disarmed = rec;
        disarmed.Enabled = false;
        return disarmed;
    }
    NoteDue(rec.id, next->rec.DateTime, next->due);
    return next->rec;
}

void AlarmEngine::FireAlarm(const AlarmRecord& rec)
{
    ++m_firings;
    SaveAlarm(NextOrDisarmed(rec));
    LoadAlarms();
    if (ShouldRaise(rec, Now()) && OnAlarm)
        OnAlarm(*this, rec);
}

void AlarmEngine::PostponeAlarm(int id, int minutes, bool clear)
{
    // The alarm may have been deleted while its window was open: a bare section would be left.
    if (id == 0 || !m_file.SectionExists(SectionOf(id)))
        return;
    if (clear) {
        m_file.WriteString(SectionOf(id), QStringLiteral("RDateTime"), QStringLiteral("0"));
        return;
    }
    if (OnPostponed)
        OnPostponed();
    const double due = m_clock.RealNow() + minutes * 60.0;
    const double local = LocalFromReal(due);
    m_file.WriteString(SectionOf(id), QStringLiteral("RDateTime"), FormatGeneral(local));
    NoteDue(id, local, due);
    LoadAlarms();
}

void AlarmEngine::DeleteAlarm(int id)
{
    m_file.EraseSection(SectionOf(id));
    Rewritten(id);
}

void AlarmEngine::EnableAlarm(int id, bool enabled)
{
    if (id == 0 || !m_file.SectionExists(SectionOf(id)))
        return;
    m_file.WriteString(SectionOf(id), QStringLiteral("Enabled"), Flag(enabled));
    LoadAlarms();
}

void AlarmEngine::RecalcAlarms()
{
    IniBatch batch; // every alarm in one replacement of the file
    for (const QString& section : m_file.SectionNames()) {
        const int id = m_file.ReadInteger(section, QStringLiteral("id"), 0);
        // A section whose id names another section cannot be stored back where it came from.
        if (section.compare(SectionOf(id), Qt::CaseInsensitive) != 0)
            continue;
        try {
            const AlarmRecord rec = ReadAlarm(id);
            // A pending one-shot alarm keeps its moment: a clock change must not cancel it, and
            // one the change put in the past fires as missed at once.
            if (rec.Type != QLatin1String("Once"))
                WriteRecord(batch, section, NextOrDisarmed(rec), id);
        } catch (const BrokenValue& e) {
            ReportBroken(section, e.Text()); // the others are still moved on
        }
    }
    m_file.Apply(batch);
}

void AlarmEngine::ClockChanged()
{
    if (m_timeSetFlag) {
        m_timeSetFlag = false;
    } else {
        Guarded([this] { RecalcAlarms(); });
        Guarded([this] { LoadAlarms(); });
    }
    // The timer counts on from the wall clock's old reading, whoever set it.
    Guarded([this] { Arm(); });
}

void AlarmEngine::Resumed()
{
    Guarded([this] { Arm(); });
}

} // namespace quarvel
