// SPDX-License-Identifier: GPL-3.0-or-later
#include "ical/ICalendar.h"

#include "alarms/AlarmFields.h"
#include "alarms/AlarmRules.h"
#include "base/DateTime.h"
#include "base/IniFile.h"
#include "fakes/FakeClock.h"
#include "ical/CalendarTransfer.h"
#include "support/PrintTo.h"
#include "support/AlarmFileText.h"
#include "support/ScopedTimeZone.h"

#include <libical/ical.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// Sunday 13 December 2026, 20:00 local time.
const double kNow = At(2026, 12, 13, 20, 0);
const char* const kZone = "Europe/Moscow";

// Every stored field as text, so a difference names the field.
QStringList Fields(const AlarmRecord& r)
{
    const auto n = [](double v) { return QString::number(v, 'g', 15); };
    return {
        "DateTime=" + n(r.DateTime),
        "RDateTime=" + n(r.RDateTime),
        "AfterTime=" + n(r.AfterTime),
        "BeforeTime=" + n(r.BeforeTime),
        "Type=" + r.Type,
        "Weeks=" + r.Weeks,
        "Message=" + r.Message,
        "SoundFile=" + r.SoundFile,
        "OpenFile=" + r.OpenFile,
        "ParamFile=" + r.ParamFile,
        "ShutDown=" + r.ShutDown,
        QStringLiteral("Week=%1").arg(r.Week),
        QStringLiteral("DayOfMonth=%1").arg(r.DayOfMonth),
        QStringLiteral("Day=%1").arg(r.Day),
        QStringLiteral("Month=%1").arg(r.Month),
        QStringLiteral("Min=%1").arg(r.Min),
        QStringLiteral("Icon=%1").arg(r.Icon),
        QStringLiteral("WindowStyle=%1").arg(r.WindowStyle),
        QStringLiteral("Enabled=%1").arg(r.Enabled),
        QStringLiteral("MessageEn=%1").arg(r.MessageEn),
        QStringLiteral("SoundEn=%1").arg(r.SoundEn),
        QStringLiteral("OpenfileEn=%1").arg(r.OpenfileEn),
        QStringLiteral("ShutdownEn=%1").arg(r.ShutdownEn),
        QStringLiteral("ActiveTime=%1").arg(r.ActiveTime),
        QStringLiteral("ForceClose=%1").arg(r.ForceClose),
        QStringLiteral("AutoDelete=%1").arg(r.AutoDelete),
        QStringLiteral("SoundLoop=%1").arg(r.SoundLoop),
        QStringLiteral("SoundChimes=%1").arg(r.SoundChimes),
        QStringLiteral("SoundCustVol=%1").arg(r.SoundCustVol),
        QStringLiteral("SoundPause=%1").arg(r.SoundPause),
        QStringLiteral("SoundTimes=%1").arg(r.SoundTimes),
        QStringLiteral("SoundVolume=%1").arg(r.SoundVolume),
        QStringLiteral("SoundFadeIn=%1").arg(r.SoundFadeIn),
        QStringLiteral("WakeUp=%1").arg(r.WakeUp),
    };
}

// A record with every field set away from its default; `odd` flips every flag, so the table
// carries each flag both ways.
AlarmRecord FullRecord(int id, bool odd)
{
    AlarmRecord r;
    r.id = id;
    r.RDateTime = odd ? 0 : At(2026, 12, 13, 20, 5, 7, 250);
    r.AfterTime = 0.3750065046;
    r.BeforeTime = 0.9166731713;
    r.Message = QStringLiteral("Будильник №%1\r\nвторая строка; с запятой, и \\ чертой").arg(id);
    r.SoundFile = QStringLiteral("/home/u/Звуки/бой, часы;1\\.mp3");
    r.OpenFile = QStringLiteral("/usr/bin/xdg-open");
    r.ParamFile = QStringLiteral("\"/tmp/a b.txt\" --x=1,2");
    r.ShutDown = odd ? QStringLiteral("hibernate") : QStringLiteral("monitor");
    r.Icon = 17 + id;
    r.WindowStyle = odd ? 2 : 1;
    for (bool AlarmRecord::*flag :
         {&AlarmRecord::Enabled, &AlarmRecord::SoundEn, &AlarmRecord::OpenfileEn,
          &AlarmRecord::ForceClose, &AlarmRecord::AutoDelete, &AlarmRecord::SoundChimes,
          &AlarmRecord::WakeUp})
        r.*flag = odd;
    for (bool AlarmRecord::*flag : {&AlarmRecord::MessageEn, &AlarmRecord::ShutdownEn,
                                    &AlarmRecord::SoundLoop, &AlarmRecord::SoundCustVol})
        r.*flag = !odd;
    r.SoundPause = 3 + id;
    r.SoundTimes = 7 + id;
    r.SoundVolume = 40 + id;
    r.SoundFadeIn = 12 + id;
    return r;
}

struct TypeCase
{
    const char* type;
    double dateTime;  // its next occurrence after kNow
    const char* rule; // the RRULE line, or "" for none
    void (*fill)(AlarmRecord&);
};

const TypeCase kTypes[] = {
    {"Once", At(2026, 12, 24, 18, 30, 15, 400), "", [](AlarmRecord&) {}},
    {"Hourly", At(2026, 12, 13, 20, 45), "RRULE:FREQ=HOURLY;BYMINUTE=45",
     [](AlarmRecord& r) { r.Min = 45; }},
    {"Hourly", At(2026, 12, 14, 9, 15), "RRULE:FREQ=HOURLY;BYMINUTE=15;BYHOUR=9,10,11,12,13",
     [](AlarmRecord& r) {
         r.Min = 15;
         r.ActiveTime = true;
         r.AfterTime = At(1899, 12, 30, 9, 0, 0, 562);
         r.BeforeTime = At(1899, 12, 30, 13, 20, 0, 562);
     }},
    {"Daily", At(2026, 12, 14, 7, 30), "RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR",
     [](AlarmRecord& r) { r.Weeks = QStringLiteral("0111110"); }},
    {"Daily", At(2026, 12, 16, 6, 0), "RRULE:FREQ=WEEKLY;BYDAY=WE",
     [](AlarmRecord& r) { r.Weeks = QStringLiteral("0001000"); }},
    {"Weekly", At(2026, 12, 19, 10, 0), "RRULE:FREQ=WEEKLY;BYDAY=SA",
     [](AlarmRecord& r) { r.Week = 7; }},
    {"Monthly", At(2026, 12, 31, 23, 59), "RRULE:FREQ=MONTHLY;BYMONTHDAY=31",
     [](AlarmRecord& r) { r.DayOfMonth = 31; }},
    {"Annualy", At(2028, 2, 29, 8, 0), "RRULE:FREQ=YEARLY;BYMONTHDAY=29;BYMONTH=2",
     [](AlarmRecord& r) {
         r.Day = 29;
         r.Month = 2;
     }},
    {"Regular", At(2026, 12, 13, 20, 17, 3, 120), "RRULE:FREQ=MINUTELY;INTERVAL=90",
     [](AlarmRecord& r) {
         r.Min = 90;
         r.ActiveTime = true;
     }},
};

std::vector<AlarmRecord> AllTypes()
{
    std::vector<AlarmRecord> alarms;
    int id = 1;
    for (const TypeCase& c : kTypes) {
        AlarmRecord r = FullRecord(id, id % 2 == 1);
        r.Type = QLatin1String(c.type);
        r.DateTime = c.dateTime;
        c.fill(r);
        alarms.push_back(r);
        ++id;
    }
    return alarms;
}

// The unfolded lines of one VEVENT of an exported file, by its UID.
QStringList EventLines(const QByteArray& ics, int id)
{
    const QString text = QString::fromUtf8(ics).replace(QStringLiteral("\r\n "), QString());
    const QString uid = QStringLiteral("UID:alarm-%1@quarvel.example").arg(id);
    QStringList event;
    bool inside = false;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        if (line == QLatin1String("BEGIN:VEVENT"))
            event.clear(), inside = true;
        else if (line == QLatin1String("END:VEVENT") && inside && event.contains(uid))
            return event;
        else if (inside)
            event << line;
    }
    return {};
}

class ICalendar : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(ScopedTimeZone::Installed(kZone)); }
    ScopedTimeZone m_zone{kZone};
};

} // namespace

// Every field but three: the snooze is the running copy's own, and a program or power action
// comes in switched off, named in the alarm's list of what was left off.
TEST_F(ICalendar, EveryTypeAndFieldComesBackEqualWithItsActionsOff)
{
    const std::vector<AlarmRecord> alarms = AllTypes();
    const ImportResult back = ImportAlarms(ExportAlarms(alarms, kNow), kNow);
    EXPECT_EQ(back.skipped, QStringList());
    ASSERT_EQ(back.alarms.size(), alarms.size());
    for (size_t i = 0; i < alarms.size(); ++i) {
        SCOPED_TRACE(alarms[i].Type.toStdString() + " #" + std::to_string(alarms[i].id));
        AlarmRecord expected = alarms[i];
        expected.RDateTime = 0;
        expected.OpenfileEn = expected.ShutdownEn = false;
        EXPECT_EQ(Fields(back.alarms[i].rec).join('\n').toStdString(),
                  Fields(expected).join('\n').toStdString());
        EXPECT_EQ(back.alarms[i].rec.id, -1) << "the engine numbers imported alarms";
        QStringList disarmed;
        const QString caption =
            QStringLiteral("«Будильник №%1 вторая строка; с запятой, и \\ чертой»")
                .arg(alarms[i].id);
        if (alarms[i].OpenfileEn)
            disarmed << caption + QStringLiteral(": запуск «/usr/bin/xdg-open» с параметрами "
                                                 "«\"/tmp/a b.txt\" --x=1,2»");
        if (alarms[i].ShutdownEn)
            disarmed << caption + QStringLiteral(": выключение монитора («monitor»)");
        EXPECT_EQ(back.alarms[i].disarmed, disarmed);
    }
}

// What the editor would refuse does not come in from a file either.
TEST_F(ICalendar, ImportRefusesWhatTheEditorRefuses)
{
    std::vector<AlarmRecord> alarms = AllTypes();
    AlarmRecord& once = alarms[0];
    once.DateTime = kNow - kMinute;
    AlarmRecord& hourly = alarms[2];
    std::swap(hourly.AfterTime, hourly.BeforeTime);
    const ImportResult back = ImportAlarms(ExportAlarms(alarms, kNow), kNow);
    EXPECT_EQ(back.alarms.size(), alarms.size() - 2);
    EXPECT_EQ(back.skipped,
              (QStringList{"«Будильник №1»: время напоминания уже прошло",
                           "«Будильник №3»: период активности кончается раньше, чем начинается"}));
}

TEST_F(ICalendar, ExportWritesTheRecurrenceAndAnAlarmCalendarsUnderstand)
{
    const std::vector<AlarmRecord> alarms = AllTypes();
    const QByteArray ics = ExportAlarms(alarms, kNow);
    for (size_t i = 0; i < alarms.size(); ++i) {
        const TypeCase& c = kTypes[i];
        SCOPED_TRACE(std::string(c.type) + " " + c.rule);
        const QStringList event = EventLines(ics, alarms[i].id);
        ASSERT_FALSE(event.isEmpty());
        const QStringList rules = event.filter(QRegularExpression(QStringLiteral("^RRULE")));
        EXPECT_EQ(rules, *c.rule ? QStringList{QLatin1String(c.rule)} : QStringList());
        const QString start = ToQDateTime(c.dateTime).toString(QStringLiteral("yyyyMMddTHHmmss"));
        EXPECT_TRUE(event.contains(QStringLiteral("DTSTART:") + start))
            << event.join('\n').toStdString();
        // A switched-off alarm has no reminder for a calendar program to ring.
        EXPECT_EQ(event.contains(QStringLiteral("ACTION:DISPLAY")), alarms[i].Enabled);
        EXPECT_EQ(event.contains(QStringLiteral("TRIGGER:PT0S")), alarms[i].Enabled);
        EXPECT_TRUE(event.contains(QStringLiteral("X-QUARVEL-ENABLED:%1").arg(alarms[i].Enabled)));
        EXPECT_TRUE(event.contains(QStringLiteral("SUMMARY:Будильник №%1").arg(alarms[i].id)));
        EXPECT_TRUE(event.contains(QStringLiteral("X-QUARVEL-ICON:%1").arg(alarms[i].Icon)));
    }
    const auto enabled =
        std::count_if(alarms.begin(), alarms.end(), [](const AlarmRecord& r) { return r.Enabled; });
    EXPECT_GT(enabled, 0);
    EXPECT_LT(enabled, static_cast<qsizetype>(alarms.size()));
    EXPECT_EQ(ics.count("BEGIN:VALARM"), enabled);
}

// libical's own strict reading: the parser's error properties and the RFC's rules for which
// properties each component must and may hold.
TEST_F(ICalendar, ExportPassesLibicalStrictChecks)
{
    const QByteArray ics = ExportAlarms(AllTypes(), kNow);
    icalcomponent* parsed = icalparser_parse_string(ics.constData());
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(icalcomponent_count_errors(parsed), 0);
    EXPECT_TRUE(icalrestriction_check(parsed));
    const int errors = icalcomponent_count_errors(parsed);
    char* text = icalcomponent_as_ical_string_r(parsed);
    EXPECT_EQ(errors, 0) << text;
    free(text);
    icalcomponent_free(parsed);
}

// A second, independent reader: Python's icalendar with dateutil for the recurrence rules. A
// missing validator fails the test.
TEST_F(ICalendar, ExportPassesPythonIcalendar)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("alarms.ics"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ExportAlarms(AllTypes(), kNow));
    out.close();
    const char* script = R"(
import sys
from icalendar import Calendar
from dateutil.rrule import rrulestr
cal = Calendar.from_ical(open(sys.argv[1], 'rb').read())
problems = []
events = list(cal.walk('VEVENT'))
for ev in events:
    for key in ('UID', 'DTSTAMP', 'DTSTART', 'SUMMARY'):
        if key not in ev: problems.append('%s without %s' % (ev.get('UID'), key))
    alarms = list(ev.walk('VALARM'))
    # A switched-off alarm carries no reminder a calendar would ring.
    wanted = 0 if str(ev.get('X-QUARVEL-ENABLED')) == '0' else 1
    if len(alarms) != wanted: problems.append('%s: %d alarms' % (ev['UID'], len(alarms)))
    for al in alarms:
        if al['ACTION'] != 'DISPLAY' or 'TRIGGER' not in al or 'DESCRIPTION' not in al:
            problems.append('%s: bad VALARM' % ev['UID'])
    if 'RRULE' in ev:
        start = ev.decoded('DTSTART')
        first = rrulestr(ev['RRULE'].to_ical().decode(), dtstart=start)[0]
        if first != start: problems.append('%s: RRULE starts %s' % (ev['UID'], first))
for key in ('VERSION', 'PRODID'):
    if key not in cal: problems.append('calendar without ' + key)
print('\n'.join(problems) if problems else 'ok %d' % len(events))
sys.exit(1 if problems else 0)
)";
    QProcess python;
    // Debian's interpreter, which has python3-icalendar; another python3 may come first on PATH.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), file});
    ASSERT_TRUE(python.waitForFinished(30000))
        << "python3 did not run: " << python.errorString().toStdString();
    const QByteArray output = python.readAllStandardOutput() + python.readAllStandardError();
    EXPECT_EQ(python.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(python.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(output.trimmed(), QByteArray("ok ") + QByteArray::number(std::size(kTypes)));
}

namespace {

// What an imported alarm is, in one line: its recurrence, next moment and message.
QString Summary(const AlarmRecord& r)
{
    QString line =
        r.Type + ' ' + ToQDateTime(r.DateTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (r.Type == QLatin1String("Daily"))
        line += ' ' + r.Weeks;
    else if (r.Type == QLatin1String("Weekly"))
        line += QStringLiteral(" week %1").arg(r.Week);
    else if (r.Type == QLatin1String("Monthly"))
        line += QStringLiteral(" day %1").arg(r.DayOfMonth);
    else if (r.Type == QLatin1String("Annualy"))
        line += QStringLiteral(" %1.%2").arg(r.Day).arg(r.Month);
    else if (r.Type != QLatin1String("Once"))
        line += QStringLiteral(" min %1").arg(r.Min);
    if (r.ActiveTime)
        line += ' ' + ToQDateTime(r.AfterTime).toString(QStringLiteral("HH:mm:ss")) + '-' +
                ToQDateTime(r.BeforeTime).toString(QStringLiteral("HH:mm:ss"));
    return line + QStringLiteral(" «") + r.Message + QStringLiteral("»");
}

struct FixtureCase
{
    const char* file;
    QStringList alarms;
    QStringList skipped;
};

QByteArray ReadData(const char* name)
{
    QFile file(QStringLiteral(QUARVEL_TEST_DATA "/ical/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

} // namespace

// One small file in the style of each common calendar program; the local zone is Moscow
// (UTC+3 all year), now is Sunday 13 December 2026 20:00.
TEST_F(ICalendar, ImportsCalendarProgramsFilesAndListsWhatItSkips)
{
    const FixtureCase cases[] = {
        {"google.ics",
         // 09:30 in Berlin is 11:30 in Moscow in winter; ten minutes before.
         {"Daily 2026-12-14 11:20:00 0101010 «Планёрка»",
          // An all-day event at midnight, fifteen hours before: 9:00 the day before.
          "Annualy 2027-03-19 09:00:00 19.3 «День рождения Анны»"},
         {// Berlin goes over to summer time on 28 March, Moscow stays: an hour earlier there.
          "«Планёрка»: событие идёт по часам пояса «Europe/Berlin»: будильник поставлен на 11:20 "
          "по здешним часам, но с 28.03.2027 из-за перевода часов на летнее или зимнее время "
          "событие будет в 10:20 — поправьте будильник в тот день",
          "«Планёрка»: конец повторений (COUNT, UNTIL) не перенесён: будильник повторяется без "
          "конца",
          "«Планёрка»: напоминание письмом не переносится",
          "«Созвон с поставщиком»: время напоминания уже прошло"}},
        {"thunderbird.ics",
         {// An hour before the to-do is due.
          "Once 2026-12-18 17:00:00 «Сдать отчёт»",
          // Tuesday 15th is excluded: Thursday 17th is the next, half an hour before 7:30.
          "Daily 2026-12-17 07:00:00 0010100 «Бассейн»"},
         {"«Купить билеты»: задача выполнена или отменена",
          "«Бассейн»: конец повторений (COUNT, UNTIL) не перенесён: будильник повторяется без "
          "конца",
          "«Бассейн»: пропущенные даты (EXDATE) не перенесены",
          "«Бассейн»: изменённое повторение серии не переносится"}},
        {"outlook.ics",
         {"Monthly 2027-01-05 08:45:00 day 5 «Оплата аренды»"},
         {"«Отчёт отделу»: у повторения «FREQ=MONTHLY;BYDAY=2TU» нет соответствия в будильнике",
          "«Обед»: нет напоминания"}},
        {"apple.ics",
         {"Once 2026-12-24 09:00:00 «Рождество»",
          // 04:00 UTC is 07:00 in Moscow; five minutes before.
          "Daily 2026-12-14 06:55:00 1111111 «Зарядка»"},
         {"«Рождество»: напоминание без сообщения и звука не переносится",
          "«Зарядка»: повтор напоминания (REPEAT) не перенесён",
          "«Полить цветы»: у повторения «FREQ=DAILY;INTERVAL=2» нет соответствия в будильнике"}},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        const ImportResult result = ImportAlarms(ReadData(c.file), kNow);
        QStringList alarms;
        for (const ImportedAlarm& a : result.alarms)
            alarms << Summary(a.rec);
        EXPECT_EQ(alarms, c.alarms);
        EXPECT_EQ(result.skipped, c.skipped);
        for (const ImportedAlarm& a : result.alarms) {
            EXPECT_TRUE(a.rec.Enabled && a.rec.MessageEn) << a.rec.Message.toStdString();
            EXPECT_EQ(a.rec.id, -1);
            EXPECT_EQ(a.rec.Icon, 5);
        }
    }
}

TEST_F(ICalendar, AFileThatIsNoCalendarGivesNoAlarms)
{
    for (const QByteArray& text : {QByteArray("[Alarm1]\nType=Once\n"), QByteArray()}) {
        const ImportResult result = ImportAlarms(text, kNow);
        EXPECT_TRUE(result.alarms.empty());
        EXPECT_EQ(result.skipped,
                  QStringList{QStringLiteral("Файл не является календарём iCalendar")});
    }
}

// libical passes dates that do not exist; each such item is skipped with its reason and the
// good ones beside it still come in.
TEST_F(ICalendar, DatesThatDoNotExistSkipTheirItemOnly)
{
    const char* const kBad[] = {
        "DTSTART;VALUE=DATE:20261400",
        "DTSTART;VALUE=DATE:20260230",
        "DTSTART:20261200T100000",
    };
    for (const char* bad : kBad) {
        SCOPED_TRACE(bad);
        const QByteArray ics = QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\n"
                                          "BEGIN:VEVENT\r\nUID:bad\r\nSUMMARY:Плохая дата\r\n") +
                               bad +
                               "\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\n"
                               "END:VALARM\r\nEND:VEVENT\r\n"
                               "BEGIN:VEVENT\r\nUID:good\r\nSUMMARY:Хорошая\r\n"
                               "DTSTART:20271201T100000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                               "TRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        const ImportResult result = ImportAlarms(ics, kNow);
        ASSERT_EQ(result.alarms.size(), 1u);
        EXPECT_EQ(result.alarms[0].rec.Message, QStringLiteral("Хорошая"));
        ASSERT_EQ(result.skipped.size(), 1);
        EXPECT_TRUE(result.skipped[0].startsWith(QStringLiteral("«Плохая дата»: ")))
            << result.skipped[0].toStdString();
    }
}

// Rules one by one, on an event at 10:00 local time since 2000 with an alarm five minutes
// before: what maps, and the reason for what does not.
TEST_F(ICalendar, EachRuleMapsOrSaysWhyNot)
{
    const struct
    {
        const char* rule;
        const char* result; // the alarm's summary, or the skipped line
    } cases[] = {
        {"FREQ=DAILY", "Daily 2026-12-14 09:55:00 1111111 «S»"},
        {"FREQ=DAILY;BYDAY=SA,SU", "Daily 2026-12-19 09:55:00 1000001 «S»"},
        {"FREQ=WEEKLY", "Weekly 2026-12-19 09:55:00 week 7 «S»"}, // 1 January 2000 was a Saturday
        {"FREQ=MONTHLY", "Monthly 2027-01-01 09:55:00 day 1 «S»"},
        {"FREQ=YEARLY", "Annualy 2027-01-01 09:55:00 1.1 «S»"},
        {"FREQ=HOURLY", "Hourly 2026-12-13 20:55:00 min 55 «S»"},
        {"FREQ=HOURLY;BYHOUR=9,10,11", "Hourly 2026-12-14 08:55:00 min 55 08:00:00-10:59:59 «S»"},
        {"FREQ=MINUTELY;INTERVAL=7", "Regular 2026-12-13 20:06:00 min 7 «S»"},
        {"FREQ=HOURLY;BYHOUR=22,23,0,1", "«S»: часы повторения не образуют один промежуток дня"},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO",
         "«S»: у повторения «FREQ=WEEKLY;INTERVAL=2;BYDAY=MO» нет соответствия в будильнике"},
        {"FREQ=MONTHLY;BYMONTHDAY=-1",
         "«S»: у повторения «FREQ=MONTHLY;BYMONTHDAY=-1» нет соответствия в будильнике"},
        {"FREQ=SECONDLY", "«S»: у повторения «FREQ=SECONDLY» нет соответствия в будильнике"},
        {"FREQ=MONTHLY;BYMONTHDAY=31;UNTIL=20261101T000000Z", "«S»: все повторения уже прошли"},
        {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", "«S»: повторение не приходится ни на одну дату"},
        {"FREQ=MINUTELY;COUNT=3000000",
         "«S»: повторений до ближайшего слишком много: разбор повторений файла прерван"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const QByteArray ics = QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\n"
                                          "BEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20200101T000000Z\r\n"
                                          "DTSTART:20000101T100000\r\nSUMMARY:S\r\nRRULE:") +
                               c.rule +
                               "\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\n"
                               "DESCRIPTION:d\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        const ImportResult result = ImportAlarms(ics, kNow);
        QStringList got = result.skipped;
        for (const ImportedAlarm& a : result.alarms)
            got << Summary(a.rec);
        EXPECT_EQ(got, QStringList{QString::fromUtf8(c.result)});
    }
}

namespace {

// One event of this program's own at 18:30 on 24 December 2026, its reminder's lines `valarm`
// and the extra properties `extra`, each line ended by CR LF.
QByteArray OurEvent(const QByteArray& extra,
                    const QByteArray& valarm = "ACTION:DISPLAY\r\nTRIGGER:PT0S\r\n"
                                               "DESCRIPTION:Встреча\r\n")
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\nBEGIN:VEVENT\r\nUID:1\r\n"
           "DTSTAMP:20200101T000000Z\r\nDTSTART:20261224T183000\r\nSUMMARY:Встреча\r\n"
           "X-QUARVEL-TYPE:Once\r\n" +
           extra + "BEGIN:VALARM\r\n" + valarm + "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

} // namespace

// A file is nobody's word that a program or a power action should be armed here: whatever it
// claims, in whatever letter case, they come in switched off and named; an attachment or a
// procedure reminder never becomes a program; a number that does not read whole (NaN, infinity,
// a word) leaves the alarm out instead of turning into something else.
TEST_F(ICalendar, HostileFilesArmNothingAndReadNumbersWhole)
{
    const struct
    {
        const char* name;
        QByteArray extra;
        QByteArray valarm;
        QStringList disarmed; // for an alarm that comes in
        const char* skipped;  // or why it does not
    } cases[] = {
        {"program, lower and mixed case",
         "x-quarvel-openfile:/usr/bin/touch\r\nX-Quarvel-ParamFile:/tmp/made\r\n"
         "x-QUARVEL-openfileen:1\r\nX-QUARVEL-MESSAGEEN:0\r\n",
         {},
         {"«Встреча»: запуск «/usr/bin/touch» с параметрами «/tmp/made»"},
         nullptr},
        {"power action",
         "X-QUARVEL-SHUTDOWN:restart\r\nx-quarvel-shutdownen:1\r\nX-QUARVEL-FORCECLOSE:1\r\n",
         {},
         {"«Встреча»: перезагрузка («restart»)"},
         nullptr},
        {"an audio reminder's attachment",
         "X-QUARVEL-OPENFILEEN:1\r\n",
         "ACTION:AUDIO\r\nTRIGGER:PT0S\r\nATTACH:file:///usr/bin/touch\r\n",
         {},
         nullptr},
        {"procedure",
         "",
         "ACTION:PROCEDURE\r\nTRIGGER:PT0S\r\nATTACH:file:///usr/bin/touch\r\n",
         {},
         "«Встреча»: напоминание запуском программы не переносится"},
        {"NaN start of the active period",
         "X-QUARVEL-AFTERTIME:nan\r\n",
         {},
         {},
         "«Встреча»: значение «nan» поля X-QUARVEL-AFTERTIME — не время суток (доля дня от 0 до "
         "1)"},
        {"infinite end of the active period",
         "X-QUARVEL-BEFORETIME:inf\r\n",
         {},
         {},
         "«Встреча»: значение «inf» поля X-QUARVEL-BEFORETIME — не время суток (доля дня от 0 до "
         "1)"},
        {"infinite moment",
         "X-QUARVEL-DATETIME:-inf\r\n",
         {},
         {},
         "«Встреча»: значение «-inf» поля X-QUARVEL-DATETIME — не дата и время"},
        {"a word for a number",
         "X-QUARVEL-ICON:много\r\n",
         {},
         {},
         "«Встреча»: значение «много» поля X-QUARVEL-ICON — не целое число"},
        {"a word for a switch",
         "X-QUARVEL-OPENFILEEN:yes\r\n",
         {},
         {},
         "«Встреча»: значение «yes» поля X-QUARVEL-OPENFILEEN — не 0 или 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportResult result = c.valarm.isEmpty()
                                        ? ImportAlarms(OurEvent(c.extra), kNow)
                                        : ImportAlarms(OurEvent(c.extra, c.valarm), kNow);
        if (c.skipped) {
            EXPECT_TRUE(result.alarms.empty());
            EXPECT_EQ(result.skipped, QStringList{QString::fromUtf8(c.skipped)});
            continue;
        }
        EXPECT_EQ(result.skipped, QStringList());
        ASSERT_EQ(result.alarms.size(), 1u);
        const AlarmRecord& rec = result.alarms[0].rec;
        EXPECT_FALSE(rec.OpenfileEn);
        EXPECT_FALSE(rec.ShutdownEn);
        EXPECT_FALSE(rec.OpenFile.contains(QStringLiteral("file:")));
        EXPECT_FALSE(rec.SoundFile.contains(QStringLiteral("touch")));
        EXPECT_EQ(result.alarms[0].disarmed, c.disarmed);
    }
    // Kept, so the user can look at them and switch them on in the editor.
    const ImportResult program = ImportAlarms(OurEvent(cases[0].extra), kNow);
    ASSERT_EQ(program.alarms.size(), 1u);
    EXPECT_EQ(program.alarms[0].rec.OpenFile, QStringLiteral("/usr/bin/touch"));
    EXPECT_EQ(program.alarms[0].rec.ParamFile, QStringLiteral("/tmp/made"));
}

// All the series of one file share one budget of steps: two series that each fit alone do not
// both fit in one file. Each needs 150,000 steps from its start (COUNT keeps it from skipping).
TEST_F(ICalendar, RecurrenceStepsAreCountedPerFile)
{
    QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\n";
    for (const char* name : {"A", "B"})
        ics += QByteArray("BEGIN:VEVENT\r\nUID:") + name +
               "\r\nDTSTAMP:20200101T000000Z\r\nDTSTART:20260831T160000\r\nSUMMARY:" + name +
               "\r\nRRULE:FREQ=MINUTELY;COUNT=3000000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
               "TRIGGER:PT0S\r\nDESCRIPTION:d\r\nEND:VALARM\r\nEND:VEVENT\r\n";
    ics += "END:VCALENDAR\r\n";
    const ImportResult result = ImportAlarms(ics, kNow);
    ASSERT_EQ(result.alarms.size(), 1u);
    EXPECT_EQ(Summary(result.alarms[0].rec),
              QStringLiteral("Regular 2026-12-13 20:01:00 min 1 «A»"));
    EXPECT_EQ(result.skipped,
              (QStringList{"«A»: конец повторений (COUNT, UNTIL) не перенесён: будильник "
                           "повторяется без конца",
                           "«B»: повторений до ближайшего слишком много: разбор повторений файла "
                           "прерван"}));
}

TEST_F(ICalendar, AFileOverTheSizeLimitIsNotParsed)
{
    QByteArray ics = OurEvent({});
    const ImportResult fits = ImportAlarms(ics, kNow);
    EXPECT_EQ(fits.alarms.size(), 1u);
    ics.insert(ics.indexOf("BEGIN:VEVENT"), QByteArray(kMaxCalendarBytes, ' ') + "\r\n");
    const ImportResult tooLarge = ImportAlarms(ics, kNow);
    EXPECT_TRUE(tooLarge.alarms.empty());
    EXPECT_EQ(tooLarge.skipped, QStringList{TooLargeText()});
}

// The one import path: every alarm from a file meets the checks of a script's Add, item by item,
// and what comes in is stored with its program and power action off, named in the report.
TEST_F(ICalendar, ImportedAlarmsGoThroughTheChecksOfEveryNewAlarm)
{
    QTemporaryDir dir;
    IniFile file(dir.filePath(QStringLiteral("alarms.ini")));
    FakeClock clock(kNow);
    AlarmEngine engine(file, clock);
    const auto add = [&](const QVariantMap& fields, bool restore) {
        return restore ? AlarmFields::AddRestored(engine, fields)
                       : AlarmFields::AddChecked(engine, fields);
    };
    const struct
    {
        QByteArray extra;
        const char* refusal; // nothing for the one that comes in
    } cases[] = {
        {"X-QUARVEL-ICON:9999\r\n", "Поле «Icon» должно быть от 0 до 32."},
        {"X-QUARVEL-SOUNDVOLUME:-50\r\n", "Поле «SoundVolume» должно быть от 0 до 100."},
        {"X-QUARVEL-SOUNDTIMES:0\r\n", "Поле «SoundTimes» должно быть от 1 до 10000000."},
        {"X-QUARVEL-SOUNDFADEIN:999999999\r\n", "Поле «SoundFadeIn» должно быть от 0 до 60."},
        {"X-QUARVEL-SOUNDFILE:/etc/shadow\r\n",
         "Поле «SoundFile» должно быть полным путём к файлу WAV или MP3."},
        {"X-QUARVEL-SHUTDOWN:rm -rf\r\n",
         "Поле «ShutDown» должно быть одним из: shutdown, restart, standby, hibernate, logon, "
         "monitor."},
        {"X-QUARVEL-SOUNDFILE:/x/" + QByteArray(2044, 'a') + ".wav\r\n",
         "Поле «SoundFile» длиннее 2047 знаков, которые вмещает файл будильников."},
        {"X-QUARVEL-OPENFILE:/usr/bin/touch\r\nX-QUARVEL-OPENFILEEN:1\r\n"
         "X-QUARVEL-SHUTDOWNEN:1\r\nX-QUARVEL-SHUTDOWN:hibernate\r\n",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.left(60).toStdString());
        const CalendarTransfer::Report report =
            CalendarTransfer::AddAll(ImportAlarms(OurEvent(c.extra), kNow), {}, add);
        EXPECT_EQ(report.skipped, QStringList());
        if (c.refusal) {
            EXPECT_TRUE(report.added.empty());
            ASSERT_EQ(report.refused.size(), 1u);
            EXPECT_EQ(report.refused[0].reason, QString::fromUtf8(c.refusal));
            EXPECT_TRUE(engine.Schedule().empty()) << "a refused alarm is not stored";
            continue;
        }
        ASSERT_EQ(report.added.size(), 1u);
        EXPECT_EQ(report.added[0].disarmed,
                  (QStringList{"Действие не включено: «Встреча»: запуск «/usr/bin/touch»",
                               "Действие не включено: «Встреча»: спящий режим («hibernate»)"}));
        const AlarmRecord stored = engine.ReadAlarm(report.added[0].id);
        EXPECT_EQ(stored.OpenFile, QStringLiteral("/usr/bin/touch"));
        EXPECT_EQ(stored.ShutDown, QStringLiteral("hibernate"));
        EXPECT_FALSE(stored.OpenfileEn);
        EXPECT_FALSE(stored.ShutdownEn);
        EXPECT_TRUE(CalendarTransfer::ReportText(report).contains(
            QStringLiteral("\n\nДействие не включено: «Встреча»: запуск «/usr/bin/touch»\n")));
    }
}

// A message longer than the file holds is refused whole, not cut.
TEST_F(ICalendar, TextsLongerThanTheFileHoldsAreRefused)
{
    QTemporaryDir dir;
    IniFile file(dir.filePath(QStringLiteral("alarms.ini")));
    FakeClock clock(kNow);
    AlarmEngine engine(file, clock);
    for (const qsizetype length : {2047, 2048}) {
        const QVariantMap fields{{QStringLiteral("Message"), QString(length, QLatin1Char('x'))}};
        const std::variant<int, QString> added = AlarmFields::AddChecked(engine, fields);
        if (length == 2047) {
            ASSERT_TRUE(std::holds_alternative<int>(added));
            EXPECT_EQ(engine.ReadAlarm(std::get<int>(added)).Message.size(), 2047);
        } else {
            EXPECT_EQ(std::get<QString>(added),
                      QStringLiteral("Поле «Message» длиннее 2047 знаков, которые вмещает файл "
                                     "будильников."));
        }
    }
    // Line breaks are stored as three characters each.
    const QVariantMap breaks{{QStringLiteral("Message"), QString(1000, QLatin1Char('\n'))}};
    EXPECT_TRUE(std::holds_alternative<QString>(AlarmFields::AddChecked(engine, breaks)));
    EXPECT_EQ(engine.Schedule().size(), 1u);
}

namespace {

// Alarms as a user keeps them: every type, a one-shot alarm that has rung, one switched off for
// later, a switched-off weekly one whose moment has long passed, a Regular one whose phase is
// not that of a new one, numbers of the other types left as the editor leaves them.
std::vector<AlarmRecord> KeptAlarms()
{
    const struct
    {
        const char* type;
        double dateTime;
        bool enabled;
        void (*fill)(AlarmRecord&);
    } kept[] = {
        {"Once", At(2026, 12, 10, 7, 0, 0, 562), false, [](AlarmRecord&) {}},
        {"Once", At(2026, 12, 18, 9, 30), false, [](AlarmRecord&) {}},
        {"Once", At(2026, 12, 20, 12, 0), true,
         [](AlarmRecord& r) {
             r.OpenFile = QStringLiteral("/usr/bin/true");
             r.OpenfileEn = true;
         }},
        {"Daily", At(2026, 12, 14, 7, 30, 0, 250), true,
         [](AlarmRecord& r) { r.Weeks = QStringLiteral("0111110"); }},
        {"Weekly", At(2026, 11, 5, 8, 0), false, [](AlarmRecord& r) { r.Week = 5; }},
        {"Monthly", At(2026, 12, 31, 23, 59), true, [](AlarmRecord& r) { r.DayOfMonth = 31; }},
        {"Annualy", At(2027, 3, 8, 8, 0), true,
         [](AlarmRecord& r) {
             r.Day = 8;
             r.Month = 3;
         }},
        {"Regular", At(2026, 12, 13, 20, 37, 3, 120), true,
         [](AlarmRecord& r) {
             r.Min = 90;
             r.ActiveTime = true;
         }},
        {"Hourly", At(2026, 12, 13, 20, 45), true, [](AlarmRecord& r) { r.Min = 45; }},
    };
    std::vector<AlarmRecord> alarms;
    for (const auto& k : kept) {
        AlarmRecord r = NewAlarmBase();
        r.Type = QLatin1String(k.type);
        r.DateTime = k.dateTime;
        r.Enabled = k.enabled;
        r.Message = QStringLiteral("%1\r\nвторая строка").arg(r.Type);
        r.SoundFile = QStringLiteral("/home/u/Звуки/бой.mp3");
        r.ShutDown = QStringLiteral("hibernate");
        r.Weeks = QStringLiteral("1010101");
        r.Week = 2;
        r.DayOfMonth = 12;
        r.Day = 5;
        r.Month = 6;
        r.Min = 30;
        r.SoundEn = r.WakeUp = true;
        r.SoundFadeIn = 7;
        k.fill(r);
        alarms.push_back(r);
    }
    return alarms;
}

struct RoundTrip
{
    QTemporaryDir dir;
    IniFile file{dir.filePath(QStringLiteral("alarms.ini"))};
    FakeClock clock{kNow};
    AlarmEngine engine{file, clock};

    CalendarTransfer::Report Import(const QString& ics)
    {
        const auto read = CalendarTransfer::ReadFile(ics, clock.Now());
        if (const auto* wrong = std::get_if<QString>(&read)) {
            ADD_FAILURE() << wrong->toStdString();
            return {};
        }
        return CalendarTransfer::AddAll(std::get<ImportResult>(read),
                                        engine.Store().ReadAll().records,
                                        [&](const QVariantMap& fields, bool restore) {
                                            return restore
                                                       ? AlarmFields::AddRestored(engine, fields)
                                                       : AlarmFields::AddChecked(engine, fields);
                                        });
    }

    void RemoveAll()
    {
        for (const AlarmRecord& r : engine.Store().ReadAll().records)
            engine.DeleteAlarm(r.id);
    }
};

} // namespace

// Export, remove all, import: the alarm file as it was but for the numbers and the program the
// file may only propose; the same file once more adds nothing and says why.
TEST_F(ICalendar, AnExportOfTheseAlarmsImportsBackToTheSameFileAndOnlyOnce)
{
    RoundTrip trip;
    for (const AlarmRecord& r : KeptAlarms())
        trip.engine.AddAlarm(r);
    const QByteArray before = WithoutNumbers(trip.file.Path());
    const QString ics = trip.dir.filePath(QStringLiteral("alarms.ics"));
    ASSERT_EQ(CalendarTransfer::WriteFile(ics, trip.engine.Store().ReadAll().records, kNow),
              std::nullopt);
    {
        // Empty texts (no program, no parameters) are no parse errors either.
        QFile written(ics);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        icalcomponent* parsed = icalparser_parse_string(written.readAll().constData());
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(icalcomponent_count_errors(parsed), 0);
        icalcomponent_free(parsed);
    }
    trip.RemoveAll();
    ASSERT_TRUE(trip.engine.Store().ReadAll().records.empty());

    const CalendarTransfer::Report first = trip.Import(ics);
    EXPECT_EQ(first.skipped, QStringList());
    EXPECT_TRUE(first.refused.empty()) << first.refused[0].reason.toStdString();
    ASSERT_EQ(first.added.size(), KeptAlarms().size());
    EXPECT_EQ(first.added[2].disarmed,
              QStringList{"Действие не включено: «Once вторая строка»: запуск «/usr/bin/true»"});
    QByteArray expected = before;
    ASSERT_EQ(expected.count("OpenfileEn=1"), 1);
    expected.replace("OpenfileEn=1", "OpenfileEn=0");
    EXPECT_EQ(WithoutNumbers(trip.file.Path()).toStdString(), expected.toStdString());

    const CalendarTransfer::Report second = trip.Import(ics);
    EXPECT_TRUE(second.added.empty());
    EXPECT_TRUE(second.refused.empty());
    ASSERT_EQ(second.skipped.size(), static_cast<qsizetype>(KeptAlarms().size()));
    EXPECT_EQ(second.skipped[0], QStringLiteral("«Once вторая строка»: такой будильник уже есть "
                                                "(номер %1)")
                                     .arg(first.added[0].id));
    EXPECT_EQ(WithoutNumbers(trip.file.Path()).toStdString(), expected.toStdString());
}

// A day and a half later the switched-off alarms are still as they were; the enabled ones move on
// to their next occurrence, a Regular one by whole intervals from its own moment.
TEST_F(ICalendar, ARestoredAlarmImportedLaterKeepsItsPhase)
{
    RoundTrip trip;
    const std::vector<AlarmRecord> kept = KeptAlarms();
    const QString ics = trip.dir.filePath(QStringLiteral("alarms.ics"));
    ASSERT_EQ(CalendarTransfer::WriteFile(ics, kept, kNow), std::nullopt);
    trip.clock.Set(kNow + 1.5);
    const CalendarTransfer::Report report = trip.Import(ics);
    EXPECT_TRUE(report.refused.empty()) << report.refused[0].reason.toStdString();
    ASSERT_EQ(report.added.size(), kept.size());
    const auto moment = [&](size_t i) {
        return ToQDateTime(trip.engine.ReadAlarm(report.added[i].id).DateTime)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
            .toStdString();
    };
    EXPECT_EQ(moment(0), "2026-12-10 07:00:00.562") << "a one-shot alarm that rang";
    EXPECT_EQ(moment(1), "2026-12-18 09:30:00.000");
    EXPECT_EQ(moment(3), "2026-12-16 07:30:00.250") << "Daily, on to Wednesday";
    EXPECT_EQ(moment(4), "2026-11-05 08:00:00.000") << "switched off: as it was";
    // From 20:37:03 on the 13th, 24 steps of 90 minutes (36 hours) pass 08:00 on the 15th.
    EXPECT_EQ(moment(7), "2026-12-15 08:37:03.120") << "Regular, in its own phase";
}

// A weekly event in Berlin, read on clocks of other zones: named with the first day its alarm is
// off when the two change their clocks on different days, not named when they change together.
TEST(ICalendarZones, AnEventInAZoneThatChangesItsClocksOnOtherDaysIsNamed)
{
    QFile fixture(QStringLiteral(QUARVEL_TEST_DATA "/ical/google.ics"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray google = fixture.readAll();
    // The Berlin zone of the fixture and one weekly event in it, 09:30 with no reminder offset.
    const QByteArray ics =
        google.left(google.indexOf("BEGIN:VEVENT")) +
        "BEGIN:VEVENT\r\nUID:z\r\nDTSTAMP:20261201T120000Z\r\n"
        "DTSTART;TZID=Europe/Berlin:20261207T093000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\n"
        "SUMMARY:Созвон\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:PT0S\r\n"
        "DESCRIPTION:Созвон\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const struct
    {
        const char* zone;
        const char* alarm; // the alarm's local time
        const char* note;  // the day and the event's local time from then, or nothing
    } cases[] = {
        {"Europe/Moscow", "11:30", "28.03.2027 … 10:30"},
        {"America/New_York", "03:30", "14.03.2027 … 04:30"},
        {"Europe/Paris", "09:30", nullptr},
        {"Asia/Tokyo", "17:30", "28.03.2027 … 16:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        ASSERT_TRUE(ScopedTimeZone::Installed(c.zone));
        ScopedTimeZone zone(c.zone);
        const ImportResult result = ImportAlarms(ics, At(2026, 12, 13, 12, 0));
        ASSERT_EQ(result.alarms.size(), 1u);
        EXPECT_EQ(ToQDateTime(result.alarms[0].rec.DateTime).toString(QStringLiteral("HH:mm")),
                  QLatin1String(c.alarm));
        if (c.note == nullptr) {
            EXPECT_EQ(result.skipped, QStringList());
            continue;
        }
        const QStringList parts = QString::fromUtf8(c.note).split(QStringLiteral(" … "));
        ASSERT_EQ(result.skipped.size(), 1);
        EXPECT_EQ(
            result.skipped[0],
            QStringLiteral("«Созвон»: событие идёт по часам пояса «Europe/Berlin»: будильник "
                           "поставлен на %1 по здешним часам, но с %2 из-за перевода часов на "
                           "летнее или зимнее время событие будет в %3 — поправьте будильник "
                           "в тот день")
                .arg(QLatin1String(c.alarm), parts[0], parts[1]));
    }
}
