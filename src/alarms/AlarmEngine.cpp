// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm engine, AlarmEngine: the schedule table, firing, snoozing and switching.
#include "alarms/AlarmEngine.h"

#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/Errors.h"
#include "base/ValueText.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cmath>

namespace quarvel {
namespace {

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

} // namespace

// ---- AlarmEngine --------------------------------------------------------------------------------

AlarmEngine::AlarmEngine(IniFile& file, const Clock& clock, QObject* parent)
    : QObject(parent), m_store(file), m_clock(clock), m_checkTimer(this), m_recheckTimer(this)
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

int AlarmEngine::AddAlarm(const AlarmRecord& rec)
{
    const int id = m_store.Add(rec);
    NoteWritten(id, rec);
    Written(id);
    return id;
}

void AlarmEngine::SaveAlarm(const AlarmRecord& rec)
{
    m_store.Save(rec);
    NoteWritten(rec.id, rec);
    Written(rec.id);
}

// A moment written now stands for its pass still to come: the rules and the recurrences give
// only moments ahead (or the past, which they refuse or move on), and the file cannot say which
// pass of a repeated hour they chose.
void AlarmEngine::NoteWritten(int id, const AlarmRecord& rec)
{
    const double now = m_clock.RealNow();
    const auto ahead = [now](double local) {
        const RealMoments moments = RealMomentsOf(local);
        return moments.first > now || !(moments.last > now) ? moments.first : moments.last;
    };
    NoteDue(id, rec.DateTime, ahead(rec.DateTime));
    if (rec.RDateTime != 0)
        NoteDue(id, rec.RDateTime, ahead(rec.RDateTime));
}

void AlarmEngine::Written(int id)
{
    m_unreadable.erase(id); // this program wrote it, so it can be read again
    LoadAlarms();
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
    const bool second = due > RealFromLocal(local) + 1;
    if (second == InSecondPass(id, local))
        return;
    if (second)
        m_secondPass.emplace_back(id, local);
    else
        std::erase_if(m_secondPass, [&](const std::pair<int, double>& moment) {
            return moment.first == id && SameMoment(moment.second, local);
        });
}

void AlarmEngine::LoadAlarms()
{
    ScheduleTable table = m_store.ReadTable();
    m_schedule = std::move(table.entries);
    std::erase_if(m_secondPass, [this](const std::pair<int, double>& moment) {
        return std::none_of(m_schedule.begin(), m_schedule.end(), [&](const ScheduleEntry& e) {
            return e.id == moment.first && (SameMoment(e.DateTime, moment.second) ||
                                            SameMoment(e.RDateTime, moment.second));
        });
    });
    if (m_list != nullptr)
        m_list->FillAlarmList(table.rows);
    for (const BrokenRecord& broken : table.broken)
        ReportBroken(broken);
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
    if (const std::optional<DueAlarm> next = NextDueAlarm(wanted, after))
        return next->moment;
    return std::nullopt;
}

std::optional<AlarmEngine::DueAlarm>
AlarmEngine::NextDueAlarm(const std::function<bool(const ScheduleEntry&)>& wanted,
                          std::optional<double> after) const
{
    if (m_globalSwitch && !m_globalSwitch())
        return std::nullopt;
    std::optional<DueAlarm> next;
    const auto consider = [&next, after](double moment, int id) {
        if ((!next || moment < next->moment) && (!after || moment > *after))
            next = DueAlarm{moment, id};
    };
    for (const ScheduleEntry& entry : m_schedule) {
        // The same entries CheckAlarms would fire.
        if (!entry.addressable || entry.id == 0 || (wanted && !wanted(entry)))
            continue;
        if (entry.Enabled)
            consider(DueOf(entry.id, entry.DateTime), entry.id);
        if (entry.RDateTime != 0)
            consider(DueOf(entry.id, entry.RDateTime), entry.id);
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
                rec->FiredFor = rec->DateTime;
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
                // Reloaded once, by the firing's own save.
                ClearSnooze(entry.id);
                rec->FiredFor = rec->RDateTime;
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
    } catch (const BrokenAlarm& e) {
        // Left as it is: firing it would store a guess, and reading it at every check would hold
        // up every alarm after it.
        m_unreadable.insert(id);
        ReportBroken({id, AlarmStore::SectionOf(id), e.Text()});
        return std::nullopt;
    }
}

void AlarmEngine::ReportBroken(const BrokenRecord& broken)
{
    const QString text = m_store.BrokenText(broken);
    if (m_reported.contains(text))
        return;
    m_reported.insert(text);
    ReportError(text);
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
    if (ShouldRaise(rec, Now()) && OnAlarm)
        OnAlarm(*this, rec);
}

void AlarmEngine::PostponeAlarm(int id, int minutes, bool clear)
{
    // The alarm may have been deleted while its window was open: a bare section would be left.
    if (id == 0 || !m_store.Exists(id))
        return;
    if (clear) {
        ClearSnooze(id);
        Written(id);
        return;
    }
    if (OnPostponed)
        OnPostponed();
    const double due = m_clock.RealNow() + minutes * 60.0;
    const double local = LocalFromReal(due);
    m_store.WriteValue(id, QStringLiteral("RDateTime"), FormatGeneral(local));
    NoteDue(id, local, due);
    Written(id);
}

void AlarmEngine::ClearSnooze(int id)
{
    if (id != 0 && m_store.Exists(id))
        m_store.WriteValue(id, QStringLiteral("RDateTime"), QStringLiteral("0"));
}

void AlarmEngine::DeleteAlarm(int id)
{
    m_store.Erase(id);
    Written(id);
}

void AlarmEngine::EnableAlarm(int id, bool enabled)
{
    if (id == 0 || !m_store.Exists(id))
        return;
    m_store.WriteValue(id, QStringLiteral("Enabled"),
                       enabled ? QStringLiteral("1") : QStringLiteral("0"));
    Written(id);
}

void AlarmEngine::RecalcAlarms()
{
    const AllRecords all = m_store.ReadAll();
    std::vector<AlarmRecord> moved;
    for (const AlarmRecord& rec : all.records) {
        // A pending one-shot alarm keeps its moment: a clock change must not cancel it, and
        // one the change put in the past fires as missed at once.
        if (rec.Type != QLatin1String("Once"))
            moved.push_back(NextOrDisarmed(rec));
    }
    m_store.SaveAll(moved); // every alarm in one replacement of the file
    for (const BrokenRecord& broken : all.broken)
        ReportBroken(broken); // the others are still moved on
    LoadAlarms();
}

void AlarmEngine::ClockChanged()
{
    if (m_timeSetFlag) {
        m_timeSetFlag = false;
    } else {
        bool recalculated = false;
        Guarded([&] {
            RecalcAlarms();
            recalculated = true;
        });
        if (!recalculated) // the table never goes stale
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
