// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms/AlarmEngine.h"
#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/Errors.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "base/ValueText.h"
#include "fakes/FakeClock.h"

#include "EngineTimers.h"
#include "PrintTo.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// Builds a local moment as a day number plus a fraction of a day. With the Russian locale the file
// writes it with a comma, so At(2008, 1, 7, 7, 30) is stored as 39454,3125: 7.5 hours / 24 =
// 0.3125, as the round-trip test expects.
double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// An AlarmList that keeps the rows it was last given and counts its fills. A test can then check
// both what the list shows and that one change refilled it exactly once.
class RecordingList final : public AlarmList
{
public:
    std::vector<AlarmRow> rows;
    int fills = 0;
    // Keeps a copy, so `rows` still holds what the list was last shown even after the engine's own
    // rows change.
    void FillAlarmList(const std::vector<AlarmRow>& r) override
    {
        rows = r;
        ++fills;
    }
};

// Fixture shared by the engine tests. It holds a temporary folder with alarms.ini, a fake clock
// that starts on Monday 7 January 2008 at 07:00, the recording list and one engine over them.
// `raised` collects every firing together with what the file held at that moment.
class AlarmEngineTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // `path` is built from `dir`, and `file` from `path`. Members are initialised in declaration
    // order, so `dir` must stay above both.
    QString path = dir.filePath(QStringLiteral("alarms.ini"));
    IniFile file{path};
    // Most tests add alarms after this 07:00 start, so a moment later that morning is not yet due
    // when it is added.
    FakeClock clock{At(2008, 1, 7, 7, 0)};
    RecordingList list;
    std::unique_ptr<AlarmEngine> engine;
    struct Raised
    {
        AlarmRecord rec;
        // Read inside the handler, not afterwards. A test can see whether the next moment was
        // written before the handler ran or only after it.
        QString storedDateTime; // what the file held when the handler ran
        QString storedRDateTime;
    };
    std::vector<Raised> raised;
    // Read by the global switch lambda at every check. A test flips it and then calls CheckAlarms
    // or GlobalSwitchToggled to make the engine see the new value.
    bool alarmsOn = true;
    // Filled by the error sink set in SetUp. Tests compare it with the exact Russian texts and
    // count it to prove that a broken section is reported once and not at every reload.
    QStringList reports; // what reached the general error report

    // The locale comes first, so moments are written with a comma and report texts come out in
    // Russian. The sink is installed before the engine exists, so nothing the engine reports is
    // lost.
    void SetUp() override
    {
        SetCurrentLocale(LocaleInfo::Russian());
        SetErrorSink([this](const QString& text) { reports << text; });
        MakeEngine();
    }
    // The sink lambda captures `this`. Clearing it here keeps a later test's reports from reaching
    // a fixture that is already destroyed.
    void TearDown() override { SetErrorSink(nullptr); }

    // A fresh engine, as at the start of a run, over the same file.
    void MakeEngine()
    {
        // Replacing the pointer destroys the previous engine. The new one uses the same file and
        // clock, so it sees what the old one wrote, as after a restart, and starts with nothing
        // reported or skipped.
        engine = std::make_unique<AlarmEngine>(file, clock);
        engine->SetAlarmList(&list);
        engine->SetGlobalSwitch([this] { return alarmsOn; });
        // Reads DateTime and RDateTime straight from the file, with empty text when a key is
        // missing. This shows what the engine had stored before it called the handler.
        engine->OnAlarm = [this](AlarmEngine&, const AlarmRecord& rec) {
            const QString section = QStringLiteral("Alarm%1").arg(rec.id);
            raised.push_back({rec, file.ReadString(section, QStringLiteral("DateTime"), {}),
                              file.ReadString(section, QStringLiteral("RDateTime"), {})});
        };
    }

    // An enabled record with the given type and moment. AfterTime and BeforeTime are the values a
    // section without those keys reads back as, so a fresh record and a bare section agree on its
    // window.
    static AlarmRecord Record(const char* type, double dateTime)
    {
        AlarmRecord r;
        r.Type = QString::fromLatin1(type);
        r.DateTime = dateTime;
        r.Enabled = true;
        r.Weeks = QStringLiteral("0111110");
        r.AfterTime = 0.3750065046;
        r.BeforeTime = 0.9166731713;
        return r;
    }
    // Takes the id from the last schedule entry, which assumes the new alarm is listed last. Tests
    // that fill a gap in the section names use AddAlarm's own return value instead.
    int Add(const AlarmRecord& r)
    {
        engine->AddAlarm(r);
        return engine->Schedule().back().id;
    }
    // Empty when the file cannot be opened, for example before the first alarm is saved. Tests
    // compare these bytes to prove that something was or was not written.
    QByteArray Bytes() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Truncates the file and writes `text` behind the engine's back. A failed ASSERT here only
    // leaves this helper; the calling test goes on.
    void WriteFile(const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A view of the engine's two timers driven by the fake clock. Each call makes a new one, so a
    // test keeps the one it made.
    EngineTimers Timers() { return {*engine, clock}; }
    // The real moment of a local one, as the timer counts.
    static double Real(double local) { return RealFromLocal(local); }
    // Ids in the order they were raised, so one vector comparison checks both which alarms fired
    // and their order.
    std::vector<int> RaisedIds() const
    {
        std::vector<int> ids;
        for (const Raised& r : raised)
            ids.push_back(r.rec.id);
        return ids;
    }
};

} // namespace

// ---- the alarm file -------------------------------------------------------------------------

TEST_F(AlarmEngineTest, RecordRoundTripsThroughTheFile)
{
    // A Daily alarm at 07:30, added while the clock reads 07:00.
    AlarmRecord r = Record("Daily", At(2008, 1, 7, 7, 30));
    // Line breaks in Cyrillic text check both the encoding and the one-line storage.
    r.Message = QStringLiteral("Первая\r\nвторая\r\nтретья");
    r.SoundFile = QStringLiteral("/usr/share/Кварвел/Sounds/Chime.wav");
    r.Icon = 12;
    r.SoundVolume = 80;
    r.ForceClose = true;
    // The first alarm in an empty file gets id 1.
    const int id = Add(r);
    EXPECT_EQ(id, 1);
    // Checked as raw bytes: the line breaks become #13 inside one line, in the file's single-byte
    // encoding.
    EXPECT_TRUE(Bytes().contains("Message=\xcf\xe5\xf0\xe2\xe0\xff#13\xe2\xf2\xee\xf0\xe0\xff#13"))
        << "stored on one line, Windows-1251";
    // 07:30 is 0.3125 of a day. The Russian locale writes a comma, and lines end in CR LF.
    EXPECT_TRUE(Bytes().contains("DateTime=39454,3125\r\n")) << Bytes().toStdString();

    const AlarmRecord back = engine->ReadAlarm(id);
    EXPECT_EQ(back.Message, r.Message);
    EXPECT_EQ(back.SoundFile, r.SoundFile);
    EXPECT_DOUBLE_EQ(back.DateTime, r.DateTime);
    EXPECT_EQ(back.Icon, 12);
    EXPECT_EQ(back.SoundVolume, 80);
    EXPECT_TRUE(back.ForceClose);
    EXPECT_EQ(back.id, 1);

    // Fired and rescheduled, it keeps all three lines.
    clock.Set(At(2008, 1, 7, 7, 30, 0, 500));
    engine->CheckAlarms();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(engine->ReadAlarm(id).Message, r.Message);
    EXPECT_DOUBLE_EQ(engine->ReadAlarm(id).DateTime, At(2008, 1, 8, 7, 30));
}

TEST_F(AlarmEngineTest, NewSectionKeysInOrderAndNoRDateTimeUntilPostponed)
{
    // Checks the order of the keys in a freshly written section.
    Add(Record("Once", At(2008, 1, 7, 8, 0)));
    QStringList keys = file.KeyNames(QStringLiteral("Alarm1"));
    EXPECT_EQ(keys.join(QLatin1Char(',')),
              QStringLiteral("DateTime,AfterTime,BeforeTime,Type,Weeks,Message,SoundFile,OpenFile,"
                             "ParamFile,ShutDown,id,Week,DayOfMonth,Day,Month,Min,Icon,WindowStyle,"
                             "SoundPause,SoundTimes,SoundVolume,SoundFadeIn,Enabled,MessageEn,"
                             "SoundEn,SoundLoop,SoundChimes,SoundCustVol,OpenfileEn,ShutdownEn,"
                             "ForceClose,AutoDelete,ActiveTime"))
        << "a key older copies lack is left out while it holds its default";
    // No RDateTime key yet, so the value reads as 0.
    EXPECT_EQ(engine->ReadAlarm(1).RDateTime, 0);
    // Postponing by 5 minutes from 07:00 writes RDateTime = 07:05, appended as the section's last
    // key.
    engine->PostponeAlarm(1, 5, false);
    EXPECT_EQ(file.KeyNames(QStringLiteral("Alarm1")).last(), QStringLiteral("RDateTime"));
    EXPECT_DOUBLE_EQ(engine->ReadAlarm(1).RDateTime, clock.Now() + 5 * kMinute);
    // Saving the record again leaves the postponement alone.
    engine->SaveAlarm(engine->ReadAlarm(1));
    EXPECT_DOUBLE_EQ(engine->ReadAlarm(1).RDateTime, clock.Now() + 5 * kMinute);
}

// A file of alarms that use nothing newer, as older copies wrote it (CR LF, Windows-1251), is
// written back byte for byte by saving every alarm and by the recalculation.
TEST_F(AlarmEngineTest, FileWithoutNewerKeysIsWrittenBackAsItWas)
{
    // Monday 7 January 2008, 07:00; every moment below is already its alarm's next one.
    struct Section
    {
        // The seven string fields below are pasted into one section template in the loop. Each one
        // holds only what differs between the six alarm types.
        const char* dateTime;
        const char* type;
        const char* weeks;
        const char* message; // Windows-1251
        const char* numbers; // Week .. Min
        const char* flags;   // Enabled .. ActiveTime
        // Only the Daily section carries RDateTime=0, after ActiveTime, as a file from a run that
        // once snoozed it would.
        const char* tail;    // what follows the keys of a new section
    };
    // Six sections, one per type as spelled in the file. The moments are written the way the
    // engine writes them, with a comma and dropped trailing zeros.
    const Section sections[] = {
        {"39454,75", "Once", "0000000", "\xce\xe4\xe8\xed \xf0\xe0\xe7",
         "0\r\nDayOfMonth=-1\r\n"
         "Day=-1\r\nMonth=0\r\nMin=0",
         "1\r\nMessageEn=1\r\nSoundEn=0\r\nSoundLoop=0\r\n"
         "SoundChimes=0\r\nSoundCustVol=0\r\nOpenfileEn=0\r\nShutdownEn=0\r\nForceClose=0\r\n"
         "AutoDelete=1\r\nActiveTime=0",
         ""},
        {"39454,3125", "Daily", "0111110", "\xcf\xee\xe4\xfa\xb8\xec#13\xe2\xf2\xee\xf0\xe0\xff",
         "0\r\nDayOfMonth=-1\r\nDay=-1\r\nMonth=0\r\nMin=0",
         "1\r\nMessageEn=1\r\nSoundEn=1\r\n"
         "SoundLoop=1\r\nSoundChimes=0\r\nSoundCustVol=1\r\nOpenfileEn=0\r\nShutdownEn=0\r\n"
         "ForceClose=0\r\nAutoDelete=0\r\nActiveTime=0",
         "RDateTime=0\r\n"},
        {"39456,5", "Weekly", "0000000", "", "4\r\nDayOfMonth=-1\r\nDay=-1\r\nMonth=0\r\nMin=0",
         "0\r\nMessageEn=0\r\nSoundEn=1\r\nSoundLoop=0\r\nSoundChimes=1\r\nSoundCustVol=0\r\n"
         "OpenfileEn=1\r\nShutdownEn=1\r\nForceClose=1\r\nAutoDelete=0\r\nActiveTime=0",
         ""},
        {"39460,25", "Monthly", "0000000", "x", "0\r\nDayOfMonth=13\r\nDay=-1\r\nMonth=0\r\nMin=0",
         "1\r\nMessageEn=1\r\nSoundEn=0\r\nSoundLoop=0\r\nSoundChimes=0\r\nSoundCustVol=0\r\n"
         "OpenfileEn=0\r\nShutdownEn=0\r\nForceClose=0\r\nAutoDelete=0\r\nActiveTime=0",
         ""},
        {"39507,5", "Annualy", "0000000", "y", "0\r\nDayOfMonth=-1\r\nDay=29\r\nMonth=2\r\nMin=0",
         "1\r\nMessageEn=1\r\nSoundEn=0\r\nSoundLoop=0\r\nSoundChimes=0\r\nSoundCustVol=0\r\n"
         "OpenfileEn=0\r\nShutdownEn=0\r\nForceClose=0\r\nAutoDelete=0\r\nActiveTime=0",
         ""},
        {"39454,3125", "Hourly", "0000000", "z",
         "0\r\nDayOfMonth=-1\r\nDay=-1\r\nMonth=0\r\n"
         "Min=30",
         "1\r\nMessageEn=1\r\nSoundEn=0\r\nSoundLoop=0\r\nSoundChimes=0\r\n"
         "SoundCustVol=0\r\nOpenfileEn=0\r\nShutdownEn=0\r\nForceClose=0\r\nAutoDelete=0\r\n"
         "ActiveTime=1",
         ""},
    };
    // Builds each section with its keys in the order a new section gets them, CR LF after each
    // line and a blank line after each section.
    QByteArray text;
    int id = 0;
    for (const Section& s : sections) {
        ++id;
        text += QStringLiteral("[Alarm%1]\r\n").arg(id).toLatin1();
        text += QByteArray("DateTime=") + s.dateTime +
                "\r\nAfterTime=0,3750065046\r\n"
                "BeforeTime=0,9166731713\r\nType=" +
                s.type + "\r\nWeeks=" + s.weeks + "\r\nMessage=" + s.message +
                "\r\nSoundFile=/home/u/Sounds/Chime.wav\r\n"
                "OpenFile=\r\nParamFile=\r\nShutDown=monitor\r\nid=" +
                QByteArray::number(id) + "\r\nWeek=" + s.numbers +
                "\r\nIcon=7\r\n"
                "WindowStyle=0\r\nSoundPause=1\r\nSoundTimes=3\r\nSoundVolume=80\r\n"
                "SoundFadeIn=0\r\nEnabled=" +
                s.flags + "\r\n" + s.tail + "\r\n";
    }
    WriteFile(text);
    // Reads the text written behind the engine's back. Every section must load into the table.
    engine->LoadAlarms();
    ASSERT_EQ(engine->Schedule().size(), std::size(sections));

    // Saves each record unchanged. Byte equality proves that numbers keep their text form, no
    // newer key such as WakeUp is added, and the trailing RDateTime=0 stays where it is.
    for (int i = 1; i <= id; ++i)
        engine->SaveAlarm(engine->ReadAlarm(i));
    EXPECT_EQ(Bytes(), text) << Bytes().toStdString();
    // Every moment is already its alarm's next one, so the recalculation finds nothing to move and
    // must write the same bytes.
    engine->RecalcAlarms();
    EXPECT_EQ(Bytes(), text) << Bytes().toStdString();
    // None of these sections counts as broken.
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(AlarmEngineTest, WakeUpIsWrittenWhenSetAndOverwrittenWhenCleared)
{
    // WakeUp is a key that a new section gets only when the value is set.
    AlarmRecord r = Record("Daily", At(2008, 1, 7, 7, 30));
    r.WakeUp = true;
    const int id = Add(r);
    // When set, it comes right after ActiveTime.
    EXPECT_TRUE(Bytes().contains("ActiveTime=0\r\nWakeUp=1\r\n")) << Bytes().toStdString();
    EXPECT_TRUE(engine->ReadAlarm(id).WakeUp);
    // The schedule entry carries the flag too, not only the stored record.
    EXPECT_TRUE(engine->Schedule().back().WakeUp);

    AlarmRecord off = engine->ReadAlarm(id);
    off.WakeUp = false;
    engine->SaveAlarm(off);
    // Once the key is in the file, clearing the flag writes a new value instead of leaving the old
    // one there.
    EXPECT_FALSE(engine->ReadAlarm(id).WakeUp) << "a key in the file is overwritten, not kept";
    off.WakeUp = true;
    engine->SaveAlarm(off);
    EXPECT_TRUE(engine->ReadAlarm(id).WakeUp);
}

TEST_F(AlarmEngineTest, ReadsDefaultsHolesAndEitherSeparator)
{
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Alarm1 and Alarm2 hold the same moment, one with a point and one with a comma. Alarm3 is
        // missing, and Alarm4 has only its id.
        f.write("[Alarm1]\r\nid=1\r\nDateTime=39448.5\r\n[Alarm2]\r\nid=2\r\nDateTime=39448,5\r\n"
                "[Alarm4]\r\nid=4\r\n");
    }
    // The same values must read back under either locale, so the separator in the file decides,
    // not the current locale's.
    for (const LocaleInfo& locale : {LocaleInfo::Russian(), LocaleInfo::UsEnglish()}) {
        SetCurrentLocale(locale);
        EXPECT_DOUBLE_EQ(engine->ReadAlarm(1).DateTime, 39448.5);
        EXPECT_DOUBLE_EQ(engine->ReadAlarm(2).DateTime, 39448.5);
    }
    // A section with only an id. Its text keys read as NOTFOUND, and its numbers get per-key
    // defaults.
    const AlarmRecord d = engine->ReadAlarm(4);
    EXPECT_EQ(d.Type, QStringLiteral("NOTFOUND"));
    EXPECT_EQ(d.Weeks, QStringLiteral("NOTFOUND"));
    EXPECT_EQ(d.ShutDown, QStringLiteral("NOTFOUND"));
    EXPECT_EQ(d.DayOfMonth, -1);
    EXPECT_EQ(d.Icon, 5);
    EXPECT_EQ(d.SoundPause, 1);
    EXPECT_DOUBLE_EQ(d.AfterTime, 0.3750065046);
    EXPECT_DOUBLE_EQ(d.BeforeTime, 0.9166731713);
    // A section that is not in the file at all reads with id -1.
    EXPECT_EQ(engine->ReadAlarm(9).id, -1) << "a missing section reads as defaults";

    // The new section name fills the first gap (Alarm3), not the next number after Alarm4, and
    // AddAlarm returns that id.
    EXPECT_EQ(engine->Store().NewSectionName(), QStringLiteral("Alarm3"));
    EXPECT_EQ(engine->AddAlarm(Record("Once", At(2008, 1, 8))), 3);
    EXPECT_EQ(engine->ReadAlarm(3).id, 3);
}

// Every change is written, the table and the list reloaded, and one change told, by the engine
// itself: no caller reloads after it.
TEST_F(AlarmEngineTest, EveryChangeIsWrittenReloadedAndToldOnce)
{
    Add(Record("Daily", At(2008, 1, 7, 8, 0)));
    Add(Record("Daily", At(2008, 1, 7, 9, 0)));
    int changes = 0;
    // Counts ScheduleChanged signals. Each step below resets the counter and expects exactly one.
    QObject::connect(engine.get(), &AlarmEngine::ScheduleChanged, [&] { ++changes; });
    // Finds a schedule entry by id, or nullopt once the alarm is gone.
    const auto entry = [&](int id) -> std::optional<ScheduleEntry> {
        for (const ScheduleEntry& e : engine->Schedule())
            if (e.id == id)
                return e;
        return std::nullopt;
    };
    // Set by the "added" step and checked by its `shown` check, which runs afterwards.
    int added = 0;
    struct Step
    {
        const char* what;
        std::function<void()> change;
        std::function<bool()> shown; // the table holds the change
    } steps[] = {
        {"deleted", [&] { engine->DeleteAlarm(1); }, [&] { return !entry(1); }},
        {"added into the gap",
         [&] {
             AlarmRecord r = Record("Once", At(2008, 1, 8, 6, 0));
             r.Message = QStringLiteral("новый");
             // Alarm1 was just deleted, so the new alarm takes that freed name.
             added = engine->AddAlarm(r);
         },
         [&] {
             // The id given is the section written, not the last one in the file.
             return added == 1 && entry(1) && engine->ReadAlarm(1).Message == "новый" &&
                    file.ReadInteger(QStringLiteral("Alarm1"), QStringLiteral("id"), 0) == 1;
         }},
        {"saved",
         [&] {
             // Reads the record back, changes one field and saves the whole record, as the editor
             // does.
             AlarmRecord rec = engine->ReadAlarm(2);
             rec.Enabled = false;
             engine->SaveAlarm(rec);
         },
         [&] { return !entry(2)->Enabled; }},
        {"enabled", [&] { engine->EnableAlarm(2, true); }, [&] { return entry(2)->Enabled; }},
        {"snoozed", [&] { engine->PostponeAlarm(2, 5, false); },
         [&] { return entry(2)->RDateTime != 0; }},
        {"snooze ended", [&] { engine->PostponeAlarm(2, 0, true); },
         [&] { return entry(2)->RDateTime == 0; }},
    };
    // Each step clears both counters first. Exactly one signal and one list fill must follow the
    // change, with no second reload from anywhere.
    for (const Step& step : steps) {
        changes = 0;
        list.fills = 0;
        step.change();
        EXPECT_TRUE(step.shown()) << step.what;
        EXPECT_EQ(changes, 1) << step.what;
        EXPECT_EQ(list.fills, 1) << step.what;
    }
    // A firing is one change too, a snoozed one included: its snooze ends with its move.
    engine->PostponeAlarm(2, 5, false);
    clock.Set(At(2008, 1, 7, 7, 6));
    changes = 0;
    engine->CheckAlarms();
    EXPECT_EQ(RaisedIds(), std::vector<int>{2});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(entry(2)->RDateTime, 0);
}

// Reading every record skips a broken section and names it, as the table does.
TEST_F(AlarmEngineTest, ReadingAllRecordsSkipsAndNamesTheBrokenOnes)
{
    // Alarm2's moment and Alarm3's BeforeTime cannot be read. Alarm7 holds id 4, so its name does
    // not match its id.
    WriteFile("[Alarm1]\r\nid=1\r\nType=Once\r\nDateTime=39454,25\r\nMessage=первый\r\n"
              "[Alarm2]\r\nid=2\r\nType=Once\r\nDateTime=вчера\r\n"
              "[Alarm3]\r\nid=3\r\nType=Once\r\nDateTime=39454,5\r\nBeforeTime=поздно\r\n"
              "[Alarm7]\r\nid=4\r\nType=Once\r\nDateTime=39454,5\r\n"
              "[Alarm5]\r\nid=5\r\nType=Daily\r\nDateTime=39454,75\r\n");
    // ReadAll splits the file into the records it could read and the broken sections, each with
    // its id, section name and reason.
    const AllRecords all = engine->Store().ReadAll();
    std::vector<int> ids;
    for (const AlarmRecord& rec : all.records)
        ids.push_back(rec.id);
    EXPECT_EQ(ids, (std::vector<int>{1, 5})) << "the section named for another id is no record";
    EXPECT_EQ(all.records[0].Message, QStringLiteral("первый"));
    ASSERT_EQ(all.broken.size(), 2u);
    EXPECT_EQ(all.broken[0].id, 2);
    EXPECT_EQ(all.broken[0].section, QStringLiteral("Alarm2"));
    // The reason quotes the value that could not be read.
    EXPECT_TRUE(all.broken[0].reason.contains(QStringLiteral("вчера")));
    EXPECT_EQ(all.broken[1].id, 3);
    // For a broken window bound the reason names the key.
    EXPECT_TRUE(all.broken[1].reason.contains(QStringLiteral("BeforeTime")));
    // The report text combines the section name, the file path and the reason.
    EXPECT_EQ(engine->Store().BrokenText(all.broken[0]),
              QStringLiteral("Будильник [Alarm2] в файле %1 не прочитан: %2")
                  .arg(path, all.broken[0].reason));
}

TEST(AlarmMessages, EncodingDecodingAndCaption)
{
    struct Case
    {
        // The message as the program holds it.
        const char* memory;
        // The message as it is written in the file.
        const char* stored;
    } cases[] = {
        {"one", "one"},
        {"first\r\nsecond", "first#13second"},
        {"a\r\n\r\nb\r\n", "a#13#13b#13"},
        {"already#13encoded", "already#13encoded"},
        // Text widgets give LF alone; pasted text may bring a lone CR. Nothing is lost beside it.
        {"first\nsecond", "first#13second"},
        {"first\rsecond", "first#13second"},
        {"a\n\rb", "a#13#13b"},
        {"\n\nend\r", "#13#13end#13"},
        {"mixed\r\nlf\ncr\rend", "mixed#13lf#13cr#13end"},
    };
    // Each CR LF, lone LF or lone CR becomes one #13, and a #13 already there is kept. "a\n\rb"
    // gives two marks because LF followed by CR is not a pair.
    for (const auto& c : cases)
        EXPECT_EQ(EncodeMessage(QString::fromLatin1(c.memory)), QString::fromLatin1(c.stored));
    // Decoding gives back CR LF breaks.
    EXPECT_EQ(DecodeMessage(QStringLiteral("first#13second")), QStringLiteral("first\r\nsecond"));
    // The caption puts a space where each break was.
    EXPECT_EQ(MessageCaption(QStringLiteral("first#13second")), QStringLiteral("first second"));
    EXPECT_EQ(MessageCaption(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST_F(AlarmEngineTest, MessageWithLineBreaksOfAnySourceIsSavedOnOneLine)
{
    AlarmRecord r = Record("Once", At(2008, 1, 7, 8, 0));
    // Mixes LF, CR LF and lone CR line breaks in one message.
    r.Message = QStringLiteral("from a widget\nfrom Windows\r\nfrom an old Mac\rend");
    const int id = Add(r);
    // All three kinds of break become #13, so the message stays on a single line.
    EXPECT_TRUE(
        Bytes().contains("Message=from a widget#13from Windows#13from an old Mac#13end\r\n"))
        << Bytes().toStdString();
    // Read back, every break comes out as CR LF.
    EXPECT_EQ(engine->ReadAlarm(id).Message,
              QStringLiteral("from a widget\r\nfrom Windows\r\nfrom an old Mac\r\nend"));
    // No stray section was made from text after a line break.
    EXPECT_EQ(file.SectionNames(), QStringList{QStringLiteral("Alarm1")});
}

// ---- firing ---------------------------------------------------------------------------------

TEST_F(AlarmEngineTest, FiresOnTimeOrAsMissed)
{
    const int id = Add(Record("Once", At(2008, 1, 7, 8, 0)));
    // One second early: nothing is due yet.
    clock.Set(At(2008, 1, 7, 7, 59, 59));
    engine->CheckAlarms();
    EXPECT_TRUE(raised.empty());
    // 900 ms after the moment: on time, so not missed.
    clock.Set(At(2008, 1, 7, 8, 0, 0, 900));
    engine->CheckAlarms();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_FALSE(raised[0].rec.Missed);
    EXPECT_EQ(raised[0].rec.id, id);
    EXPECT_FALSE(engine->ReadAlarm(id).Enabled) << "a one-shot alarm is disarmed by firing";
    // A second check at the same moment finds the alarm already disarmed.
    engine->CheckAlarms();
    EXPECT_EQ(raised.size(), 1u) << "fires once";

    // 8.64 seconds is the limit of being on time.
    const int late = Add(Record("Once", At(2008, 1, 7, 9, 0)));
    // 8.64 seconds is 0.0001 of a day. At 8.7 seconds late the alarm is raised as missed.
    clock.Set(At(2008, 1, 7, 9, 0, 8, 700));
    engine->CheckAlarms();
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_TRUE(raised[1].rec.Missed);
    EXPECT_EQ(raised[1].rec.id, late);
}

TEST_F(AlarmEngineTest, MissedAlarmsRaiseOrMoveOnByType)
{
    // Resumed at 08:00:20 on Monday with alarms due at 08:00:00.
    struct Case
    {
        const char* type;
        bool raised;
        double next;
    } cases[] = {
        {"Daily", true, At(2008, 1, 8, 8, 0)},
        {"Hourly", false, At(2008, 1, 7, 9, 0)},
        {"Weekly", true, At(2008, 1, 14, 8, 0)},
        {"Regular", false, At(2008, 1, 7, 8, 0, 20) + 30 * kMinute},
    };
    // Each case is 20 seconds late, more than the 8.64-second limit. Daily and Weekly raise the
    // missed alarm. Hourly moves on to 09:00 in silence, and Regular to 30 minutes after the check
    // moment itself (08:30:20).
    for (const auto& c : cases) {
        raised.clear();
        AlarmRecord r = Record(c.type, At(2008, 1, 7, 8, 0));
        r.Week = 2;
        r.Min = c.type == QLatin1String("Regular") ? 30 : 0;
        // The clock goes back to 07:00 before each Add, so every case starts from the same state.
        clock.Set(At(2008, 1, 7, 7, 0));
        const int id = Add(r);
        clock.Set(At(2008, 1, 7, 8, 0, 20));
        engine->CheckAlarms();
        EXPECT_EQ(!raised.empty(), c.raised) << c.type;
        if (!raised.empty()) {
            EXPECT_TRUE(raised[0].rec.Missed) << c.type;
        }
        EXPECT_NEAR(engine->ReadAlarm(id).DateTime, c.next, 1e-9) << c.type;
        // Deleted so the next case's Add finds its own alarm last in the schedule.
        engine->DeleteAlarm(id);
    }
}

TEST_F(AlarmEngineTest, GlobalSwitchHoldsAlarmsUntilOn)
{
    const int id = Add(Record("Once", At(2008, 1, 7, 8, 0)));
    // While the switch is off, a due alarm is neither fired nor disarmed.
    alarmsOn = false;
    clock.Set(At(2008, 1, 7, 8, 15));
    engine->CheckAlarms();
    EXPECT_TRUE(raised.empty());
    EXPECT_TRUE(engine->ReadAlarm(id).Enabled);
    alarmsOn = true;
    // Switched on again at 08:30, the alarm is 30 minutes late, so it fires as missed and is then
    // disarmed.
    clock.Set(At(2008, 1, 7, 8, 30));
    engine->CheckAlarms();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_TRUE(raised[0].rec.Missed);
    EXPECT_FALSE(engine->ReadAlarm(id).Enabled);
}

TEST_F(AlarmEngineTest, SnoozedOneShotComesBackOnTime)
{
    const int id = Add(Record("Once", At(2008, 1, 7, 8, 0)));
    int retitled = 0;
    // OnPostponed is counted to check that only a real snooze calls it.
    engine->OnPostponed = [&] { ++retitled; };
    clock.Set(At(2008, 1, 7, 8, 0, 0, 500));
    engine->CheckAlarms();
    ASSERT_EQ(raised.size(), 1u);
    engine->PostponeAlarm(id, 5, false);
    EXPECT_EQ(retitled, 1);
    // One second before the snooze ends: nothing fires.
    clock.Set(At(2008, 1, 7, 8, 4, 59));
    engine->CheckAlarms();
    EXPECT_EQ(raised.size(), 1u);
    // One second after the snooze ends: within the limit, so not missed.
    clock.Set(At(2008, 1, 7, 8, 5, 1));
    engine->CheckAlarms();
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_FALSE(raised[1].rec.Missed);
    EXPECT_EQ(raised[1].rec.RDateTime, 0);
    EXPECT_EQ(raised[1].storedRDateTime, QStringLiteral("0")) << "cleared before the handler runs";
    // The cleared snooze does not fire again.
    engine->CheckAlarms();
    EXPECT_EQ(raised.size(), 2u);
    // With id 0 nothing is snoozed, and OnPostponed is not called.
    engine->PostponeAlarm(0, 5, false);
    EXPECT_EQ(retitled, 1) << "id 0 is no alarm";
}

// The notification window may still show an alarm that was deleted from the list meanwhile.
TEST_F(AlarmEngineTest, SnoozeOrSwitchOfADeletedAlarmWritesNothing)
{
    const int id = Add(Record("Once", At(2008, 1, 7, 8, 0)));
    // The alarm is gone from the file, but a window might still snooze or switch it.
    engine->DeleteAlarm(id);
    const QByteArray before = Bytes();
    int retitled = 0;
    engine->OnPostponed = [&] { ++retitled; };
    // Both snoozing and ending a snooze must leave the file as it was.
    engine->PostponeAlarm(id, 5, false);
    engine->PostponeAlarm(id, 0, true);
    engine->EnableAlarm(id, false);
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(file.SectionExists(QStringLiteral("Alarm%1").arg(id)));
    EXPECT_EQ(retitled, 0) << "nothing was snoozed";
}

TEST_F(AlarmEngineTest, TwoDueAlarmsFireInFileOrderEachStoredFirst)
{
    AlarmRecord a = Record("Hourly", At(2008, 1, 7, 8, 0));
    AlarmRecord b = Record("Daily", At(2008, 1, 7, 8, 0));
    clock.Set(At(2008, 1, 7, 7, 30));
    // Brings the hourly record to its next moment after 07:30 before it is added, so both alarms
    // are due at 08:00.
    a = *NextOccurrence(a, clock.Now());
    const int first = Add(a);
    const int second = Add(b);
    // 300 ms after 08:00: both alarms are on time.
    clock.Set(At(2008, 1, 7, 8, 0, 0, 300));
    engine->CheckAlarms();
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].rec.id, first);
    EXPECT_EQ(raised[1].rec.id, second);
    // Stored moments keep 15 significant digits: equal to well under a millisecond.
    EXPECT_NEAR(ParseDateTime(raised[0].storedDateTime), At(2008, 1, 7, 9, 0), 1e-9);
    // The Daily alarm, the second one fired, had 8 January written before its own handler ran.
    EXPECT_NEAR(ParseDateTime(raised[1].storedDateTime), At(2008, 1, 8, 8, 0), 1e-9);
    EXPECT_NEAR(raised[0].rec.DateTime, At(2008, 1, 7, 8, 0), 1e-9) << "the fired moment is passed";
    // The list was refilled with both alarms still in it.
    EXPECT_EQ(list.rows.size(), 2u);
}

TEST_F(AlarmEngineTest, RegularOutsideItsWindowMovesOnSilently)
{
    // An hourly interval with a 09:00–22:00 window, due at 23:10, outside the window.
    AlarmRecord r = Record("Regular", At(2008, 1, 7, 23, 10));
    r.Min = 60;
    r.ActiveTime = true;
    r.AfterTime = EncodeTime(9, 0, 0);
    r.BeforeTime = EncodeTime(22, 0, 0);
    const int id = Add(r);
    clock.Set(At(2008, 1, 7, 23, 10, 0, 400));
    // It is not raised. The next moment is 60 minutes after the check moment, 00:10:00.400, so the
    // 400 ms of lateness carries over.
    engine->CheckAlarms();
    EXPECT_TRUE(raised.empty());
    EXPECT_NEAR(engine->ReadAlarm(id).DateTime, At(2008, 1, 8, 0, 10, 0, 400), 1e-9);
}

TEST_F(AlarmEngineTest, ActiveWindowBoundsAreInclusiveForMomentsReadFromTheFile)
{
    // The moment comes back from alarms.ini with about ten decimals of its time of day, the
    // bounds with fifteen: they must still meet at the bound's millisecond.
    struct Case
    {
        const char* name;
        const char* type;
        double moment;
        int afterHour;
        int beforeHour;
        bool raised;
    } cases[] = {
        {"chime at the end of 09-22", "Hourly", At(2008, 1, 7, 22, 0), 9, 22, true},
        {"chime at the start of 14-22", "Hourly", At(2008, 1, 7, 14, 0), 14, 22, true},
        {"chime before 14-22", "Hourly", At(2008, 1, 7, 13, 0), 14, 22, false},
        {"chime after 09-22", "Hourly", At(2008, 1, 7, 23, 0), 9, 22, false},
        {"interval a millisecond late", "Regular", At(2008, 1, 7, 22, 0, 0, 1), 9, 22, false},
        {"interval a millisecond early", "Regular", At(2008, 1, 7, 13, 59, 59, 999), 14, 22, false},
        {"interval at the start of 14-22", "Regular", At(2008, 1, 7, 14, 0), 14, 22, true},
    };
    for (const Case& c : cases) {
        raised.clear();
        AlarmRecord r = Record(c.type, c.moment);
        // Regular alarms need an interval; the hourly ones use 0.
        r.Min = r.Type == QLatin1String("Regular") ? 60 : 0;
        r.ActiveTime = true;
        r.AfterTime = EncodeTime(c.afterHour, 0, 0);
        r.BeforeTime = EncodeTime(c.beforeHour, 0, 0);
        // Added a minute before the moment, so the stored moment goes through the file's shorter
        // form.
        clock.Set(c.moment - kMinute);
        const int id = Add(r);
        // Checked half a second after the moment: on time, so only the window decides whether it
        // is raised.
        clock.Set(c.moment + EncodeTime(0, 0, 0, 500));
        engine->CheckAlarms();
        EXPECT_EQ(raised.size(), c.raised ? 1u : 0u) << c.name;
        // Raised or not, the alarm moves past this moment.
        EXPECT_GT(engine->ReadAlarm(id).DateTime, c.moment) << c.name << ": moved on either way";
        engine->DeleteAlarm(id);
    }
}

TEST_F(AlarmEngineTest, OutsideClockChangeRecomputesOwnChangeDoesNot)
{
    AlarmRecord daily = Record("Daily", At(2008, 1, 7, 8, 0));
    // Due every day, so its next moment depends only on the clock.
    daily.Weeks = QStringLiteral("1111111");
    const int d = Add(daily);
    const int once = Add(Record("Once", At(2008, 1, 7, 12, 0)));

    // The clock jumps to 10:00 on 8 January, past both alarms.
    clock.Set(At(2008, 1, 8, 10, 0)); // the user set the clock a day forward
    // The flag marks the next clock-change notice as this program's own.
    engine->RaiseTimeSetFlag();
    engine->ClockChanged();
    // That notice uses up the flag and recomputes nothing.
    EXPECT_NEAR(engine->ReadAlarm(d).DateTime, At(2008, 1, 7, 8, 0), 1e-9) << "own change";
    EXPECT_FALSE(engine->TimeSetFlag());

    // Without the flag, the notice counts as an outside change. The daily alarm moves to its next
    // moment after 10:00 on 8 January, which is 08:00 on 9 January.
    engine->ClockChanged();
    EXPECT_NEAR(engine->ReadAlarm(d).DateTime, At(2008, 1, 9, 8, 0), 1e-9);
    // The list holds the moment as text, so it is parsed back.
    ASSERT_TRUE(list.rows[0].dateTime.has_value());
    EXPECT_NEAR(ParseDateTime(*list.rows[0].dateTime), At(2008, 1, 9, 8, 0), 1e-9)
        << "the list shows the new moment";
    // The one-shot alarm's moment is kept as it was, so the next check raises it as missed.
    const AlarmRecord pending = engine->ReadAlarm(once);
    EXPECT_TRUE(pending.Enabled) << "a one-shot alarm survives a clock change";
    EXPECT_DOUBLE_EQ(pending.DateTime, At(2008, 1, 7, 12, 0));
    engine->CheckAlarms();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].rec.id, once);
    EXPECT_TRUE(raised[0].rec.Missed);
}

TEST_F(AlarmEngineTest, TickWithNothingDueTouchesNoFile)
{
    Add(Record("Once", At(2008, 1, 7, 8, 0)));
    // The first alarm is due at 08:00, and the clock reads 07:00, so nothing is due.
    const QByteArray before = Bytes();
    // Another writer makes an alarm due behind the engine's back; a tick that read the file
    // would see and fire it.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Moment 1 is long past, so this section would fire at once if the file were read.
        f.write("[Alarm2]\r\nid=2\r\nDateTime=1\r\nEnabled=1\r\nType=Once\r\n");
    }
    const QByteArray changed = Bytes();
    const QDateTime changedAt = QFileInfo(path).lastModified();
    for (int i = 0; i < 10; ++i)
        engine->CheckAlarms();
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(Bytes(), changed);
    // Neither the bytes nor the modification time change, so no tick wrote the file.
    EXPECT_EQ(QFileInfo(path).lastModified(), changedAt);
    // Confirms the append really changed the file, which the checks above rely on.
    EXPECT_NE(before, changed);
}

TEST_F(AlarmEngineTest, ATickReadsTheClockOnceAndAgainAfterEachFiring)
{
    // Forty alarms due the next morning make the schedule long without making anything due today.
    for (int i = 1; i <= 40; ++i)
        Add(Record("Once", At(2008, 1, 8, 8, 0) + i * kMinute));
    const int early = Add(Record("Once", At(2008, 1, 7, 8, 0)));
    const int later = Add(Record("Once", At(2008, 1, 7, 8, 0, 30)));

    clock.Set(At(2008, 1, 7, 7, 59));
    // Counts clock reads, so the test can prove that a tick with nothing due does not read the
    // clock once per alarm.
    int before = clock.Reads();
    engine->CheckAlarms();
    EXPECT_EQ(clock.Reads() - before, 1) << "with 42 alarms, none due";

    // The first firing takes a minute (a window, a sound): the second alarm has come due by its
    // end and fires in the same tick.
    engine->OnAlarm = [this](AlarmEngine&, const AlarmRecord& rec) {
        raised.push_back({rec, {}, {}});
        clock.Advance(kMinute);
    };
    // At 08:00:01 only `early` is due. After its firing the clock reads 08:01:01, so `later`
    // (08:00:30) is 31 seconds late, and it fires in the same tick only if the clock is read again
    // after each firing.
    clock.Set(At(2008, 1, 7, 8, 0, 1));
    engine->CheckAlarms();
    EXPECT_EQ(RaisedIds(), (std::vector<int>{early, later}));
    EXPECT_FALSE(raised[0].rec.Missed);
    EXPECT_TRUE(raised[1].rec.Missed) << "it came due during the first firing";
}

TEST_F(AlarmEngineTest, ErrorsDuringFiringEndTheScanAfterStoring)
{
    const int first = Add(Record("Once", At(2008, 1, 7, 8, 0)));
    const int second = Add(Record("Once", At(2008, 1, 7, 8, 0)));
    // The handler throws on every firing.
    engine->OnAlarm = [](AlarmEngine&, const AlarmRecord&) {
        throw Error(QStringLiteral("no sound"));
    };
    clock.Set(At(2008, 1, 7, 8, 0, 1));
    // The error leaves CheckAlarms after the first alarm.
    EXPECT_THROW(engine->CheckAlarms(), Error);
    EXPECT_FALSE(engine->ReadAlarm(first).Enabled) << "stored before the handler failed";
    EXPECT_TRUE(engine->ReadAlarm(second).Enabled) << "checked at the next tick";
    // With no handler, the next check still disarms the second alarm.
    engine->OnAlarm = nullptr;
    engine->CheckAlarms();
    EXPECT_FALSE(engine->ReadAlarm(second).Enabled);
}

TEST_F(AlarmEngineTest, BrokenEntriesNeverFireAtEveryTick)
{
    // Alarm1 has an unreadable moment. Alarm2 holds id 7. Alarm3 is Daily with no day set, due at
    // 1,5. Alarm4 is a good alarm due at 06:00.
    WriteFile("[Alarm1]\r\nid=1\r\nType=Once\r\nEnabled=1\r\nDateTime=noon\r\n"
              "[Alarm2]\r\nid=7\r\nType=Once\r\nEnabled=1\r\nDateTime=1\r\n"
              "[Alarm3]\r\nid=3\r\nType=Daily\r\nWeeks=0000000\r\nEnabled=1\r\nDateTime=1,5\r\n"
              "[Alarm4]\r\nid=4\r\nType=Once\r\nEnabled=1\r\nDateTime=39454,25\r\n");
    engine->LoadAlarms();
    // Broken entries stay in the table, so loading does not stop at the first bad section.
    ASSERT_EQ(engine->Schedule().size(), 4u) << "the rest of the table is still built";
    ASSERT_EQ(reports.size(), 1u);
    // Only Alarm1 is reported at load. The text names the section, the file, the key and the
    // value.
    EXPECT_EQ(reports[0], QStringLiteral("Будильник [Alarm1] в файле %1 не прочитан: значение "
                                         "DateTime «noon» не является датой и временем")
                              .arg(path));

    // Five ticks prove that no broken entry fires again and again.
    for (int i = 0; i < 5; ++i)
        engine->CheckAlarms();
    // The daily alarm without days, due long ago, is raised once as missed; the section that
    // names another id never fires; the good alarm after them is raised exactly once.
    EXPECT_EQ(RaisedIds(), (std::vector<int>{3, 4}));
    const AlarmRecord daily = engine->ReadAlarm(3);
    EXPECT_FALSE(daily.Enabled) << "no next occurrence: stored disarmed";
    EXPECT_DOUBLE_EQ(daily.DateTime, 1.5) << "and its moment kept, never blank";
    EXPECT_FALSE(engine->ReadAlarm(4).Enabled);
    EXPECT_EQ(reports.size(), 1u) << "reported once, not at every reload";

    // A clock change recomputes what it can and makes no stray sections.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Adds an hourly alarm due long ago and an empty Alarm6.
        f.write("[Alarm5]\r\nid=5\r\nType=Hourly\r\nEnabled=1\r\nDateTime=1\r\n[Alarm6]\r\n");
    }
    clock.Set(At(2008, 1, 7, 10, 30));
    // At 10:30 an outside clock change moves the hourly alarm to 11:00.
    engine->ClockChanged();
    EXPECT_NEAR(engine->ReadAlarm(5).DateTime, At(2008, 1, 7, 11, 0), 1e-9);
    // The recomputation writes only into the sections that exist.
    EXPECT_EQ(file.SectionNames(),
              (QStringList{QStringLiteral("Alarm1"), QStringLiteral("Alarm2"),
                           QStringLiteral("Alarm3"), QStringLiteral("Alarm4"),
                           QStringLiteral("Alarm5"), QStringLiteral("Alarm6")}));
    ASSERT_EQ(reports.size(), 2u) << reports.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(reports[1].contains(QStringLiteral("[Alarm6]")))
        << "the empty section has no moment";
}

TEST_F(AlarmEngineTest, GoodAlarmIsRaisedOnceBesideEachKindOfBrokenOne)
{
    // A due one-shot alarm with one value that cannot be read, before or after a good one.
    struct Kind
    {
        const char* key;
        // The text of the bad value, or null when the key is left out.
        const char* value;
    } kinds[] = {
        {"DateTime", "noon"},    // in the table: never comes due
        {"DateTime", nullptr},   // missing: in the table, never comes due
        {"RDateTime", "soon"},   // in the table: never comes due
        {"AfterTime", "9 am"},   // read only when due
        {"BeforeTime", "22:00"}, // read only when due
    };
    for (const Kind& kind : kinds) {
        for (const bool brokenFirst : {true, false}) {
            // What the report names: the value, or the key that is missing.
            const QLatin1String named(kind.value != nullptr ? kind.value : kind.key);
            const QString name =
                QStringLiteral("%1=%2 %3 the good one")
                    .arg(QLatin1String(kind.key), QLatin1String(kind.value ? kind.value : ""),
                         QLatin1String(brokenFirst ? "before" : "after"));
            // Each kind is tried both before and after the good section, so a broken entry cannot
            // hide the one behind it or the one in front.
            const int brokenId = brokenFirst ? 1 : 2;
            const int goodId = brokenFirst ? 2 : 1;
            QByteArray broken = QStringLiteral("[Alarm%1]\r\nid=%1\r\nType=Once\r\nEnabled=1\r\n")
                                    .arg(brokenId)
                                    .toLatin1();
            // Every kind except DateTime still gets a readable, due moment, so the fault lies only
            // in the named key.
            if (qstrcmp(kind.key, "DateTime") != 0)
                broken += "DateTime=39454,25\r\n";
            if (kind.value != nullptr)
                broken += QByteArray(kind.key) + '=' + kind.value + "\r\n";
            const QByteArray good =
                QStringLiteral("[Alarm%1]\r\nid=%1\r\nType=Once\r\nEnabled=1\r\n"
                               "DateTime=39454,25\r\n")
                    .arg(goodId)
                    .toLatin1();
            WriteFile(brokenFirst ? broken + good : good + broken);
            raised.clear();
            reports.clear();
            // A fresh engine, so "reported once" counts from this file only.
            MakeEngine(); // a new run: nothing reported or skipped yet

            // Four rounds of a tick followed by a reload. The good alarm must fire in the first
            // round only, and the broken one must be reported only once in all four.
            for (int i = 0; i < 4; ++i) {
                EXPECT_NO_THROW(engine->CheckAlarms()) << name.toStdString();
                engine->LoadAlarms();
            }
            EXPECT_EQ(RaisedIds(), std::vector<int>{goodId}) << name.toStdString();
            EXPECT_FALSE(engine->ReadAlarm(goodId).Enabled) << name.toStdString();
            ASSERT_EQ(reports.size(), 1u) << name.toStdString() << ": reported once";
            EXPECT_TRUE(reports[0].contains(QStringLiteral("[Alarm%1]").arg(brokenId)) &&
                        reports[0].contains(named))
                << reports[0].toStdString();
            // The broken section is left byte for byte as it was.
            EXPECT_TRUE(Bytes().contains(broken)) << name.toStdString() << ": left as it was";
        }
    }
}

TEST_F(AlarmEngineTest, UnreadableAlarmIsTakenUpAgainOnceSaved)
{
    // The moment is readable, but the window bound is not, so the alarm is found only when it is
    // due.
    WriteFile("[Alarm1]\r\nid=1\r\nType=Once\r\nEnabled=1\r\nDateTime=39454,25\r\nAfterTime=x\r\n");
    engine->LoadAlarms();
    engine->CheckAlarms();
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(reports.size(), 1u);
    // The editor stores the whole record, which mends the value; the next tick fires it.
    AlarmRecord mended = Record("Once", At(2008, 1, 7, 6, 0));
    mended.id = 1;
    engine->SaveAlarm(mended);
    engine->CheckAlarms();
    EXPECT_EQ(RaisedIds(), std::vector<int>{1});
    // A mended alarm adds no new report.
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(AlarmEngineTest, ClockChangeWithABrokenSectionReportsAndStillReloads)
{
    // Both alarms are daily at 08:00, since 0,3333333333 of a day is 8/24. Alarm1's BeforeTime
    // cannot be read.
    WriteFile("[Alarm1]\r\nid=1\r\nType=Daily\r\nWeeks=1111111\r\nEnabled=1\r\n"
              "DateTime=39454,3333333333\r\nBeforeTime=late\r\n"
              "[Alarm2]\r\nid=2\r\nType=Daily\r\nWeeks=1111111\r\nEnabled=1\r\n"
              "DateTime=39454,3333333333\r\n");
    engine->LoadAlarms();
    EXPECT_TRUE(reports.empty()) << "the table does not read the window";
    clock.Set(At(2008, 1, 9, 10, 0)); // set forward by someone else
    for (int i = 0; i < 2; ++i)
        EXPECT_NO_THROW(engine->ClockChanged()) << "the notice handler reports its own errors";
    ASSERT_EQ(reports.size(), 1u) << "reported once";
    EXPECT_TRUE(reports[0].contains(QStringLiteral("late"))) << reports[0].toStdString();
    ASSERT_EQ(engine->Schedule().size(), 2u);
    // Alarm2 moves to the first 08:00 after 10:00 on 9 January.
    EXPECT_NEAR(engine->Schedule()[1].DateTime, At(2008, 1, 10, 8, 0), 1e-9)
        << "the table is reloaded after the recomputation";
    ASSERT_TRUE(list.rows[1].dateTime.has_value());
    EXPECT_NEAR(ParseDateTime(*list.rows[1].dateTime), At(2008, 1, 10, 8, 0), 1e-9);
    // Alarm1, which could not be recomputed, keeps its moment.
    EXPECT_NEAR(engine->Schedule()[0].DateTime, At(2008, 1, 7, 8, 0), 1e-9) << "left as it was";
}

TEST_F(AlarmEngineTest, TimerKeepsTickingAfterAFailedFiring)
{
    const int first = Add(Record("Once", At(2008, 1, 7, 6, 0)));
    const int second = Add(Record("Once", At(2008, 1, 7, 6, 0)));
    // A real event loop: here the engine's own timer drives the ticks, not EngineTimers.
    QEventLoop loop;
    engine->OnAlarm = [&](AlarmEngine&, const AlarmRecord& rec) {
        raised.push_back({rec, {}, {}});
        // Only the first firing fails. The second one ends the loop.
        if (raised.size() == 1)
            throw Error(QStringLiteral("no sound"));
        loop.quit();
    };
    // If the second firing never comes, this quits the loop so the test fails instead of hanging.
    QTimer::singleShot(10 * AlarmEngine::kRetryMs, &loop,
                       &QEventLoop::quit); // ample on a busy machine
    loop.exec();                           // the engine's own timer drives the ticks

    EXPECT_EQ(RaisedIds(), (std::vector<int>{first, second}))
        << "the failure ended its tick only; the next tick went on";
    // The error reached the sink, not the loop, which kept running.
    EXPECT_EQ(reports, QStringList{QStringLiteral("no sound")});
}

// ---- the timer: asleep until the next due moment --------------------------------------------

TEST_F(AlarmEngineTest, AlarmDueInTenMinutesArmsOneTimerAndFiresOnTime)
{
    EngineTimers timers = Timers();
    // With no alarm, neither the check timer nor the minute recheck runs.
    EXPECT_FALSE(timers.Armed()) << "no alarm: nothing wakes the program";
    EXPECT_FALSE(timers.Recheck().isActive());

    const int id = Add(Record("Once", At(2008, 1, 7, 7, 10)));
    ASSERT_TRUE(timers.Armed());
    EXPECT_TRUE(timers.Check().isSingleShot());
    EXPECT_EQ(timers.Check().timerType(), Qt::PreciseTimer);
    // The alarm's local moment converted to the real time the timer counts.
    const double due = Real(At(2008, 1, 7, 7, 10));
    EXPECT_GT(timers.Moment(), due) << "a check fires only what is strictly past";
    EXPECT_LT(timers.Moment(), due + 0.002) << "just after the moment";
    EXPECT_TRUE(timers.Recheck().isActive());
    // A repeating minute recheck runs while the check timer is armed.
    EXPECT_EQ(timers.Recheck().interval(), 60'000);
    EXPECT_FALSE(timers.Recheck().isSingleShot());

    // Runs the check the timer would run.
    timers.RunCheck();
    ASSERT_EQ(RaisedIds(), std::vector<int>{id});
    EXPECT_FALSE(raised[0].rec.Missed);
    // After the one-shot alarm fires, both timers stop.
    EXPECT_FALSE(timers.Armed()) << "the one-shot alarm is disarmed: nothing is left to wake for";
    EXPECT_FALSE(timers.Recheck().isActive());
}

// Whatever moves the next moment, or the clock the timer counts from, arms it again.
TEST_F(AlarmEngineTest, EveryChangeArmsTheTimerAgain)
{
    EngineTimers timers = Timers();
    // Two daily alarms due at 07:10 and 07:40.
    const int id = Add(Record("Daily", At(2008, 1, 7, 7, 10)));
    const int other = Add(Record("Daily", At(2008, 1, 7, 7, 40)));
    struct Step
    {
        const char* what;
        std::function<void()> change;
        // The local moment the timer must be armed for, or nothing when it must not be armed.
        std::optional<double> next; // local; nothing: not armed
    } steps[] = {
        {"edited",
         [&] {
             AlarmRecord rec = engine->ReadAlarm(id);
             rec.DateTime = At(2008, 1, 7, 7, 20);
             engine->SaveAlarm(rec);
         },
         At(2008, 1, 7, 7, 20)},
        {"snoozed", [&] { engine->PostponeAlarm(other, 5, false); }, At(2008, 1, 7, 7, 5)},
        {"global switch off",
         [&] {
             alarmsOn = false;
             engine->GlobalSwitchToggled();
         },
         std::nullopt},
        {"global switch on",
         [&] {
             alarmsOn = true;
             engine->GlobalSwitchToggled();
         },
         At(2008, 1, 7, 7, 5)},
        {"clock set by this program",
         [&] {
             clock.Set(At(2008, 1, 7, 7, 3));
             engine->RaiseTimeSetFlag();
             engine->ClockChanged();
         },
         At(2008, 1, 7, 7, 5)},
        {"clock set by someone else, or the zone changed",
         [&] {
             clock.Set(At(2008, 1, 7, 7, 2));
             engine->ClockChanged();
         },
         At(2008, 1, 7, 7, 5)},
        {"resumed",
         [&] {
             clock.Set(At(2008, 1, 7, 7, 4));
             engine->Resumed();
         },
         At(2008, 1, 7, 7, 5)},
        {"switched off", [&] { engine->EnableAlarm(id, false); }, At(2008, 1, 7, 7, 5)},
        {"deleted", [&] { engine->DeleteAlarm(other); }, std::nullopt},
    };
    // Steps run in order, and each builds on the state the one before it left.
    for (const Step& step : steps) {
        step.change();
        ASSERT_EQ(timers.Armed(), step.next.has_value()) << step.what;
        EXPECT_EQ(timers.Recheck().isActive(), step.next.has_value()) << step.what;
        if (step.next) {
            EXPECT_NEAR(timers.Moment(), Real(*step.next), 0.002) << step.what;
        }
    }
    EXPECT_TRUE(raised.empty());
}

// A notice that never came (the clock set, the computer resumed) costs at most a minute.
TEST_F(AlarmEngineTest, RecheckArmsTheTimerFromTheWallClockOnceAMinute)
{
    EngineTimers timers = Timers();
    const int id = Add(Record("Once", At(2008, 1, 7, 7, 10)));
    // Moved without any notice, so the timer stays armed as it was.
    clock.Set(At(2008, 1, 7, 7, 9)); // unnoticed: the timer still waits ten minutes
    // The minute recheck reads the wall clock and arms the timer again for 07:10.
    timers.RunRecheck();
    EXPECT_NEAR(timers.Moment(), Real(At(2008, 1, 7, 7, 10)), 0.002);
    timers.RunCheck();
    EXPECT_EQ(RaisedIds(), std::vector<int>{id});
    EXPECT_FALSE(raised[0].rec.Missed);
}

TEST_F(AlarmEngineTest, AlarmsDueInTheSameSecondAllFireOnTime)
{
    EngineTimers timers = Timers();
    const double second = At(2008, 1, 7, 7, 10);
    // Two alarms at 0.2 s past the second and one at 0.7 s. They were added in this order to show
    // that the moment, not the file, decides the order of firing.
    const int late = Add(Record("Once", second + 0.7 / 86400));
    const int first = Add(Record("Once", second + 0.2 / 86400));
    const int same = Add(Record("Once", second + 0.2 / 86400));
    std::vector<double> lateness;
    engine->OnAlarm = [&](AlarmEngine&, const AlarmRecord& rec) {
        raised.push_back({rec, {}, {}});
        // How long after the alarm's real moment the handler ran.
        lateness.push_back(clock.RealNow() - Real(rec.DateTime));
    };
    // Runs the timers until a point past all three moments.
    timers.RunUntil(Real(second) + 1);
    // The two 0.2-second alarms keep file order between themselves, then the 0.7-second one fires.
    EXPECT_EQ(RaisedIds(), (std::vector<int>{first, same, late}));
    for (std::size_t i = 0; i < raised.size(); ++i) {
        EXPECT_FALSE(raised[i].rec.Missed) << i;
        EXPECT_GT(lateness[i], 0) << i;
        EXPECT_LT(lateness[i], 0.01) << i;
    }
    EXPECT_FALSE(timers.Armed());
}

// The computer slept through an alarm: at the resume it fires at once, missed when more than
// 8.64 seconds late.
TEST_F(AlarmEngineTest, AfterAResumeWhatCameDueFiresAtOnceMissedWhenLate)
{
    struct Case
    {
        int resumedSecond; // after 07:10:00
        int resumedMs;
        bool missed;
    } cases[] = {{8, 600, false}, {8, 700, true}, {3600, 0, true}};
    for (const Case& c : cases) {
        raised.clear();
        clock.Set(At(2008, 1, 7, 7, 0));
        const int id = Add(Record("Once", At(2008, 1, 7, 7, 10)));
        // Seconds are converted to a fraction of a day. 8.6 seconds is within the 8.64-second
        // limit; 8.7 seconds and one hour are not.
        clock.Set(At(2008, 1, 7, 7, 10) + (c.resumedSecond + c.resumedMs / 1000.0) / 86400);
        engine->Resumed();
        // Made after Resumed, so the timer is read as the resume left it.
        EngineTimers timers = Timers();
        ASSERT_TRUE(timers.Armed());
        EXPECT_EQ(timers.Check().interval(), 0) << "at once";
        timers.RunCheck();
        ASSERT_EQ(RaisedIds(), std::vector<int>{id}) << c.resumedSecond;
        EXPECT_EQ(raised[0].rec.Missed, c.missed) << c.resumedSecond << "." << c.resumedMs;
        engine->DeleteAlarm(id);
    }
}

TEST_F(AlarmEngineTest, SnoozedAlarmWakesTheEngineOnceMore)
{
    EngineTimers timers = Timers();
    const int id = Add(Record("Once", At(2008, 1, 7, 7, 10)));
    // Fires the alarm at 07:10, once.
    timers.RunCheck();
    ASSERT_EQ(raised.size(), 1u);
    engine->PostponeAlarm(id, 5, false);
    // The snooze of 5 minutes from 07:10 arms the timer again for 07:15.
    EXPECT_NEAR(timers.Moment(), Real(At(2008, 1, 7, 7, 15)), 0.01);
    timers.RunCheck();
    ASSERT_EQ(RaisedIds(), (std::vector<int>{id, id}));
    EXPECT_FALSE(raised[1].rec.Missed);
    // The snooze was cleared in the file before the handler ran.
    EXPECT_EQ(raised[1].storedRDateTime, QStringLiteral("0"));
    EXPECT_FALSE(timers.Armed()) << "a postponement fires once";
}

// Alarms and postponements that came due while the switch was off fire as soon as it is on.
TEST_F(AlarmEngineTest, SwitchBackOnFiresWhatCameDueAtOnce)
{
    EngineTimers timers = Timers();
    // This one fires at 07:10 and is then snoozed to 07:15.
    const int snoozed = Add(Record("Once", At(2008, 1, 7, 7, 10)));
    const int held = Add(Record("Once", At(2008, 1, 7, 8, 0)));
    timers.RunCheck();
    engine->PostponeAlarm(snoozed, 5, false);
    raised.clear();
    alarmsOn = false;
    engine->GlobalSwitchToggled();
    // Switched off, nothing is armed, not even the snooze.
    EXPECT_FALSE(timers.Armed());

    // At 08:30 the snooze (07:15) and the held alarm (08:00) are both past.
    clock.Set(At(2008, 1, 7, 8, 30));
    alarmsOn = true;
    engine->GlobalSwitchToggled();
    ASSERT_TRUE(timers.Armed());
    EXPECT_EQ(timers.Check().interval(), 0) << "at once";
    timers.RunCheck();
    // The snooze comes first because its moment is earlier.
    ASSERT_EQ(RaisedIds(), (std::vector<int>{snoozed, held}));
    EXPECT_FALSE(raised[0].rec.Missed) << "a postponement is never missed";
    EXPECT_TRUE(raised[1].rec.Missed);
    EXPECT_FALSE(timers.Armed());
}

// An error ends the check; what it left due is looked at again shortly, on time still, and a
// failure that comes back at every look does not keep the program busy.
TEST_F(AlarmEngineTest, FailedFiringLeavesTheRestToTheNextLook)
{
    EngineTimers timers = Timers();
    const int first = Add(Record("Once", At(2008, 1, 7, 7, 10)));
    const int second = Add(Record("Once", At(2008, 1, 7, 7, 10)));
    // Only the first firing fails.
    engine->OnAlarm = [&](AlarmEngine&, const AlarmRecord& rec) {
        raised.push_back({rec, {}, {}});
        if (raised.size() == 1)
            throw Error(QStringLiteral("no sound"));
    };
    timers.RunCheck();
    EXPECT_EQ(RaisedIds(), std::vector<int>{first});
    EXPECT_EQ(reports, QStringList{QStringLiteral("no sound")});
    ASSERT_TRUE(timers.Armed());
    // The retry is timed by kRetryMs, not armed at once, so a firing that fails each time does not
    // keep the program busy.
    EXPECT_EQ(timers.Check().interval(), AlarmEngine::kRetryMs);
    timers.RunCheck();
    // The second alarm fires on the retry and still counts as on time.
    EXPECT_EQ(RaisedIds(), (std::vector<int>{first, second}));
    EXPECT_FALSE(raised[1].rec.Missed);
}

// A due alarm the check cannot fire (its record is unreadable, or an entry with id 0 stops the
// scan before it) does not wake the engine again and again; the next moment still does.
TEST_F(AlarmEngineTest, WhatACheckCannotFireDoesNotKeepWakingIt)
{
    // Alarm1's window cannot be read. Alarm0 holds id 0. Alarm3 is due at the same 06:00. Alarm4
    // is due at 12:00, since 0,5 is half a day.
    WriteFile("[Alarm1]\r\nid=1\r\nType=Once\r\nEnabled=1\r\nDateTime=39454,25\r\n"
              "AfterTime=noon\r\n"
              "[Alarm0]\r\nid=0\r\nType=Once\r\nEnabled=1\r\nDateTime=39454,25\r\n"
              "[Alarm3]\r\nid=3\r\nType=Once\r\nEnabled=1\r\nDateTime=39454,25\r\n"
              "[Alarm4]\r\nid=4\r\nType=Once\r\nEnabled=1\r\nDateTime=39454,5\r\n");
    // Loads the written file into a new engine.
    MakeEngine();
    EngineTimers timers = Timers();
    clock.Set(At(2008, 1, 7, 6, 0, 1)); // 39454,25 is 06:00
    // Resumed at 06:00:01 with three sections due, so the timer is armed at once.
    engine->Resumed();
    EXPECT_EQ(timers.Check().interval(), 0);
    timers.RunCheck();
    EXPECT_TRUE(raised.empty());
    ASSERT_TRUE(timers.Armed());
    // After a check that raised nothing, the timer waits for Alarm4 at 12:00 instead of waking
    // again at once.
    EXPECT_NEAR(timers.Moment(), Real(At(2008, 1, 7, 12, 0)), 0.002) << "the next moment";
    EXPECT_EQ(reports.size(), 1) << "the unreadable alarm, once";
}
