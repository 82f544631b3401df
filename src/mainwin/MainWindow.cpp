// SPDX-License-Identifier: GPL-3.0-or-later
// The main window, MainWindow: its pages, menus, tray, desktop clock and alarm handling.
#include "mainwin/MainWindow.h"
#include "ui_MainWindow.h"

#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/Errors.h"
#include "calendar/CalendarWindow.h"
#include "mainwin/Addresses.h"
#include "mainwin/AlarmListPage.h"
#include "mainwin/MenuServices.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Documents.h"
#include "platform/WakeTimer.h"
#include "platform/WindowName.h"
#include "taskbar/ClockModule.h"
#include "taskbar/SkinsPage.h"
#include "taskbar/TaskbarControl.h"
#include "timesync/SyncPage.h"
#include "widgets/Activatable.h"
#include "widgets/Bgr.h"
#include "widgets/GradientPanel.h"
#include "zones/ZonePage.h"
#include "widgets/FitCaptions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace quarvel {
namespace {

const QString kCaption = QStringLiteral("Кварвел");
// How long a desktop may take to bring its notification area before the program says it has none.
constexpr int kNotificationAreaGraceMs = 5000;
const QString kZoneTable = QStringLiteral("TimeZones.ini");
const QString kAboutPicture = QStringLiteral(":/art/about/about.png");
constexpr QSize kClientSize{532, 344};

} // namespace

MainWindow::MainWindow(const MainWindowParts& parts, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()), m_alarms(parts.alarms),
      m_clock(parts.clock), m_module(parts.module),
      m_paths(ProgramPaths::From(parts.programFolder)), m_settingsPath(parts.settingsPath),
      m_dialogs(parts.dialogs), m_documents(parts.documents), m_autostart(parts.autostart),
      m_timeSync(parts.timeSync), m_wakeTimer(parts.wakeTimer), m_backup(parts.backup),
      m_calendarFiles(parts.calendarFiles), m_help(parts.help), m_calendar(parts.calendar)
{
    ui->setupUi(this);
    GatherDateTab();
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(kCaption);
    ui->centralwidget->setFixedSize(kClientSize);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    SetUpLook();
    ConnectControls();
    MakeKeyboardReachable();
    SetUpTaskbar();
    // Until the settings say otherwise, the options page is in front.
    ShowDateTab();
    ui->pnSkins->hide();
    ui->pnAlarms->hide();
    ui->pnAbout->hide();
    connect(&m_module, &ClockModule::MessagePosted, this, [this](unsigned message, long wParam) {
        Guarded([&] { HandleModuleMessage(message, wParam); });
    });
    m_taskbar->SetDesktop(parts.tray, parts.screen);
    // The module copies the skin folder at each call; the colour scheme is reserved.
    m_taskbar->SetTexts(m_paths.skins.toUtf8(), QByteArrayLiteral("Colored"));
    m_skinsPage->SetSettingsPath(SettingsPath());
    m_skinsPage->SetDialogs(m_dialogs);
    m_skinsPage->ScanSkins(m_paths.skins);
    CreateAlarmPage(parts.editing, parts.testEffects);
    CreateTimePages();
    ConnectCalendar();
    connect(&m_wakeTimer, &WakeTimer::AvailabilityChanged, this,
            [this] { Guarded([this] { ShowWakeAvailability(); }); });
    ShowWakeAvailability();
    FitCaptions(*this);
}

MainWindow::~MainWindow() = default;

void MainWindow::SetUpLook()
{
    QPalette strip = ui->pnMenu->palette();
    strip.setColor(QPalette::Window, Bgr(kStripColor));
    ui->pnMenu->setPalette(strip);
    for (GradientPanel* bar :
         {ui->gradientPanel1, ui->gradientPanel2, ui->gradientPanel3, ui->grpnAlarms})
        StyleCaptionBar(bar);
    ui->Label13->setText(kWebSite);
    // Links drawn as plain text: rich text would lay out a text document, and load the fonts,
    // while the desktop clock waits for the windows.
    for (QLabel* label : {ui->Label13, ui->lbWakeUp}) {
        QPalette link = label->palette();
        link.setColor(QPalette::WindowText, Qt::blue);
        label->setPalette(link);
        QFont underlined = label->font();
        underlined.setUnderline(true);
        label->setFont(underlined);
    }
    // The help has no place in the menu, only its key.
    addAction(ui->mnHelp);
}

// The date and time options lie on the options page itself, under the other tabs' pages; they are
// put on a page of their own, so that hiding it takes them out of the focus chain too.
void MainWindow::GatherDateTab()
{
    m_dateTab = new QWidget(ui->pnOptions);
    m_dateTab->setObjectName(QStringLiteral("pnDate"));
    const int top = ui->pnTimeZone->y();
    m_dateTab->setGeometry(0, top, ui->pnOptions->width(), ui->pnOptions->height() - top);
    const QSet<QObject*> kept{ui->headerOptions, ui->gradientPanel1, ui->pnTimeZone, ui->pnAtom,
                              m_dateTab};
    const QPoint origin = m_dateTab->pos();
    // A copy: each move takes a child out of the list.
    const QObjectList children = ui->pnOptions->children();
    for (QObject* child : children) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || kept.contains(widget))
            continue;
        const bool hidden = widget->isHidden();
        const QPoint place = widget->pos() - origin;
        widget->setParent(m_dateTab);
        widget->move(place);
        widget->setHidden(hidden);
    }
    m_dateTab->lower();
}

// Names and keys for what the mouse alone worked: the options tabs, the links, the global
// switch whose caption is painted on its bar.
void MainWindow::MakeKeyboardReachable()
{
    const auto tab = [this](QLabel* picture, const QString& name, void (MainWindow::*show)(),
                            QLabel* shown) {
        MakeActivatable(*picture, QAccessible::PageTab, name, [this, show, shown] {
            Guarded([&] {
                (this->*show)();
                shown->setFocus(Qt::TabFocusReason);
            });
        });
    };
    const QString date = QStringLiteral("Дата и время");
    const QString zone = QStringLiteral("Часовой пояс");
    const QString sync = QStringLiteral("Синхронизация времени");
    tab(ui->tabDate0, date, &MainWindow::ShowDateTab, ui->tabDate1);
    tab(ui->tabDate1, date, &MainWindow::ShowDateTab, ui->tabDate1);
    tab(ui->tabZone0, zone, &MainWindow::ShowZoneTab, ui->tabZone1);
    tab(ui->tabZone1, zone, &MainWindow::ShowZoneTab, ui->tabZone1);
    tab(ui->tabAtom0, sync, &MainWindow::ShowSyncTab, ui->tabAtom1);
    tab(ui->tabAtom1, sync, &MainWindow::ShowSyncTab, ui->tabAtom1);
    MakeActivatable(*ui->Label13, QAccessible::Link, ui->Label13->text(),
                    [this] { Guarded([this] { OpenSkinsDownloadPage(); }); });
    MakeActivatable(*ui->lbWakeUp, QAccessible::Link, ui->lbWakeUp->text(),
                    [this] { Guarded([this] { ExplainWakeUnavailable(); }); });
    ui->chbEnAlarms->setAccessibleName(ui->grpnAlarms->Caption().trimmed());
    ui->imgAbout->setAccessibleName(QStringLiteral("Кварвел"));
}

void MainWindow::StyleCaptionBar(GradientPanel* bar) const
{
    bar->SetColors(Bgr(kCaptionBarColor), palette().color(QPalette::Button));
    QPalette text = bar->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(text);
}

void MainWindow::ConnectControls()
{
    connect(ui->bOptions, &QAbstractButton::clicked, this, [this] {
        ShowPage(1);
        ShowDateTab();
    });
    connect(ui->bSkins, &QAbstractButton::clicked, this, [this] { ShowPage(2); });
    connect(ui->bAlarms, &QAbstractButton::clicked, this, [this] { ShowPage(3); });
    connect(ui->bOK, &QAbstractButton::clicked, this,
            [this] { Guarded([this] { SaveAndHide(); }); });
    for (QAbstractButton* option : std::initializer_list<QAbstractButton*>{
             ui->chbSeconds, ui->chbDate, ui->rbDateSmall, ui->rbDateLarge, ui->chbShowZero,
             ui->chb12hour, ui->chbWeek, ui->rbNameWeek, ui->rbNumWeek, ui->chbUpTime,
             ui->chbBlink})
        connect(option, &QAbstractButton::clicked, this, [this] { OptionChanged(); });
    for (QWidget* clickable : {ui->tabDate0, ui->tabZone0, ui->tabAtom0, ui->Label13, ui->lbWakeUp})
        clickable->installEventFilter(this);

    const auto guarded = [this](QAction* action, void (MainWindow::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    guarded(ui->Buckup1, &MainWindow::MakeBackup);
    guarded(ui->Restore1, &MainWindow::ChooseBackupToRestore);
    guarded(ui->ExportICalendar1, &MainWindow::ExportToICalendar);
    guarded(ui->ImportICalendar1, &MainWindow::ImportFromICalendar);
    guarded(ui->mnHelp, &MainWindow::OpenHelp);
    guarded(ui->SendFeedback1, &MainWindow::WriteToSupport);
    connect(ui->Hide1, &QAction::triggered, this, &QWidget::hide);
    connect(ui->Exit1, &QAction::triggered, this, &MainWindow::ExitCommand);
    connect(ui->itmnCalendar, &QAction::triggered, this, &MainWindow::CalendarRequested);
    connect(ui->Synctime1, &QAction::triggered, this, [this] {
        ShowPage(1);
        ShowSyncTab();
    });
    connect(ui->DateTimeProperties1, &QAction::triggered, this,
            [this] { Guarded([this] { m_documents.OpenDateTimeSettings(); }); });
    connect(ui->About1, &QAction::triggered, this, [this] { ShowPage(4); });
    // Esc closes (hides) the window whichever control has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // The tabs of the options page are pictures: Ctrl+Tab and Ctrl+Shift+Tab step through
    // them, as through a tab control's.
    for (const auto& [keys, step] :
         {std::pair{QKeySequence::NextChild, 1}, std::pair{QKeySequence::PreviousChild, 2}}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this,
                [this, step] { Guarded([this, step] { StepOptionsTab(step); }); });
    }
}

// Below the caption bar with the global switch, which the page takes over.
void MainWindow::CreateAlarmPage(AlarmEditing editing, AlarmTestEffects testEffects)
{
    m_alarmPage = new AlarmListPage(m_alarms, m_dialogs, ui->pnAlarms);
    m_alarmPage->move(0, ui->grpnAlarms->geometry().bottom() + 1);
    m_alarmPage->AttachGlobalSwitch(*ui->chbEnAlarms, *ui->grpnAlarms);
    m_alarmPage->OnNewAlarm = [newAlarm = std::move(editing.newAlarm)] {
        if (newAlarm)
            newAlarm();
    };
    m_alarmPage->OnEditAlarm = [editAlarm = std::move(editing.editAlarm)](int id) {
        if (editAlarm)
            editAlarm(id);
    };
    m_alarmPage->TestEffects = std::move(testEffects);
}

namespace {

// `page` fills `panel` edge to edge.
void FillPanel(QWidget* panel, QWidget* page)
{
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(page);
}

} // namespace

void MainWindow::CreateTimePages()
{
    m_zonePage = new ZonePage(m_paths.root + kZoneTable,
                              [] { return std::optional<bool>(IsDaylightSavingNow()); });
    FillPanel(ui->pnTimeZone, m_zonePage);
    m_zonePage->OnZoneChosen = [this] {
        SaveSettings();
        RefreshTaskbarClock();
    };
    m_zonePage->OnOptionClicked = [this] { OptionChanged(); };
    m_syncPage = new SyncPage(m_timeSync, m_clock, SettingsPath());
    m_syncPage->SetDialogs(m_dialogs);
    FillPanel(ui->pnAtom, m_syncPage);
    // The pages' caption bars look like the window's own.
    const auto style = [this](GradientPanel& bar) { StyleCaptionBar(&bar); };
    m_zonePage->StyleCaptionBar = style;
    m_syncPage->StyleCaptionBar = style;
}

void MainWindow::StartTaskbarClock()
{
    SetTaskbarClockEnabled(m_skinsPage->TrayClockOn());
}

void MainWindow::StartClockTimer()
{
    m_taskbar->StartTimer();
    // Loading the settings sets the switch too: the clock's timer follows it however it is set.
    connect(m_skinsPage, &SkinsPage::TrayClockToggled, m_taskbar,
            [this] { Guarded([this] { m_taskbar->ArmTimer(); }); });
}

void MainWindow::ClockChanged()
{
    m_taskbar->ClockChanged();
}

void MainWindow::HandleModuleMessage(unsigned message, long wParam)
{
    m_taskbar->HandleModuleMessage(message, wParam);
}

void MainWindow::ExitCommand()
{
    m_module.KillHooks();
    m_exiting = true;
    close();
}

// ---- Pages ----------------------------------------------------------------------------------

void MainWindow::ShowPage(quint8 page)
{
    QWidget* const pages[] = {ui->pnOptions, ui->pnSkins, ui->pnAlarms, ui->pnAbout};
    if (page < 1 || page > 4)
        return;
    if (page != 4) {
        ui->bOptions->SetHighlighted(page == 1);
        ui->bSkins->SetHighlighted(page == 2);
        ui->bAlarms->SetHighlighted(page == 3);
    }
    // The about picture is the window's largest; it is decoded when first seen, not at start-up.
    if (page == 4 && ui->imgAbout->pixmap().isNull())
        ShowFillingPicture(*ui->imgAbout, QPixmap(kAboutPicture));
    for (int i = 0; i < 4; ++i)
        pages[i]->setVisible(i == page - 1);
    pages[page - 1]->raise();
}

namespace {

void BringToFront(QWidget* widget)
{
    widget->show();
    widget->raise();
}

void SendToBack(QWidget* widget)
{
    widget->lower();
    widget->hide();
}

} // namespace

void MainWindow::StepOptionsTab(int step)
{
    if (!ui->pnOptions->isVisible())
        return;
    void (MainWindow::*const tabs[])() = {&MainWindow::ShowDateTab, &MainWindow::ShowZoneTab,
                                          &MainWindow::ShowSyncTab};
    (this->*tabs[(m_optionsTab + step) % 3])();
}

void MainWindow::ShowDateTab()
{
    m_optionsTab = 0;
    SendToBack(ui->pnTimeZone);
    SendToBack(ui->pnAtom);
    m_dateTab->show();
    for (QWidget* tab : {ui->tabDate1, ui->tabZone0, ui->tabAtom0})
        BringToFront(tab);
}

void MainWindow::ShowZoneTab()
{
    m_optionsTab = 1;
    // The page makes its controls the first time, before it can be seen.
    if (m_zonePage)
        m_zonePage->Build();
    SendToBack(ui->pnAtom);
    m_dateTab->hide();
    BringToFront(ui->pnTimeZone);
    for (QWidget* tab : {ui->tabDate0, ui->tabZone1, ui->tabAtom0})
        BringToFront(tab);
}

void MainWindow::ShowSyncTab()
{
    m_optionsTab = 2;
    SendToBack(ui->pnTimeZone);
    // The page makes its controls the first time, before it can be seen.
    if (m_syncPage)
        m_syncPage->ShowSyncTab();
    m_dateTab->hide();
    BringToFront(ui->pnAtom);
    for (QWidget* tab : {ui->tabDate0, ui->tabZone0, ui->tabAtom1})
        BringToFront(tab);
}

void MainWindow::UpdateOptionStates()
{
    const bool clock = !ui->chbUpTime->isChecked();
    for (QWidget* box :
         {static_cast<QWidget*>(ui->chbDate), static_cast<QWidget*>(ui->chb12hour),
          static_cast<QWidget*>(ui->chbWeek), static_cast<QWidget*>(ui->chbShowZero)})
        box->setEnabled(clock);
    const bool date = clock && ui->chbDate->isChecked();
    ui->rbDateLarge->setEnabled(date);
    ui->rbDateSmall->setEnabled(date);
    const bool week = clock && ui->chbWeek->isChecked();
    ui->rbNameWeek->setEnabled(week);
    ui->rbNumWeek->setEnabled(week);
}

void MainWindow::OptionChanged()
{
    Guarded([this] {
        UpdateOptionStates();
        SaveSettings();
        RefreshTaskbarClock();
    });
}

void MainWindow::SaveAndHide()
{
    SaveSettings();
    RefreshTaskbarClock();
    hide();
}

// ---- Desktop clock --------------------------------------------------------------------------

void MainWindow::RefreshTaskbarClock()
{
    m_taskbar->RefreshTaskbarClock();
}

void MainWindow::SetTaskbarClockEnabled(bool on)
{
    m_taskbar->SetTaskbarClockEnabled(on);
}

// The skins page under its header, and the desktop clock's commands on this window.
void MainWindow::SetUpTaskbar()
{
    m_skinsPage = new SkinsPage(ui->pnSkins);
    m_skinsPage->move(0, ui->headerSkins->height());
    const auto saveAndRefresh = [this] {
        SaveSettings();
        RefreshTaskbarClock();
    };
    m_skinsPage->OnOptionChanged = saveAndRefresh;
    m_skinsPage->OnSkinWritten = [this] { RefreshTaskbarClock(); };
    m_skinsPage->OnTrayClockClicked = [this] { m_taskbar->TrayClockClicked(); };
    m_skinsPage->OnMoreSkins = [this] { m_documents.OpenAddress(SkinsPageAddress()); };
    TaskbarHost host;
    host.saveSettings = [this] { SaveSettings(); };
    host.updateOptionStates = [this] { UpdateOptionStates(); };
    host.updateSkinOptionStates = [this] { m_skinsPage->UpdateSkinOptionStates(); };
    host.pickRandomSkin = [this] { m_skinsPage->PickRandomSkin(); };
    host.showMain = [this] { ShowMainWindow(); };
    host.showSync = [this] {
        ShowMainWindow();
        ShowPage(1);
        ShowSyncTab();
    };
    host.showCalendar = [this] { emit CalendarRequested(); };
    host.newAlarm = [this] { m_alarmPage->AskForNewAlarm(); };
    host.toggleTimeZone = [this] {
        ZoneOptions zone = m_zonePage->Options();
        zone.showZone = !zone.showZone;
        m_zonePage->SetOptions(zone);
    };
    host.openDateTime = [this] { m_documents.OpenDateTimeSettings(); };
    host.exit = [this] { ExitCommand(); };
    host.options = [this] { return ClockOptionsShown(); };
    host.setOption = [this](ClockOption option, bool on) { SetClockOption(option, on); };
    // A panel that starts with the same session may bring its notification area a moment later.
    host.nothingShown = [this] {
        QTimer::singleShot(kNotificationAreaGraceMs, this,
                           [this] { Guarded([this] { ExplainWayBack(); }); });
    };
    host.holdClockOnTop = [this](bool onTop) { m_held.ClockOnTop = onTop; };
    host.holdClockPlace = [this](QPoint place) {
        m_held.ClockX = place.x();
        m_held.ClockY = place.y();
    };
    m_taskbar = new TaskbarControl(*this, m_module, m_clock, std::move(host));
}

void MainWindow::SetGlobalAlarmSwitch(bool on)
{
    ui->chbEnAlarms->setChecked(on);
}

ClockOptions MainWindow::ClockOptionsShown() const
{
    return {m_skinsPage->TrayClockOn(), ui->chbUpTime->isChecked(), ui->chb12hour->isChecked(),
            ui->chbSeconds->isChecked(), ui->chbBlink->isChecked()};
}

void MainWindow::SetClockOption(ClockOption option, bool on)
{
    switch (option) {
    case ClockOption::TrayClock:
        return m_skinsPage->SetTrayClockOn(on);
    case ClockOption::UpTime:
        return ui->chbUpTime->setChecked(on);
    case ClockOption::TwelveHour:
        return ui->chb12hour->setChecked(on);
    case ClockOption::Date:
        return ui->chbDate->setChecked(on);
    case ClockOption::Week:
        return ui->chbWeek->setChecked(on);
    case ClockOption::Seconds:
        return ui->chbSeconds->setChecked(on);
    case ClockOption::Blink:
        return ui->chbBlink->setChecked(on);
    case ClockOption::Transparent:
        return m_skinsPage->SetTransparentClock(on);
    }
    throw Error(QStringLiteral("Неизвестный параметр часов"));
}

// ---- Showing, hiding, closing ---------------------------------------------------------------

void MainWindow::ShowMainWindow()
{
    // A window the user minimised is still "visible": only a normal state brings it back.
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::setVisible(bool visible)
{
    // The window manager takes the stacking layer with the window, so it is chosen while the
    // window is hidden; a change of the box waits for the next showing.
    if (visible && !isVisible()) {
        setWindowFlag(Qt::WindowStaysOnTopHint, ui->chbOnTop->isChecked());
        // The pictures, the menu bar and the alarm list are made when they can first be seen,
        // not at start-up, which the desktop clock waits for: reading the pictures took as long
        // as making the window's controls, and the menu bar's own picture loads every picture
        // reader Qt has.
        LoadPictures();
        BuildMainMenu();
        if (m_alarmPage)
            m_alarmPage->BuildControls();
    }
    const bool hidden = !visible && isVisible();
    QMainWindow::setVisible(visible);
    if (hidden)
        QTimer::singleShot(0, this, [this] { Guarded([this] { ExplainWayBack(); }); });
}

// Hidden, with the clock off and no notification area for the icon, the program would be out of
// sight with no way back to it: it says once how to get its window.
void MainWindow::ExplainWayBack()
{
    if (m_wayBackExplained || m_exiting || isVisible() || m_taskbar == nullptr ||
        !m_taskbar->NothingShown())
        return;
    m_wayBackExplained = true;
    m_dialogs.ShowMessage(
        kCaption,
        QStringLiteral("Кварвел работает, но его не видно: часы на рабочем столе выключены, а "
                       "области уведомлений для его значка здесь нет.\n\nЧтобы открыть окно "
                       "Кварвела, запустите его ещё раз — из меню приложений или командой "
                       "quarvel."),
        Dialogs::Icon::Information, {});
}

void MainWindow::LoadPictures()
{
    if (!ui->tabDate0->pixmap().isNull())
        return;
    const std::pair<MenuButton*, const char*> buttons[] = {
        {ui->bOptions, ":/art/menu/options.png"},
        {ui->bAlarms, ":/art/menu/alarms.png"},
        {ui->bSkins, ":/art/menu/skins.png"},
    };
    for (const auto& [button, picture] : buttons)
        ShowScaledIcon(*button, QPixmap(QLatin1String(picture)));
    const std::pair<QLabel*, const char*> tabs[] = {
        {ui->tabDate0, ":/art/tabs/date_0.png"}, {ui->tabDate1, ":/art/tabs/date_1.png"},
        {ui->tabZone0, ":/art/tabs/zone_0.png"}, {ui->tabZone1, ":/art/tabs/zone_1.png"},
        {ui->tabAtom0, ":/art/tabs/sync_0.png"}, {ui->tabAtom1, ":/art/tabs/sync_1.png"},
    };
    // Drawn to cover the bar's own caption, they are as large as the form is.
    for (const auto& [tab, picture] : tabs)
        ShowFillingPicture(*tab, QPixmap(QLatin1String(picture)));
}

void MainWindow::BuildMainMenu()
{
    if (menuWidget() != nullptr)
        return;
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu"));
    const auto addMenu = [bar](const char* name, const QString& title,
                               std::initializer_list<QAction*> actions) {
        QMenu* menu = bar->addMenu(title);
        menu->setObjectName(QLatin1String(name));
        for (QAction* action : actions) {
            if (action == nullptr)
                menu->addSeparator();
            else
                menu->addAction(action);
        }
    };
    addMenu("mnFile", QStringLiteral("&Файл"),
            {ui->Buckup1, ui->Restore1, nullptr, ui->ExportICalendar1, ui->ImportICalendar1,
             nullptr, ui->Hide1, ui->Exit1});
    bar->addAction(ui->itmnCalendar);
    addMenu("mnTime", QStringLiteral("&Время"), {ui->Synctime1, ui->DateTimeProperties1});
    addMenu("mnHelpMenu", QStringLiteral("&Помощь"), {ui->SendFeedback1, nullptr, ui->About1});
    setMenuBar(bar);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    Guarded([this] {
        if (!m_placed) {
            const QRect desktop = screen()->availableGeometry();
            move(desktop.center() - rect().center());
            m_placed = true;
        }
        SetExactWindowName(*this, kCaption);
        ShowDateTab();
        if (m_alarmPage)
            m_alarmPage->UpdateCommands();
        raise();
        activateWindow();
    });
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter that no control took is the default button's.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ui->bOK->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QMainWindow::eventFilter(watched, event);
    Guarded([&] {
        if (watched == ui->tabDate0)
            ShowDateTab();
        else if (watched == ui->tabZone0)
            ShowZoneTab();
        else if (watched == ui->tabAtom0)
            ShowSyncTab();
        else if (watched == ui->Label13)
            OpenSkinsDownloadPage();
        else if (watched == ui->lbWakeUp)
            ExplainWakeUnavailable();
    });
    return false;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Every close request saves first, whatever comes of it.
    Guarded([this] { SaveSettings(); });
    if (!m_exiting) {
        event->ignore();
        hide();
        return;
    }
    Guarded([this] { SaveSettings(); });
    m_taskbar->RemoveTrayIcon();
    event->accept();
    QCoreApplication::quit();
}

// ---- Menu commands --------------------------------------------------------------------------

void MainWindow::MakeBackup()
{
    BackupSettings();
}

void MainWindow::ChooseBackupToRestore()
{
    const QString folder = m_backup.Folder();
    QDir().mkpath(folder);
    const QString file =
        m_dialogs.OpenFileName(this, ui->Restore1->text(), folder,
                               QStringLiteral("Резервные копии (*.bak);;Все файлы (*)"));
    if (!file.isEmpty())
        RestoreSettings(file);
}

void MainWindow::ExportToICalendar()
{
    m_calendarFiles.Export(this);
}

// The command is off while a file is read.
void MainWindow::ImportFromICalendar()
{
    m_calendarFiles.Import(this,
                           [this](bool reading) { ui->ImportICalendar1->setEnabled(!reading); });
}

void MainWindow::OpenHelp()
{
    m_help.OpenHelp();
}

void MainWindow::WriteToSupport()
{
    QUrl mail(QStringLiteral("mailto:") + kSupportMail);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), kCaption);
    mail.setQuery(query);
    m_documents.OpenAddress(mail.toString(QUrl::FullyEncoded));
}

void MainWindow::ShowWakeAvailability()
{
    ui->lbWakeUp->setVisible(!m_wakeTimer.Available());
}

void MainWindow::ExplainWakeUnavailable()
{
    if (m_wakeTimer.Available())
        return;
    const QString text =
        QStringLiteral("Будильники с отметкой «Разбудить компьютер для этого будильника» не "
                       "могут разбудить спящий компьютер.\n\n%1\n%2")
            .arg(m_wakeTimer.Unavailable(), m_wakeTimer.Remedy());
    m_dialogs.ShowMessage(kCaption, text.trimmed(), Dialogs::Icon::Information, {});
}

void MainWindow::OpenSkinsDownloadPage()
{
    m_documents.OpenAddress(SkinsPageAddress());
}

} // namespace quarvel
