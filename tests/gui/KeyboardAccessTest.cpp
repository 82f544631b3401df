// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the alarm editor from the keyboard and through assistive tools: every
// control that Tab reaches has a name, nothing hidden takes the focus, pictures and links work
// with Space and Return, mnemonics do not clash among the controls shown together, the alarm
// list's switch is read and toggled in place, and light captions on the grey bars keep their
// contrast.
#include "alarmwin/AlarmEditor.h"
#include "base/DateTime.h"
#include "base/LocaleInfo.h"
#include "mainwin/AlarmListPage.h"
#include "mainwin/MainWindow.h"
#include "widgets/Bgr.h"
#include "widgets/GradientPanel.h"
#include "FakeServices.h"
#include "RunEvents.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

using namespace quarvel;

namespace {

const double kNow = EncodeDate(2026, 12, 13) + EncodeTime(8, 0, 0);

// The label whose buddy `widget` is, among its siblings.
QLabel* BuddyLabel(const QWidget& widget)
{
    if (widget.parentWidget() == nullptr)
        return nullptr;
    for (QLabel* label : widget.parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->buddy() == &widget)
            return label;
    return nullptr;
}

// What a screen reader says a control is. A list box on this desktop is named by the label it
// is the buddy of, never by its own name (that is its value).
QString SpokenName(QWidget& widget)
{
    if (qobject_cast<QComboBox*>(&widget) != nullptr) {
        const QLabel* label = BuddyLabel(widget);
        return label == nullptr ? QString() : label->text();
    }
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
    return face == nullptr ? QString() : face->text(QAccessible::Name);
}

// Whether assistive tools see `widget` among its parent's children (a spin box's field is not).
bool Listed(QWidget& widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
    if (face == nullptr)
        return false;
    QAccessibleInterface* up = face->parent();
    return up == nullptr || up->indexOfChild(face) >= 0;
}

// The controls that can take the focus in `window` as it is shown now, as assistive tools list
// them.
QList<QWidget*> Reachable(QWidget& window)
{
    QList<QWidget*> reachable;
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (widget->focusPolicy() != Qt::NoFocus && widget->isVisible() && Listed(*widget))
            reachable << widget;
    return reachable;
}

// The mnemonic of a caption: the letter after a single '&', lower case; none without one.
QChar Mnemonic(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return text[i + 1].toLower();
        ++i;
    }
    return {};
}

// The captions shown in `window` with the mnemonics they carry: buttons, labels, tabs and
// menu bar titles.
std::multimap<QChar, QString> ShownMnemonics(QWidget& window)
{
    std::multimap<QChar, QString> shown;
    const auto add = [&shown](const QString& text) {
        if (const QChar key = Mnemonic(text); !key.isNull())
            shown.emplace(key, text);
    };
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->isVisible())
            add(button->text());
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisible() && label->buddy() != nullptr)
            add(label->text());
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>())
        if (tabs->isVisible())
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i));
    for (QMenuBar* bar : window.findChildren<QMenuBar*>())
        if (bar->isVisible())
            for (QAction* menu : bar->actions())
                add(menu->text());
    return shown;
}

// Fails on each letter two captions shown together share, and on each shown check box, radio
// button or push button whose caption has no mnemonic.
void ExpectMnemonicsUnique(QWidget& window, const std::string& where)
{
    const std::multimap<QChar, QString> shown = ShownMnemonics(window);
    for (auto it = shown.begin(); it != shown.end(); it = shown.upper_bound(it->first)) {
        if (shown.count(it->first) < 2)
            continue;
        QStringList clash;
        for (auto [from, to] = shown.equal_range(it->first); from != to; ++from)
            clash << from->second;
        ADD_FAILURE() << where << ": " << clash.join(QStringLiteral(" / ")).toStdString();
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        const QString text = button->text();
        const bool caption =
            std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
        if (button->isVisible() && caption && text != QStringLiteral("OK") &&
            button->metaObject()->className() != QByteArrayLiteral("quarvel::MenuButton")) {
            EXPECT_FALSE(Mnemonic(text).isNull()) << where << ": " << text.toStdString();
        }
    }
}

class KeyboardAccessTest : public ::testing::Test, protected FakeServices
{
protected:
    KeyboardAccessTest() : FakeServices(kNow) {}

    void SetUp() override
    {
        SetCurrentLocale(LocaleInfo::Russian());
        Wire();
        frmClock->show();
    }
    void TearDown() override
    {
        CloseWindows();
        frmClock->hide();
    }

    template <typename T> T& Get(QWidget& window, const char* name)
    {
        T* child = window.findChild<T*>(QLatin1String(name));
        if (child == nullptr)
            throw std::runtime_error(std::string("no ") + name);
        return *child;
    }

    // Each state of the main window a user can bring up, by name.
    std::vector<std::pair<std::string, std::function<void()>>> MainWindowStates()
    {
        return {
            {"options, date", [this] { frmClock->ShowPage(1), frmClock->ShowDateTab(); }},
            {"options, zone", [this] { frmClock->ShowPage(1), frmClock->ShowZoneTab(); }},
            {"options, sync", [this] { frmClock->ShowPage(1), frmClock->ShowSyncTab(); }},
            {"skins", [this] { frmClock->ShowPage(2); }},
            {"alarms", [this] { frmClock->ShowPage(3); }},
            {"about", [this] { frmClock->ShowPage(4); }},
        };
    }

    // An alarm every day, an hour from now.
    static AlarmRecord DailyInAnHour(const QString& message, bool enabled)
    {
        AlarmRecord rec;
        rec.Type = QStringLiteral("Daily");
        rec.Weeks = QStringLiteral("1111111");
        rec.DateTime = kNow + EncodeTime(1, 0, 0);
        rec.Message = message;
        rec.MessageEn = true;
        rec.Enabled = enabled;
        return rec;
    }

    void Key(QWidget& widget, Qt::Key key)
    {
        QTest::keyClick(&widget, key);
        QCoreApplication::processEvents();
    }
};

TEST_F(KeyboardAccessTest, EveryControlTabReachesInTheMainWindowHasAName)
{
    for (const auto& [state, show] : MainWindowStates()) {
        show();
        for (QWidget* widget : Reachable(*frmClock))
            EXPECT_FALSE(SpokenName(*widget).isEmpty())
                << state << ": " << widget->metaObject()->className() << " "
                << widget->objectName().toStdString();
    }
    // The global switch says what it switches, though its caption is painted on its bar.
    EXPECT_EQ(SpokenName(Get<QWidget>(*frmClock, "chbEnAlarms")), QStringLiteral("Активно"));
}

TEST_F(KeyboardAccessTest, EveryControlOnEachTabOfTheEditorHasAName)
{
    frmAlarm->show();
    auto& tabs = Get<QTabWidget>(*frmAlarm, "PageControl1");
    for (int tab = 0; tab < tabs.count(); ++tab) {
        tabs.setCurrentIndex(tab);
        for (QWidget* widget : Reachable(*frmAlarm))
            EXPECT_FALSE(SpokenName(*widget).isEmpty())
                << "tab " << tab << ": " << widget->metaObject()->className() << " "
                << widget->objectName().toStdString();
    }
    const std::pair<const char*, const char*> painted[] = {
        {"chbAlarm", "Запускать этот будильник"}, {"chbMessage", "Текст сообщения"},
        {"chbSound", "Звуковой сигнал"},          {"chbActions", "Действие"},
        {"mmMessage", "Текст сообщения"},         {"dtTime", "Время:"}};
    for (const auto& [name, spoken] : painted)
        EXPECT_EQ(SpokenName(Get<QWidget>(*frmAlarm, name)).remove(u'&'), QString::fromUtf8(spoken))
            << name;
}

TEST_F(KeyboardAccessTest, HiddenOptionsTakeNoFocus)
{
    auto& weekday = Get<QWidget>(*frmClock, "chbWeek");
    auto& tabZone = Get<QWidget>(*frmClock, "tabZone0");
    frmClock->ShowPage(1);
    frmClock->ShowDateTab();
    EXPECT_TRUE(weekday.isVisible());
    // The zone tab from the keyboard: the date options go with their tab.
    tabZone.setFocus();
    Key(tabZone, Qt::Key_Space);
    EXPECT_TRUE(Get<QWidget>(*frmClock, "pnTimeZone").isVisible());
    EXPECT_FALSE(weekday.isVisible());
    EXPECT_FALSE(Reachable(*frmClock).contains(&weekday));
    frmClock->ShowSyncTab();
    EXPECT_FALSE(weekday.isVisible());
    frmClock->ShowDateTab();
    EXPECT_TRUE(weekday.isVisible());
}

TEST_F(KeyboardAccessTest, TabsAndLinksWorkWithSpaceAndReturn)
{
    frmClock->ShowPage(1);
    frmClock->ShowDateTab();
    struct Case
    {
        const char* picture;
        Qt::Key key;
        const char* page;
        const char* focused;
    };
    for (const Case& c : {Case{"tabAtom0", Qt::Key_Space, "pnAtom", "tabAtom1"},
                          Case{"tabZone0", Qt::Key_Return, "pnTimeZone", "tabZone1"},
                          Case{"tabDate0", Qt::Key_Space, "pnDate", "tabDate1"}}) {
        auto& picture = Get<QWidget>(*frmClock, c.picture);
        EXPECT_TRUE(picture.focusPolicy() & Qt::TabFocus) << c.picture;
        picture.setFocus();
        Key(picture, c.key);
        EXPECT_TRUE(Get<QWidget>(*frmClock, c.page).isVisible()) << c.picture;
        EXPECT_TRUE(Get<QWidget>(*frmClock, c.focused).hasFocus()) << c.picture;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&picture);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::PageTab);
    }

    // The web address on the about page opens with Return, and through its accessible action.
    frmClock->ShowPage(4);
    auto& link = Get<QWidget>(*frmClock, "Label13");
    link.setFocus();
    Key(link, Qt::Key_Return);
    ASSERT_EQ(documents.addresses.size(), 1);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&link);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Link);
    ASSERT_NE(face->actionInterface(), nullptr);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(documents.addresses.size(), 2);
}

TEST_F(KeyboardAccessTest, TabLeavesTheMessageField)
{
    frmAlarm->show();
    auto& message = Get<QPlainTextEdit>(*frmAlarm, "mmMessage");
    message.setPlainText(QStringLiteral("Встать"));
    message.setFocus();
    Key(message, Qt::Key_Tab);
    EXPECT_EQ(message.toPlainText(), QStringLiteral("Встать"));
    EXPECT_FALSE(message.hasFocus());
}

TEST_F(KeyboardAccessTest, MnemonicsDoNotClashAmongTheControlsShownTogether)
{
    for (const auto& [state, show] : MainWindowStates()) {
        show();
        ExpectMnemonicsUnique(*frmClock, "main window, " + state);
    }
    frmAlarm->show();
    auto& tabs = Get<QTabWidget>(*frmAlarm, "PageControl1");
    for (int tab = 0; tab < tabs.count(); ++tab) {
        tabs.setCurrentIndex(tab);
        ExpectMnemonicsUnique(*frmAlarm, "editor, tab " + std::to_string(tab));
    }
}

// The relative luminance and contrast ratio of two colours, as accessibility guidelines define
// them.
double Luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(KeyboardAccessTest, WhiteCaptionsOnTheBarsKeepTheirContrast)
{
    // The light end of a bar, where the caption of a long box runs: every white pixel on a
    // letter's edge borders a pixel it stands out from by at least 4.5 to 1 (at larger fonts
    // strokes are thicker than two pixels, their inner pixels bordering only white).
    GradientPanel bar;
    // As high as the forms' bars, drawn 17 pixels high at 96 dpi, are at this font resolution.
    bar.resize(200, qRound(17 * bar.logicalDpiY() / 96.0));
    const QColor light(0xD4, 0xD0, 0xC8);
    bar.SetColors(light, light);
    QPalette text = bar.palette();
    text.setColor(QPalette::WindowText, Qt::white);
    bar.setPalette(text);
    QFont font = bar.font();
    font.setStyleStrategy(QFont::NoAntialias);
    bar.setFont(font);
    bar.SetCaption(QStringLiteral("Запускать этот будильник"));
    const QImage image = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int letters = 0, weak = 0;
    for (int y = 1; y + 1 < image.height(); ++y)
        for (int x = 1; x + 1 < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                continue;
            ++letters;
            double best = 1;
            bool edge = false;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    edge = edge || image.pixel(x + dx, y + dy) != qRgb(255, 255, 255);
                    best = std::max(best, Contrast(image.pixel(x, y), image.pixel(x + dx, y + dy)));
                }
            weak += edge && best < 4.5;
        }
    EXPECT_GT(letters, 20) << "the caption is drawn";
    EXPECT_EQ(weak, 0) << "of " << letters << " letter pixels";
    // Dark captions are drawn as they were.
    text.setColor(QPalette::WindowText, Qt::black);
    bar.setPalette(text);
    const QImage dark = bar.grab().toImage();
    EXPECT_EQ(dark.pixel(0, 0), light.rgb());
}

TEST_F(KeyboardAccessTest, TheListSwitchIsReadAndToggledWithSpaceInPlace)
{
    // Two alarms, the second one current.
    const AlarmRecord first = DailyInAnHour(QStringLiteral("Первый"), true);
    const AlarmRecord second = DailyInAnHour(QStringLiteral("Второй"), true);
    Alarms().AddAlarm(first);
    Alarms().AddAlarm(second);
    frmClock->ShowPage(3);
    auto* view = frmClock->findChild<QTableView*>(QStringLiteral("lvAlarms"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(SpokenName(*view), QStringLiteral("Список будильников"));
    ASSERT_EQ(view->model()->rowCount(), 2);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(1, 0));
    const QModelIndex cell = view->currentIndex();
    const bool wasOn = cell.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    EXPECT_TRUE(cell.data(Qt::AccessibleTextRole)
                    .toString()
                    .endsWith(wasOn ? QStringLiteral("включён") : QStringLiteral("выключен")));

    const int id = cell.data(Qt::UserRole).toInt();
    Key(*view, Qt::Key_Space);
    ASSERT_TRUE(RunEventsUntil([&] { return Alarms().ReadAlarm(id).Enabled != wasOn; }));
    // The list came back from the file with the row still current.
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_EQ(view->currentIndex().data(Qt::UserRole).toInt(), id);
    EXPECT_TRUE(view->currentIndex()
                    .data(Qt::AccessibleTextRole)
                    .toString()
                    .endsWith(wasOn ? QStringLiteral("выключен") : QStringLiteral("включён")));
}

TEST_F(KeyboardAccessTest, TheSwitchCellIsACheckBoxWhoseToggleActionSwitchesTheAlarm)
{
    const int id = Alarms().AddAlarm(DailyInAnHour(QStringLiteral("Будильник"), false));
    frmClock->ShowPage(3);
    auto* view = frmClock->findChild<QTableView*>(QStringLiteral("lvAlarms"));
    ASSERT_NE(view, nullptr);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tableInterface(), nullptr);
    QAccessibleInterface* cell = list->tableInterface()->cellAt(0, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->state().checkable) << "an off switch is still a switch";
    EXPECT_FALSE(cell->state().checked);
    EXPECT_TRUE(cell->text(QAccessible::Name).endsWith(QStringLiteral("выключен")));
    ASSERT_NE(cell->actionInterface(), nullptr);
    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(RunEventsUntil([&] { return Alarms().ReadAlarm(id).Enabled; }));
    cell = list->tableInterface()->cellAt(0, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->state().checked);
    EXPECT_TRUE(cell->text(QAccessible::Name).endsWith(QStringLiteral("включён")));
}

} // namespace

namespace {

void ExpectWakeUpWhole(QWidget& editor)
{
    editor.show();
    auto* box = editor.findChild<QCheckBox*>(QStringLiteral("chbWakeUp"));
    ASSERT_NE(box, nullptr);
    EXPECT_GE(box->width(), box->sizeHint().width()) << box->font().pointSizeF();
    EXPECT_LE(box->geometry().right(), box->parentWidget()->width());
}

} // namespace

TEST_F(KeyboardAccessTest, TheWakeUpCaptionIsShownWhole)
{
    ExpectWakeUpWhole(*frmAlarm);
}
