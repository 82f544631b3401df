// The main window, MainWindow: its pages, menus, tray, desktop clock and alarm handling.
#include "mainwin/MainWindow.h"
#include "ui_MainWindow.h"

#include "alarmwin/AlarmSound.h"
#include "alarmwin/PowerActions.h"
#include "alarmwin/NotificationWindow.h"
#include "base/ErrorReport.h"
#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/IniFile.h"
#include "alarms/AlarmFields.h"
#include "ical/CalendarTransfer.h"
#include "mainwin/Addresses.h"
#include "mainwin/AlarmListPage.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Documents.h"
#include "platform/WakeTimer.h"
#include "platform/WindowName.h"
#include "taskbar/ClockModule.h"
#include "taskbar/SkinsPage.h"
#include "taskbar/TaskbarControl.h"
#include "timesync/SyncPage.h"
#include "widgets/Bgr.h"
#include "widgets/GradientPanel.h"
#include "zones/ZonePage.h"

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
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace quarvel {
namespace {

const QString kCaption = QStringLiteral("Кварвел");
const QString kZoneTable = QStringLiteral("TimeZones.ini");
const QString kICalendarFilter = QStringLiteral("Календари iCalendar (*.ics);;Все файлы (*)");
const QString kAboutPicture = QStringLiteral(":/art/about/about.png");
constexpr QSize kClientSize{532, 344};

} // namespace

MainWindow::MainWindow(IniFile& alarmFile, const Clock& clock, ClockModule& module, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()), m_alarmFile(alarmFile),
      m_clock(clock), m_module(module)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(kCaption);
    ui->centralwidget->setFixedSize(kClientSize);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    SetUpLook();
    ConnectControls();
    SetUpTaskbar();
    // Until the settings say otherwise, the options page is in front.
    ShowDateTab();
    ui->pnSkins->hide();
    ui->pnAlarms->hide();
    ui->pnAbout->hide();
    connect(&m_module, &ClockModule::MessagePosted, this, [this](unsigned message, long wParam) {
        Guarded([&] { HandleModuleMessage(message, wParam); });
    });
}

MainWindow::~MainWindow()
{
    // The read is bounded (size and recurrence steps): waiting for it is short.
    if (m_import)
        m_import->wait();
}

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
            [this] { Guarded([this] { Services().documents.OpenDateTimeSettings(); }); });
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

const WindowServices& MainWindow::Services() const
{
    if (!m_services)
        throw Error(
            QStringLiteral("Главному окну не даны диалоги, запуск документов и автозагрузка"));
    return *m_services;
}

void MainWindow::FirstInit(const QString& programFolder)
{
    m_paths = ProgramPaths::From(programFolder);
    // The module copies the skin folder at each call; the colour scheme is reserved.
    m_taskbar->SetTexts(m_paths.skins.toUtf8(), QByteArrayLiteral("Colored"));
    m_skinsPage->SetSettingsPath(SettingsPath());
    if (m_services)
        m_skinsPage->SetDialogs(m_services->dialogs);
    m_skinsPage->ScanSkins(m_paths.skins);
    m_alarms = std::make_unique<AlarmEngine>(m_alarmFile, m_clock, this);
    m_alarms->OnAlarm = [this](AlarmEngine& sender, const AlarmRecord& rec) {
        AlarmsAlarm(sender, rec);
    };
    if (m_effects) {
        m_effects->window.AttachEngine(*m_alarms);
        m_alarms->OnPostponed = [this] { m_effects->window.Postponed(); };
    }
    CreateAlarmPage();
    CreateTimePages();
}

// Below the caption bar with the global switch, which the page takes over.
void MainWindow::CreateAlarmPage()
{
    m_alarmPage = new AlarmListPage(*m_alarms, Services().dialogs, ui->pnAlarms);
    m_alarmPage->move(0, ui->grpnAlarms->geometry().bottom() + 1);
    m_alarmPage->AttachGlobalSwitch(*ui->chbEnAlarms, *ui->grpnAlarms);
    m_alarmPage->OnNewAlarm = [this] {
        if (m_editing.newAlarm)
            m_editing.newAlarm();
    };
    m_alarmPage->OnEditAlarm = [this](int id) {
        if (m_editing.editAlarm)
            m_editing.editAlarm(id);
    };
    if (!m_effects)
        return;
    // A test shows, sounds and opens, but never switches the computer off.
    const AlarmEffects effects = *m_effects;
    m_alarmPage->TestEffects = {
        [effects](const AlarmRecord& rec) { effects.window.ShowTest(rec); },
        [effects] { effects.sound.ForgetSavedVolume(); },
        [effects](const AlarmRecord& rec) { effects.sound.PlayAlarmSound(rec); },
        [effects](const AlarmRecord& rec) {
            RunDocument(effects.documents, rec.OpenFile, rec.ParamFile, rec.WindowStyle);
        },
    };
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
    m_syncPage = new SyncPage(Services().timeSync, m_clock, SettingsPath());
    m_syncPage->SetDialogs(Services().dialogs);
    FillPanel(ui->pnAtom, m_syncPage);
    // The pages' caption bars look like the window's own.
    const auto style = [this](GradientPanel& bar) { StyleCaptionBar(&bar); };
    m_zonePage->StyleCaptionBar = style;
    m_syncPage->StyleCaptionBar = style;
}

void MainWindow::SecondInit()
{
    SetTaskbarClockEnabled(m_skinsPage->TrayClockOn());
    // Where nothing can be written the chime would only fail; that is reported once at start-up.
    if (!QFileInfo::exists(m_alarmFile.Path()) && DataFolderProblem().isEmpty())
        CreateDefaultChimes();
    m_alarms->LoadAlarms();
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

// The first run gets an hourly chime, when the program has its chime sound.
void MainWindow::CreateDefaultChimes()
{
    if (!QFileInfo::exists(m_paths.chime))
        return;
    AlarmRecord rec;
    rec.Type = QStringLiteral("Hourly");
    rec.Min = 0;
    rec.DateTime = m_clock.Now() - 1;
    rec.Message = QStringLiteral("Chimes");
    rec.MessageEn = false;
    rec.SoundEn = true;
    rec.SoundFile = m_paths.chime;
    rec.Icon = 5;
    rec.Enabled = true;
    rec.SoundPause = 1;
    rec.SoundTimes = 1;
    rec.AfterTime = kDefaultAfterTime;
    rec.BeforeTime = kDefaultBeforeTime;
    rec.ActiveTime = false;
    m_alarms->AddAlarm(m_alarms->NextOccurrence(rec).value_or(rec));
}

void MainWindow::AlarmsAlarm(AlarmEngine& sender, const AlarmRecord& rec)
{
    const AlarmEffects& effects = m_effects.value();
    // A used one-shot alarm without a message has nothing left to show; one with a message
    // goes when its window is confirmed.
    if (rec.Type == QLatin1String("Once") && rec.AutoDelete && !rec.MessageEn)
        sender.DeleteAlarm(rec.id);
    if (rec.MessageEn)
        effects.window.ShowAlarm(rec);
    effects.sound.ForgetSavedVolume();
    if (rec.SoundEn)
        effects.sound.PlayAlarmSound(rec);
    // A late alarm only tells; opening things or switching off now would surprise the user.
    if (rec.Missed)
        return;
    if (rec.OpenfileEn)
        RunDocument(effects.documents, rec.OpenFile, rec.ParamFile, rec.WindowStyle);
    if (rec.ShutdownEn)
        PerformPowerAction(rec.ShutDown);
}

// At once and without asking. The alarm's force flag has no counterpart in the system's
// power requests, so it stays cleared. A name outside the table requests nothing.
void MainWindow::PerformPowerAction(const QString& name)
{
    PowerActions& power = m_effects.value().power;
    power.PowerOffFlag = false;
    power.ForceFlag = false;
    for (const PowerAction& action : kPowerActions) {
        if (name != QLatin1String(action.name))
            continue;
        if (!action.code) {
            power.MonitorOff();
            return;
        }
        power.PowerActionCode = *action.code;
        power.PowerOffFlag = action.powerOff;
        power.ExecutePowerAction();
        return;
    }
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
        ui->imgAbout->setPixmap(QPixmap(kAboutPicture));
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

void MainWindow::SetDesktop(TrayIcon& tray, const Screen& screen)
{
    m_taskbar->SetDesktop(tray, screen);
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
    m_skinsPage->OnMoreSkins = [this] { Services().documents.OpenAddress(SkinsPageAddress()); };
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
    host.openDateTime = [this] { Services().documents.OpenDateTimeSettings(); };
    host.exit = [this] { ExitCommand(); };
    host.options = [this] { return ClockOptionsShown(); };
    host.setOption = [this](ClockOption option, bool on) { SetClockOption(option, on); };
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
    QMainWindow::setVisible(visible);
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
        button->setIcon(QIcon(QLatin1String(picture)));
    const std::pair<QLabel*, const char*> tabs[] = {
        {ui->tabDate0, ":/art/tabs/date_0.png"}, {ui->tabDate1, ":/art/tabs/date_1.png"},
        {ui->tabZone0, ":/art/tabs/zone_0.png"}, {ui->tabZone1, ":/art/tabs/zone_1.png"},
        {ui->tabAtom0, ":/art/tabs/sync_0.png"}, {ui->tabAtom1, ":/art/tabs/sync_1.png"},
    };
    for (const auto& [tab, picture] : tabs)
        tab->setPixmap(QPixmap(QLatin1String(picture)));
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
    addMenu("mnFile", QStringLiteral("Файл"),
            {ui->Buckup1, ui->Restore1, nullptr, ui->ExportICalendar1, ui->ImportICalendar1,
             nullptr, ui->Hide1, ui->Exit1});
    bar->addAction(ui->itmnCalendar);
    addMenu("mnTime", QStringLiteral("Время"), {ui->Synctime1, ui->DateTimeProperties1});
    addMenu("mnHelpMenu", QStringLiteral("Помощь"), {ui->SendFeedback1, nullptr, ui->About1});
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
    QDir().mkpath(BackupFolder());
    const QString file =
        Services().dialogs.OpenFileName(this, ui->Restore1->text(), BackupFolder(),
                                        QStringLiteral("Резервные копии (*.bak);;Все файлы (*)"));
    if (!file.isEmpty())
        RestoreSettings(file);
}

void MainWindow::ExportToICalendar()
{
    const QString file = Services().dialogs.SaveFileName(
        this, QStringLiteral("Экспорт в iCalendar"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
            QStringLiteral("/Будильники.ics"),
        kICalendarFilter);
    if (file.isEmpty())
        return;
    // A section that cannot be read costs only itself: the others are written, and the user is
    // told which were left out.
    const AllRecords all = Alarms().Store().ReadAll();
    if (const std::optional<QString> wrong =
            CalendarTransfer::WriteFile(file, all.records, Alarms().Now()))
        throw Error(*wrong);
    if (all.broken.empty())
        return;
    QStringList lines{QStringLiteral("В файл %1 не записаны будильники, которые не удалось "
                                     "прочитать:")
                          .arg(file)};
    for (const BrokenRecord& broken : all.broken)
        lines << Alarms().Store().BrokenText(broken);
    ReportError(lines.join(u'\n'));
}

// The file is read on a thread of its own, so that a large or hostile one holds up no alarm;
// its alarms then go in on this thread, each through the same checks as a script's, and the user
// is told how many came, which actions were left off and what was left out.
void MainWindow::ImportFromICalendar()
{
    if (m_import)
        return; // the command is off while a file is read
    const QString file = Services().dialogs.OpenFileName(
        this, QStringLiteral("Импорт из iCalendar"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), kICalendarFilter);
    if (file.isEmpty())
        return;
    const double now = Alarms().Now();
    auto read = std::make_shared<std::variant<ImportResult, QString>>();
    m_import.reset(QThread::create([file, now, read] {
        try {
            *read = CalendarTransfer::ReadFile(file, now);
        } catch (...) {
            *read = CurrentErrorText();
        }
    }));
    connect(m_import.get(), &QThread::finished, this, [this, read] {
        Guarded([&] {
            const std::unique_ptr<QThread> done = std::move(m_import);
            done->wait();
            ui->ImportICalendar1->setEnabled(true);
            ImportRead(*read);
        });
    });
    ui->ImportICalendar1->setEnabled(false);
    m_import->start();
}

void MainWindow::ImportRead(const std::variant<ImportResult, QString>& read)
{
    if (const auto* wrong = std::get_if<QString>(&read)) {
        Services().dialogs.Message(this, kCaption, *wrong, Dialogs::Icon::Warning,
                                   Dialogs::Buttons::Ok);
        return;
    }
    const CalendarTransfer::Report report =
        CalendarTransfer::AddAll(std::get<ImportResult>(read), [this](const QVariantMap& fields) {
            return AlarmFields::AddChecked(Alarms(), fields);
        });
    const bool whole =
        report.refused.empty() && report.skipped.isEmpty() &&
        std::all_of(report.added.begin(), report.added.end(),
                    [](const CalendarTransfer::Added& a) { return a.disarmed.isEmpty(); });
    Services().dialogs.Message(this, kCaption, CalendarTransfer::ReportText(report),
                               whole ? Dialogs::Icon::Information : Dialogs::Icon::Warning,
                               Dialogs::Buttons::Ok);
}

// The help file is Windows-1251 text for older readers; the desktop's viewers want UTF-8, so
// they get a copy in the user's cache.
void MainWindow::OpenHelp()
{
    QString text = ReadFileText(m_paths.root + QStringLiteral("Readme.txt"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/Quarvel");
    if (!QDir().mkpath(folder))
        throw FileError(folder, QStringLiteral("папку не удаётся создать"));
    const QString copy = folder + QStringLiteral("/Readme.txt");
    QSaveFile file(copy);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw FileError(copy, file.errorString());
    Services().documents.OpenAddress(copy);
}

void MainWindow::WriteToSupport()
{
    QUrl mail(QStringLiteral("mailto:") + kSupportMail);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), kCaption);
    mail.setQuery(query);
    Services().documents.OpenAddress(mail.toString(QUrl::FullyEncoded));
}

void MainWindow::SetWakeTimer(const WakeTimer& timer)
{
    m_wakeTimer = &timer;
    connect(&timer, &WakeTimer::AvailabilityChanged, this,
            [this] { Guarded([this] { ShowWakeAvailability(); }); });
    ShowWakeAvailability();
}

void MainWindow::ShowWakeAvailability()
{
    ui->lbWakeUp->setVisible(m_wakeTimer != nullptr && !m_wakeTimer->Available());
}

void MainWindow::ExplainWakeUnavailable()
{
    if (m_wakeTimer == nullptr || m_wakeTimer->Available())
        return;
    const QString text =
        QStringLiteral("Будильники с отметкой «Разбудить компьютер для этого будильника» не "
                       "могут разбудить спящий компьютер.\n\n%1\n%2")
            .arg(m_wakeTimer->Unavailable(), m_wakeTimer->Remedy());
    Services().dialogs.ShowMessage(kCaption, text.trimmed(), Dialogs::Icon::Information, {});
}

void MainWindow::OpenSkinsDownloadPage()
{
    Services().documents.OpenAddress(SkinsPageAddress());
}

} // namespace quarvel
