// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile calendar files through the main window's File menu, with the windows wired as start-up
// wires them (the file dialog is the Dialogs fake): what is stored, what the user is told, and
// that nothing runs or powers off when the imported alarm fires.
#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/LocaleInfo.h"

#include "PrintTo.h"
#include "RunEvents.h"
#include "FakeServices.h"

#include <QAction>
#include <QFile>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

const double kNow = EncodeDate(2026, 12, 13) + EncodeTime(8, 0, 0);
// When the events below come due.
const double kDue = EncodeDate(2026, 12, 24) + EncodeTime(18, 30, 0);

QByteArray Event(const QByteArray& extra, const QByteArray& valarm)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\nBEGIN:VEVENT\r\nUID:1\r\n"
           "DTSTAMP:20200101T000000Z\r\nDTSTART:20261224T183000\r\nSUMMARY:Встреча\r\n"
           "X-QUARVEL-TYPE:Once\r\n" +
           extra + "BEGIN:VALARM\r\n" + valarm + "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

const QByteArray kDisplay = "ACTION:DISPLAY\r\nTRIGGER:PT0S\r\nDESCRIPTION:Встреча\r\n";

class CalendarImportWindowsTest : public ::testing::Test, protected FakeServices
{
protected:
    CalendarImportWindowsTest() : FakeServices(kNow) {}

    QStringList reports;
    int fired = 0;

    void SetUp() override
    {
        SetCurrentLocale(LocaleInfo::UsEnglish());
        SetErrorSink([this](const QString& text) { reports.append(text); });
        Wire();
        // Counted on the way to the windows' own handler, which runs the actions.
        Alarms().OnAlarm = [this, handler = std::move(Alarms().OnAlarm)](AlarmEngine& sender,
                                                                         const AlarmRecord& rec) {
            ++fired;
            handler(sender, rec);
        };
    }
    void TearDown() override
    {
        CloseWindows();
        SetErrorSink({});
        EXPECT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
    }

    QAction* ImportCommand() const
    {
        return frmClock->findChild<QAction*>(QStringLiteral("ImportICalendar1"));
    }

    // File > Import with `ics` chosen in the dialog; the report the user is shown.
    QString Import(const QByteArray& ics)
    {
        const QString path = dir.filePath(QStringLiteral("import.ics"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ics);
        file.close();
        dialogs.fileNames.push_back(path);
        const qsizetype before = dialogs.shown.size();
        ImportCommand()->trigger();
        if (!RunEventsUntil([&] { return dialogs.shown.size() == before + 2; }))
            return QStringLiteral("<no report>");
        // In the scrolling box: a file of many items gives as many lines.
        if (dialogs.shown.back().kind != QLatin1String("report"))
            return QStringLiteral("<in a %1, not a report box>").arg(dialogs.shown.back().kind);
        return dialogs.shown.back().text;
    }

    void RemoveAll()
    {
        const std::vector<ScheduleEntry> entries = Alarms().Schedule();
        for (const ScheduleEntry& entry : entries)
            Alarms().DeleteAlarm(entry.id);
    }
};

TEST_F(CalendarImportWindowsTest, HostileFilesArmNothingThroughTheMenu)
{
    const struct
    {
        const char* name;
        QByteArray ics;
        int stored;           // alarms stored
        const char* reported; // a line of the report
    } cases[] = {
        {"program, any letter case",
         Event("x-quarvel-openfile:/usr/bin/touch\r\nX-Quarvel-ParamFile:/tmp/made\r\n"
               "x-QUARVEL-openfileen:1\r\nX-QUARVEL-MESSAGEEN:0\r\n",
               kDisplay),
         1, "Действие не включено: «Встреча»: запуск «/usr/bin/touch» с параметрами «/tmp/made»"},
        {"power action",
         Event("X-QUARVEL-SHUTDOWN:shutdown\r\nX-QUARVEL-SHUTDOWNEN:1\r\n", kDisplay), 1,
         "Действие не включено: «Встреча»: выключение компьютера («shutdown»)"},
        {"audio attachment",
         Event("X-QUARVEL-OPENFILEEN:1\r\n",
               "ACTION:AUDIO\r\nTRIGGER:PT0S\r\nATTACH:file:///usr/bin/touch\r\n"),
         1, "Добавлено будильников: 1."},
        {"procedure",
         Event("", "ACTION:PROCEDURE\r\nTRIGGER:PT0S\r\nATTACH:file:///usr/bin/touch\r\n"), 0,
         "«Встреча»: напоминание запуском программы не переносится"},
        {"icon out of range", Event("X-QUARVEL-ICON:9999\r\n", kDisplay), 0,
         "«Встреча»: Поле «Icon» должно быть от 0 до 32."},
        {"volume out of range", Event("X-QUARVEL-SOUNDVOLUME:-50\r\n", kDisplay), 0,
         "«Встреча»: Поле «SoundVolume» должно быть от 0 до 100."},
        {"fade-in out of range", Event("X-QUARVEL-SOUNDFADEIN:999999999\r\n", kDisplay), 0,
         "«Встреча»: Поле «SoundFadeIn» должно быть от 0 до 60."},
        {"a system file for a sound", Event("X-QUARVEL-SOUNDFILE:/etc/shadow\r\n", kDisplay), 0,
         "«Встреча»: Поле «SoundFile» должно быть полным путём к файлу WAV или MP3."},
        {"NaN active period", Event("X-QUARVEL-AFTERTIME:nan\r\n", kDisplay), 0,
         "«Встреча»: значение «nan» поля X-QUARVEL-AFTERTIME — не время суток (доля дня от 0 "
         "до 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.Set(kNow);
        RemoveAll();
        const QString report = Import(c.ics);
        EXPECT_TRUE(report.split(QLatin1Char('\n')).contains(QString::fromUtf8(c.reported)))
            << report.toStdString();
        ASSERT_EQ(Alarms().Schedule().size(), static_cast<size_t>(c.stored));
        for (const ScheduleEntry& entry : Alarms().Schedule()) {
            const AlarmRecord rec = Alarms().ReadAlarm(entry.id);
            EXPECT_FALSE(rec.OpenfileEn);
            EXPECT_FALSE(rec.ShutdownEn);
            EXPECT_TRUE(rec.Enabled);
        }
        // The alarm comes due and fires: nothing is opened, nothing powers off.
        clock.Set(kDue + kSecond);
        Alarms().CheckAlarms();
        RunEventsFor(50);
        EXPECT_TRUE(documents.opened.isEmpty());
        EXPECT_TRUE(power.requests.isEmpty());
        EXPECT_EQ(power.monitorOffCount, 0);
        EXPECT_EQ(fired, c.stored) << "the imported alarm did not fire";
        fired = 0;
        frmOnAlarm->close();
    }
}

// A small file whose series would take minutes to walk: the menu gives the GUI thread back at
// once, an alarm due meanwhile fires, and the report names the series it gave up on.
TEST_F(CalendarImportWindowsTest, ASlowFileHoldsNoAlarmBack)
{
    QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\nBEGIN:VEVENT\r\n"
                     "UID:1\r\nDTSTAMP:20200101T000000Z\r\nDTSTART:20200101T100000\r\n"
                     "SUMMARY:Часто\r\nRRULE:FREQ=MINUTELY;COUNT=100000000\r\n";
    for (int i = 0; i < 300; ++i)
        ics += QStringLiteral("EXDATE:2030%1T%2%300\r\n")
                   .arg(101 + i / 1440 * 0, 4, 10, QLatin1Char('0'))
                   .arg(i / 60 % 24, 2, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .toLatin1();
    ics += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:PT0S\r\nDESCRIPTION:d\r\nEND:VALARM\r\n"
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const QString path = dir.filePath(QStringLiteral("slow.ics"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ics);
    file.close();

    AlarmRecord due = NewAlarmBase();
    due.Type = QStringLiteral("Once");
    due.DateTime = kNow - kSecond;
    due.Message = QStringLiteral("Вовремя");
    dialogs.fileNames.push_back(path);
    ImportCommand()->trigger();
    // The command returned with the file still to be read: only the file dialog has been shown.
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_FALSE(ImportCommand()->isEnabled()) << "the command is off while a file is read";
    Alarms().AddAlarm(due);
    EXPECT_TRUE(RunEventsUntil([&] { return fired == 1; }));
    ASSERT_TRUE(RunEventsUntil([&] { return dialogs.shown.size() == 2; }, 20000));
    EXPECT_TRUE(dialogs.shown[1].text.contains(
        QStringLiteral("«Часто»: повторений до ближайшего слишком много")))
        << dialogs.shown[1].text.toStdString();
    EXPECT_TRUE(ImportCommand()->isEnabled());
}

// File > Export, every alarm deleted, File > Import: the alarms as they were, a one-shot alarm
// that has rung included; the same file once more adds nothing and the report says why.
TEST_F(CalendarImportWindowsTest, MenuExportImportsBackOnceAndOnlyOnce)
{
    AlarmRecord rung = NewAlarmBase();
    rung.Type = QStringLiteral("Once");
    rung.DateTime = kNow - 2 + EncodeTime(0, 0, 0, 562);
    rung.Enabled = false;
    rung.Message = QStringLiteral("Прозвенел");
    AlarmRecord regular = NewAlarmBase();
    regular.Type = QStringLiteral("Regular");
    regular.Min = 40;
    regular.DateTime = kNow + EncodeTime(0, 17, 3);
    regular.Message = QStringLiteral("Размяться");
    Alarms().AddAlarm(rung);
    Alarms().AddAlarm(regular);
    const auto stored = [&] {
        QFile alarms(file.Path());
        EXPECT_TRUE(alarms.open(QIODevice::ReadOnly));
        QByteArrayList lines = alarms.readAll().split('\n');
        for (QByteArray& line : lines)
            if (line.startsWith('['))
                line = "[]";
        return lines.join('\n').toStdString();
    };
    const std::string before = stored();
    const QString path = dir.filePath(QStringLiteral("export.ics"));
    dialogs.fileNames.push_back(path);
    frmClock->findChild<QAction*>(QStringLiteral("ExportICalendar1"))->trigger();
    QFile exported(path);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly)) << "nothing exported";
    const QByteArray ics = exported.readAll();
    for (const AlarmRecord& r : Alarms().Store().ReadAll().records)
        Alarms().DeleteAlarm(r.id);
    ASSERT_TRUE(Alarms().Store().ReadAll().records.empty());

    const QString first = Import(ics);
    EXPECT_TRUE(first.startsWith(QStringLiteral("Добавлено будильников: 2.")))
        << first.toStdString();
    EXPECT_EQ(stored(), before);
    const QString second = Import(ics);
    EXPECT_TRUE(second.startsWith(QStringLiteral("Добавлено будильников: 0.")))
        << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("«Прозвенел»: такой будильник уже есть")))
        << second.toStdString();
    EXPECT_EQ(stored(), before);
}

} // namespace
