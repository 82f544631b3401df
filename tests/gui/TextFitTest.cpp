// SPDX-License-Identifier: GPL-3.0-or-later
// Captions are whole at the font resolution CTest gives this program (QT_FONT_DPI, run at 96,
// 120 and 144): in each state of each window, every caption shown fits its control and lies
// inside the window, every list row is as high as its font's line, the pictures drawn for 96 dpi
// fill the places the form scaled for them, and the alarm list's message column takes the room
// the list has.
#include "alarmwin/AlarmEditor.h"
#include "art/ArtResources.h"
#include "alarmwin/NotificationWindow.h"
#include "base/DateTime.h"
#include "base/LocaleInfo.h"
#include "mainwin/AlarmListModel.h"
#include "mainwin/MainWindow.h"
#include "mainwin/PageHeader.h"
#include "widgets/ColumnMenu.h"
#include "widgets/GradientPanel.h"
#include "widgets/XiButton.h"
#include "FakeServices.h"
#include "PrintTo.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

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
        // A row for the sound list.
        ASSERT_TRUE(QDir(programFolder).mkpath(QStringLiteral("Sounds")));
        QFile sound(QDir(programFolder).filePath(QStringLiteral("Sounds/Колокол.wav")));
        ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
        sound.close();
        Wire();
    }
    // Stores and returns a one-shot a minute ahead with a message and the icon `icon`.
    AlarmRecord AddCallMum(int icon)
    {
        AlarmRecord rec;
        rec.Type = QStringLiteral("Once");
        rec.DateTime = kNow + kMinute;
        rec.Message = QStringLiteral("Позвонить маме");
        rec.MessageEn = true;
        rec.Enabled = true;
        rec.Icon = icon;
        Alarms().AddAlarm(rec);
        return rec;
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
    const AlarmRecord rec = AddCallMum(0);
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
        {"notification, fired",
         [this, rec]() -> QWidget& {
             frmOnAlarm->close(); // after a test, it has its snooze button again
             frmOnAlarm->ShowAlarm(rec);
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
    EXPECT_EQ(lists, (QStringList{"ListZones", "lvAlarms", "lvSkins", "lvSound"}))
        << "the lists whose rows were measured";
}

// A picture as a window shows it, the place the window has for it, and the picture as drawn
// for 96 dpi.
struct ShownPicture
{
    QImage shown;
    QSize place;
    QImage drawn;
};

// The rectangle of the pixels that differ between `bare` and `drawn`: where what was drawn
// between the two shows.
QRect Ink(const QImage& bare, const QImage& drawn)
{
    QRect ink;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (bare.pixel(x, y) != drawn.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

QImage Argb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A picture shown by `label` in its place.
ShownPicture OnLabel(const QLabel& label, const QString& drawn)
{
    return {label.pixmap().toImage(), label.contentsRect().size(), QImage(drawn)};
}

// The icon `button` shows, at the size it draws it.
ShownPicture OnButton(const QAbstractButton& button, const QString& drawn)
{
    return {button.icon().pixmap(button.iconSize()).toImage(), button.iconSize(), QImage(drawn)};
}

// An alarm icon drawn on white in a `side` pixels square, as the editor and the notification
// show it.
QImage OnWhite(int icon, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, QImage(alarmIconResource(icon)));
    return image;
}

// The picture a page header paints: where it differs from the header painted without it, and
// at 96 dpi the picture's visible part on the header's colour.
ShownPicture OnHeader(PageHeader& header)
{
    const QImage with = Argb(header.grab().toImage());
    const QString name = header.Picture();
    header.SetPicture({});
    const QImage bare = Argb(header.grab().toImage());
    header.SetPicture(name);
    const QRect ink = Ink(bare, with);
    const QImage picture(name);
    QImage background(picture.size(), QImage::Format_ARGB32_Premultiplied);
    background.fill(bare.pixel(ink.topLeft()));
    QImage drawn = background;
    QPainter(&drawn).drawImage(0, 0, picture);
    return {with.copy(ink), ink.size(), drawn.copy(Ink(background, drawn))};
}

// Every picture drawn for a place at 96 dpi is shown there pixel for pixel, and at a larger font
// fills its place as the form scaled it; the options tabs cover the bar's own caption.
TEST_F(TextFitTest, PicturesFillThePlacesScaledForThem)
{
    const AlarmRecord rec = AddCallMum(7);
    frmClock->show();

    const auto child = [](QWidget& window, const char* name) -> QWidget& {
        auto* found = window.findChild<QWidget*>(QLatin1String(name));
        if (found == nullptr)
            throw std::runtime_error(std::string("no ") + name);
        return *found;
    };
    const auto label = [&](QWidget& window, const char* name, const char* file) {
        return [&, &window = window, name, file] {
            return OnLabel(*qobject_cast<QLabel*>(&child(window, name)), QLatin1String(file));
        };
    };
    const auto button = [&](QWidget& window, const char* name, const char* file) {
        return [&, &window = window, name, file] {
            return OnButton(*qobject_cast<QAbstractButton*>(&child(window, name)),
                            QLatin1String(file));
        };
    };
    const auto page = [this](int number) {
        frmClock->show();
        frmClock->ShowPage(number);
    };
    const auto header = [&](int number, const char* name) {
        return [&, number, name] {
            page(number);
            return OnHeader(*qobject_cast<PageHeader*>(&child(*frmClock, name)));
        };
    };
    const auto editor = [this] {
        if (!frmAlarm->OpenAlarm())
            frmAlarm->EditAlarm(true, 0);
        frmAlarm->findChild<QAction*>(QStringLiteral("pmIcon7"))->trigger();
    };
    QWidget& main = *frmClock;
    QWidget& edit = *frmAlarm;
    QWidget& note = *frmOnAlarm;
    const std::pair<std::string, std::function<ShownPicture()>> pictures[] = {
        {"tabDate0", label(main, "tabDate0", ":/art/tabs/date_0.png")},
        {"tabDate1", label(main, "tabDate1", ":/art/tabs/date_1.png")},
        {"tabZone0", label(main, "tabZone0", ":/art/tabs/zone_0.png")},
        {"tabZone1", label(main, "tabZone1", ":/art/tabs/zone_1.png")},
        {"tabAtom0", label(main, "tabAtom0", ":/art/tabs/sync_0.png")},
        {"tabAtom1", label(main, "tabAtom1", ":/art/tabs/sync_1.png")},
        {"imgAbout", [&] { return page(4), label(main, "imgAbout", ":/art/about/about.png")(); }},
        {"headerOptions", header(1, "headerOptions")},
        {"headerSkins", header(2, "headerSkins")},
        {"headerAlarms", header(3, "headerAlarms")},
        {"headerAbout", header(4, "headerAbout")},
        {"bOptions", button(main, "bOptions", ":/art/menu/options.png")},
        {"bAlarms", button(main, "bAlarms", ":/art/menu/alarms.png")},
        {"bSkins", button(main, "bSkins", ":/art/menu/skins.png")},
        {"alarm list icon",
         [&]() -> ShownPicture {
             page(3);
             auto& view = *qobject_cast<QTableView*>(&child(main, "lvAlarms"));
             const QModelIndex cell = view.model()->index(0, kMessageColumn);
             return {cell.data(Qt::DecorationRole).value<QImage>(), view.iconSize(),
                     ColumnImage(7)};
         }},
        {"imgIcon",
         [&] {
             editor();
             return ShownPicture{qobject_cast<QLabel*>(&child(edit, "imgIcon"))->pixmap().toImage(),
                                 child(edit, "imgIcon").contentsRect().size(), OnWhite(7, 32)};
         }},
        {"imgDropDown",
         [&] { return editor(), label(edit, "imgDropDown", ":/art/icons/dropdown_arrow.png")(); }},
        {"bAt", [&] { return editor(), button(edit, "bAt", ":/art/buttons/at.png")(); }},
        {"bPlay", [&] { return editor(), button(edit, "bPlay", ":/art/buttons/play.png")(); }},
        {"bStop", [&] { return editor(), button(edit, "bStop", ":/art/buttons/stop.png")(); }},
        {"bOpenSound",
         [&] { return editor(), button(edit, "bOpenSound", ":/art/buttons/open_sound.png")(); }},
        {"bOpenFile",
         [&] { return editor(), button(edit, "bOpenFile", ":/art/buttons/open_file.png")(); }},
        {"sound list icon",
         [&]() -> ShownPicture {
             editor();
             auto& list = *qobject_cast<QListWidget*>(&child(edit, "lvSound"));
             if (list.count() == 0)
                 return {};
             return {list.item(0)->icon().pixmap(list.iconSize()).toImage(), list.iconSize(),
                     QImage(QStringLiteral(":/art/icons/sound_item.png"))};
         }},
        {"pmIcon7",
         [&] {
             editor();
             auto& menu = *frmAlarm->findChild<ColumnMenu*>(QStringLiteral("pmIcons"));
             return OnButton(*menu.ItemButton(menu.findChild<QAction*>(QStringLiteral("pmIcon7"))),
                             alarmIconResource(7));
         }},
        {"imgIco",
         [&] {
             frmOnAlarm->ShowTest(rec);
             return ShownPicture{qobject_cast<QLabel*>(&child(note, "imgIco"))->pixmap().toImage(),
                                 child(note, "imgIco").contentsRect().size(), OnWhite(7, 32)};
         }},
        {"bRemind",
         [&] {
             frmOnAlarm->ShowTest(rec);
             const QPixmap glyph = qobject_cast<XiButton*>(&child(note, "bRemind"))->Glyph();
             return ShownPicture{glyph.toImage(), glyph.deviceIndependentSize().toSize(),
                                 QImage(QStringLiteral(":/art/window/remind_dropdown.png"))};
         }},
        {"imgEdit",
         [&] {
             frmOnAlarm->ShowTest(rec);
             return label(note, "imgEdit", ":/art/window/edit.png")();
         }},
        {"Image2",
         [&] {
             frmOnAlarm->ShowTest(rec);
             return label(note, "Image2", ":/art/window/close.png")();
         }},
    };
    const double scale = ExpectedDpi() / 96.0;
    for (const auto& [name, show] : pictures) {
        const ShownPicture p = show();
        ASSERT_FALSE(p.drawn.isNull()) << name;
        EXPECT_EQ(p.shown.deviceIndependentSize().toSize(), p.place) << name << " fills its place";
        // The form's places are scaled edge by edge, each rounded on its own.
        EXPECT_NEAR(p.place.width(), p.drawn.width() * scale, 2) << name;
        EXPECT_NEAR(p.place.height(), p.drawn.height() * scale, 2) << name;
        if (ExpectedDpi() == 96) {
            EXPECT_EQ(Argb(p.shown), Argb(p.drawn)) << name;
        }
    }

    // The menu buttons' captions stay under their grown pictures, inside the buttons' edges.
    for (const char* name : {"bOptions", "bAlarms", "bSkins"}) {
        auto& menuButton = *qobject_cast<QAbstractButton*>(&child(main, name));
        const QImage whole = Argb(menuButton.grab().toImage());
        const QIcon icon = menuButton.icon();
        menuButton.setIcon({});
        const QImage noPicture = Argb(menuButton.grab().toImage());
        menuButton.setIcon(icon);
        const QString text = menuButton.text();
        menuButton.setText({});
        const QImage noCaption = Argb(menuButton.grab().toImage());
        menuButton.setText(text);
        const QRect picture = Ink(noPicture, whole);
        const QRect caption = Ink(noCaption, whole);
        EXPECT_GT(caption.top(), picture.bottom()) << name;
        EXPECT_TRUE(menuButton.rect().adjusted(1, 1, -1, -1).contains(caption)) << name;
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
