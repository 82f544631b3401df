// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm editor driven through its widgets, with the real alarm file and engine.
#include "alarmwin/AlarmEditor.h"
#include "alarms/AlarmEngine.h"
#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "base/ValueText.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeMasterMute.h"
#include "fakes/FakeMediaPlayer.h"
#include "fakes/FakeWakeTimer.h"
#include "widgets/ColumnMenu.h"
#include "widgets/GradientPanel.h"
#include "EngineTimers.h"
#include "PrintTo.h"
#include "ScopedTimeZone.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace quarvel {
namespace {

// Thursday 10 December 2026.
const double kThursday = EncodeDate(2026, 12, 10);

// The caption is not part of this text: Messages() joins the caption and the text, so the tests
// expect "Incorrect time: " followed by this text.
const QString kPast = QStringLiteral(
    "The time you've set up for this alarm is in the past. Please check your settings.");
// The text shown when the active period does not end after it starts, including the case where
// both ends are equal to the second.
const QString kReversed = QStringLiteral(
    "The end of activity period is earlier than start. Please verify your settings.");
// The only message in these tests whose caption is the program's name, "Кварвел", rather than a
// kind of error.
const QString kNoWeekday = QStringLiteral("Please, select day of week");

// Adds a time of day to a day number, the form the engine's DateTime values take. For example,
// At(kThursday, 10, 37, 40) is the moment the fake clock starts at.
double At(double day, int hour, int minute, int second = 0)
{
    return day + EncodeTime(hour, minute, second);
}

// Each test gets a fresh temporary folder holding a program folder with three empty sound files,
// an alarm file, a real engine over that file and a fake clock, and an editor wired to fake
// dialogs, a fake wake timer and an AlarmSound built on fake player and mute.
class AlarmEditorTest : public ::testing::Test
{
protected:
    // Both the program's locale and Qt's default are set to Russian. Without this, the expected
    // day and month names, captions and the decimal comma in stored values such as "0,3750065046"
    // would not match.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SetCurrentLocale(LocaleInfo::Russian());
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Every error the program reports during a test is collected here, so that TearDown can
        // fail the test on it.
        SetErrorSink([this](const QString& text) { m_reports.append(text); });
        // The editor is given the program folder. A new alarm's sound list is read from its Sounds
        // subfolder, which must exist.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("program/Sounds")));
        m_programFolder = m_dir.filePath(QStringLiteral("program"));
        m_sounds = m_programFolder + QStringLiteral("/Sounds/");
        // Three names are enough to check the listing and its order. Bell.wav sorts first, which
        // the fallback test relies on, and row 2 is Rising.mp3 in the preview test.
        for (const char* name : {"Chime.wav", "Bell.wav", "Rising.mp3"})
            Touch(m_sounds + QLatin1String(name));
        // A file that does not exist yet. The tests that expect nothing stored check that it has
        // no sections.
        m_file = std::make_unique<IniFile>(m_dir.filePath(QStringLiteral("alarms.ini")));
        m_engine = std::make_unique<AlarmEngine>(*m_file, m_clock);
        // Records every alarm the engine fires, so that tests can check what rang and that it rang
        // once.
        m_engine->OnAlarm = [this](AlarmEngine&, const AlarmRecord& rec) {
            m_fired.push_back(rec);
        };
        // Made last, because the editor keeps references to the engine, sound, clock, dialogs and
        // wake timer made above.
        m_editor = std::make_unique<AlarmEditor>(*m_engine, m_sound, m_clock, m_dialogs, m_wake,
                                                 m_programFolder);
    }

    // The sink is cleared before the check, so nothing reported after the test ends can reach
    // m_reports.
    void TearDown() override
    {
        SetErrorSink({});
        // A test that passes its own checks still fails if the program reported any error while it
        // ran; the reports are joined into the failure text.
        EXPECT_TRUE(m_reports.isEmpty()) << m_reports.join(QStringLiteral("; ")).toStdString();
    }

    // An empty file is enough, since the tests only need the file names to be listed. The ASSERT
    // only leaves this helper, so the caller goes on after a failed creation.
    static void Touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    }

    // Looking at a control needs the controls, which the editor makes when first needed.
    template <typename T> T& Get(const char* name)
    {
        // Called on every lookup, so a test may look at a control before the editor has ever been
        // opened, as the window and menu tests do.
        m_editor->BuildControls();
        T* child = m_editor->findChild<T*>(QLatin1String(name));
        if (child == nullptr)
            throw std::runtime_error(std::string("no control ") + name);
        return *child;
    }

    // Opens the editor the way the program does, which returns while it stays open, and runs
    // `inside` while it is shown; whatever is still open afterwards is closed as by the title
    // bar's button.
    void Open(bool isNew, int id, const std::function<void()>& inside)
    {
        // Not modal: EditAlarm returns with the window still shown, which is why `inside` can
        // drive the controls afterwards.
        m_editor->EditAlarm(isNew, id);
        EXPECT_TRUE(m_editor->isVisible());
        inside();
        // A successful OK has already hidden the window. Only a refused OK, or a test that never
        // pressed it, reaches reject() here.
        if (m_editor->isVisible())
            m_editor->reject();
        EXPECT_FALSE(m_editor->isVisible());
    }
    // An id of 0 with isNew; the engine picks the new alarm's number when it is stored, 1 in a
    // fresh file.
    void OpenNew(const std::function<void()>& inside) { Open(true, 0, inside); }

    // Clicking OK either stores the alarm and hides the window, or shows a message and leaves the
    // window open with the input kept.
    void Ok() { Get<QPushButton>("bOK").click(); }

    // The fallback "<missing>" tells a key that was never written from one written empty, such as
    // SoundFile.
    QString Stored(int id, const char* key)
    {
        return m_file->ReadString(QStringLiteral("Alarm%1").arg(id), QLatin1String(key),
                                  QStringLiteral("<missing>"));
    }
    // Compared with EXPECT_NEAR to a thousandth of a second, since the stored text holds a day
    // fraction, not an exact time.
    double StoredDateTime(int id) { return ParseDateTime(Stored(id, "DateTime")); }

    // The messages the editor showed.
    QStringList Messages() const
    {
        // Only "message" entries count. Folder and file choosers are recorded in the same list,
        // and the sound folder test counts those separately.
        QStringList texts;
        for (const FakeDialogs::Shown& shown : m_dialogs.shown)
            if (shown.kind == QLatin1String("message"))
                texts << shown.caption + QStringLiteral(": ") + shown.text;
        return texts;
    }

    // An alarm stored straight through the engine, as another part of the program would.
    int AddStored(const AlarmRecord& rec) { return m_engine->AddAlarm(rec); }

    // An hourly alarm at minute 0, first due Thursday at 11:00. Its active period runs from 0.375
    // to 0.875 of a day, that is from 9:00 to 21:00.
    AlarmRecord HourlyRecord() const
    {
        AlarmRecord rec;
        rec.Type = QStringLiteral("Hourly");
        rec.DateTime = At(kThursday, 11, 0);
        rec.Min = 0;
        rec.MessageEn = true;
        rec.Message = QStringLiteral("чай");
        rec.Icon = 6;
        rec.SoundTimes = 1;
        rec.SoundPause = 1;
        rec.SoundVolume = 100;
        rec.AfterTime = 0.375;
        rec.BeforeTime = 0.875;
        // The same value a new alarm stores by default, so only the fields the tests change
        // differ.
        rec.ShutDown = QStringLiteral("shutdown");
        return rec;
    }

    QTemporaryDir m_dir;
    QString m_programFolder;
    QString m_sounds;
    QStringList m_reports;
    // Starts at Thursday 10:37:40; tests that need another moment call Set or SetReal before
    // opening the editor.
    FakeClock m_clock{At(kThursday, 10, 37, 40)};
    FakeDialogs m_dialogs;
    FakeMediaPlayer m_player;
    FakeMasterMute m_mute;
    // Members are built in the order they are declared, so m_player, m_mute and m_clock exist
    // before this line uses them.
    AlarmSound m_sound{m_player, m_mute, m_clock};
    FakeWakeTimer m_wake;
    std::unique_ptr<IniFile> m_file;
    std::unique_ptr<AlarmEngine> m_engine;
    std::vector<AlarmRecord> m_fired;
    // Declared after the engine and the file, so it is destroyed before them while it still refers
    // to them.
    std::unique_ptr<AlarmEditor> m_editor;
};

// --- The window ------------------------------------------------------------------------------

TEST_F(AlarmEditorTest, WindowHasItsCaptionSizeTabsAndControls)
{
    EXPECT_EQ(m_editor->windowTitle(), QStringLiteral("Будильник"));
    // The fixed size the controls are laid out for; the long caption test checks texts against
    // this layout.
    EXPECT_EQ(m_editor->size(), QSize(529, 329));
    auto& tabs = Get<QTabWidget>("PageControl1");
    ASSERT_EQ(tabs.count(), 3);
    const QStringList titles = {QStringLiteral("&Будильник"), QStringLiteral("&Звуковой сигнал"),
                                QStringLiteral("Выбор действ&ий")};
    const QStringList pages = {QStringLiteral("TabSheet1"), QStringLiteral("TabSheet2"),
                               QStringLiteral("TabSheet3")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tabs.tabText(i), titles[i]);
        EXPECT_EQ(tabs.widget(i)->objectName(), pages[i]);
    }
    // Each spin box with the range it must accept.
    struct Spin
    {
        const char* name;
        int minimum;
        int maximum;
    };
    for (const Spin& spin : {Spin{"sedMonthly", 1, 31}, Spin{"sedAnnualy", 1, 31},
                             Spin{"sedRegular", 1, 999999999}, Spin{"sedHourly", 0, 59},
                             Spin{"sedRepeat", 1, 10000000}, Spin{"sedRepeatPause", 0, 10000000}}) {
        auto& box = Get<QSpinBox>(spin.name);
        EXPECT_EQ(box.minimum(), spin.minimum) << spin.name;
        EXPECT_EQ(box.maximum(), spin.maximum) << spin.name;
    }
    // The volume in percent and the fade-in in seconds, as the labels in
    // VolumeLabelsFollowBothTrackBars show.
    EXPECT_EQ(Get<QSlider>("trbVolume").maximum(), 100);
    EXPECT_EQ(Get<QSlider>("trbFadeIn").maximum(), 60);
    EXPECT_EQ(Get<GradientPanel>("grpnAlarm").Caption(),
              QStringLiteral("      Запускать этот будильник"));
    EXPECT_EQ(Get<QLabel>("lbFileName").text(),
              QStringLiteral("Имя &файла (*.exe, *.mp3, *.avi,  и т.д...):"));
    // These labels exist in the window but must not be shown.
    for (const char* hidden : {"lbOn", "lbOnThe", "lbOnThe2"})
        EXPECT_TRUE(Get<QLabel>(hidden).isHidden()) << hidden;
}

TEST_F(AlarmEditorTest, NameListsComeFromTheLocale)
{
    auto& weekly = Get<QComboBox>("cbWeekly");
    auto& annualy = Get<QComboBox>("cbAnnualy");
    // The week list starts on Sunday at index 0, which the weekly and daily tests rely on when
    // they pick a day by index.
    ASSERT_EQ(weekly.count(), 7);
    ASSERT_EQ(annualy.count(), 12);
    EXPECT_EQ(weekly.itemText(0), QStringLiteral("воскресенье"));
    EXPECT_EQ(weekly.itemText(6), QStringLiteral("суббота"));
    // Month names in the list are in the nominative and capitalised, unlike the inflected month
    // the date picker shows below.
    EXPECT_EQ(annualy.itemText(11), QStringLiteral("Декабрь"));
    EXPECT_EQ(weekly.currentIndex(), 0);
    EXPECT_EQ(annualy.currentIndex(), 0);
    // The date picker is only filled when the editor is opened, so it is checked inside OpenNew.
    OpenNew([&] {
        // Day, month and year in the Russian order, the month inflected after its day.
        EXPECT_EQ(Get<QDateEdit>("dtOnceDate").text(), QStringLiteral("10 декабря 2026"));
    });
}

// Texts that were cut in the font in use: each line fits the room its control gives it, and
// the control fits its panel.
TEST_F(AlarmEditorTest, LongCaptionsAreShownWhole)
{
    auto& lbMinAfter = Get<QLabel>("lbMinAfter");
    // The whole text must fit inside the label's contents, not only inside the label itself.
    EXPECT_LE(lbMinAfter.fontMetrics().horizontalAdvance(lbMinAfter.text()),
              lbMinAfter.contentsRect().width());
    EXPECT_LE(lbMinAfter.geometry().right(), lbMinAfter.parentWidget()->width());

    auto& chbForceClose = Get<QCheckBox>("chbForceClose");
    // The option is built as the check box builds its own, so that subElementRect returns the area
    // its text is drawn in.
    QStyleOptionButton option;
    option.initFrom(&chbForceClose);
    option.text = chbForceClose.text();
    const QRect room =
        chbForceClose.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &chbForceClose);
    // The caption carries an explicit line break. Joined with a blank, the lines give back the
    // caption as one line.
    const QStringList lines = chbForceClose.text().split(u'\n');
    EXPECT_EQ(lines.join(u' '), QStringLiteral("Закрывать все п&рограммы принудительно"));
    EXPECT_EQ(lines.size(), 2) << "on two lines";
    for (const QString& line : lines)
        EXPECT_LE(chbForceClose.fontMetrics().horizontalAdvance(line), room.width())
            << line.toStdString();
    // The two lines together must also fit the height of that area.
    EXPECT_LE(lines.size() * chbForceClose.fontMetrics().lineSpacing(), room.height());
}

TEST_F(AlarmEditorTest, EachRecurrenceShowsItsPanels)
{
    // For each recurrence, the panels it shows; every panel not listed must be hidden.
    const std::map<const char*, QStringList> shownBy = {{"rbOnce", {"pnOnce", "chbAutoDelete"}},
                                                        {"rbHourly", {"pnHourly", "pnHourly2"}},
                                                        {"rbDaily", {"pnDaily"}},
                                                        {"rbWeekly", {"pnWeekly"}},
                                                        {"rbMonthly", {"pnMonthly"}},
                                                        {"rbAnnualy", {"pnAnnualy"}},
                                                        {"rbRegular", {"pnRegular", "pnHourly2"}}};
    const QStringList all = {"pnOnce",    "pnDaily",  "pnWeekly",  "pnMonthly",    "pnAnnualy",
                             "pnRegular", "pnHourly", "pnHourly2", "chbAutoDelete"};
    OpenNew([&] {
        for (const auto& [radio, shown] : shownBy) {
            // The radios are clicked one after another in the same open window, so each case must
            // also hide what the previous one showed.
            Get<QRadioButton>(radio).click();
            for (const QString& panel : all)
                EXPECT_EQ(Get<QWidget>(panel.toLatin1().constData()).isVisible(),
                          shown.contains(panel))
                    << radio << " " << panel.toStdString();
            // The time picker is covered exactly where a minute count takes its place.
            const bool covered = shown.contains(QStringLiteral("pnHourly")) ||
                                 shown.contains(QStringLiteral("pnRegular"));
            // childAt() returns the topmost widget at the picker's centre. If that is neither the
            // picker nor one of its children, another panel lies over it.
            auto& time = Get<QTimeEdit>("dtTime");
            const QWidget* top = Get<QWidget>("TabSheet1").childAt(time.geometry().center());
            EXPECT_EQ(top != &time && !time.isAncestorOf(top), covered) << radio;
        }
    });
}

// --- New alarm defaults and the time proposed ------------------------------------------------

TEST_F(AlarmEditorTest, NewAlarmProposesTheNextMinuteWithinTheHour)
{
    // The clock time and the time a new alarm proposes. At 10:37:40 it proposes the next minute,
    // 10:38. At 10:59:00 and 10:59:59 it keeps 10:59 rather than passing into the next hour, and
    // 23:59:30 stays 23:59 on the same date. At 00:00:01 it proposes 00:01.
    struct Case
    {
        int hour, minute, second;
        QTime shown;
    };
    for (const Case& c : {Case{10, 37, 40, QTime(10, 38)}, Case{10, 59, 0, QTime(10, 59)},
                          Case{10, 59, 59, QTime(10, 59)}, Case{23, 59, 30, QTime(23, 59)},
                          Case{0, 0, 1, QTime(0, 1)}}) {
        m_clock.Set(At(kThursday, c.hour, c.minute, c.second));
        OpenNew([&] {
            EXPECT_EQ(Get<QTimeEdit>("dtTime").time(), c.shown) << c.hour << ":" << c.minute;
            // The date stays Thursday in every case, including 23:59:30, where the next minute
            // would fall on Friday.
            EXPECT_EQ(Get<QDateEdit>("dtOnceDate").date(), QDate(2026, 12, 10));
        });
    }
}

TEST_F(AlarmEditorTest, NewAlarmStartsFromTheDefaults)
{
    OpenNew([&] {
        EXPECT_TRUE(Get<QRadioButton>("rbOnce").isChecked());
        EXPECT_TRUE(Get<QCheckBox>("chbAlarm").isChecked());
        EXPECT_TRUE(Get<QCheckBox>("chbMessage").isChecked());
        EXPECT_FALSE(Get<QCheckBox>("chbSound").isChecked());
        EXPECT_EQ(Get<QPlainTextEdit>("mmMessage").toPlainText(), QStringLiteral("Не забыть о "));
        EXPECT_EQ(Get<QSpinBox>("sedRegular").value(), 30);
        EXPECT_EQ(Get<QSlider>("trbVolume").value(), 100);
        // The pickers show 9:00 and 22:00; the extra 562 ms is the hidden fraction the active
        // period tests depend on.
        EXPECT_EQ(Get<QTimeEdit>("dtAfter").time(), QTime(9, 0, 0, 562));
        EXPECT_EQ(Get<QTimeEdit>("dtBefore").time(), QTime(22, 0, 0, 562));
        EXPECT_EQ(Get<QLineEdit>("edPathSound").text(), m_sounds);
        EXPECT_EQ(Get<QListWidget>("lvSound").count(), 3);
        EXPECT_TRUE(Get<QListWidget>("lvSound").selectedItems().isEmpty());
        // Volume, program file and active times start disabled because their boxes start
        // unchecked.
        EXPECT_FALSE(Get<QSlider>("trbVolume").isEnabled());
        EXPECT_FALSE(Get<QLineEdit>("edFileName").isEnabled());
        EXPECT_FALSE(Get<QTimeEdit>("dtAfter").isEnabled());
        EXPECT_EQ(Get<QTabWidget>("PageControl1").currentIndex(), 0);
        Ok();
    });
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(Stored(1, "Type"), QStringLiteral("Once"));
    // Icon 5 is the default; the icon test checks that its chosen icon is drawn differently from
    // ImageList()[5].
    EXPECT_EQ(Stored(1, "Icon"), QStringLiteral("5"));
    EXPECT_EQ(Stored(1, "Message"), QStringLiteral("Не забыть о"))
        << "values are read back trimmed";
    // 9:00 is 0.375 of a day, and 0.562 s adds 0.562 / 86400 ≈ 0.0000065046, giving 0,3750065046.
    // For 22:00, 0.9166666667 plus the same fraction gives 0,9166731713.
    EXPECT_EQ(Stored(1, "AfterTime"), QStringLiteral("0,3750065046"));
    EXPECT_EQ(Stored(1, "BeforeTime"), QStringLiteral("0,9166731713"));
    // The proposed 10:38 was stored unchanged.
    EXPECT_NEAR(StoredDateTime(1), At(kThursday, 10, 38), kSecond / 1000);
}

// --- Validation ------------------------------------------------------------------------------

TEST_F(AlarmEditorTest, PastOneShotIsRefusedAndTheInputKept)
{
    OpenNew([&] {
        Get<QPlainTextEdit>("mmMessage").setPlainText(QStringLiteral("поздно"));
        // 10:37:00 is 40 seconds before the clock's 10:37:40, so the one-shot is refused.
        Get<QTimeEdit>("dtTime").setTime(QTime(10, 37, 0));
        Ok();
        EXPECT_TRUE(m_editor->isVisible());
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Incorrect time: ") + kPast});
        // A refused OK keeps what was entered in both the time and the message.
        EXPECT_EQ(Get<QTimeEdit>("dtTime").time(), QTime(10, 37, 0));
        EXPECT_EQ(Get<QPlainTextEdit>("mmMessage").toPlainText(), QStringLiteral("поздно"));

        // Forty seconds after now, and accepted even though the seconds differ from the proposed
        // minute.
        Get<QTimeEdit>("dtTime").setTime(QTime(10, 38, 40));
        Ok();
        EXPECT_FALSE(m_editor->isVisible());
    });
    // Only the first, refused OK showed a message.
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_NEAR(StoredDateTime(1), At(kThursday, 10, 38, 40), kSecond / 1000);
}

// In a repeated autumn hour the times mean what the clock shows now: set in the second pass, a
// time later in it rings in the second pass, one that both passes have shown is past.
TEST_F(AlarmEditorTest, TimesInARepeatedHourMeanThePassStillToCome)
{
    // Without the zone's data on the machine the test cannot stand, so it stops here rather than
    // failing on wrong times.
    ASSERT_TRUE(ScopedTimeZone::Installed("Europe/Berlin"));
    const ScopedTimeZone zone("Europe/Berlin");
    // 02:27 after the clocks went back from 03:00 to 02:00.
    const double now =
        QDateTime::fromString(QStringLiteral("2026-10-25T02:27:00+01:00"), Qt::ISODate)
            .toMSecsSinceEpoch() /
        1000.0;
    // SetReal is used here rather than Set, taking seconds since the epoch as built above.
    m_clock.SetReal(now);
    OpenNew([&] {
        Get<QDateEdit>("dtOnceDate").setDate(QDate(2026, 10, 25));
        // 02:20 was shown once at +02:00 and again seven minutes ago at +01:00, so both passes
        // have gone by and it is refused as past.
        Get<QTimeEdit>("dtTime").setTime(QTime(2, 20, 0));
        Ok();
        EXPECT_TRUE(m_editor->isVisible());
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Incorrect time: ") + kPast});

        // 02:36 in the second pass is nine minutes after 02:27 +01:00; its first pass, at +02:00,
        // was an hour earlier and is already past.
        Get<QTimeEdit>("dtTime").setTime(QTime(2, 36, 0));
        Ok();
        EXPECT_FALSE(m_editor->isVisible());
    });
    // Both values are in the same seconds as `now`, so the difference is the wait in seconds: 9 ×
    // 60 = 540.
    const std::optional<double> due = m_engine->NextDueMoment();
    ASSERT_TRUE(due);
    EXPECT_NEAR(*due - now, 9 * 60, 0.001) << "seconds until it rings";
}

TEST_F(AlarmEditorTest, ActivePeriodIsCheckedOnlyWhenSwitchedOn)
{
    // Cases where both ends are equal or the end comes first must be refused, but only when the
    // period's box is on and the recurrence is hourly or regular.
    struct Case
    {
        const char* radio;
        bool active;
        QTime after, before;
        bool saved;
    };
    const Case cases[] = {
        {"rbHourly", true, QTime(9, 0), QTime(9, 0), false},
        {"rbHourly", true, QTime(18, 0), QTime(9, 0), false},
        {"rbHourly", false, QTime(9, 0), QTime(9, 0), true},
        {"rbHourly", true, QTime(9, 0), QTime(9, 1), true},
        {"rbRegular", true, QTime(9, 0), QTime(9, 0), false},
        {"rbRegular", false, QTime(22, 0), QTime(9, 0), true},
        {"rbRegular", true, QTime(8, 0), QTime(20, 0), true},
        // Other recurrences ignore the period however it is set.
        {"rbWeekly", true, QTime(9, 0), QTime(9, 0), true},
    };
    for (const Case& c : cases) {
        // Messages are cleared per case, so each case expects only its own message.
        m_dialogs.shown.clear();
        // The section name the next alarm would get changes only once an alarm has been stored, so
        // a save is detected without knowing its id.
        const QString before = m_engine->Store().NewSectionName();
        OpenNew([&] {
            Get<QRadioButton>(c.radio).click();
            if (c.active)
                Get<QCheckBox>("chbActiveTime").click();
            // The pickers are enabled exactly when the period is on, yet the times are set either
            // way, to show that a disabled period is not checked.
            EXPECT_EQ(Get<QTimeEdit>("dtAfter").isEnabled(), c.active);
            Get<QTimeEdit>("dtAfter").setTime(c.after);
            Get<QTimeEdit>("dtBefore").setTime(c.before);
            Ok();
        });
        const bool saved = m_engine->Store().NewSectionName() != before;
        EXPECT_EQ(saved, c.saved) << c.radio << " " << c.active;
        EXPECT_EQ(Messages(), c.saved ? QStringList()
                                      : QStringList{QStringLiteral("Incorrect time: ") + kReversed})
            << c.radio;
    }
}

// The pickers show whole seconds; the default times carry a hidden fraction of one, which
// stepping a picker keeps.
TEST_F(AlarmEditorTest, ActivePeriodBoundsEqualToTheSecondAreRefused)
{
    OpenNew([&] {
        Get<QRadioButton>("rbHourly").click();
        Get<QCheckBox>("chbActiveTime").click();
        // dtBefore starts at 22:00:00.562. Thirteen hours down gives 09:00:00.562, equal to
        // dtAfter's 09:00:00.562, so the bounds match to the second and to the hidden fraction.
        auto& before = Get<QTimeEdit>("dtBefore");
        before.setCurrentSection(QDateTimeEdit::HourSection);
        before.stepBy(-13);
        ASSERT_EQ(before.time().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("09:00:00"));
        EXPECT_EQ(Get<QTimeEdit>("dtAfter").time().toString(QStringLiteral("HH:mm:ss")),
                  QStringLiteral("09:00:00"));
        Ok();
        EXPECT_TRUE(m_editor->isVisible());
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Incorrect time: ") + kReversed});
        before.setCurrentSection(QDateTimeEdit::SecondSection);
        // One second up gives 09:00:01.562, after the start, and OK is accepted.
        before.stepBy(1);
        Ok();
        EXPECT_FALSE(m_editor->isVisible());
    });
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_TRUE(m_file->SectionExists(QStringLiteral("Alarm1")));
}

TEST_F(AlarmEditorTest, DailyWithoutAWeekdayIsRefused)
{
    OpenNew([&] {
        Get<QRadioButton>("rbDaily").click();
        // A new daily alarm starts with every day checked, so clicking all seven clears them.
        for (const char* day :
             {"chbSun", "chbMon", "chbTue", "chbWed", "chbThu", "chbFri", "chbSat"})
            Get<QCheckBox>(day).click();
        Ok();
        EXPECT_TRUE(m_editor->isVisible());
        Get<QCheckBox>("chbWed").click();
        Ok();
    });
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Кварвел: ") + kNoWeekday});
    // The week string starts on Sunday, so Wednesday is the fourth character.
    EXPECT_EQ(Stored(1, "Weeks"), QStringLiteral("0001000"));
    // Thursday plus six days is the next Wednesday, at the proposed 10:38.
    EXPECT_NEAR(StoredDateTime(1), At(kThursday + 6, 10, 38), kSecond / 1000) << "next Wednesday";
}

TEST_F(AlarmEditorTest, DayAndMonthThatNeverMeetAreRefused)
{
    OpenNew([&] {
        Get<QRadioButton>("rbAnnualy").click();
        // 31 April never exists, so the alarm could never ring; it is refused, with the caption
        // "Неверная дата".
        Get<QSpinBox>("sedAnnualy").setValue(31);
        Get<QComboBox>("cbAnnualy").setCurrentIndex(3); // April
        Ok();
        EXPECT_TRUE(m_editor->isVisible());
    });
    EXPECT_EQ(Messages(), QStringList{QStringLiteral(
                              "Неверная дата: Такой будильник никогда не сработает: в этом месяце "
                              "нет такого дня. Проверьте день и месяц.")});
    // Nothing is stored for a refused alarm.
    EXPECT_FALSE(m_file->SectionExists(QStringLiteral("Alarm1")));
}

// --- Quick time menu -------------------------------------------------------------------------

TEST_F(AlarmEditorTest, QuickTimeMenuMovesTheWorkingDateTime)
{
    struct Case
    {
        double now;
        QStringList items;
        QDate date;
        QTime time;
    };
    // "Add" items move the time already shown: 10:38 plus 18 h twice is Friday 22:38. "In" items
    // count from now, seconds included, and reset the date: 23:58:20 plus 5 min is 00:03:20 on
    // Friday, and 18 h added then "In 1 hour" is 11:37:40 on Thursday. "At" items set the time and
    // keep the date, even when that time is already past.
    const Case cases[] = {
        {At(kThursday, 23, 58, 20), {"spmInMin5"}, QDate(2026, 12, 11), QTime(0, 3, 20)},
        {At(kThursday, 10, 37, 40), {"spmAddH18", "spmAddH18"}, QDate(2026, 12, 11), QTime(22, 38)},
        {At(kThursday, 10, 37, 40),
         {"spmAddMin55", "spmAddMin5"},
         QDate(2026, 12, 10),
         QTime(11, 38)},
        {At(kThursday, 10, 37, 40),
         {"spmAddH18", "spmInH1"},
         QDate(2026, 12, 10),
         QTime(11, 37, 40)},
        {At(kThursday, 22, 10, 0), {"spmAt0300"}, QDate(2026, 12, 10), QTime(3, 0)},
        {At(kThursday, 22, 10, 0), {"spmAddH3", "spmAt2300"}, QDate(2026, 12, 11), QTime(23, 0)},
    };
    for (const Case& c : cases) {
        m_clock.Set(c.now);
        OpenNew([&] {
            for (const QString& item : c.items) {
                // Found by object name anywhere under the editor, whichever submenu holds the
                // action.
                auto* action = m_editor->findChild<QAction*>(item);
                ASSERT_NE(action, nullptr) << item.toStdString();
                action->trigger();
            }
            EXPECT_EQ(Get<QDateEdit>("dtOnceDate").date(), c.date)
                << c.items.join(',').toStdString();
            EXPECT_EQ(Get<QTimeEdit>("dtTime").time(), c.time) << c.items.join(',').toStdString();
        });
    }
}

TEST_F(AlarmEditorTest, QuickTimeMenuClosesWithTheChoice)
{
    OpenNew([&] {
        // The tool button opens pmAt. The submenu opens only after a click on its entry, so the
        // test waits up to two seconds for it.
        Get<QToolButton>("bAt").click();
        auto* pmAt = m_editor->findChild<QMenu*>(QStringLiteral("pmAt"));
        ASSERT_NE(pmAt, nullptr);
        ASSERT_TRUE(pmAt->isVisible());
        auto& add = Get<ColumnMenu>("Add1");
        QTest::mouseClick(pmAt, Qt::LeftButton, {},
                          pmAt->actionGeometry(add.menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return add.isVisible(); }, 2000));
        // Items are clicked through their buttons in the column menu, not through the action. The
        // proposed 10:38 plus 18 h gives 04:38.
        QTest::mouseClick(add.ItemButton(add.findChild<QAction*>(QStringLiteral("spmAddH18"))),
                          Qt::LeftButton);
        EXPECT_EQ(Get<QTimeEdit>("dtTime").time(), QTime(4, 38)) << "the choice was made";
        EXPECT_FALSE(add.isVisible());
        EXPECT_FALSE(pmAt->isVisible()) << "the menu it was chosen from closes with it";
    });
}

TEST_F(AlarmEditorTest, QuickTimeMenuHasItsSubmenusInColumns)
{
    struct Case
    {
        const char* menu;
        QString title;
        int items;
        const char* firstOfSecondColumn;
    };
    // Items are matched by the "spm" prefix of their names. The named item is the first of column
    // 1, the second column; for "At", 00:00 to 11:00 fill the first column.
    for (const Case& c : {Case{"Add1", QStringLiteral("Add"), 14, "spmAddH1"},
                          Case{"In1", QStringLiteral("In"), 14, "spmInH1"},
                          Case{"At1", QStringLiteral("At"), 24, "spmAt1200"}}) {
        auto& menu = Get<ColumnMenu>(c.menu);
        EXPECT_EQ(menu.title(), c.title);
        const QList<QAction*> items = menu.findChildren<QAction*>(QRegularExpression("^spm"));
        EXPECT_EQ(items.size(), c.items) << c.menu;
        auto* second = menu.findChild<QAction*>(QLatin1String(c.firstOfSecondColumn));
        ASSERT_NE(second, nullptr) << c.firstOfSecondColumn;
        EXPECT_EQ(menu.ColumnOf(second), 1) << c.firstOfSecondColumn;
    }
    // These item texts are in English even with the Russian locale set.
    EXPECT_EQ(m_editor->findChild<QAction*>("spmInH18")->text(), QStringLiteral("18 hours"));
    EXPECT_EQ(m_editor->findChild<QAction*>("spmAt0700")->text(), QStringLiteral("07:00"));
}

// --- Icon ------------------------------------------------------------------------------------

TEST_F(AlarmEditorTest, IconMenuHasThirtyThreeIconsInThreeColumns)
{
    auto& menu = Get<ColumnMenu>("pmIcons");
    // With eleven icons to a column, tags 0 to 10 go in column 0, 11 to 21 in column 1 and 22 to
    // 32 in column 2. The first four tags have no text; the others have a single blank.
    for (int tag = 0; tag < 33; ++tag) {
        auto* item = menu.findChild<QAction*>(QStringLiteral("pmIcon%1").arg(tag));
        ASSERT_NE(item, nullptr) << tag;
        EXPECT_EQ(item->data().toInt(), tag);
        EXPECT_EQ(menu.ColumnOf(item), tag / 11) << tag;
        EXPECT_EQ(item->text(), tag < 4 ? QString() : QStringLiteral(" ")) << tag;
        EXPECT_FALSE(item->icon().isNull()) << tag;
    }
    OpenNew([&] {
        // Triggering the action is enough to change the shown icon. Its top-left pixel is white,
        // and the icon must differ from default icon 5.
        menu.findChild<QAction*>(QStringLiteral("pmIcon17"))->trigger();
        const QImage shown = Get<QLabel>("imgIcon").pixmap().toImage();
        EXPECT_EQ(shown.size(), QSize(32, 32));
        EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::white)) << "drawn on white";
        EXPECT_NE(shown, m_editor->ImageList()[5].toImage().convertToFormat(shown.format()));
        Ok();
    });
    EXPECT_EQ(Stored(1, "Icon"), QStringLiteral("17"));
}

TEST_F(AlarmEditorTest, DropDownArrowSinksWhilePressed)
{
    OpenNew([&] {
        auto& arrow = Get<QLabel>("imgDropDown");
        const QPoint home = arrow.pos();
        // The arrow sits one pixel below the icon's bottom-left corner.
        EXPECT_EQ(home, Get<QLabel>("imgIcon").geometry().bottomLeft() + QPoint(0, 1));
        QTest::mousePress(&arrow, Qt::LeftButton);
        // While pressed it moves one pixel right and one down, and returns on release.
        EXPECT_EQ(arrow.pos(), home + QPoint(1, 1));
        QTest::mouseRelease(&arrow, Qt::LeftButton);
        EXPECT_EQ(arrow.pos(), home);
        auto& menu = Get<ColumnMenu>("pmIcons");
        // Releasing the arrow opens the icon menu, which is closed before the editor is.
        EXPECT_TRUE(menu.isVisible());
        menu.close();
    });
}

// --- Groups ----------------------------------------------------------------------------------

TEST_F(AlarmEditorTest, CaptionPanelClickTogglesItsBoxAndGroup)
{
    struct Case
    {
        const char* panel;
        const char* box;
        const char* member;
    };
    OpenNew([&] {
        // A click on a caption panel away from its check box, at x = 300, toggles that box; the
        // listed member control's enabled state follows the box.
        for (const Case& c : {Case{"grpnAlarm", "chbAlarm", "rbDaily"},
                              Case{"grpnMessage", "chbMessage", "mmMessage"},
                              Case{"grpnSound", "chbSound", "lvSound"},
                              Case{"grpnActions", "chbActions", "cbWinStyle"}}) {
            auto& box = Get<QCheckBox>(c.box);
            const bool before = box.isChecked();
            QTest::mouseClick(&Get<QWidget>(c.panel), Qt::LeftButton, {}, QPoint(300, 10));
            EXPECT_NE(box.isChecked(), before) << c.panel;
            EXPECT_EQ(Get<QWidget>(c.member).isEnabled(), box.isChecked()) << c.member;
        }
    });
}

TEST_F(AlarmEditorTest, SoundOffLeavesTheFadeInToItsOwnBox)
{
    OpenNew([&] {
        // Sound on and its own volume on enable both sliders; then sound off disables only the
        // volume side.
        Get<QCheckBox>("chbSound").click();
        Get<QCheckBox>("chbCustVol").click();
        EXPECT_TRUE(Get<QSlider>("trbVolume").isEnabled());
        EXPECT_TRUE(Get<QSlider>("trbFadeIn").isEnabled());
        Get<QCheckBox>("chbSound").click();
        EXPECT_FALSE(Get<QSlider>("trbVolume").isEnabled());
        EXPECT_FALSE(Get<QLabel>("lbVolume").isEnabled());
        EXPECT_TRUE(Get<QSlider>("trbFadeIn").isEnabled());
        EXPECT_TRUE(Get<QLabel>("lbFadeIn").isEnabled());
        // The own-volume box itself is disabled with the sound, while the fade-in keeps its own
        // state.
        EXPECT_FALSE(Get<QCheckBox>("chbCustVol").isEnabled());
    });
}

TEST_F(AlarmEditorTest, ActiveTimesFollowBothBoxes)
{
    OpenNew([&] {
        Get<QRadioButton>("rbHourly").click();
        // The active time pickers need both the period box and the alarm box. With the alarm off,
        // the period box is disabled too.
        Get<QCheckBox>("chbActiveTime").click();
        EXPECT_TRUE(Get<QTimeEdit>("dtBefore").isEnabled());
        Get<QCheckBox>("chbAlarm").click();
        EXPECT_FALSE(Get<QTimeEdit>("dtBefore").isEnabled());
        EXPECT_FALSE(Get<QCheckBox>("chbActiveTime").isEnabled());
        Get<QCheckBox>("chbAlarm").click();
        EXPECT_TRUE(Get<QTimeEdit>("dtBefore").isEnabled());
    });
}

// --- Stored keys of each recurrence ----------------------------------------------------------

TEST_F(AlarmEditorTest, EachRecurrenceStoresWhatItsRulesSay)
{
    // At Thursday 10:00 every case's first due moment below can be worked out from this moment.
    m_clock.Set(At(kThursday, 10, 0));
    struct Case
    {
        const char* radio;
        std::function<void()> setUp;
        QTime time;
        // Keys that differ from the untouched defaults below.
        std::map<QString, QString> keys;
        double dateTime;
    };
    // Hourly at minute 15 is due at 10:15 today, ignoring the picker's 07:00. Of the days left on,
    // Monday and Friday ("0100010"), Friday is next. Index 1 is Monday, Week "2", four days on. 31
    // December exists this month. 29 February next falls in 2028, and every 90 minutes from 10:00
    // is 11:30.
    const std::vector<Case> cases = {
        {"rbOnce",
         [&] { Get<QDateEdit>("dtOnceDate").setDate(QDate(2026, 12, 24)); },
         QTime(18, 30),
         {{"Type", "Once"}},
         At(EncodeDate(2026, 12, 24), 18, 30)},
        {"rbHourly",
         [&] { Get<QSpinBox>("sedHourly").setValue(15); },
         QTime(7, 0),
         {{"Type", "Hourly"}, {"Min", "15"}},
         At(kThursday, 10, 15)},
        {"rbDaily",
         [&] {
             for (const char* day : {"chbSun", "chbTue", "chbWed", "chbThu", "chbSat"})
                 Get<QCheckBox>(day).click();
         },
         QTime(7, 0),
         {{"Type", "Daily"}, {"Weeks", "0100010"}},
         At(kThursday + 1, 7, 0)},
        {"rbWeekly",
         [&] { Get<QComboBox>("cbWeekly").setCurrentIndex(1); },
         QTime(8, 0),
         {{"Type", "Weekly"}, {"Week", "2"}},
         At(kThursday + 4, 8, 0)},
        {"rbMonthly",
         [&] { Get<QSpinBox>("sedMonthly").setValue(31); },
         QTime(9, 0),
         {{"Type", "Monthly"}, {"DayOfMonth", "31"}},
         At(EncodeDate(2026, 12, 31), 9, 0)},
        {"rbAnnualy",
         [&] {
             Get<QSpinBox>("sedAnnualy").setValue(29);
             Get<QComboBox>("cbAnnualy").setCurrentIndex(1);
         },
         QTime(6, 0),
         {{"Type", "Annualy"}, {"Day", "29"}, {"Month", "2"}},
         At(EncodeDate(2028, 2, 29), 6, 0)},
        {"rbRegular",
         [&] { Get<QSpinBox>("sedRegular").setValue(90); },
         QTime(7, 0),
         {{"Type", "Regular"}, {"Min", "90"}},
         At(kThursday, 11, 30)},
    };
    const QStringList order = {
        "DateTime",   "AfterTime",  "BeforeTime",  "Type",         "Weeks",      "Message",
        "SoundFile",  "OpenFile",   "ParamFile",   "ShutDown",     "id",         "Week",
        "DayOfMonth", "Day",        "Month",       "Min",          "Icon",       "WindowStyle",
        "SoundPause", "SoundTimes", "SoundVolume", "SoundFadeIn",  "Enabled",    "MessageEn",
        "SoundEn",    "SoundLoop",  "SoundChimes", "SoundCustVol", "OpenfileEn", "ShutdownEn",
        "ForceClose", "AutoDelete", "ActiveTime"}; // WakeUp only when set
    // Each case stores a new alarm in the same file, so ids run 1, 2, 3 in case order.
    int id = 0;
    for (const Case& c : cases) {
        ++id;
        OpenNew([&] {
            Get<QRadioButton>(c.radio).click();
            Get<QTimeEdit>("dtTime").setTime(c.time);
            c.setUp();
            Ok();
        });
        // What a new alarm stores when only its recurrence controls are touched; each case then
        // overrides the keys it changes.
        std::map<QString, QString> expected = {{"AfterTime", "0,3750065046"},
                                               {"BeforeTime", "0,9166731713"},
                                               {"Weeks", ""},
                                               {"Message", "Не забыть о"},
                                               {"SoundFile", ""},
                                               {"OpenFile", ""},
                                               {"ParamFile", ""},
                                               {"ShutDown", "shutdown"},
                                               {"id", QString::number(id)},
                                               {"Week", "0"},
                                               {"DayOfMonth", "0"},
                                               {"Day", "0"},
                                               {"Month", "0"},
                                               {"Min", "0"},
                                               {"Icon", "5"},
                                               {"WindowStyle", "0"},
                                               {"SoundPause", "1"},
                                               {"SoundTimes", "1"},
                                               {"SoundVolume", "100"},
                                               {"SoundFadeIn", "0"},
                                               {"Enabled", "1"},
                                               {"MessageEn", "1"},
                                               {"SoundEn", "0"},
                                               {"SoundLoop", "0"},
                                               {"SoundChimes", "0"},
                                               {"SoundCustVol", "0"},
                                               {"OpenfileEn", "0"},
                                               {"ShutdownEn", "0"},
                                               {"ForceClose", "0"},
                                               {"AutoDelete", "0"},
                                               {"ActiveTime", "0"}};
        for (const auto& [key, value] : c.keys)
            expected[key] = value;
        const QString section = QStringLiteral("Alarm%1").arg(id);
        // The exact key order is checked, so no snooze key (RDateTime) is written for a new alarm.
        EXPECT_EQ(m_file->KeyNames(section), order) << c.radio << ": no snooze key, this order";
        for (const auto& [key, value] : expected)
            EXPECT_EQ(Stored(id, key.toLatin1().constData()), value)
                << c.radio << " " << key.toStdString();
        EXPECT_NEAR(StoredDateTime(id), c.dateTime, kSecond / 1000) << c.radio;
    }
    EXPECT_TRUE(Messages().isEmpty());
}

// --- Editing existing alarms -----------------------------------------------------------------

TEST_F(AlarmEditorTest, EditedAlarmIsSavedEnabledAndKeepsItsSnooze)
{
    AlarmRecord rec = HourlyRecord();
    rec.Enabled = false;
    const int id = AddStored(rec);
    // Snoozing writes RDateTime, which the edit must leave as it was.
    m_engine->PostponeAlarm(id, 10, false);
    const QString snooze = Stored(id, "RDateTime");
    ASSERT_NE(snooze, QStringLiteral("<missing>"));
    // The editor shows the alarm enabled although it is stored disabled, so OK stores it enabled.
    Open(false, id, [&] {
        EXPECT_TRUE(Get<QRadioButton>("rbHourly").isChecked());
        EXPECT_TRUE(Get<QCheckBox>("chbAlarm").isChecked());
        Ok();
    });
    EXPECT_EQ(Stored(id, "Enabled"), QStringLiteral("1"));
    EXPECT_EQ(Stored(id, "RDateTime"), snooze);
    EXPECT_EQ(m_engine->ReadAlarm(id).Message, QStringLiteral("чай"));
    // The edit rewrote Alarm<id> in place rather than adding a new section.
    EXPECT_FALSE(m_file->SectionExists(QStringLiteral("Alarm%1").arg(id + 1)));
}

TEST_F(AlarmEditorTest, GoneSoundFallsBackToTheProgramsFirstSound)
{
    AlarmRecord rec = HourlyRecord();
    rec.SoundEn = true;
    // The file's folder does not exist, so the editor falls back to the program's sound folder and
    // the first sound in its sorted list, Bell.wav.
    rec.SoundFile = m_dir.filePath(QStringLiteral("gone/Horn.wav"));
    const int id = AddStored(rec);
    Open(false, id, [&] {
        EXPECT_EQ(Get<QLineEdit>("edPathSound").text(), m_sounds);
        const QList<QListWidgetItem*> selected = Get<QListWidget>("lvSound").selectedItems();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.first()->text(), QStringLiteral("Bell.wav"));
        Ok();
    });
    // The fallback is what gets stored, replacing the lost path.
    EXPECT_EQ(Stored(id, "SoundFile"), m_sounds + QStringLiteral("Bell.wav"));
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(AlarmEditorTest, SoundBoxWithoutAChosenSoundStoresNoFile)
{
    OpenNew([&] {
        Get<QCheckBox>("chbSound").click();
        Ok();
    });
    // The sound box can be on with no sound chosen; SoundFile is then stored empty.
    EXPECT_EQ(Stored(1, "SoundEn"), QStringLiteral("1"));
    EXPECT_EQ(Stored(1, "SoundFile"), QString());
}

TEST_F(AlarmEditorTest, CancelStoresNothingAndStopsThePreview)
{
    OpenNew([&] {
        Get<QCheckBox>("chbSound").click();
        // Row 0 is Bell.wav; the preview must be playing before cancelling to show that Cancel
        // stops it.
        Get<QListWidget>("lvSound").setCurrentRow(0);
        Get<QToolButton>("bPlay").click();
        EXPECT_EQ(m_player.CurrentMode(), MediaPlayer::Mode::Playing);
        Get<QPushButton>("bCancel").click();
    });
    EXPECT_EQ(m_player.CurrentMode(), MediaPlayer::Mode::Idle);
    EXPECT_TRUE(m_file->SectionNames().isEmpty());
}

TEST_F(AlarmEditorTest, OpeningAgainWhileOpenKeepsTheInput)
{
    const int id = AddStored(HourlyRecord());
    OpenNew([&] {
        Get<QPlainTextEdit>("mmMessage").setPlainText(QStringLiteral("наполовину"));
        // Asked to edit another alarm while a new one is being entered, the editor stays on its
        // current input and recurrence.
        m_editor->EditAlarm(false, id);
        EXPECT_TRUE(m_editor->isVisible());
        EXPECT_EQ(Get<QPlainTextEdit>("mmMessage").toPlainText(), QStringLiteral("наполовину"));
        EXPECT_TRUE(Get<QRadioButton>("rbOnce").isChecked());
        Get<QTimeEdit>("dtTime").setTime(QTime(12, 0));
        Ok();
    });
    // The file already held `id`, so the new alarm became id + 1 and the stored one kept its
    // message.
    EXPECT_EQ(m_engine->ReadAlarm(id + 1).Message, QStringLiteral("наполовину"))
        << "saved as the new alarm it was";
    EXPECT_EQ(m_engine->ReadAlarm(id).Message, QStringLiteral("чай"));
}

// --- Sound tab -------------------------------------------------------------------------------

TEST_F(AlarmEditorTest, SoundFolderListsOnlyItsSoundFilesByName)
{
    const QString folder = m_dir.filePath(QStringLiteral("my sounds"));
    // A folder named like a sound file must not be listed.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/folder.wav")));
    // Extensions match regardless of case, and only .wav and .mp3 files are listed; "mp3" has no
    // extension and "x.wav.txt" ends in .txt.
    for (const char* name :
         {"banjo.wav", "Bugle.mp3", "Alarm.WAV", "chime.Mp3", "notes.txt", "x.wav.txt", "mp3"})
        Touch(folder + QLatin1Char('/') + QString::fromUtf8(name));
    OpenNew([&] {
        Get<QCheckBox>("chbSound").click();
        // Each chooser call takes the next name: an empty one, as if cancelled, then a folder that
        // does not exist, then the real one. Neither of the first two changes the shown folder.
        m_dialogs.fileNames = {QString(), m_dir.filePath(QStringLiteral("nowhere")), folder};
        for (int i = 0; i < 2; ++i) {
            Get<QToolButton>("bOpenSound").click();
            EXPECT_EQ(Get<QLineEdit>("edPathSound").text(), m_sounds) << "cancel, then no folder";
        }
        Get<QToolButton>("bOpenSound").click();
        // The shown folder ends in a separator, as the program's sound folder does.
        EXPECT_EQ(Get<QLineEdit>("edPathSound").text(), folder + QLatin1Char('/'));
        QStringList listed;
        for (int i = 0; i < Get<QListWidget>("lvSound").count(); ++i)
            listed << Get<QListWidget>("lvSound").item(i)->text();
        EXPECT_EQ(listed, (QStringList{"Alarm.WAV", "banjo.wav", "Bugle.mp3", "chime.Mp3"}))
            << "by the locale's collation, not by character codes";
    });
    ASSERT_EQ(m_dialogs.shown.size(), 3);
    EXPECT_EQ(m_dialogs.shown.first().kind, QStringLiteral("folder"));
    EXPECT_EQ(m_dialogs.shown.first().text, m_sounds) << "the chooser starts in the shown folder";
}

TEST_F(AlarmEditorTest, PreviewPlaysOnceAtTheChosenVolume)
{
    struct Case
    {
        bool ownVolume;
        quint32 volume;
    };
    // Without its own volume the player's volume is left at full, 0xFFFFFFFF. With its own volume
    // at 40 %, 0.4 × 0xFFFFFFFF = 0x66666666.
    for (const Case& c : {Case{false, 0xFFFFFFFFu}, Case{true, 0x66666666u}}) {
        m_player.SetVolume(0xFFFFFFFFu);
        // The player is reset for each case, since it outlives the editor's windows.
        m_player.played.clear();
        OpenNew([&] {
            Get<QCheckBox>("chbSound").click();
            Get<QToolButton>("bPlay").click();
            EXPECT_TRUE(m_player.played.isEmpty()) << "nothing chosen, nothing played";
            if (c.ownVolume)
                Get<QCheckBox>("chbCustVol").click();
            Get<QSlider>("trbVolume").setValue(40);
            // Row 2 is Rising.mp3 in the sorted list of the three program sounds.
            Get<QListWidget>("lvSound").setCurrentRow(2);
            Get<QToolButton>("bPlay").click();
            EXPECT_EQ(m_player.played, QStringList{m_sounds + QStringLiteral("Rising.mp3")});
            EXPECT_EQ(m_player.Volume(), c.volume);
            // The fake reports the end of playback, and a short wait gives the editor time to
            // start it again if it were going to; it must not.
            m_player.Finish();
            QTest::qWait(150);
            EXPECT_EQ(m_player.played.size(), 1) << "the preview plays once";
            // A second preview, stopped at once, leaves the player idle.
            Get<QToolButton>("bPlay").click();
            Get<QToolButton>("bStop").click();
            EXPECT_EQ(m_player.CurrentMode(), MediaPlayer::Mode::Idle);
        });
    }
}

TEST_F(AlarmEditorTest, VolumeLabelsFollowBothTrackBars)
{
    OpenNew([&] {
        Get<QSlider>("trbVolume").setValue(55);
        Get<QSlider>("trbFadeIn").setValue(7);
        EXPECT_EQ(Get<QLabel>("lbVolume").text(), QStringLiteral("Громкость: 55%"));
        EXPECT_EQ(Get<QLabel>("lbFadeIn").text(), QStringLiteral("Возрастание: 7 сек."));
        Get<QSlider>("trbFadeIn").setValue(0);
        // At zero the fade-in label still shows the number rather than a different text.
        EXPECT_EQ(Get<QLabel>("lbFadeIn").text(), QStringLiteral("Возрастание: 0 сек."));
        EXPECT_EQ(Get<QLabel>("lbVolume").text(), QStringLiteral("Громкость: 55%"));
    });
}

// --- Action tab ------------------------------------------------------------------------------

TEST_F(AlarmEditorTest, ActionTabChoosesFileAndPanel)
{
    OpenNew([&] {
        // The action page is shown first, so that the panels' isVisible checks are not made on a
        // hidden page.
        Get<QTabWidget>("PageControl1").setCurrentIndex(2);
        Get<QCheckBox>("chbActions").click();
        // The first chooser call is cancelled and leaves the name empty; the second fills it.
        m_dialogs.fileNames = {QString(), QStringLiteral("/opt/my tools/run.sh")};
        Get<QToolButton>("bOpenFile").click();
        EXPECT_EQ(Get<QLineEdit>("edFileName").text(), QString());
        Get<QToolButton>("bOpenFile").click();
        EXPECT_EQ(Get<QLineEdit>("edFileName").text(), QStringLiteral("/opt/my tools/run.sh"));
        Get<QRadioButton>("rbShutdown").click();
        EXPECT_EQ(Get<GradientPanel>("grpnAppDoc").Caption(),
                  QStringLiteral("Выключение компьютера"));
        EXPECT_TRUE(Get<QWidget>("pnShutdown").isVisible());
        EXPECT_FALSE(Get<QWidget>("pnOpenApp").isVisible());
        Get<QRadioButton>("rbAcHibernate").click();
        Ok();
    });
    // Choosing shutdown stores ShutdownEn on and OpenfileEn off, while the file name stays stored
    // as entered.
    EXPECT_EQ(Stored(1, "ShutdownEn"), QStringLiteral("1"));
    EXPECT_EQ(Stored(1, "OpenfileEn"), QStringLiteral("0"));
    EXPECT_EQ(Stored(1, "ShutDown"), QStringLiteral("hibernate"));
    EXPECT_EQ(Stored(1, "OpenFile"), QStringLiteral("/opt/my tools/run.sh"));
}

// --- The engine while the editor is open, and a full round trip -----------------------------

TEST_F(AlarmEditorTest, AlarmComesDueWhileTheEditorIsOpen)
{
    AlarmRecord rec = HourlyRecord();
    rec.Enabled = true;
    // The engine sleeps until the moment, a second ahead; its timer, run at that moment, wakes
    // it while the editor is open.
    m_clock.Set(At(kThursday, 10, 59, 59));
    const int id = AddStored(rec);
    OpenNew([&] {
        // Running the engine's check while the editor is open fires the alarm and leaves the
        // window shown.
        EngineTimers(*m_engine, m_clock).RunCheck();
        EXPECT_FALSE(m_fired.empty());
        EXPECT_TRUE(m_editor->isVisible());
    });
    // Exactly one alarm fired, and it is the one stored.
    ASSERT_EQ(m_fired.size(), 1u);
    EXPECT_EQ(m_fired.front().id, id);
}

TEST_F(AlarmEditorTest, RoundTripThroughTheFileLosesNothing)
{
    const QString folder = m_dir.filePath(QStringLiteral("мои звуки"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A folder and file names in Cyrillic and with blanks, to see paths survive the file
    // unchanged.
    const QString sound = folder + QStringLiteral("/Звонок 2.wav");
    Touch(folder + QStringLiteral("/Звонок 1.wav"));
    Touch(sound);
    const QString message = QStringLiteral("Позвонить маме\nКупить хлеб\nЗабрать #посылку");
    const auto fill = [&] {
        // Daily starts with every day on; clicking Saturday leaves Sunday to Friday, stored as
        // "1111110".
        Get<QRadioButton>("rbDaily").click();
        Get<QCheckBox>("chbSat").click();
        Get<QTimeEdit>("dtTime").setTime(QTime(10, 45));
        Get<QPlainTextEdit>("mmMessage").setPlainText(message);
        m_editor->findChild<QAction*>(QStringLiteral("pmIcon21"))->trigger();
        Get<QCheckBox>("chbSound").click();
        m_dialogs.fileNames = {folder};
        Get<QToolButton>("bOpenSound").click();
        // Row 1 is "Звонок 2.wav", the second in sorted order.
        Get<QListWidget>("lvSound").setCurrentRow(1);
        Get<QRadioButton>("rbRepeatChimes").click();
        Get<QSpinBox>("sedRepeat").setValue(4);
        Get<QSpinBox>("sedRepeatPause").setValue(7);
        Get<QCheckBox>("chbCustVol").click();
        Get<QSlider>("trbVolume").setValue(42);
        Get<QSlider>("trbFadeIn").setValue(12);
        Get<QCheckBox>("chbActions").click();
        Get<QLineEdit>("edFileName").setText(QStringLiteral("/opt/my app/run me.sh"));
        Get<QLineEdit>("edParam").setText(QStringLiteral("--name \"a b\""));
        Get<QComboBox>("cbWinStyle").setCurrentIndex(2);
        Get<QCheckBox>("chbForceClose").click();
        // The auto-delete box is clicked although daily hides it; its value is stored all the
        // same.
        Get<QCheckBox>("chbAutoDelete").click();
    };
    // Stored a second ahead of its moment, which the engine sleeps until; its timer then runs
    // at that moment.
    m_clock.Set(At(kThursday, 10, 44, 59));
    OpenNew([&] {
        fill();
        Ok();
    });
    ASSERT_TRUE(Messages().isEmpty()) << Messages().join('|').toStdString();
    const AlarmRecord saved = m_engine->ReadAlarm(1);
    // In the file each line break is stored as "#13", while the "#" in "#посылку" stays as
    // written.
    EXPECT_EQ(Stored(1, "Message"),
              QStringLiteral("Позвонить маме#13Купить хлеб#13Забрать #посылку"));
    // Read back through the engine, each break becomes CR LF; the editor shows plain LF again
    // below.
    EXPECT_EQ(saved.Message, QString(message).replace(QLatin1String("\n"), QLatin1String("\r\n")));
    EXPECT_EQ(saved.SoundFile, sound);
    EXPECT_NEAR(saved.DateTime, At(kThursday, 10, 45), kSecond / 1000);

    // Run at 10:44:59, a second before the alarm is due, the check fires it, as in
    // AlarmComesDueWhileTheEditorIsOpen.
    EngineTimers(*m_engine, m_clock).RunCheck();
    ASSERT_FALSE(m_fired.empty());
    EXPECT_EQ(m_fired.front().Message, saved.Message);
    EXPECT_EQ(m_fired.front().SoundFile, sound);
    const AlarmRecord fired = m_engine->ReadAlarm(1);
    // After ringing, a daily alarm moves on to the same time the next day.
    EXPECT_NEAR(fired.DateTime, At(kThursday + 1, 10, 45), kSecond / 1000);

    // Reopening shows everything as entered: the message with LF breaks, the chosen folder and
    // file, and Saturday off.
    Open(false, 1, [&] {
        EXPECT_EQ(Get<QPlainTextEdit>("mmMessage").toPlainText(), message);
        EXPECT_EQ(Get<QLineEdit>("edPathSound").text(), folder + QLatin1Char('/'));
        EXPECT_EQ(Get<QListWidget>("lvSound").selectedItems().value(0)->text(),
                  QStringLiteral("Звонок 2.wav"));
        EXPECT_TRUE(Get<QRadioButton>("rbDaily").isChecked());
        EXPECT_FALSE(Get<QCheckBox>("chbSat").isChecked());
        EXPECT_EQ(Get<QTimeEdit>("dtTime").time(), QTime(10, 45));
        Ok();
    });
    const AlarmRecord again = m_engine->ReadAlarm(1);
    AlarmRecord expected = fired;
    // Saving again without changes keeps the moment the engine moved the alarm to, rather than
    // proposing a new one.
    EXPECT_EQ(again.DateTime, expected.DateTime);
    // Every stored field as text; both day fractions go through FormatGeneral, so they compare in
    // the same locale-formatted form as the file.
    const auto fields = [](const AlarmRecord& r) {
        return QStringList{r.Type,
                           r.Weeks,
                           r.Message,
                           r.SoundFile,
                           r.OpenFile,
                           r.ParamFile,
                           r.ShutDown,
                           QString::number(r.Icon),
                           QString::number(r.WindowStyle),
                           QString::number(r.SoundPause),
                           QString::number(r.SoundTimes),
                           QString::number(r.SoundVolume),
                           QString::number(r.SoundFadeIn),
                           QString::number(r.Enabled),
                           QString::number(r.MessageEn),
                           QString::number(r.SoundEn),
                           QString::number(r.SoundLoop),
                           QString::number(r.SoundChimes),
                           QString::number(r.SoundCustVol),
                           QString::number(r.OpenfileEn),
                           QString::number(r.ShutdownEn),
                           QString::number(r.ForceClose),
                           QString::number(r.AutoDelete),
                           QString::number(r.ActiveTime),
                           FormatGeneral(r.AfterTime),
                           FormatGeneral(r.BeforeTime)};
    };
    EXPECT_EQ(fields(again), fields(saved));
    // ShutDown keeps its default "shutdown" because the shutdown action was not chosen; the
    // remaining values follow from the controls set in `fill`.
    EXPECT_EQ(fields(saved), (QStringList{"Daily",
                                          "1111110",
                                          saved.Message,
                                          sound,
                                          "/opt/my app/run me.sh",
                                          "--name \"a b\"",
                                          "shutdown",
                                          "21",
                                          "2",
                                          "7",
                                          "4",
                                          "42",
                                          "12",
                                          "1",
                                          "1",
                                          "1",
                                          "0",
                                          "1",
                                          "1",
                                          "1",
                                          "0",
                                          "1",
                                          "1",
                                          "0",
                                          "0,3750065046",
                                          "0,9166731713"}));
}

} // namespace
} // namespace quarvel

namespace quarvel {
namespace {

TEST_F(AlarmEditorTest, WakeUpIsStoredAndShownUnavailableWithItsReason)
{
    // The fake wake timer reports waking as available unless a test says otherwise.
    FakeWakeTimer& wake = m_wake;
    OpenNew([&] {
        QCheckBox& box = Get<QCheckBox>("chbWakeUp");
        EXPECT_EQ(box.text(), QStringLiteral("Разбудить &компьютер для этого будильника"));
        EXPECT_TRUE(box.isEnabled());
        EXPECT_FALSE(box.isChecked()) << "off for a new alarm";
        // With waking available there is no tooltip, and the "unavailable" label stays hidden.
        EXPECT_TRUE(box.toolTip().isEmpty());
        EXPECT_FALSE(Get<QLabel>("lbWakeUp").isVisible());
        box.click();
        Get<QTimeEdit>("dtTime").setTime(QTime(11, 30));
        Ok();
    });
    // WakeUp is written only once it is set, as the key order test notes.
    EXPECT_EQ(Stored(1, "WakeUp"), QStringLiteral("1"));
    EXPECT_TRUE(m_engine->ReadAlarm(1).WakeUp);

    // Without the privilege the choice stays as it was, shown unavailable with the reason.
    wake.available = false;
    wake.reason = QStringLiteral("Нет права CAP_WAKE_ALARM.");
    wake.remedy = QStringLiteral("sudo setcap cap_wake_alarm+ep /opt/quarvel-wake");
    Open(false, 1, [&] {
        QCheckBox& box = Get<QCheckBox>("chbWakeUp");
        EXPECT_FALSE(box.isEnabled());
        // The box keeps the stored choice even while it cannot be changed.
        EXPECT_TRUE(box.isChecked());
        EXPECT_TRUE(box.toolTip().contains(wake.reason)) << box.toolTip().toStdString();
        EXPECT_TRUE(box.toolTip().contains(wake.remedy)) << box.toolTip().toStdString();
        QLabel& label = Get<QLabel>("lbWakeUp");
        EXPECT_TRUE(label.isVisible());
        EXPECT_EQ(label.text(), QStringLiteral("(недоступно)"));
        EXPECT_TRUE(label.toolTip().contains(wake.reason));
        Ok();
    });
    // Saving while waking is unavailable keeps the stored choice.
    EXPECT_EQ(Stored(1, "WakeUp"), QStringLiteral("1"));

    wake.available = true;
    Open(false, 1, [&] {
        // Available again, the box can be cleared, and OK then stores "0".
        Get<QCheckBox>("chbWakeUp").click();
        Ok();
    });
    EXPECT_EQ(Stored(1, "WakeUp"), QStringLiteral("0"));
}

} // namespace
} // namespace quarvel
