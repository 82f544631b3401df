#include "base/DateTime.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "base/ValueText.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeSystemClockSetter.h"
#include "timesync/SyncPage.h"
#include "zones/ZonePage.h"

#include "PrintTo.h"
#include "unit/FakeSntpServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace quarvel;

namespace {

// ---- the synchronisation page -------------------------------------------------------------

class SyncPageTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString settings = dir.filePath(QStringLiteral("Quarvel.ini"));
    // Stands at the real time, so that the fake server's skew is the whole difference.
    FakeClock clock{FromQDateTime(QDateTime::currentDateTime())};
    FakeSntpServer server;
    SntpClient client{[this] { return ToQDateTime(clock.Now()).toMSecsSinceEpoch() * 1000; }};
    FakeSystemClockSetter setter;
    FakeDialogs dialogs;
    bool flag = false;
    TimeSync sync{client, setter, {[this] { flag = true; }, [this] { flag = false; }}};
    SyncPage page{sync, clock, settings};

    void SetUp() override
    {
        SetCurrentLocale(LocaleInfo::Russian());
        ASSERT_TRUE(server.IsListening());
        page.cbServer().setEditText(server.Server());
    }

    void Click(QPushButton& button)
    {
        ASSERT_TRUE(button.isEnabled());
        button.click();
        EXPECT_EQ(page.lbServerTime().text(), QStringLiteral("Сервер ") + server.Server());
        EXPECT_TRUE(page.lbDiff().text().isEmpty());
        EXPECT_FALSE(page.bGet().isEnabled()) << "one operation at a time";
        EXPECT_TRUE(RunEventsUntil([&] { return page.bGet().isEnabled(); }));
    }
    QString Stored(const char* key)
    {
        return IniFile(settings).ReadString(QStringLiteral("Options"), QString::fromLatin1(key),
                                            {});
    }
};

TEST_F(SyncPageTest, ControlsCarryTheirNamesAndTexts)
{
    for (const char* name : {"lbLocalTime", "lbServerTime", "lbDiff", "lbLastSync", "bGet",
                             "bUpdate", "cbServer", "cbEvery"})
        EXPECT_TRUE(page.findChild<QWidget*>(QLatin1String(name))) << name;
    EXPECT_EQ(page.bGet().text(), QStringLiteral("Получить время"));
    EXPECT_EQ(page.bUpdate().text(), QStringLiteral("Применить"));
    EXPECT_EQ(page.cbServer().itemText(0), QStringLiteral("pool.ntp.org"));
    EXPECT_EQ(page.cbServer().count(), 5);
    EXPECT_EQ(page.cbEvery().count(), 7);
    EXPECT_EQ(page.TimerSync.interval(), 65000);
    EXPECT_TRUE(page.TimerSync.isActive()) << "the schedule runs from the start";
    EXPECT_FALSE(page.TimerAtom.isActive());
    page.LoadSync(0, 0, 0, 0);
    EXPECT_EQ(page.lbLastSync().text(), QStringLiteral("Последняя удачная синхронизация: Never"));
    page.LoadSync(9, 7, 0, 0);
    EXPECT_EQ(page.ServerIndex(), -1);
    EXPECT_EQ(page.EveryIndex(), -1);
}

TEST_F(SyncPageTest, GetShowsTheServersTimeAndTheDifferenceWhichThenRunsOn)
{
    server.skewMicros = 1500000; // the computer is 1.5 s behind
    page.ShowSyncTab();
    EXPECT_TRUE(page.TimerAtom.isActive());
    Click(page.bGet());
    EXPECT_TRUE(page.lbDiff().text().startsWith(QStringLiteral("- 00:00:01.")))
        << page.lbDiff().text().toStdString();
    const double server = page.LastServerTime();
    EXPECT_NEAR(server, clock.Now() + 1.5 * kSecond, 0.05 * kSecond);
    EXPECT_EQ(page.lbServerTime().text(), DateTimeText(server));
    EXPECT_TRUE(setter.rightRequests.isEmpty()) << "getting sets nothing";

    clock.Advance(10 * kSecond);
    page.TimerAtomTimer();
    EXPECT_EQ(page.lbLocalTime().text(), DateTimeText(clock.Now()));
    EXPECT_EQ(page.lbServerTime().text(), DateTimeText(server + 10 * kSecond));
}

TEST_F(SyncPageTest, ASilentServerIsAnErrorAndLeavesNothingToShow)
{
    server.skewMicros = 1500000;
    Click(page.bGet());
    ASSERT_NE(page.LastServerTime(), 0);
    server.mangle = [](QByteArray& r) { r.clear(); };
    client.SetTimeoutMs(300);
    Click(page.bGet());
    EXPECT_EQ(page.lbDiff().text(), QStringLiteral("Ошибка получения времени"));
    EXPECT_TRUE(page.lbServerTime().text().isEmpty());
    EXPECT_EQ(page.LastServerTime(), 0);
    page.TimerAtomTimer();
    EXPECT_TRUE(page.lbServerTime().text().isEmpty());
}

// The page keeps its one text for a failure; why it failed is on standard error.
TEST_F(SyncPageTest, AFailureShowsOneTextAndItsReasonGoesToStandardError)
{
    client.SetTimeoutMs(300);
    server.mangle = [](QByteArray& r) { r.clear(); };
    for (const char* typed : {"", "no-such-host.invalid"}) {
        if (*typed)
            page.cbServer().setEditText(QLatin1String(typed));
        for (QPushButton* button : {&page.bGet(), &page.bUpdate()}) {
            testing::internal::CaptureStderr();
            button->click();
            EXPECT_TRUE(RunEventsUntil([&] { return page.bGet().isEnabled(); }));
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(page.lbDiff().text(), QStringLiteral("Ошибка получения времени"));
            const std::string reason = *typed ? "no-such-host.invalid: " : "no answer from ";
            EXPECT_NE(said.find(reason), std::string::npos) << said;
        }
    }
}

// "Применить" asks before moving the clock by more than 1000 s; the schedule never moves it
// that far, and says why on the page and once on standard error.
TEST_F(SyncPageTest, AServerFarOffIsSetOnlyOnTheUsersWord)
{
    constexpr qint64 kTenYears = 3652 * 86400 * Q_INT64_C(1000000);
    const QString tooFar = QStringLiteral("Разница больше 1000 с, не применено");
    page.SetDialogs(dialogs);
    server.skewMicros = kTenYears;

    page.LoadSync(0, 1, clock.Now() - kHour, 0);
    page.cbServer().setEditText(server.Server());
    testing::internal::CaptureStderr();
    page.TimerSyncTimer();
    EXPECT_TRUE(RunEventsUntil([&] { return page.bGet().isEnabled(); }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(page.lbDiff().text(), tooFar);
    EXPECT_TRUE(setter.times.isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "the schedule asks no one";
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("not set"), std::string::npos) << said;
    EXPECT_TRUE(Stored("LastSync").isEmpty());

    for (const auto answer : {Dialogs::Answer::No, Dialogs::Answer::Yes}) {
        dialogs.answers.push_back(answer);
        Click(page.bUpdate());
    }
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Кварвел"));
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Время на сервере: ") +
                                                 DateTimeText(clock.Now() + 3652).left(10)))
        << dialogs.shown[0].text.toStdString();
    ASSERT_EQ(setter.times.size(), 1) << "only the answer yes sets the clock";
    EXPECT_EQ(page.lbDiff().text(), QStringLiteral("Время синхронизировано"));
}

TEST_F(SyncPageTest, ApplySetsTheClockRecordsTheMomentAndStopsShowingAServerTime)
{
    server.skewMicros = 5000000;
    Click(page.bGet());
    Click(page.bUpdate());
    EXPECT_EQ(page.lbDiff().text(), QStringLiteral("Время синхронизировано"));
    EXPECT_TRUE(page.lbServerTime().text().isEmpty());
    EXPECT_EQ(setter.rightRequests, QList<bool>{true}) << "the user may be asked";
    ASSERT_EQ(setter.times.size(), 1);
    EXPECT_TRUE(flag) << "the clock-change notice will lower it";
    EXPECT_EQ(page.lbLastSync().text(),
              QStringLiteral("Последняя удачная синхронизация: ") + DateTimeText(clock.Now()));
    // The stored text keeps whole seconds.
    EXPECT_NEAR(ParseSettingsDateTime(Stored("LastSync")).value_or(0), clock.Now(), kSecond);
    page.TimerAtomTimer();
    EXPECT_TRUE(page.lbServerTime().text().isEmpty()) << "no server time after an apply";
}

TEST_F(SyncPageTest, FailedOrSystemKeptApplyRecordsNothing)
{
    setter.accept = false;
    Click(page.bUpdate());
    EXPECT_EQ(page.lbDiff().text(), QStringLiteral("Ошибка получения времени"));
    EXPECT_FALSE(flag) << "lowered again after the failed apply";

    setter.right = SystemClockSetter::Right::SystemSynchronises;
    Click(page.bUpdate());
    EXPECT_EQ(page.lbDiff().text(), QStringLiteral("Время синхронизируется системой"));
    EXPECT_TRUE(Stored("LastSync").isEmpty());
    EXPECT_EQ(page.lbLastSync().text(), QStringLiteral("Последняя удачная синхронизация: Never"));

    // Getting the time still shows the difference.
    server.skewMicros = -250000;
    Click(page.bGet());
    EXPECT_TRUE(page.lbDiff().text().startsWith(QStringLiteral("+ 00:00:00.2")))
        << page.lbDiff().text().toStdString();
}

TEST_F(SyncPageTest, TheScheduleSetsTheClockWithoutAskingTheUser)
{
    const double past = clock.Now() - 3;
    page.LoadSync(0, 0, past, 0);
    page.cbServer().setEditText(server.Server()); // typed over the chosen entry
    page.TimerSyncTimer();
    EXPECT_EQ(server.requests, 0) << "Никогда";
    EXPECT_TRUE(setter.rightRequests.isEmpty());

    page.cbEvery().setCurrentIndex(1);
    page.TimerSyncTimer();
    EXPECT_TRUE(RunEventsUntil([&] { return page.bGet().isEnabled(); }));
    EXPECT_EQ(setter.rightRequests, QList<bool>{false});
    EXPECT_EQ(setter.times.size(), 1);
    EXPECT_NEAR(page.NextSyncTime(), clock.Now() + kHour, 1e-9);
    EXPECT_NEAR(ParseSettingsDateTime(Stored("NextSync")).value_or(0), clock.Now() + kHour,
                kSecond);
    page.TimerSyncTimer();
    RunEventsUntil([&] { return page.bGet().isEnabled(); });
    EXPECT_EQ(setter.rightRequests.size(), 1) << "missed intervals are not caught up";

    // Without the right already granted the schedule fails, and the due time has moved on.
    setter.right = SystemClockSetter::Right::Refused;
    clock.Advance(kHour + kMinute);
    page.TimerSyncTimer();
    EXPECT_TRUE(RunEventsUntil([&] { return page.bGet().isEnabled(); }));
    EXPECT_EQ(page.lbDiff().text(), QStringLiteral("Ошибка получения времени"));
    EXPECT_EQ(setter.rightRequests, (QList<bool>{false, false}));
    EXPECT_NEAR(page.NextSyncTime(), clock.Now() + kHour, 1e-9);
}

// Most runs never show the page: the schedule runs without its controls, and they come up with
// what was loaded and what the schedule is doing.
TEST_F(SyncPageTest, TheScheduleRunsBeforeTheControlsAreMade)
{
    setter.right = SystemClockSetter::Right::SystemSynchronises; // no server is asked
    const double lastSync = clock.Now() - kHour;
    const QString never = QStringLiteral("Последняя удачная синхронизация: Never");
    struct Case
    {
        int server;
        int every;
        double lastSync;
        int shownServer;
        int shownEvery;
        bool scheduled;
        QString lastSyncText;
    };
    const Case cases[] = {
        {2, 1, lastSync, 2, 1, true,
         QStringLiteral("Последняя удачная синхронизация: ") + DateTimeText(lastSync)},
        {9, 7, 0, -1, -1, false, never},
        {-1, 0, 0, -1, 0, false, never},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.server);
        SyncPage held{sync, clock, settings};
        setter.rightRequests.clear();
        held.LoadSync(c.server, c.every, clock.Now() - 3, c.lastSync);
        EXPECT_EQ(held.ServerIndex(), c.shownServer) << name;
        EXPECT_EQ(held.EveryIndex(), c.shownEvery) << name;
        held.TimerSyncTimer();
        // Compared by size first: Qt compares two empty lists through a null pointer.
        ASSERT_EQ(setter.rightRequests.size(), c.scheduled ? 1 : 0) << name;
        if (c.scheduled) {
            EXPECT_FALSE(setter.rightRequests.front()) << name << ": the schedule never asks";
        }
        EXPECT_EQ(held.findChild<QWidget*>(), nullptr) << name << ": the schedule needs none";

        held.ShowSyncTab();
        EXPECT_EQ(held.cbServer().currentIndex(), c.shownServer) << name;
        EXPECT_EQ(held.cbEvery().currentIndex(), c.shownEvery) << name;
        EXPECT_EQ(held.lbLastSync().text(), c.lastSyncText) << name;
        EXPECT_EQ(held.bGet().isEnabled(), !c.scheduled) << name << ": one operation at a time";
        EXPECT_TRUE(RunEventsUntil([&] { return !sync.IsBusy(); })) << name;
        EXPECT_TRUE(held.bGet().isEnabled()) << name;
        if (c.scheduled) {
            EXPECT_EQ(held.lbDiff().text(), QStringLiteral("Время синхронизируется системой"));
            EXPECT_NEAR(held.NextSyncTime(), clock.Now() + kHour, 1e-9);
        }
    }
}

// ---- the zone page ------------------------------------------------------------------------

class ZonePageTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString table = dir.filePath(QStringLiteral("TimeZones.ini"));
    std::optional<bool> daylight = false;
    ZonePage page{table, [this] { return daylight; }};

    void SetUp() override
    {
        SetCurrentLocale(LocaleInfo::Russian());
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Kabul]\r\nGMT=+04:30\r\nGmtSummer=4.5\r\nGmtWinter=4.5\r\n"
                   "[London]\r\nGMT=00:00\r\nGmtSummer=1\r\nGmtWinter=0\r\n");
    }

    // The built page's controls, found by the names tools use.
    template <typename T> static T& Control(const ZonePage& from, const char* name)
    {
        T* control = from.findChild<T*>(QLatin1String(name));
        if (!control)
            throw std::runtime_error(name);
        return *control;
    }
    static QCheckBox& ShowZone(const ZonePage& p)
    {
        return Control<QCheckBox>(p, "chbShowTimeZone");
    }
    static QCheckBox& ShowZDate(const ZonePage& p) { return Control<QCheckBox>(p, "chbShowZDate"); }
    static QLineEdit& Prefix(const ZonePage& p) { return Control<QLineEdit>(p, "edPrefix"); }
    static QListWidget& Zones(const ZonePage& p) { return Control<QListWidget>(p, "ListZones"); }
};

TEST_F(ZonePageTest, ControlsAreMadeOnceWithTheirNamesAndTexts)
{
    EXPECT_EQ(page.findChild<QWidget*>(), nullptr) << "no control before Build";
    page.Build();
    const auto controls = page.findChildren<QWidget*>();
    for (const char* name : {"chbShowTimeZone", "chbShowZDate", "grpnTimezone", "edPrefix",
                             "lbSelectZone", "ListZones"})
        EXPECT_TRUE(page.findChild<QWidget*>(QLatin1String(name))) << name;
    EXPECT_EQ(ShowZone(page).text(), QStringLiteral("Показать часовой пояс"));
    const auto* lbSelectZone = page.findChild<QLabel*>(QStringLiteral("lbSelectZone"));
    ASSERT_TRUE(lbSelectZone);
    EXPECT_EQ(lbSelectZone->text(), QStringLiteral("Пожалуйста, выберите часовой пояс:"));
    page.Build();
    EXPECT_EQ(page.findChildren<QWidget*>(), controls) << "a second Build makes nothing";
}

TEST_F(ZonePageTest, TheStoredZoneIsSelectedAndItsKeysSaved)
{
    page.FillZoneList(1);
    page.Build();
    ASSERT_EQ(Zones(page).count(), 2);
    EXPECT_EQ(Zones(page).item(0)->text(), QStringLiteral("(+04:30) Kabul"));
    EXPECT_EQ(Zones(page).currentRow(), 1);
    EXPECT_EQ(page.CurrentZoneOffset(), 0);
    daylight = true;
    EXPECT_EQ(page.CurrentZoneOffset(), 1);
    daylight = std::nullopt;
    EXPECT_EQ(page.CurrentZoneOffset(), 0) << "a failed question means winter";

    int chosen = 0;
    page.OnZoneChosen = [&] { ++chosen; };
    Prefix(page).setText(QStringLiteral("KABUL"));
    Zones(page).setCurrentRow(0);
    page.ListZonesClick();
    EXPECT_EQ(chosen, 1);
    const auto keys = page.ZoneKeysToSave();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->itemZone, QStringLiteral("0"));
    EXPECT_EQ(keys->gmt, QStringLiteral("4,5"));
    EXPECT_EQ(page.Options().prefix, QStringLiteral("KABUL")) << "the controls hold it now";
}

// Before Build the page holds what it was given and answers from it; Build puts it into the
// controls, which answer the same from then on.
TEST_F(ZonePageTest, HeldValuesGoIntoTheControlsWhenTheyAreMade)
{
    struct Case
    {
        ZoneOptions options;
        int itemZone;
        int row;
        std::optional<QString> gmt;
    };
    const Case cases[] = {
        {{true, false, QStringLiteral("KABUL")}, 0, 0, QStringLiteral("4,5")},
        {{false, true, QStringLiteral("LONDON")}, 1, 1, QStringLiteral("0")},
        {{true, true, QString()}, 2, -1, std::nullopt},
        {{false, false, QStringLiteral("X")}, -1, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string name = c.options.prefix.toStdString();
        ZonePage held{table, [this] { return daylight; }};
        held.SetOptions(c.options);
        held.FillZoneList(c.itemZone);
        for (const char* when : {"before Build", "after Build"}) {
            const ZoneOptions options = held.Options();
            EXPECT_EQ(options.showZone, c.options.showZone) << name << when;
            EXPECT_EQ(options.showZDate, c.options.showZDate) << name << when;
            EXPECT_EQ(options.prefix, c.options.prefix) << name << when;
            const auto keys = held.ZoneKeysToSave();
            EXPECT_EQ(keys ? std::optional(keys->gmt) : std::nullopt, c.gmt) << name << when;
            EXPECT_EQ(keys ? std::optional(keys->itemZone) : std::nullopt,
                      c.gmt ? std::optional(QString::number(c.itemZone)) : std::nullopt)
                << name << when;
            held.Build();
        }
        EXPECT_EQ(ShowZone(held).isChecked(), c.options.showZone) << name;
        EXPECT_EQ(ShowZDate(held).isChecked(), c.options.showZDate) << name;
        EXPECT_EQ(Prefix(held).text(), c.options.prefix) << name;
        EXPECT_EQ(Zones(held).count(), 2) << name;
        EXPECT_EQ(Zones(held).selectedItems().size(), c.row < 0 ? 0 : 1) << name;
        if (c.row >= 0) {
            EXPECT_EQ(Zones(held).currentRow(), c.row) << name;
        }

        // Values given later go straight into the controls.
        held.SetOptions({!c.options.showZone, !c.options.showZDate, QStringLiteral("PARIS")});
        EXPECT_EQ(ShowZone(held).isChecked(), !c.options.showZone) << name;
        EXPECT_EQ(ShowZDate(held).isChecked(), !c.options.showZDate) << name;
        EXPECT_EQ(Prefix(held).text(), QStringLiteral("PARIS")) << name;
    }
}

TEST_F(ZonePageTest, AStoredZoneOutsideTheListSelectsNothingAndSavesNothing)
{
    page.FillZoneList(26);
    page.Build();
    EXPECT_TRUE(Zones(page).selectedItems().isEmpty());
    EXPECT_EQ(page.CurrentZoneOffset(), 0);
    EXPECT_FALSE(page.ZoneKeysToSave());
}

// The arrow keys choose a zone as a click does; the program's own selection is no choice.
TEST_F(ZonePageTest, AZoneChosenWithTheKeysIsAppliedAtOnce)
{
    int chosen = 0;
    page.OnZoneChosen = [&] { ++chosen; };
    page.Build(); // as the main window does before it shows the page
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    Zones(page).setFocus();
    page.FillZoneList(1);
    EXPECT_EQ(chosen, 0);
    QTest::keyClick(&Zones(page), Qt::Key_Up);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(page.ZoneKeysToSave()->itemZone, QStringLiteral("0"));
    QTest::keyClick(&Zones(page), Qt::Key_Down);
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(page.ZoneKeysToSave()->itemZone, QStringLiteral("1"));
}

// The caption goes before the zone's time on the desktop clock's line.
TEST_F(ZonePageTest, TheCaptionTakesAtMost32Characters)
{
    const QString caption = QStringLiteral("ZANZIBAR-").repeated(5);
    page.Build();
    page.SetOptions({true, false, caption});
    EXPECT_EQ(page.Options().prefix, caption.left(32)) << "as the settings file held it";
    Prefix(page).clear();
    QTest::keyClicks(&Prefix(page), caption);
    EXPECT_EQ(Prefix(page).text(), caption.left(32)) << "as typed";
}

} // namespace
