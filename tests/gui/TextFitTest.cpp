// SPDX-License-Identifier: GPL-3.0-or-later
// Captions are whole at the font resolution CTest gives this program (QT_FONT_DPI, run at 96,
// 120 and 144): in each state of each window, every caption shown fits its control and lies
// inside the window, every list row is as high as its font's line, the pictures drawn for 96 dpi
// fill the places the form scaled for them, and the alarm list's message column takes the room
// the list has.
#include "alarmwin/AlarmEditor.h"
#include "alarmwin/NotificationWindow.h"
#include "base/DateTime.h"
#include "base/LocaleInfo.h"
#include "mainwin/AlarmListModel.h"
#include "mainwin/MainWindow.h"
#include "widgets/GradientPanel.h"
#include "FakeServices.h"
#include "PrintTo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <functional>

using namespace quarvel;

namespace {

const double kNow = EncodeDate(2026, 12, 13) + EncodeTime(8, 0, 0);

// The resolution this run is for: what CTest put in QT_FONT_DPI, 96 without it.
int ExpectedDpi()
{
    const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
    return dpi == 0 ? 96 : dpi;
}

// The rectangle in `widget` that its caption needs, where its alignment puts it; empty for a
// control with no single-line caption to measure.
QRect CaptionRect(QWidget& widget)
{
    QString text;
    QRect room = widget.contentsRect();
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        if (label->wordWrap() || label->textFormat() == Qt::RichText)
            return {};
        text = label->text();
        alignment = label->alignment();
        const int margin = label->margin();
        room = room.adjusted(margin, margin, -margin, -margin);
    } else if (auto* box = qobject_cast<QCheckBox*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        text = box->text();
    } else if (auto* radio = qobject_cast<QRadioButton*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        text = radio->text();
    } else if (auto* button = qobject_cast<QPushButton*>(&widget)) {
        text = button->text();
        alignment = Qt::AlignCenter;
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        room = room.adjusted(margin / 2, 0, -margin / 2, 0);
    }
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&');
    if (text.trimmed().isEmpty() || text.contains(u'\n'))
        return {};
    const QFontMetrics metrics = widget.fontMetrics();
    const QSize need(metrics.horizontalAdvance(text), qMin(metrics.height(), room.height()));
    return QStyle::alignedRect(widget.layoutDirection(), alignment, need, room);
}

// Fails on each shown caption of `window` that its control cuts, or that its parents or the
// window cut.
void ExpectCaptionsWhole(QWidget& window, const std::string& where)
{
    int measured = 0;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || (qobject_cast<QLabel*>(widget) == nullptr &&
                                     qobject_cast<QAbstractButton*>(widget) == nullptr))
            continue;
        const QRect need = CaptionRect(*widget);
        if (need.isEmpty())
            continue;
        ++measured;
        const std::string name = where + ": " + widget->metaObject()->className() + " " +
                                 widget->objectName().toStdString();
        QRect room = widget->contentsRect();
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(box);
            room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        }
        EXPECT_LE(need.width(), room.width()) << name << " is cut";
        // Nothing shown over it hides part of it (a panel may cover a control whole, in its
        // stead).
        const QObjectList& siblings = widget->parentWidget()->children();
        const QRect inParent(widget->mapToParent(need.topLeft()), need.size());
        for (qsizetype i = siblings.indexOf(widget) + 1; i < siblings.size(); ++i) {
            const auto* over = qobject_cast<const QWidget*>(siblings[i]);
            if (over != nullptr && over->isVisible() && over->geometry().intersects(inParent) &&
                !over->geometry().contains(widget->geometry()))
                ADD_FAILURE() << name << " is covered by " << over->objectName().toStdString();
        }
        // Each parent up to the window shows the whole caption.
        for (QWidget* up = widget; up != &window && up->parentWidget() != nullptr;
             up = up->parentWidget()) {
            const QRect inParent(widget->mapTo(up->parentWidget(), need.topLeft()), need.size());
            if (!up->parentWidget()->rect().contains(inParent)) {
                ADD_FAILURE() << name << " sticks out of "
                              << up->parentWidget()->objectName().toStdString();
                break;
            }
        }
    }
    EXPECT_GT(measured, 0) << where << ": no caption measured";
}

// Fails on each row of each list shown in `window` that is lower than its font's line; adds the
// names of the lists that had rows to `measured`.
void ExpectRowsWhole(QWidget& window, const std::string& where, QStringList& measured)
{
    for (QAbstractItemView* view : window.findChildren<QAbstractItemView*>()) {
        // A header's sections are columns, sized by its own hint.
        if (!view->isVisible() || view->model() == nullptr ||
            qobject_cast<QHeaderView*>(view) != nullptr)
            continue;
        const int line = view->fontMetrics().height();
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QRect place = view->visualRect(view->model()->index(row, 0));
            EXPECT_GE(place.height(), line)
                << where << ": row " << row << " of " << view->metaObject()->className() << " "
                << view->objectName().toStdString() << " is cut";
            if (!measured.contains(view->objectName()))
                measured << view->objectName();
        }
    }
}

class TextFitTest : public ::testing::Test, protected FakeServices
{
protected:
    TextFitTest() : FakeServices(kNow) {}

    void SetUp() override
    {
        SetCurrentLocale(LocaleInfo::Russian());
        // Rows for the zone and skin lists.
        QFile zones(QDir(programFolder).filePath(QStringLiteral("TimeZones.ini")));
        ASSERT_TRUE(zones.open(QIODevice::WriteOnly));
        zones.write("[Kabul]\r\nGMT=+04:30\r\nGmtSummer=4.5\r\nGmtWinter=4.5\r\n"
                    "[Tokyo]\r\nGMT=+09:00\r\nGmtSummer=9\r\nGmtWinter=9\r\n");
        zones.close();
        ASSERT_TRUE(QDir(programFolder).mkpath(QStringLiteral("skins/Paper")));
        Wire();
    }
    void TearDown() override
    {
        CloseWindows();
        frmClock->hide();
    }
};

TEST_F(TextFitTest, TheFontResolutionIsTheOneAskedFor)
{
    EXPECT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), ExpectedDpi());
}

TEST_F(TextFitTest, EveryCaptionShownIsWhole)
{
    AlarmRecord rec;
    rec.Type = QStringLiteral("Once");
    rec.DateTime = kNow + kMinute;
    rec.Message = QStringLiteral("Позвонить маме");
    rec.MessageEn = true;
    rec.Enabled = true;
    Alarms().AddAlarm(rec);
    frmClock->LoadSettings(); // reads the zone table

    // The editor as a user sees it: on a new alarm, on a tab, with a choice made on it.
    const auto editor = [this](int tab, const char* choice) {
        return [this, tab, choice]() -> QWidget& {
            if (!frmAlarm->OpenAlarm())
                frmAlarm->EditAlarm(true, 0);
            frmAlarm->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(tab);
            frmAlarm->findChild<QAbstractButton*>(QLatin1String(choice))->click();
            return *frmAlarm;
        };
    };
    const auto mainPage = [this](std::function<void()> show) {
        return [this, show]() -> QWidget& {
            frmClock->show();
            show();
            return *frmClock;
        };
    };
    const std::pair<std::string, std::function<QWidget&()>> states[] = {
        {"options, date", mainPage([this] { frmClock->ShowPage(1), frmClock->ShowDateTab(); })},
        {"options, zone", mainPage([this] { frmClock->ShowPage(1), frmClock->ShowZoneTab(); })},
        {"options, sync", mainPage([this] { frmClock->ShowPage(1), frmClock->ShowSyncTab(); })},
        {"skins", mainPage([this] { frmClock->ShowPage(2); })},
        {"alarms", mainPage([this] { frmClock->ShowPage(3); })},
        {"about", mainPage([this] { frmClock->ShowPage(4); })},
        {"editor, once", editor(0, "rbOnce")},
        {"editor, hourly", editor(0, "rbHourly")},
        {"editor, daily", editor(0, "rbDaily")},
        {"editor, weekly", editor(0, "rbWeekly")},
        {"editor, monthly", editor(0, "rbMonthly")},
        {"editor, annually", editor(0, "rbAnnualy")},
        {"editor, regular", editor(0, "rbRegular")},
        {"editor, sound", editor(1, "rbRepeatChimes")},
        {"editor, document", editor(2, "rbOpenDoc")},
        {"editor, power", editor(2, "rbShutdown")},
        {"notification",
         [this, rec]() -> QWidget& {
             frmOnAlarm->ShowTest(rec);
             return *frmOnAlarm;
         }},
    };
    QStringList lists;
    for (const auto& [state, show] : states) {
        QWidget& window = show();
        const std::string where = std::to_string(ExpectedDpi()) + " dpi, " + state;
        ExpectCaptionsWhole(window, where);
        ExpectRowsWhole(window, where, lists);
        // Pictures of the windows to look at, where QUARVEL_SHOTS names a folder.
        if (qEnvironmentVariableIsSet("QUARVEL_SHOTS")) {
            QString file = QString::fromStdString(state + ".png");
            file.replace(u',', u'_').replace(u' ', u'_');
            window.grab().save(QDir(qEnvironmentVariable("QUARVEL_SHOTS")).filePath(file));
        }
    }
    lists.sort();
    EXPECT_EQ(lists, (QStringList{"ListZones", "lvAlarms", "lvSkins"}))
        << "the lists whose rows were measured";
}

// The options tabs and the about picture are drawn for their places at 96 dpi: shown there pixel
// for pixel, and at a larger font filling their places as scaled, so that no part of the bar's
// own caption shows past the tabs.
TEST_F(TextFitTest, PicturesFillThePlacesScaledForThem)
{
    frmClock->show();
    const auto label = [this](const char* name) {
        return frmClock->findChild<QLabel*>(QLatin1String(name));
    };
    const std::pair<const char*, const char*> pictures[] = {
        {"tabDate0", ":/art/tabs/date_0.png"}, {"tabDate1", ":/art/tabs/date_1.png"},
        {"tabZone0", ":/art/tabs/zone_0.png"}, {"tabZone1", ":/art/tabs/zone_1.png"},
        {"tabAtom0", ":/art/tabs/sync_0.png"}, {"tabAtom1", ":/art/tabs/sync_1.png"},
        {"imgAbout", ":/art/about/about.png"},
    };
    frmClock->ShowPage(4);
    for (const auto& [name, file] : pictures) {
        ASSERT_NE(label(name), nullptr) << name;
        const QPixmap shown = label(name)->pixmap();
        EXPECT_EQ(shown.deviceIndependentSize().toSize(), label(name)->contentsRect().size())
            << name;
        if (ExpectedDpi() == 96) {
            EXPECT_EQ(shown.toImage(), QPixmap(QLatin1String(file)).toImage()) << name;
        }
    }

    frmClock->ShowPage(1);
    for (const auto& [tab, show] :
         {std::pair{"date", &MainWindow::ShowDateTab}, std::pair{"zone", &MainWindow::ShowZoneTab},
          std::pair{"sync", &MainWindow::ShowSyncTab}}) {
        (frmClock->*show)();
        auto* bar = frmClock->findChild<GradientPanel*>(QStringLiteral("gradientPanel1"));
        ASSERT_NE(bar, nullptr);
        const QImage shown = bar->grab().toImage();
        const QString caption = bar->Caption();
        bar->SetCaption({});
        const QImage bare = bar->grab().toImage();
        bar->SetCaption(caption);
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                differing += shown.pixel(x, y) != bare.pixel(x, y);
        EXPECT_EQ(differing, 0) << "pixels of the bar's caption shown on the " << tab << " tab";
    }
}

TEST_F(TextFitTest, TheMessageColumnTakesTheRoomTheListHas)
{
    struct Case
    {
        const char* message;
        bool whole;
    };
    for (const Case& c :
         {Case{"Позвонить маме", true},
          Case{"Очень длинное напоминание, которое не поместится в окно ни при каком шрифте: "
               "забрать посылку, оплатить счета, записаться к врачу и купить подарки всем",
               false}}) {
        AlarmRecord rec;
        rec.Type = QStringLiteral("Once");
        rec.DateTime = kNow + kMinute;
        rec.Message = QString::fromUtf8(c.message);
        rec.MessageEn = true;
        rec.Enabled = true;
        const int id = Alarms().AddAlarm(rec);
        frmClock->show();
        frmClock->ShowPage(3);
        auto* view = frmClock->findChild<QTableView*>(QStringLiteral("lvAlarms"));
        ASSERT_NE(view, nullptr);
        QCoreApplication::processEvents();
        QModelIndex cell;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            if (view->model()->index(row, kMessageColumn).data(Qt::UserRole).toInt() == id)
                cell = view->model()->index(row, kMessageColumn);
        ASSERT_TRUE(cell.isValid()) << c.message;
        const QHeaderView& header = *view->horizontalHeader();
        EXPECT_EQ(header.length(), view->viewport()->width()) << "the columns fill the list";
        const bool fits = view->sizeHintForIndex(cell).width() <= view->visualRect(cell).width();
        EXPECT_EQ(fits, c.whole) << c.message;
        // A message cut where the window ends is there whole to point at.
        EXPECT_EQ(cell.data(Qt::ToolTipRole).toString().isEmpty(), c.whole) << c.message;
        Alarms().DeleteAlarm(id);
    }
}

} // namespace
