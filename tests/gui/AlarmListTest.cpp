// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm list page on the real engine and a real alarm file in a temporary folder.
#include "mainwin/AlarmListHeader.h"
#include "mainwin/AlarmListModel.h"
#include "mainwin/AlarmListPage.h"
#include "alarms/AlarmEngine.h"
#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/IniFile.h"
#include "base/LocaleInfo.h"
#include "base/ValueText.h"
#include "alarmwin/AlarmSound.h"
#include "alarmwin/PowerActions.h"
#include "alarmwin/NotificationWindow.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeDocuments.h"
#include "fakes/FakeMasterMute.h"
#include "fakes/FakeMediaPlayer.h"
#include "widgets/Bgr.h"
#include "widgets/ColumnMenu.h"
#include "widgets/GradientPanel.h"

#include "PrintTo.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace quarvel;

namespace {

// Adds the day part from EncodeDate to the time-of-day part from EncodeTime, so omitted hour,
// minute and second give midnight of that day. For example, At(2008, 1, 1, 6, 0) is the clock's
// start value below.
double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s);
}

// Keys of one section as they stand in alarms.ini.
using Keys = std::map<QString, QString>;

// Icon is always "5" and Enabled is written as "1" or "0". Write names the section "Alarm" plus
// the id value, so a map returned from here must keep its "id" key for Write to accept it.
Keys Alarm(int id, const QString& message, const QString& dateTime, const QString& type,
           bool enabled = true)
{
    return {{QStringLiteral("id"), QString::number(id)},
            {QStringLiteral("Message"), message},
            {QStringLiteral("DateTime"), dateTime},
            {QStringLiteral("Type"), type},
            {QStringLiteral("Icon"), QStringLiteral("5")},
            {QStringLiteral("Enabled"), enabled ? QStringLiteral("1") : QStringLiteral("0")}};
}

// Members are built in declaration order, and that order matters. dir must exist before path asks
// it for a file path, and path must be set before file is built over it.
class AlarmListTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("alarms.ini"));
    IniFile file{path};
    // Before every alarm below, so nothing comes due unless a test moves the clock.
    FakeClock clock{At(2008, 1, 1, 6, 0)};
    FakeDialogs dialogs;
    // Stay empty until Open, so a test can write its sections first and then let the engine and
    // page read them.
    std::unique_ptr<AlarmEngine> engine;
    // Stands in for the main window's alarm page place: its caption bar with the global switch,
    // and room for the page below.
    QWidget pnAlarms;
    // The caption bar and its check box are children of pnAlarms, so Qt deletes them together with
    // it. The raw pointers are never deleted here.
    GradientPanel* grpnAlarms = new GradientPanel(&pnAlarms);
    QCheckBox* chbEnAlarms = new QCheckBox(grpnAlarms);
    // Declared after pnAlarms, so it is destroyed first even though the page is pnAlarms' child.
    // TearDown resets it earlier still.
    std::unique_ptr<AlarmListPage> page;
    // Every text passed to the error sink installed in SetUp, in order, so a test can check that a
    // fault was reported exactly once.
    QStringList reports;
    // A copy of each record handed to the engine's OnAlarm hook, so tests can see whether anything
    // fired.
    std::vector<AlarmRecord> raised;

    void SetUp() override
    {
        // Open moves the page to y = 65, directly under the 17-pixel caption bar at y = 48. The
        // screenshot grab takes the 249 pixels from 48 down to the panel's 297-pixel bottom.
        pnAlarms.setFixedSize(433, 297);
        grpnAlarms->setObjectName(QStringLiteral("grpnAlarms"));
        grpnAlarms->setGeometry(0, 48, 433, 17);
        // Leading spaces keep the caption text clear of the check box placed at x = 4 with width
        // 15.
        grpnAlarms->SetCaption(QStringLiteral("      Активно"));
        grpnAlarms->SetColors(Bgr(kCaptionBarColor), pnAlarms.palette().color(QPalette::Button));
        QPalette text = grpnAlarms->palette();
        text.setColor(QPalette::WindowText, Qt::white);
        grpnAlarms->setPalette(text);
        chbEnAlarms->setObjectName(QStringLiteral("chbEnAlarms"));
        chbEnAlarms->setGeometry(4, 1, 15, 15);
        chbEnAlarms->setChecked(true);
        // Both the program's locale and Qt's default locale are Russian. The expected labels, the
        // date texts and the message collation in the tests depend on this.
        SetCurrentLocale(LocaleInfo::Russian());
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Captures this, so TearDown must clear the sink before the fixture goes away.
        SetErrorSink([this](const QString& text) { reports << text; });
    }
    void TearDown() override
    {
        // The page goes before the engine. Error sink and locale are restored so later tests start
        // from the C locale with no sink.
        page.reset();
        engine.reset();
        SetErrorSink({});
        QLocale::setDefault(QLocale::c());
    }

    void Write(const std::vector<Keys>& sections)
    {
        // All sections go into one batch, and file.Apply writes the batch in one step. Keys
        // already in the file are left alone, so a second Write adds sections rather than
        // replacing the file.
        IniBatch batch;
        for (const Keys& keys : sections) {
            // keys.at throws if the map has no "id" key. RowWithoutIdCannotBeSwitched therefore
            // builds its batch by hand.
            const QString section = QStringLiteral("Alarm") + keys.at(QStringLiteral("id"));
            for (const auto& [key, value] : keys)
                batch.Write(section, key, value);
        }
        file.Apply(batch);
    }

    // The engine and the page over the file as written.
    void Open()
    {
        engine = std::make_unique<AlarmEngine>(file, clock);
        // Records every alarm the engine raises, so tests can assert that tests, switches and
        // refills fire nothing.
        engine->OnAlarm = [this](AlarmEngine&, const AlarmRecord& rec) { raised.push_back(rec); };
        page = std::make_unique<AlarmListPage>(*engine, dialogs, &pnAlarms);
        page->move(0, 65);
        // The switch is attached before BuildControls so the controls are built already knowing
        // about the caption bar's check box.
        page->AttachGlobalSwitch(*chbEnAlarms, *grpnAlarms);
        page->BuildControls(); // as the main window does before it is first shown
        pnAlarms.show();
    }

    // Three alarms in file order: the middle moment, the earliest, the latest.
    void OpenThree()
    {
        // Messages and types are picked so each sort gives a different order. The capital "Б" of
        // alarm 3 checks collation against code-point order, and Weekly, Regular and Once have
        // distinct type ranks.
        Write(
            {Alarm(1, QStringLiteral("вишня"), QStringLiteral("39449,5"), QStringLiteral("Weekly")),
             Alarm(2, QStringLiteral("арбуз"), QStringLiteral("39448,25"),
                   QStringLiteral("Regular")),
             Alarm(3, QStringLiteral("Банан"), QStringLiteral("39450"), QStringLiteral("Once"))});
        Open();
    }

    QString Cell(int row, int column) const
    {
        // Reads the display-role text, which is what the view paints in that cell.
        return page->Model().index(row, column).data().toString();
    }
    // The alarm ids of the rows, top to bottom.
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        // Rows() is in display order, so the ids follow the current sort.
        for (const AlarmListRow& r : page->Model().Rows())
            ids.push_back(r.id);
        return ids;
    }
    QByteArray FileBytes() const
    {
        QFile f(path);
        // An absent file yields empty bytes. A before-and-after comparison still holds when
        // nothing has been written yet.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void ClickHeader(int column)
    {
        QHeaderView& header = page->Header();
        // Ten pixels into the section at half the header's height. sectionViewportPosition already
        // accounts for scrolling, so the point lands on the section's own text side.
        const QPoint at(header.sectionViewportPosition(column) + 10, header.height() / 2);
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, at);
    }
    // Clicks row `row`'s check box where the view draws it.
    void ClickCheckBox(int row)
    {
        QTableView& view = page->lvAlarms();
        const QModelIndex index = page->Model().index(row, kMessageColumn);
        // The option is rebuilt as the view's delegate would build it. Without HasCheckIndicator
        // the style gives an empty indicator rect, and the click would hit the row's origin
        // instead of the box.
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = view.visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view);
        // Clicking the box's center works whatever the current style's box size and margins are.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box.center());
    }
    template <typename T> T& Child(const char* name)
    {
        // Searches all descendants of the page by objectName. A missing child is reported with its
        // name in the test failure.
        T* child = page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return *child;
    }
};

// ---- Rows -----------------------------------------------------------------------------------

TEST_F(AlarmListTest, StoredLinesShowJoinedBySpacesInTheRowAndTheDeleteQuestion)
{
    // "#13" in the stored message is a line break. The row is expected to show it as a single
    // space, and the delete question quotes the same joined text.
    Write({Alarm(1, QStringLiteral("first#13second"), QStringLiteral("39448,375"),
                 QStringLiteral("Once"))});
    Open();
    ASSERT_EQ(page->Model().rowCount(), 1);
    EXPECT_EQ(Cell(0, kMessageColumn), QStringLiteral("first second"));

    page->SelectRow(0);
    // Queues the answer the FakeDialogs object gives to the next question. No must leave the
    // section in the file.
    dialogs.answers.push_back(Dialogs::Answer::No);
    Child<QPushButton>("bDelete").click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Удалить"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Удалить будильник \"first second\" ?"));
    EXPECT_TRUE(file.SectionExists(QStringLiteral("Alarm1"))) << "No keeps the alarm";
}

TEST_F(AlarmListTest, RowShowsIconCheckMomentAndTypeLabel)
{
    struct Case
    {
        const char* type;
        const char* label;
        const char* stored;
        const char* shown;
    };
    // Stored moments use a comma as the decimal separator except in the Hourly case, which uses a
    // point, so both must parse. "Annualy" is the type keyword as stored. "Sometimes" is no known
    // type and gets an empty label.
    const std::vector<Case> cases = {
        {"Once", "Один раз", "39448,375", "01.01.2008 9:00:00"},
        {"Hourly", "Раз в час", "39448.5", "01.01.2008 12:00:00"},
        {"Daily", "Раз в день", "39448", "01.01.2008"}, // midnight: the date alone
        {"Weekly", "Раз в неделю", "39449,0006944445", "02.01.2008 0:01:00"},
        {"Monthly", "Раз в месяц", "39450,75", "03.01.2008 18:00:00"},
        {"Annualy", "Раз в год", "39451,25", "04.01.2008 6:00:00"},
        {"Regular", "Регулярно", "39452,5", "05.01.2008 12:00:00"},
        {"Sometimes", "", "39453,5", "06.01.2008 12:00:00"},
    };
    std::vector<Keys> sections;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The last argument enables every even case, so the check state alternates Checked,
        // Unchecked, and so on down the rows.
        sections.push_back(Alarm(int(i) + 1, QStringLiteral("m"),
                                 QString::fromUtf8(cases[i].stored),
                                 QString::fromUtf8(cases[i].type), i % 2 == 0));
    }
    Write(sections);
    Open();
    // With the type sort ascending by rank, file order is kept because the eight cases are already
    // in rank order (0 to 6, then 7 for the unknown label). Each row's id is therefore its case
    // index plus one.
    page->SetSortState(
        {kTypeColumn, false, true}); // keeps file order: the labels are in rank order
    ASSERT_EQ(page->Model().rowCount(), int(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int row = int(i);
        SCOPED_TRACE(cases[i].type);
        EXPECT_EQ(page->Model().At(row).id, row + 1);
        EXPECT_EQ(Cell(row, kDateTimeColumn), QString::fromUtf8(cases[i].shown));
        EXPECT_EQ(Cell(row, kTypeColumn), QString::fromUtf8(cases[i].label));
        const QModelIndex first = page->Model().index(row, kMessageColumn);
        EXPECT_EQ(first.data(Qt::CheckStateRole).toInt(), i % 2 == 0 ? Qt::Checked : Qt::Unchecked);
        // Every case uses Icon "5" from Alarm, which must give a real image. The missing-key test
        // shows that no Icon key gives none.
        EXPECT_FALSE(first.data(Qt::DecorationRole).value<QImage>().isNull());
    }
}

TEST_F(AlarmListTest, MissingKeysShowTheirDefaults)
{
    // Only id and DateTime are written, so Message, Type, Icon and Enabled all come from the
    // reader's defaults.
    Write({{{QStringLiteral("id"), QStringLiteral("1")},
            {QStringLiteral("DateTime"), QStringLiteral("39448")}}});
    Open();
    ASSERT_EQ(page->Model().rowCount(), 1);
    EXPECT_EQ(Cell(0, kMessageColumn), QStringLiteral("NOT FOUND"));
    // The reader's default type is "none", which is no known type, so the type cell shows nothing.
    EXPECT_EQ(Cell(0, kTypeColumn), QString()) << "\"none\" is no type";
    EXPECT_TRUE(page->Model().index(0, kMessageColumn).data(Qt::DecorationRole).isNull());
    EXPECT_EQ(page->Model().index(0, kMessageColumn).data(Qt::CheckStateRole).toInt(),
              Qt::Unchecked);
}

TEST_F(AlarmListTest, RowWithoutIdCannotBeSwitched)
{
    Keys lost =
        Alarm(1, QStringLiteral("без номера"), QStringLiteral("39448"), QStringLiteral("Once"));
    // Without its id the section cannot go through Write, so the batch is written directly to
    // section "Alarm1".
    lost.erase(QStringLiteral("id"));
    IniBatch batch;
    for (const auto& [key, value] : lost)
        batch.Write(QStringLiteral("Alarm1"), key, value);
    file.Apply(batch);
    Open();
    ASSERT_EQ(page->Model().rowCount(), 1);
    // A section without an id gets -1. The model then withholds the checkable flag, so a click on
    // the box must write nothing.
    EXPECT_EQ(page->Model().At(0).id, -1);
    EXPECT_FALSE(page->Model().flags(page->Model().index(0, kMessageColumn)) &
                 Qt::ItemIsUserCheckable);
    const QByteArray before = FileBytes();
    ClickCheckBox(0);
    QCoreApplication::processEvents();
    // Processing events first lets any queued write happen before the bytes are compared.
    EXPECT_EQ(FileBytes(), before) << "no section [Alarm-1] is made";
}

TEST_F(AlarmListTest, AlarmWithoutMomentIsReportedOnceAndHidesNoOtherRow)
{
    // DateTime is erased rather than left empty, so the key is truly absent from the section.
    Keys broken = Alarm(2, QStringLiteral("без даты"), {}, QStringLiteral("Once"));
    broken.erase(QStringLiteral("DateTime"));
    Write({Alarm(1, QStringLiteral("a"), QStringLiteral("39448"), QStringLiteral("Once")), broken,
           Alarm(3, QStringLiteral("c"), QStringLiteral("39449"), QStringLiteral("Once"))});
    Open();
    EXPECT_EQ(page->Model().rowCount(), 3);
    // Two more loads after the one done at Open must still leave exactly one report. The fault is
    // reported once per alarm, not once per load.
    engine->LoadAlarms();
    engine->LoadAlarms();
    EXPECT_EQ(reports,
              QStringList{
                  QStringLiteral("Будильник [Alarm2] в файле %1 не прочитан: нет значения DateTime")
                      .arg(path)});
    // The broken alarm has no moment. It sorts before every dated row and shows an empty date
    // cell, and it hides neither neighbour.
    page->SetSortState({kDateTimeColumn, true, false});
    EXPECT_EQ(Ids(), (std::vector<int>{2, 1, 3})) << "no moment sorts before every moment";
    EXPECT_EQ(Cell(0, kDateTimeColumn), QString());
}

// ---- Sorting --------------------------------------------------------------------------------

TEST_F(AlarmListTest, MessageColumnSortsByTheLocalesCollation)
{
    OpenThree();
    // Russian collation gives "арбуз" (2), "Банан" (3), "вишня" (1). A message sort leaves both
    // direction flags cleared and shows the up mark.
    page->SetSortState({kMessageColumn, true, true});
    // Code points would put the capital "Б" first.
    EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 1}));
    EXPECT_FALSE(page->IsSortUp1());
    EXPECT_FALSE(page->IsSortUp2());
    EXPECT_EQ(page->Header().Mark(kMessageColumn), kSortUpImage);
    // A click on the active message header keeps the order instead of reversing it.
    ClickHeader(kMessageColumn);
    EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 1})) << "the message column sorts one way only";

    // A changed message sorts by its new text at the next refill.
    file.WriteString(QStringLiteral("Alarm1"), QStringLiteral("Message"),
                     QStringLiteral("абрикос"));
    // LoadAlarms refills the page from the file. The new text "абрикос" then collates before
    // "арбуз", so alarm 1 moves to the top.
    engine->LoadAlarms();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
}

TEST_F(AlarmListTest, ThreeClicksOnTheDateHeaderSortEarliestLatestEarliest)
{
    OpenThree();
    // The page starts sorted by message, so the first date click below is a change of column.
    EXPECT_EQ(page->AColumn(), kMessageColumn);
    struct Step
    {
        std::vector<int> ids;
        int image;
        bool up;
    };
    // Alarm 2 has the earliest moment and alarm 3 the latest. Each click flips between earliest
    // first with the up mark and latest first with the down mark, while the other two headers show
    // no mark.
    const std::vector<Step> steps = {{{2, 1, 3}, kSortUpImage, true},
                                     {{3, 1, 2}, kSortDownImage, false},
                                     {{2, 1, 3}, kSortUpImage, true}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i + 1);
        ClickHeader(kDateTimeColumn);
        EXPECT_EQ(page->AColumn(), kDateTimeColumn);
        EXPECT_EQ(Ids(), steps[i].ids);
        EXPECT_EQ(page->IsSortUp1(), steps[i].up);
        EXPECT_EQ(page->Header().Mark(kDateTimeColumn), steps[i].image);
        EXPECT_EQ(page->Header().Mark(kMessageColumn), -1);
        EXPECT_EQ(page->Header().Mark(kTypeColumn), -1);
    }
}

TEST_F(AlarmListTest, TypeAfterDateSortsOnceFirstAndResetsTheDateDirection)
{
    OpenThree();
    // Whichever way the dates were sorted, the next date click after a type sort is earliest first.
    for (int dateClicks : {1, 2, 3}) {
        SCOPED_TRACE(dateClicks);
        // One, two or three date clicks leave the date direction up, down, then up, before the
        // type click.
        for (int i = 0; i < dateClicks; ++i)
            ClickHeader(kDateTimeColumn);
        ClickHeader(kTypeColumn);
        // Ascending type rank: Once (alarm 3), Weekly (alarm 1), Regular (alarm 2). The type click
        // clears IsSortUp1 whatever it was.
        EXPECT_EQ(Ids(), (std::vector<int>{3, 1, 2})) << "Один раз, Раз в неделю, Регулярно";
        EXPECT_EQ(page->Header().Mark(kTypeColumn), kSortUpImage);
        EXPECT_EQ(page->Header().Mark(kDateTimeColumn), -1);
        EXPECT_FALSE(page->IsSortUp1());
        ClickHeader(kDateTimeColumn);
        EXPECT_EQ(Ids(), (std::vector<int>{2, 1, 3})) << "earliest first again";
        EXPECT_FALSE(page->IsSortUp2());
        // Returns to the message sort so each loop pass starts from the same column.
        ClickHeader(kMessageColumn);
    }
}

TEST_F(AlarmListTest, RefillKeepsTheSortAndASortKeepsTheSelection)
{
    OpenThree();
    // Two clicks give latest first, 3, 1, 2, so row 0 is alarm 3.
    ClickHeader(kDateTimeColumn);
    ClickHeader(kDateTimeColumn);
    page->SelectRow(0); // alarm 3
    // The type sort happens to give 3, 1, 2 as well. Only the selected id is checked here, not the
    // row.
    ClickHeader(kTypeColumn);
    EXPECT_EQ(page->SelectedId(), 3);
    Write({Alarm(4, QStringLiteral("d"), QStringLiteral("39447"), QStringLiteral("Hourly"))});
    engine->LoadAlarms();
    // Alarm 4 is Hourly, rank 1, so by ascending rank it goes between Once (3) and Weekly (1),
    // ahead of Regular (2).
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 1, 2}));
    EXPECT_EQ(page->Header().Mark(kTypeColumn), kSortUpImage);
    // The refill keeps the type column and its mark but drops the selection, so SelectedRow is -1.
    EXPECT_EQ(page->SelectedRow(), -1) << "a refill loses the selection";
}

TEST(AlarmListSorting, CompareAlarmRowsByDateAndType)
{
    AlarmListRow early;
    // The early row has the later type rank (Регулярно, 6) and the late row the earlier one (Один
    // раз, 0). The date order and the type order of the pair are therefore opposite.
    early.moment = 100.25;
    early.typeRank = TypeRank(QStringLiteral("Регулярно"));
    AlarmListRow late;
    late.moment = 100.5;
    late.typeRank = TypeRank(QStringLiteral("Один раз"));
    struct Case
    {
        SortBy by;
        AlarmSortState state;
        int earlyVsLate;
    };
    // With the date sort, the second field true puts the earlier moment first (-1) and false puts
    // it last (1). With the type sort, the third field true orders by ascending rank, so early
    // (rank 6) compares as 1.
    const std::vector<Case> cases = {
        {SortBy::Date, {kDateTimeColumn, true, false}, -1},
        {SortBy::Date, {kDateTimeColumn, false, false}, 1},
        {SortBy::Type, {kTypeColumn, false, true}, 1},
        {SortBy::Type, {kTypeColumn, false, false}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareAlarmRows(early, late, c.by, c.state), c.earlyVsLate);
        // Swapping the arguments must negate the result, and a row compared with itself must give
        // 0.
        EXPECT_EQ(CompareAlarmRows(late, early, c.by, c.state), -c.earlyVsLate);
        EXPECT_EQ(CompareAlarmRows(early, early, c.by, c.state), 0);
    }
    EXPECT_EQ(TypeRank(QStringLiteral("Раз в год")), 5);
    // The seven known labels rank 0 to 6, so "Раз в год" is 5 and any other text, even an empty
    // one, ranks 7.
    EXPECT_EQ(TypeRank(QString()), 7) << "an unknown label goes after the seven";
}

TEST(AlarmListSorting, SortMarksPointUpAndDown)
{
    // Each column image is 16 by 16.
    const QImage up = ColumnImage(kSortUpImage);
    const QImage down = ColumnImage(kSortDownImage);
    ASSERT_EQ(up.size(), QSize(16, 16));
    ASSERT_EQ(down.size(), QSize(16, 16));
    // The point of the triangle: few painted pixels in the row near it, many near the base.
    auto painted = [](const QImage& image, int y) {
        int n = 0;
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        return n;
    };
    EXPECT_LT(painted(up, 6), painted(up, 10));
    EXPECT_GT(painted(down, 6), painted(down, 10));
    EXPECT_EQ(ColumnImage(5).size(), QSize(16, 16));
    // Index 5 is a valid image. 35 and -1 give null images, so these indexes fall outside the
    // image set.
    EXPECT_TRUE(ColumnImage(35).isNull());
    EXPECT_TRUE(ColumnImage(-1).isNull());
}

// Pixels of the sort mark's fill in a column of the header, by x.
std::vector<int> MarkColumns(const QImage& header, const QRect& section)
{
    // For each x of the section, scans top to bottom and records x at most once: the first pixel
    // within 12 of each channel of the mark's fill stops the scan. The result is ascending, so
    // front() is the mark's left edge and back() its right edge.
    std::vector<int> xs;
    for (int x = section.left(); x <= section.right(); ++x) {
        for (int y = section.top(); y <= section.bottom(); ++y) {
            const QColor c = header.pixelColor(x, y);
            if (qAbs(c.red() - 0x51) < 12 && qAbs(c.green() - 0xA5) < 12 &&
                qAbs(c.blue() - 0xD2) < 12) {
                xs.push_back(x);
                break;
            }
        }
    }
    return xs;
}

TEST_F(AlarmListTest, HeaderDrawsTheMarkRightOfTheSortedColumnsText)
{
    std::vector<Keys> alarms = {
        Alarm(1, QStringLiteral("Позвонить маме#13в субботу"), QStringLiteral("39449,5"),
              QStringLiteral("Weekly")),
        Alarm(2, QStringLiteral("Выпить лекарство"), QStringLiteral("39448,375"),
              QStringLiteral("Daily")),
        Alarm(3, QStringLiteral("Вынести мусор"), QStringLiteral("39450"), QStringLiteral("Once"),
              false),
        Alarm(4, QStringLiteral("Перерыв"), QStringLiteral("39448,6"), QStringLiteral("Regular"))};
    // Sets an explicit Icon per alarm, replacing the "5" that Alarm writes.
    const int icons[] = {8, 7, 20, 6}; // phone, pill, house, cup
    for (std::size_t i = 0; i < alarms.size(); ++i)
        alarms[i][QStringLiteral("Icon")] = QString::number(icons[i]);
    Write(alarms);
    Open();
    // The date sort is set and then sorted by column, giving the earliest-first order the existing
    // comment names with the up mark.
    page->SetSortState({kDateTimeColumn, false, false}); // one click: earliest first
    page->SortAlarmList(kDateTimeColumn, true);
    page->SelectRow(1);
    // The page under its caption bar as the user sees it, for the documentation.
    if (const QString to = qEnvironmentVariable("ALARM_LIST_SCREENSHOT"); !to.isEmpty())
        pnAlarms.grab(QRect(0, 48, 433, 249)).save(to);
    // The header is grabbed on its own, so section rectangles in header coordinates index the
    // image directly.
    QHeaderView& header = page->Header();
    const QImage shot = header.grab().toImage();
    const QFontMetrics metrics(header.font());
    for (int column = 0; column < kAlarmColumns; ++column) {
        SCOPED_TRACE(column);
        const QRect section(header.sectionViewportPosition(column), 0, header.sectionSize(column),
                            header.height());
        const std::vector<int> xs = MarkColumns(shot, section);
        // Only the sorted date column may contain pixels of the mark's fill.
        if (column != kDateTimeColumn) {
            EXPECT_TRUE(xs.empty());
            continue;
        }
        ASSERT_FALSE(xs.empty());
        // The left edge plus the header text's width is where the text ends at the earliest. The
        // mark's left edge must lie beyond it.
        const int textEnd =
            section.left() + metrics.horizontalAdvance(QStringLiteral("Время и Дата"));
        EXPECT_GT(xs.front(), textEnd) << "the mark stands right of the text";
        // The mark's right edge stays more than a mark width (16) short of the section's end, so
        // the mark sits after the text rather than at the right side.
        EXPECT_LT(xs.back(), section.right() - 16) << "and just after it, left-aligned";
    }
}

// The columns were laid out for an 8-point font; in the font in use no date, type or header
// text is cut, and the list needs no horizontal scrolling.
TEST_F(AlarmListTest, ColumnsFitTheirTextsInTheFontInUse)
{
    // FormatGeneral gives stored text for the moment. Two-digit days, months and hours make long
    // date texts, and the Weekly and Monthly labels are among the longest labels.
    Write({Alarm(1, QStringLiteral("Обед"), FormatGeneral(At(2026, 12, 13, 16, 0, 0)),
                 QStringLiteral("Weekly")),
           Alarm(2, QStringLiteral("Позвонить маме в субботу после обеда"),
                 FormatGeneral(At(2026, 12, 28, 20, 58, 58)), QStringLiteral("Monthly"))});
    Open();
    page->SetSortState({kDateTimeColumn, true, false});
    // Lets pending layout events run before column widths are read.
    QCoreApplication::processEvents();
    QTableView& view = page->lvAlarms();
    QHeaderView& header = page->Header();
    const QFontMetrics metrics(view.font());
    // A cell's text and the delegate's margins around it.
    const auto needed = [&](int row, int column) {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.font = view.font();
        // The delegate's size hint covers the text plus its margins, which is the width the cell
        // must give without eliding.
        return view.itemDelegate()->sizeHint(option, page->Model().index(row, column)).width();
    };
    for (int row = 0; row < 2; ++row)
        for (int column : {kDateTimeColumn, kTypeColumn}) {
            SCOPED_TRACE(Cell(row, column).toStdString());
            EXPECT_LE(needed(row, column), view.columnWidth(column));
        }
    // The date header with its sort mark, and the widest type label.
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("Время и Дата")) + 16 + 12,
              view.columnWidth(kDateTimeColumn));
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("Раз в неделю")) + 8,
              view.columnWidth(kTypeColumn));
    // The header's total length not exceeding the viewport width means no horizontal scroll bar.
    EXPECT_LE(header.length(), view.viewport()->width()) << "no horizontal scrolling";
    EXPECT_GE(view.columnWidth(kMessageColumn), metrics.horizontalAdvance(QStringLiteral("Текст")))
        << "the message keeps room for its first words";
}

// The list is left with Tab as any control is, and Space switches the row that was clicked
// wherever it was clicked.
TEST_F(AlarmListTest, TabLeavesTheListAndSpaceSwitchesTheRowFromAnyColumn)
{
    OpenThree();
    QApplication::setActiveWindow(&pnAlarms);
    QTableView& view = page->lvAlarms();
    view.setFocus();
    const auto enabled = [&](int id) {
        // Reads Enabled straight from the file, so a toggle counts only once it has been written.
        return file.ReadString(QStringLiteral("Alarm%1").arg(id), QStringLiteral("Enabled"), {});
    };
    for (int column : {kDateTimeColumn, kTypeColumn}) {
        SCOPED_TRACE(column);
        // Row 1's id is read before each pass because each pass changes its Enabled value. Space
        // must toggle it from both the date and the type column.
        const int id = page->Model().At(1).id;
        const QString before = enabled(id);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.visualRect(page->Model().index(1, column)).center());
        QTest::keyClick(&view, Qt::Key_Space);
        QCoreApplication::processEvents();
        EXPECT_NE(enabled(id), before);
    }
    page->SelectRow(0);
    // The arrow key moves the current cell to another column, and Space must still switch the
    // selected row.
    QTest::keyClick(&view, Qt::Key_Right);
    const int id = page->Model().At(0).id;
    const QString before = enabled(id);
    QTest::keyClick(&view, Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_NE(enabled(id), before) << "after the arrow key too";

    page->SelectRow(0);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Tab);
    // Tab leaves the list for the New button instead of moving between cells.
    EXPECT_EQ(QApplication::focusWidget(), &Child<QPushButton>("bNew"));
}

// ---- Commands -------------------------------------------------------------------------------

struct DeleteCase
{
    int deleted; // position in the list sorted earliest first: alarms 2, 1, 3
    // Alarm ids still listed after the deletion, top to bottom.
    std::vector<int> left;
    // The row selected after the deletion, or -1 for none.
    int selectedAfter;
};

class AlarmListDeleteTest : public AlarmListTest, public ::testing::WithParamInterface<DeleteCase>
{
};

TEST_P(AlarmListDeleteTest, DeletingSelectsThePreviousRowOrNone)
{
    const DeleteCase& c = GetParam();
    OpenThree();
    // Earliest first gives rows 2, 1, 3, the order the case positions refer to.
    page->SetSortState({kDateTimeColumn, true, false});
    page->SelectRow(c.deleted);
    const int id = page->Model().At(c.deleted).id;
    // Yes confirms, so the section is removed and the engine keeps the other two alarms.
    dialogs.answers.push_back(Dialogs::Answer::Yes);
    Child<QPushButton>("bDelete").click();
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_FALSE(file.SectionExists(QStringLiteral("Alarm%1").arg(id)));
    EXPECT_EQ(Ids(), c.left);
    EXPECT_EQ(page->SelectedRow(), c.selectedAfter);
    EXPECT_EQ(engine->Schedule().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(FirstAndThird, AlarmListDeleteTest,
                         ::testing::Values(DeleteCase{0, {1, 3}, -1}, DeleteCase{2, {2, 1}, 1}));

TEST_F(AlarmListTest, CommandsNeedASelectionAndReachTheirHooks)
{
    OpenThree();
    std::vector<int> edited;
    int newAlarms = 0;
    page->OnEditAlarm = [&](int id) { edited.push_back(id); };
    page->OnNewAlarm = [&] { ++newAlarms; };
    QAction& pmiEdit = Child<QAction>("pmiEdit");
    // With no row selected, the commands that act on a row are disabled while New stays enabled.
    // Edit is the context menu's default action.
    for (const char* name : {"bEdit", "bDelete", "bTest"})
        EXPECT_FALSE(Child<QPushButton>(name).isEnabled()) << name;
    for (const char* name : {"pmiEdit", "pmiDelete", "pmiTest"})
        EXPECT_FALSE(Child<QAction>(name).isEnabled()) << name;
    EXPECT_TRUE(Child<QAction>("pmiNew").isEnabled());
    EXPECT_EQ(page->pmAlarms().defaultAction(), &pmiEdit);

    // Called directly, edit must still do nothing while nothing is selected.
    page->EditSelectedAlarm();
    EXPECT_TRUE(edited.empty()) << "nothing happens without a selection";

    page->SetSortState({kDateTimeColumn, true, false}); // 2, 1, 3
    page->SelectRow(1);
    for (const char* name : {"bEdit", "bDelete", "bTest"})
        EXPECT_TRUE(Child<QPushButton>(name).isEnabled()) << name;
    Child<QPushButton>("bEdit").click();
    pmiEdit.trigger();
    const QRect cell = page->lvAlarms().visualRect(page->Model().index(2, kTypeColumn));
    // A double click begins with a click, which selects the row under the mouse.
    QTest::mouseClick(page->lvAlarms().viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(page->lvAlarms().viewport(), Qt::LeftButton, {}, cell.center());
    // The button and the menu item each edit the selected alarm 1. The double click on row 2's
    // type cell edits alarm 3 from any column.
    EXPECT_EQ(edited, (std::vector<int>{1, 1, 3}));
    Child<QPushButton>("bNew").click();
    Child<QAction>("pmiNew").trigger();
    // The New button and the New menu item each call the hook once.
    EXPECT_EQ(newAlarms, 2);
}

TEST_F(AlarmListTest, MenuKeysWorkWhileTheListHasTheFocus)
{
    OpenThree();
    std::vector<int> edited;
    int newAlarms = 0;
    page->OnEditAlarm = [&](int id) { edited.push_back(id); };
    page->OnNewAlarm = [&] { ++newAlarms; };
    QApplication::setActiveWindow(&pnAlarms);
    page->lvAlarms().setFocus();
    page->SelectRow(0);
    // Taken before the keys, because Delete below asks about the same alarm.
    const int id = page->SelectedId().value();
    QTest::keyClick(&page->lvAlarms(), Qt::Key_F2);
    QTest::keyClick(&page->lvAlarms(), Qt::Key_Insert);
    // No keeps the alarm, so only the question is counted.
    dialogs.answers.push_back(Dialogs::Answer::No);
    QTest::keyClick(&page->lvAlarms(), Qt::Key_Delete);
    // F2 edits the selected alarm and Insert starts a new one, both while the list holds the
    // focus.
    EXPECT_EQ(edited, std::vector<int>{id});
    EXPECT_EQ(newAlarms, 1);
    EXPECT_EQ(dialogs.shown.size(), 1);
}

// ---- Check boxes and the global switch -------------------------------------------------------

TEST_F(AlarmListTest, UncheckingWritesEnabledZeroAndARefillWritesNothing)
{
    // The baseline is taken right after opening, so anything written by opening itself is in it.
    // The later comparison only covers sorting and refilling.
    const QByteArray written = [&] {
        OpenThree();
        return FileBytes();
    }();
    page->SetSortState({kDateTimeColumn, true, false}); // 2, 1, 3
    engine->LoadAlarms();
    EXPECT_EQ(FileBytes(), written) << "filling and sorting the list writes nothing";

    // In the earliest-first order row 1 holds alarm 1.
    ClickCheckBox(1); // alarm 1
    // Waiting with zero time processes queued events, so a write posted by the click happens
    // before the file is read.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(file.ReadString(QStringLiteral("Alarm1"), QStringLiteral("Enabled"), {}),
              QStringLiteral("0"));
    EXPECT_EQ(file.ReadString(QStringLiteral("Alarm2"), QStringLiteral("Enabled"), {}),
              QStringLiteral("1"));
    EXPECT_EQ(file.ReadString(QStringLiteral("Alarm3"), QStringLiteral("Enabled"), {}),
              QStringLiteral("1"));
    ASSERT_EQ(Ids(), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(page->Model().index(1, kMessageColumn).data(Qt::CheckStateRole).toInt(),
              Qt::Unchecked);
    // The engine's schedule shows the change without a reload.
    EXPECT_FALSE(engine->Schedule()[0].Enabled) << "the engine sees it at once";

    const QByteArray unchecked = FileBytes();
    // Refilling from a file with a disabled alarm must not write it back either.
    engine->LoadAlarms();
    EXPECT_EQ(FileBytes(), unchecked);

    // A second click on the same box sets Enabled back to 1.
    ClickCheckBox(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(file.ReadString(QStringLiteral("Alarm1"), QStringLiteral("Enabled"), {}),
              QStringLiteral("1"));
}

TEST_F(AlarmListTest, GlobalSwitchDisablesThePageAndStopsFiring)
{
    Write({Alarm(1, QStringLiteral("утро"), QStringLiteral("39448,375"), QStringLiteral("Once"))});
    Open();
    page->SelectRow(0);
    const std::vector<const char*> controls = {"lvAlarms", "bNew", "bEdit", "bDelete", "bTest"};

    // A click on the caption bar works the box.
    QTest::mouseClick(grpnAlarms, Qt::LeftButton, {},
                      QPoint(grpnAlarms->width() / 2, grpnAlarms->height() / 2));
    EXPECT_FALSE(chbEnAlarms->isChecked());
    EXPECT_FALSE(page->EnAlarms());
    for (const char* name : controls)
        EXPECT_FALSE(Child<QWidget>(name).isEnabled()) << name;

    // The clock moves past the alarm's moment while the switch is off.
    clock.Set(At(2008, 1, 1, 9, 0, 30));
    engine->CheckAlarms();
    EXPECT_TRUE(raised.empty()) << "no alarm fires while the switch is off";

    // Setting the box programmatically re-enables the page without a click. The next check then
    // raises the alarm whose moment passed while the switch was off, marked Missed.
    chbEnAlarms->setChecked(true); // as the settings loader sets it
    for (const char* name : controls)
        EXPECT_TRUE(Child<QWidget>(name).isEnabled()) << name;
    engine->CheckAlarms();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_TRUE(raised[0].Missed);

    // Loaded off: the page follows at once.
    chbEnAlarms->setChecked(false);
    EXPECT_FALSE(Child<QWidget>("bNew").isEnabled());
    EXPECT_FALSE(Child<QWidget>("lvAlarms").isEnabled());
}

// ---- Test -----------------------------------------------------------------------------------

TEST_F(AlarmListTest, TestPlaysTheEffectsWithoutTouchingTheAlarm)
{
    struct Case
    {
        bool message, sound, document;
        QStringList effects;
    };
    // The window appears only when MessageEn is set, the sound only when SoundEn is set and the
    // document only when OpenfileEn is set. The volume effect runs in every case, and the effects
    // run in the order window, volume, sound, document.
    const std::vector<Case> cases = {
        {true, true, true, {"window", "volume", "sound", "document"}},
        {false, true, false, {"volume", "sound"}},
        {true, false, true, {"window", "volume", "document"}},
        {false, false, false, {"volume"}},
    };
    std::vector<Keys> sections;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Keys k = Alarm(int(i) + 1, QStringLiteral("Встать#13и выключить"),
                       QStringLiteral("39448,375"), QStringLiteral("Once"));
        // QString::number of a bool writes "1" or "0".
        k[QStringLiteral("MessageEn")] = QString::number(cases[i].message);
        k[QStringLiteral("SoundEn")] = QString::number(cases[i].sound);
        k[QStringLiteral("OpenfileEn")] = QString::number(cases[i].document);
        k[QStringLiteral("OpenFile")] = QStringLiteral("/usr/bin/true");
        k[QStringLiteral("ParamFile")] = QStringLiteral("--x");
        // Shutdown and AutoDelete are enabled so the test can show that a Test run neither shuts
        // down nor deletes.
        k[QStringLiteral("ShutdownEn")] = QStringLiteral("1");
        k[QStringLiteral("ShutDown")] = QStringLiteral("shutdown");
        k[QStringLiteral("AutoDelete")] = QStringLiteral("1");
        sections.push_back(k);
    }
    Write(sections);
    Open();
    QStringList effects;
    std::vector<AlarmRecord> shown;
    // The four hooks, in the order the page calls them, each append their name so the call order
    // can be compared.
    page->TestEffects = {
        [&](const AlarmRecord& rec) {
            effects << QStringLiteral("window");
            shown.push_back(rec);
        },
        [&] { effects << QStringLiteral("volume"); },
        [&](const AlarmRecord&) { effects << QStringLiteral("sound"); },
        [&](const AlarmRecord& rec) {
            effects << QStringLiteral("document");
            EXPECT_EQ(rec.OpenFile, QStringLiteral("/usr/bin/true"));
            EXPECT_EQ(rec.ParamFile, QStringLiteral("--x"));
        },
    };
    // All four alarms share one moment, so row i is case i.
    page->SetSortState({kDateTimeColumn, true, false}); // equal moments: file order
    const QByteArray before = FileBytes();
    const std::vector<ScheduleEntry> schedule = engine->Schedule();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        effects.clear();
        page->SelectRow(int(i));
        Child<QPushButton>("bTest").click();
        EXPECT_EQ(effects, cases[i].effects);
    }
    // Only cases 0 and 2 enable the message window. The record it receives carries "#13" as CR LF.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Message, QStringLiteral("Встать\r\nи выключить"));
    EXPECT_EQ(FileBytes(), before) << "no snooze, no new moment, no deletion";
    ASSERT_EQ(engine->Schedule().size(), schedule.size());
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        EXPECT_EQ(engine->Schedule()[i].DateTime, schedule[i].DateTime);
        // A Test leaves no snooze moment: RDateTime stays 0 and the main moment, the Enabled flag
        // and the number of entries are unchanged.
        EXPECT_EQ(engine->Schedule()[i].RDateTime, 0.0);
        EXPECT_TRUE(engine->Schedule()[i].Enabled);
    }
    EXPECT_TRUE(raised.empty()) << "a test is no firing";

    // The T key does the same from the list.
    effects.clear();
    QApplication::setActiveWindow(&pnAlarms);
    page->lvAlarms().setFocus();
    // Row 3 is the case with every effect off, so only the volume effect may run.
    page->SelectRow(3);
    QTest::keyClick(&page->lvAlarms(), Qt::Key_T);
    EXPECT_EQ(effects, QStringList{QStringLiteral("volume")});
}

TEST_F(AlarmListTest, SortStateRoundTripsForTheSettings)
{
    OpenThree();
    // The second field true sorts the type descending by rank: Regular, Weekly, Once, that is 2,
    // 1, 3, with the down mark. Both direction flags read back false.
    page->SetSortState({kTypeColumn, true, false});
    EXPECT_EQ(page->AColumn(), kTypeColumn);
    EXPECT_FALSE(page->IsSortUp1());
    EXPECT_FALSE(page->IsSortUp2());
    EXPECT_EQ(Ids(), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(page->Header().Mark(kTypeColumn), kSortDownImage);
    // An unknown column falls back to the message column with the up mark.
    page->SetSortState({7, true, true}); // no such column: the message column
    EXPECT_EQ(page->AColumn(), kMessageColumn);
    EXPECT_EQ(page->Header().Mark(kMessageColumn), kSortUpImage);
}

TEST_F(AlarmListTest, PageAndEngineMayGoInEitherOrder)
{
    OpenThree();
    page.reset();
    // After the page is gone, refilling must not reach it.
    engine->LoadAlarms(); // the engine no longer fills a page that is gone
    clock.Set(At(2008, 1, 10));
    // The alarms' moments lie before this clock time, so with no switch attached at least one
    // alarm fires.
    engine->CheckAlarms(); // nor asks its switch: with none, alarms are on
    EXPECT_FALSE(raised.empty());

    // Built without a parent and without a switch. Its rows come straight from the engine.
    page = std::make_unique<AlarmListPage>(*engine, dialogs);
    EXPECT_EQ(page->Model().rowCount(), 3) << "a new page fills itself at once";
    EXPECT_TRUE(page->EnAlarms()) << "no switch attached: alarms are on";
    // The engine goes first this time, and the page's destruction must still succeed.
    engine.reset();
    page.reset(); // a parent window may free the engine before its child page
}

// The Test command wired as the main window wires it: the real notification window, alarm sound
// and document launcher; only the sound card and the desktop are fakes.
TEST_F(AlarmListTest, TestThroughTheRealWindowNeitherSnoozesNorUsesTheAlarmUp)
{
    FakeMediaPlayer player;
    FakeMasterMute mute;
    FakeDocuments documents;
    // The sound takes the clock as well.
    AlarmSound sound{player, mute, clock};
    QWidget editor;
    const QString soundFile = dir.filePath(QStringLiteral("tone.wav"));
    QFile tone(soundFile);
    ASSERT_TRUE(tone.open(QIODevice::WriteOnly));
    // Only these four bytes are written, so SoundFile names a file that exists.
    tone.write("RIFF");
    tone.close();

    Keys k = Alarm(4, QStringLiteral("Встать#13и выключить"), QStringLiteral("39448,375"),
                   QStringLiteral("Once"));
    k[QStringLiteral("MessageEn")] = QStringLiteral("1");
    k[QStringLiteral("SoundEn")] = QStringLiteral("1");
    k[QStringLiteral("SoundFile")] = soundFile;
    k[QStringLiteral("SoundTimes")] = QStringLiteral("1");
    k[QStringLiteral("OpenfileEn")] = QStringLiteral("1");
    k[QStringLiteral("OpenFile")] = QStringLiteral("/usr/bin/true");
    k[QStringLiteral("ShutdownEn")] = QStringLiteral("1");
    k[QStringLiteral("ShutDown")] = QStringLiteral("shutdown");
    k[QStringLiteral("AutoDelete")] = QStringLiteral("1");
    Write({k});
    Open();
    // Receives the engine, the sound, the dialogs and the editor widget, as the real window is
    // built.
    NotificationWindow window{*engine, sound, dialogs, editor};
    // The same four hook slots as before, now reaching the real window, sound and document
    // launcher.
    page->TestEffects = {
        [&](const AlarmRecord& rec) { window.ShowTest(rec); },
        [&] { sound.ForgetSavedVolume(); },
        [&](const AlarmRecord& rec) { sound.PlayAlarmSound(rec); },
        [&](const AlarmRecord& rec) {
            RunDocument(documents, rec.OpenFile, rec.ParamFile, rec.WindowStyle);
        },
    };
    const QByteArray before = FileBytes();
    page->SelectRow(0);
    Child<QPushButton>("bTest").click();

    ASSERT_TRUE(window.isVisible());
    // Tag 0 means no alarm is attached, so actions in the window have no section to change.
    EXPECT_EQ(window.Tag(), 0) << "no alarm attached";
    EXPECT_EQ(window.findChild<GradientPanel*>(QStringLiteral("grpnMessage"))->Caption(),
              QStringLiteral("Сообщение будильника"));
    EXPECT_EQ(window.findChild<QPlainTextEdit*>(QStringLiteral("mmMessage"))->toPlainText(),
              QStringLiteral("Встать\nи выключить"));
    // The remind button is hidden for a Test.
    EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("bRemind"))->isVisible());
    ASSERT_EQ(documents.opened.size(), 1);
    EXPECT_EQ(documents.opened[0].file, QStringLiteral("/usr/bin/true"));
    // The sound may start after the click returns, so the player is polled for up to 2000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.played.isEmpty(); }, 2000));
    EXPECT_EQ(player.played, QStringList{soundFile});

    // A snooze chosen in the window has no alarm to act on, and OK uses nothing up.
    window.pmReminder().findChild<QAction*>(QStringLiteral("pmi5m"))->trigger();
    window.findChild<QPushButton*>(QStringLiteral("bOK"))->click();
    EXPECT_FALSE(window.isVisible());
    // Neither the snooze, the OK nor the AutoDelete and Shutdown flags may write to the file or
    // raise an alarm.
    EXPECT_EQ(FileBytes(), before) << "no snooze, no new moment, no deletion";
    EXPECT_TRUE(raised.empty());
}

} // namespace
