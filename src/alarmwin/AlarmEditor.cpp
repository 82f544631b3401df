// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm editor, AlarmEditor: the dialog that makes a new alarm or changes one.
#include "alarmwin/AlarmEditor.h"
#include "ui_AlarmEditor.h"

#include "alarmwin/AlarmEditorMenus.h"
#include "alarmwin/PowerActions.h"

#include "alarms/AlarmEngine.h"
#include "art/ArtResources.h"
#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/Errors.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/WakeTimer.h"
#include "platform/WindowName.h"
#include "widgets/Activatable.h"
#include "widgets/Bgr.h"
#include "widgets/ColumnMenu.h"
#include "widgets/FitCaptions.h"

#include <QCollator>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <array>
#include <utility>

namespace quarvel {
namespace {

// Used both as the window title in the constructor and as the exact window name that showEvent
// sets once the window is shown.
const QString kWindowName = QStringLiteral("Будильник");
// The editor keeps this one fixed size. The constructor applies it, and the layout code in
// SetupLook measures against the form's widths.
constexpr QSize kWindowSize{529, 329};
// LoadDefaults puts this text in the message box of every new alarm; the text ends in a space.
const QString kDefaultMessage = QStringLiteral("Не забыть о ");

// Runs a handler from Qt with its errors going to the general report.
template <typename Sender, typename Signal, typename Work>
void On(QObject* receiver, Sender* sender, Signal signal, Work work)
{
    // The lambda takes no arguments, so it drops any arguments the signal sends. Using `receiver`
    // as the context object ends the connection when the receiver is destroyed. Guarded runs the
    // work and sends any error to the general report instead of letting it leave the Qt event
    // loop.
    QObject::connect(sender, signal, receiver, [work = std::move(work)] { Guarded(work); });
}

// Turns a picker date into the program's day number. WorkingDateTime adds this to TimeOfDay to
// form one combined date-time value.
double DayNumber(const QDate& date)
{
    return EncodeDate(date.year(), date.month(), date.day());
}

// Turns a picker time, down to the millisecond, into the program's time-of-day number, the part
// that WorkingDateTime adds to the day number.
double TimeOfDay(const QTime& time)
{
    return EncodeTime(time.hour(), time.minute(), time.second(), time.msec());
}

// The inverse of DayNumber: it shows a stored date-time in the date picker.
QDate DateOf(double dateTime)
{
    const DateParts d = DecodeDate(dateTime);
    return QDate(d.year, d.month, d.day);
}

// The inverse of TimeOfDay: it shows a stored date-time's clock part in a time picker.
QTime TimeOf(double dateTime)
{
    const TimeParts t = DecodeTime(dateTime);
    return QTime(t.hour, t.minute, t.second, t.msec);
}

// The Qt locale whose month names are the program's, so the date picker's "MMMM" shows them.
QLocale PickerLocale(const LocaleInfo& locale)
{
    // `value(0)` gives an empty QString when the locale has no month names, so no candidate can
    // match on that name.
    const QString january = locale.longMonthNames.value(0);
    // The candidates are tried in this order, and the first whose standalone January name matches
    // the program's, ignoring case, wins. If none matches, the system locale is used.
    for (const QLocale& candidate : {QLocale::system(), QLocale(QLocale::Russian),
                                     QLocale(QLocale::English, QLocale::UnitedStates)}) {
        if (candidate.standaloneMonthName(1).compare(january, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return QLocale::system();
}

// The date picker's format in the order of the locale's own dates: the month first where the
// short date puts it first ("December 13,  2026"), else the day ("13 декабря 2026").
QString OnceDateFormat(const LocaleInfo& locale)
{
    // Compares where the first 'M' and 'd' fall in the short date format. For "M/d/yyyy", 0 < 2
    // puts the month first; for "dd.MM.yyyy", 3 > 0 puts the day first. A format without 'M' gives
    // -1 and so counts as month first.
    const bool monthFirst =
        locale.shortDateFormat.indexOf(u'M') < locale.shortDateFormat.indexOf(u'd');
    return monthFirst ? QStringLiteral("MMMM dd,  yyyy") : QStringLiteral("dd MMMM yyyy");
}

} // namespace

// Only the window frame is set up here. The controls are built later by BuildControls, the first
// time the dialog is shown, edited or asked for its images. The locale is read once, so later
// locale changes do not reach an editor that already exists.
AlarmEditor::AlarmEditor(AlarmEngine& alarms, AlarmSound& sound, const Clock& clock,
                         Dialogs& dialogs, const WakeTimer& wakeTimer, const QString& programFolder,
                         QWidget* parent)
    : QDialog(parent), m_alarms(alarms), m_sound(sound), m_clock(clock), m_dialogs(dialogs),
      m_wakeTimer(wakeTimer), m_programFolder(programFolder), m_locale(CurrentLocale())
{
    // Named and titled from the start, as the built form names and titles it.
    setObjectName(QStringLiteral("AlarmEditor"));
    setWindowTitle(kWindowName);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWindowSize);
}

AlarmEditor::~AlarmEditor() = default;

// Builds the form once; a second call returns at once. The order matters: the icon menu needs
// m_imageList filled first, and FitCaptions runs after the unused labels are hidden, so that it
// sizes what stays visible.
void AlarmEditor::BuildControls()
{
    if (ui)
        return;
    ui = std::make_unique<Ui::AlarmEditor>();
    ui->setupUi(this);
    // One picture for each icon number. SelectIcon and the icon menu index into this list by that
    // number.
    for (int i = 0; i < alarmIconCount; ++i)
        m_imageList << QPixmap(alarmIconResource(i));
    SetupLook();
    pmIcons = AlarmEditorMenus::IconMenu(this, m_imageList, [this](int tag) { SelectIcon(tag); });
    pmAt = AlarmEditorMenus::QuickTimeMenu(
        this, {[this](bool add, int minutes) { ShiftByMinutes(add, minutes); },
               [this](bool add, int hours) { ShiftByHours(add, hours); },
               [this](int hour) { SetWholeHour(hour); }});
    ConnectControls();
    FillNameLists();
    // These labels stay hidden for good, even though EnableAlarmGroup still switches whether they
    // are enabled.
    for (QLabel* hidden : {ui->lbOn, ui->lbOnThe, ui->lbOnThe2})
        hidden->hide();
    FitCaptions(*this);
    // Drawn for its place at 96 dpi, it fills the place the form now has for it.
    ShowFillingPicture(*ui->imgDropDown, QPixmap(QStringLiteral(":/art/icons/dropdown_arrow.png")));
}

// Every way of showing the dialog goes through here, so the controls exist before the first paint.
void AlarmEditor::setVisible(bool visible)
{
    if (visible)
        BuildControls();
    QDialog::setVisible(visible);
}

// Builds the form if needed, so callers can have the icon pictures before the editor has ever been
// shown.
const QList<QPixmap>& AlarmEditor::ImageList()
{
    BuildControls();
    return m_imageList;
}

void AlarmEditor::SetupLook()
{
    // Each caption panel fades from the caption bar colour to the window colour, with white text.
    // The event filter lets a click on a caption toggle that group's check box (see eventFilter).
    const QColor end = palette().color(QPalette::Window);
    for (GradientPanel* panel : {ui->grpnAlarm, ui->grpnDateTime, ui->grpnMessage, ui->grpnSound,
                                 ui->grpnSoundSet, ui->grpnActions, ui->grpnAppDoc}) {
        panel->SetColors(Bgr(kCaptionBarColor), end);
        QPalette p = panel->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        panel->setPalette(p);
        panel->installEventFilter(this);
    }
    // The date and time pickers take the Qt locale whose month names match the program's. The time
    // edits still use the program locale's own long time format.
    const QLocale pickerLocale = PickerLocale(m_locale);
    ui->dtOnceDate->setLocale(pickerLocale);
    ui->dtOnceDate->setDisplayFormat(OnceDateFormat(m_locale));
    for (QTimeEdit* edit : {ui->dtTime, ui->dtAfter, ui->dtBefore}) {
        edit->setLocale(pickerLocale);
        edit->setDisplayFormat(m_locale.longTimeFormat);
    }
    // The tool buttons' pictures, each scaled to its button by ShowScaledIcon.
    const std::pair<QToolButton*, const char*> buttons[] = {
        {ui->bAt, ":/art/buttons/at.png"},
        {ui->bPlay, ":/art/buttons/play.png"},
        {ui->bStop, ":/art/buttons/stop.png"},
        {ui->bOpenSound, ":/art/buttons/open_sound.png"},
        {ui->bOpenFile, ":/art/buttons/open_file.png"},
    };
    for (const auto& [button, picture] : buttons)
        ShowScaledIcon(*button, QPixmap(QLatin1String(picture)));
    // The message box and the frame around it both paint white.
    QPalette white = ui->shpMessage->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    ui->shpMessage->setPalette(white);
    ui->mmMessage->setPalette(white);
    // A top-to-bottom flow that wraps lays the sound names out in columns, not in one long list.
    ui->lvSound->setViewMode(QListView::ListMode);
    ui->lvSound->setFlow(QListView::TopToBottom);
    ui->lvSound->setWrapping(true);
    // The sound list's picture grows with the form, as the rows do with the font.
    const QPixmap soundItem =
        PictureAtFont(*ui->lvSound, QPixmap(QStringLiteral(":/art/icons/sound_item.png")));
    // Uses the device-independent size, so a high-dpi picture is not shown at twice its intended
    // size.
    ui->lvSound->setIconSize(soundItem.deviceIndependentSize().toSize());
    m_soundIcon = QIcon(soundItem);
    // The icon and its drop-down arrow are filtered for mouse presses and releases, so either one
    // opens the icon menu.
    for (QWidget* image :
         {static_cast<QWidget*>(ui->imgIcon), static_cast<QWidget*>(ui->imgDropDown)})
        image->installEventFilter(this);
    // The icon chooser opens its menu from the keyboard too, under the picture.
    MakeActivatable(*ui->imgIcon, QAccessible::ButtonMenu, QStringLiteral("Значок сообщения"),
                    [this] {
                        Guarded([this] {
                            // The menu opens at the icon's left edge, below both the icon and the
                            // arrow under it.
                            pmIcons->popup(ui->imgIcon->mapToGlobal(
                                QPoint(0, ui->imgIcon->height() + ui->imgDropDown->height())));
                        });
                    });
    ui->imgDropDown->setAccessibleName(QStringLiteral("Выбрать значок"));
    // The month list has no caption of its own; on this desktop a list box is named by the
    // label it is the buddy of, which is kept out of sight.
    auto* monthLabel = new QLabel(QStringLiteral("Месяц"), ui->pnAnnualy);
    monthLabel->setObjectName(QStringLiteral("lbAnnualyMonth"));
    monthLabel->setBuddy(ui->cbAnnualy);
    monthLabel->hide();
    // The box's caption is long in larger fonts: it takes the room it needs, up to the page's
    // edge; the note on waking follows it, or stands at the page's edge when the line is full.
    const int roomRight = ui->PageControl1->width() - 10;
    // The width never shrinks below the form's width and never reaches past the margin. For
    // example, with x = 20 and width 150 on a page 400 wide, the upper limit is 370: a hint of 200
    // gives 200, a hint of 100 keeps 150, and a hint of 500 stops at 370.
    ui->chbWakeUp->resize(std::clamp(ui->chbWakeUp->sizeHint().width(), ui->chbWakeUp->width(),
                                     roomRight - ui->chbWakeUp->x()),
                          ui->chbWakeUp->height());
    ui->lbWakeUp->resize(ui->lbWakeUp->sizeHint().width(), ui->lbWakeUp->height());
    // The note starts 2 pixels after the check box, unless that would push it past the margin. For
    // example, with the box's right edge at 219, a 120-wide note and a limit of 270, it sits at
    // 221.
    ui->lbWakeUp->move(
        std::min(ui->chbWakeUp->geometry().right() + 2, roomRight - ui->lbWakeUp->width()),
        ui->lbWakeUp->y());
    // A right-click on the quick-time button or the time field opens the quick-time menu at the
    // cursor. These connections bypass On, so they are not wrapped in Guarded.
    for (QWidget* owner : {static_cast<QWidget*>(ui->bAt), static_cast<QWidget*>(ui->dtTime)}) {
        owner->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(owner, &QWidget::customContextMenuRequested, this,
                [this] { PopUpAtCursor(*pmAt); });
    }
}

void AlarmEditor::ConnectControls()
{
    // The array index is cast to Recurrence, so this order must match the enum. LoadRecurrence and
    // CheckedRecurrence rely on the same order.
    const std::array<QRadioButton*, 7> radios = {ui->rbOnce,   ui->rbHourly,  ui->rbDaily,
                                                 ui->rbWeekly, ui->rbMonthly, ui->rbAnnualy,
                                                 ui->rbRegular};
    for (std::size_t i = 0; i < radios.size(); ++i) {
        const auto recurrence = static_cast<Recurrence>(i);
        On(this, radios[i], &QRadioButton::clicked,
           [this, recurrence] { ShowRecurrencePanels(recurrence); });
    }
    // These handlers listen to `clicked`, which user clicks and `click()` emit but `setChecked`
    // does not. That is why loading a record calls ApplyGroups itself.
    On(this, ui->chbAlarm, &QCheckBox::clicked,
       [this] { EnableAlarmGroup(ui->chbAlarm->isChecked()); });
    On(this, ui->chbMessage, &QCheckBox::clicked,
       [this] { EnableMessageGroup(ui->chbMessage->isChecked()); });
    On(this, ui->chbSound, &QCheckBox::clicked,
       [this] { EnableSoundGroup(ui->chbSound->isChecked()); });
    On(this, ui->chbCustVol, &QCheckBox::clicked, [this] { FollowOwnVolume(); });
    On(this, ui->chbActions, &QCheckBox::clicked,
       [this] { EnableActionGroup(ui->chbActions->isChecked()); });
    On(this, ui->chbActiveTime, &QCheckBox::clicked,
       [this] { EnableActiveTimeGroup(ui->chbActiveTime->isChecked()); });
    On(this, ui->bAt, &QToolButton::clicked, [this] { PopUpAtCursor(*pmAt); });
    On(this, ui->rbOpenDoc, &QRadioButton::clicked, [this] { ShowOpenDocumentAction(); });
    On(this, ui->rbShutdown, &QRadioButton::clicked, [this] { ShowShutdownAction(); });
    On(this, ui->bOpenFile, &QToolButton::clicked, [this] { ChooseFileToOpen(); });
    On(this, ui->bOpenSound, &QToolButton::clicked, [this] { ChooseSoundFolder(); });
    On(this, ui->bPlay, &QToolButton::clicked, [this] { PlaySelectedSound(); });
    // A double-click on a sound plays it, the same as the play button.
    On(this, ui->lvSound, &QListWidget::itemDoubleClicked, [this] { PlaySelectedSound(); });
    On(this, ui->bStop, &QToolButton::clicked, [this] { m_sound.StopSound(); });
    // Either slider refreshes both labels, since ShowVolumeLevels rewrites the two together.
    On(this, ui->trbVolume, &QSlider::valueChanged, [this] { ShowVolumeLevels(); });
    On(this, ui->trbFadeIn, &QSlider::valueChanged, [this] { ShowVolumeLevels(); });
    On(this, ui->bOK, &QPushButton::clicked, [this] { SaveAndClose(); });
    On(this, ui->bCancel, &QPushButton::clicked, [this] { CancelEditing(); });
}

// The lists are filled from the program's locale. Index 0 of the weekday list stands for week day
// 1, which is why LoadRecurrence subtracts one.
void AlarmEditor::FillNameLists()
{
    ui->cbWeekly->clear();
    ui->cbWeekly->addItems(m_locale.longDayNames);
    ui->cbWeekly->setCurrentIndex(0);
    ui->cbAnnualy->clear();
    ui->cbAnnualy->addItems(m_locale.longMonthNames);
    ui->cbAnnualy->setCurrentIndex(0);
}

// Names come sorted by the current locale's collation. Nothing is left selected afterwards, so
// SelectedSoundFile stays empty until a sound is chosen or LoadSound picks one.
void AlarmEditor::FillSoundList(const QString& folder)
{
    ui->lvSound->clear();
    for (const QString& name : AlarmEditorLogic::SoundFiles(folder, QCollator(QLocale())))
        new QListWidgetItem(m_soundIcon, name, ui->lvSound);
    ui->lvSound->setCurrentRow(-1);
    ui->lvSound->clearSelection();
}

// --- Opening ---------------------------------------------------------------------------------

void AlarmEditor::EditAlarm(bool isNew, int id)
{
    // If the editor is already open, the new `isNew` and `id` are ignored and the open edit
    // carries on untouched.
    if (isVisible()) {
        // Already open: the input there is the user's and stays; only bring it forward.
        raise();
        activateWindow();
        return;
    }
    BuildControls();
    IsNewAlarm = isNew;
    EditedAlarmId = id;
    // Every edit starts on the first tab.
    ui->PageControl1->setCurrentIndex(0);
    // Defaults go in first and the record is loaded over them. Any control the record does not
    // set, such as the monthly day for a daily alarm, keeps its default.
    LoadDefaults();
    if (!isNew)
        LoadAlarm(m_alarms.ReadAlarm(id));
    // Needed because `setChecked` during loading fires no `clicked` handlers, so the groups'
    // enabled states would otherwise be left from the last edit.
    ApplyGroups();
    // Rechecked on every opening, since wake-timer availability can change between edits.
    ShowWakeAvailability();
    // Modal to the main window alone: a ringing alarm's window must still take the mouse and
    // the keyboard while the editor is open.
    open();
}

void AlarmEditor::LoadDefaults()
{
    ui->chbAutoDelete->setChecked(false);
    ui->chbWakeUp->setChecked(false);
    ui->chbAlarm->setChecked(true);
    ui->chbMessage->setChecked(true);
    ui->chbSound->setChecked(false);
    ui->chbCustVol->setChecked(false);
    ui->rbRepeatSpec->setChecked(true);
    ui->sedRepeat->setValue(1);
    ui->sedRepeatPause->setValue(1);
    ui->sedRegular->setValue(30);
    ui->sedHourly->setValue(0);
    ui->mmMessage->setPlainText(kDefaultMessage);
    ui->rbOnce->setChecked(true);
    // Shows the one-shot panels to match the one-shot radio just checked.
    ShowRecurrencePanels(Recurrence::Once);

    // A new alarm takes a suggested time of day derived from now, and today's date.
    const double now = m_clock.Now();
    ui->dtTime->setTime(TimeOf(AlarmEditorLogic::NewAlarmTimeOfDay(now)));
    ui->dtOnceDate->setDate(DateOf(now));

    // A new daily alarm starts with all seven days on.
    for (QCheckBox* day :
         {ui->chbSun, ui->chbMon, ui->chbTue, ui->chbWed, ui->chbThu, ui->chbFri, ui->chbSat})
        day->setChecked(true);
    ui->trbVolume->setValue(100);
    ui->trbFadeIn->setValue(0);
    ui->chbActions->setChecked(false);
    ui->edFileName->clear();
    ui->edParam->clear();
    ui->cbWinStyle->setCurrentIndex(0);
    ui->rbAcShutdown->setChecked(true);
    ui->chbForceClose->setChecked(false);
    ui->rbOpenDoc->setChecked(true);
    ShowOpenDocumentAction();
    ui->chbActiveTime->setChecked(false);
    EnableActiveTimeGroup(false);
    // SetStoredTime keeps the exact stored number, so an untouched field saves back the same value
    // (see TimeValue).
    SetStoredTime(*ui->dtAfter, m_afterTime, kDefaultAfterTime);
    SetStoredTime(*ui->dtBefore, m_beforeTime, kDefaultBeforeTime);

    SelectIcon(kNewIcon);
    // The program's own Sounds folder is the starting folder; it is listed, but no sound is
    // chosen.
    const QString sounds =
        AlarmEditorLogic::WithTrailingSlash(m_programFolder) + QStringLiteral("Sounds/");
    ui->edPathSound->setText(sounds);
    FillSoundList(sounds);
}

void AlarmEditor::LoadAlarm(const AlarmRecord& rec)
{
    // Only the clock part is shown here; the date comes later, in LoadRecurrence, and only for a
    // one-shot.
    ui->dtTime->setTime(TimeOf(TimePart(rec.DateTime)));
    SetStoredTime(*ui->dtAfter, m_afterTime, rec.AfterTime);
    SetStoredTime(*ui->dtBefore, m_beforeTime, rec.BeforeTime);
    // An edited alarm is saved switched on unless the user clears the box.
    ui->chbAlarm->setChecked(true);
    ui->chbMessage->setChecked(rec.MessageEn);
    ui->chbSound->setChecked(rec.SoundEn);
    ui->mmMessage->setPlainText(AlarmEditorLogic::MemoText(rec.Message));
    ui->chbAutoDelete->setChecked(rec.AutoDelete);
    ui->chbWakeUp->setChecked(rec.WakeUp);
    ui->chbActiveTime->setChecked(rec.ActiveTime);
    EnableActiveTimeGroup(rec.ActiveTime);
    ui->trbVolume->setValue(rec.SoundVolume);
    ui->trbFadeIn->setValue(rec.SoundFadeIn);
    ui->chbCustVol->setChecked(rec.SoundCustVol);

    // The actions box is checked when either action is enabled.
    ui->chbActions->setChecked(rec.OpenfileEn || rec.ShutdownEn);
    ui->edFileName->setText(rec.OpenFile);
    ui->edParam->setText(rec.ParamFile);
    // A show mode outside the list keeps "Нормально" rather than saving no mode at all.
    if (rec.WindowStyle >= 0 && rec.WindowStyle < ui->cbWinStyle->count())
        ui->cbWinStyle->setCurrentIndex(rec.WindowStyle);
    // Sized by the table and listed in the same order, so button i stands for `kPowerActions[i]`.
    // A name that matches no entry leaves the shutdown button that LoadDefaults checked.
    const std::array<QRadioButton*, kPowerActions.size()> power = {
        ui->rbAcShutdown,  ui->rbAcRestart, ui->rbAcStandby,
        ui->rbAcHibernate, ui->rbAcLogon,   ui->rbAcMonitor};
    for (std::size_t i = 0; i < power.size(); ++i)
        if (rec.ShutDown == QLatin1String(kPowerActions[i].name))
            power[i]->setChecked(true);
    ui->chbForceClose->setChecked(rec.ForceClose);
    // If both flags are set, the shutdown panel comes second and so ends up in front.
    if (rec.OpenfileEn) {
        ui->rbOpenDoc->setChecked(true);
        ShowOpenDocumentAction();
    }
    if (rec.ShutdownEn) {
        ui->rbShutdown->setChecked(true);
        ShowShutdownAction();
    }

    (rec.SoundLoop ? ui->rbRepeatClose : ui->rbRepeatSpec)->setChecked(true);
    // The chimes choice overrides the loop-or-count choice just made.
    if (rec.SoundChimes)
        ui->rbRepeatChimes->setChecked(true);
    ui->sedRepeat->setValue(rec.SoundTimes);
    ui->sedRepeatPause->setValue(rec.SoundPause);
    // Must follow LoadDefaults, which filled the list from the program's folder that serves as the
    // fallback here.
    LoadSound(rec);
    SelectIcon(rec.Icon);
    LoadRecurrence(rec);
}

void AlarmEditor::LoadSound(const AlarmRecord& rec)
{
    // A stored sound that still exists as a file switches the list to its folder. If its name is
    // not found there, nothing is selected, and saving would store no sound.
    const QFileInfo file(rec.SoundFile);
    if (!rec.SoundFile.isEmpty() && file.isFile()) {
        const QString folder = AlarmEditorLogic::WithTrailingSlash(file.absolutePath());
        ui->edPathSound->setText(folder);
        FillSoundList(folder);
        const QList<QListWidgetItem*> found =
            ui->lvSound->findItems(file.fileName(), Qt::MatchExactly);
        if (!found.isEmpty())
            ui->lvSound->setCurrentItem(found.first());
        return;
    }
    // The sound is gone: the program's own sounds stand in, the first one chosen.
    if (ui->lvSound->count() > 0)
        ui->lvSound->setCurrentRow(0);
}

void AlarmEditor::LoadRecurrence(const AlarmRecord& rec)
{
    // Maps the record's stored type to a recurrence, if it is one the editor knows.
    const std::optional<Recurrence> recurrence = RecurrenceOf(rec.Type);
    if (!recurrence)
        return; // an unknown type keeps the one-shot defaults with today's date
    switch (*recurrence) {
    case Recurrence::Once:
        ui->dtOnceDate->setDate(DateOf(rec.DateTime));
        break;
    case Recurrence::Hourly:
        ui->sedHourly->setValue(rec.Min);
        break;
    case Recurrence::Daily: {
        // Each '0' in Weeks turns a day off, Sunday first. Any other character keeps the day on,
        // and days past the end of a short string stay on.
        const std::array<QCheckBox*, 7> days = {ui->chbSun, ui->chbMon, ui->chbTue, ui->chbWed,
                                                ui->chbThu, ui->chbFri, ui->chbSat};
        for (std::size_t i = 0; i < days.size(); ++i)
            if (static_cast<qsizetype>(i) < rec.Weeks.size() && rec.Weeks[i] == QLatin1Char('0'))
                days[i]->setChecked(false);
        break;
    }
    case Recurrence::Weekly:
        // The stored week day counts from 1, and the list index from 0.
        ui->cbWeekly->setCurrentIndex(rec.Week - 1);
        break;
    case Recurrence::Monthly:
        ui->sedMonthly->setValue(rec.DayOfMonth);
        break;
    case Recurrence::Annualy:
        ui->sedAnnualy->setValue(rec.Day);
        ui->cbAnnualy->setCurrentIndex(rec.Month - 1);
        break;
    case Recurrence::Regular:
        ui->sedRegular->setValue(rec.Min);
        break;
    }
    // In the same order as the Recurrence enum, so the recurrence's value selects its radio
    // button.
    const std::array<QRadioButton*, 7> radios = {ui->rbOnce,   ui->rbHourly,  ui->rbDaily,
                                                 ui->rbWeekly, ui->rbMonthly, ui->rbAnnualy,
                                                 ui->rbRegular};
    radios[static_cast<std::size_t>(*recurrence)]->setChecked(true);
    ShowRecurrencePanels(*recurrence);
}

// The volume group runs after the sound group, so its own-volume box has the last word on the
// volume label and slider.
void AlarmEditor::ApplyGroups()
{
    EnableAlarmGroup(ui->chbAlarm->isChecked());
    EnableMessageGroup(ui->chbMessage->isChecked());
    EnableSoundGroup(ui->chbSound->isChecked());
    EnableVolumeGroup(ui->chbCustVol->isChecked());
    EnableActionGroup(ui->chbActions->isChecked());
}

void AlarmEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dialog is centred on the primary screen's free area every time it is shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Set after the base show, once the window exists.
    SetExactWindowName(*this, kWindowName);
}

// --- Panels and groups -----------------------------------------------------------------------

void AlarmEditor::ShowRecurrencePanels(Recurrence recurrence)
{
    // Every recurrence panel and the auto-delete box are hidden, then only the ones for this
    // recurrence are shown. Auto-delete appears only for a one-shot, and the regular and hourly
    // recurrences both show pnHourly2.
    ui->pnRegular->raise();
    for (QWidget* panel :
         {ui->pnOnce, ui->pnDaily, ui->pnWeekly, ui->pnMonthly, ui->pnAnnualy, ui->pnRegular,
          ui->pnHourly, ui->pnHourly2, static_cast<QWidget*>(ui->chbAutoDelete)})
        panel->hide();
    switch (recurrence) {
    case Recurrence::Once:
        ui->pnOnce->show();
        ui->chbAutoDelete->show();
        break;
    case Recurrence::Daily:
        ui->pnDaily->show();
        break;
    case Recurrence::Weekly:
        ui->pnWeekly->show();
        break;
    case Recurrence::Monthly:
        ui->pnMonthly->show();
        break;
    case Recurrence::Annualy:
        ui->pnAnnualy->show();
        break;
    case Recurrence::Regular:
        ui->pnRegular->show();
        ui->pnHourly2->show();
        break;
    case Recurrence::Hourly:
        ui->pnHourly->show();
        ui->pnHourly2->show();
        break;
    }
}

void AlarmEditor::ShowWakeAvailability()
{
    // Asks the wake timer whether waking is possible here.
    const bool available = m_wakeTimer.Available();
    // Shown unavailable, never silently cleared: a choice made where it worked is kept.
    ui->chbWakeUp->setEnabled(available);
    ui->lbWakeUp->setVisible(!available);
    QString reason;
    if (!available)
        reason = (m_wakeTimer.Unavailable() + QLatin1Char('\n') + m_wakeTimer.Remedy()).trimmed();
    ui->chbWakeUp->setToolTip(reason);
    ui->lbWakeUp->setToolTip(reason);
}

void AlarmEditor::EnableAlarmGroup(bool enabled)
{
    const QList<QWidget*> group = {
        ui->rbOnce,     ui->rbHourly,      ui->rbDaily,    ui->rbWeekly,      ui->rbMonthly,
        ui->rbAnnualy,  ui->rbRegular,     ui->lbTime,     ui->dtTime,        ui->bAt,
        ui->dtOnceDate, ui->chbAutoDelete, ui->chbSun,     ui->chbMon,        ui->chbTue,
        ui->chbWed,     ui->chbThu,        ui->chbFri,     ui->chbSat,        ui->lbSun,
        ui->lbMon,      ui->lbTue,         ui->lbWed,      ui->lbThu,         ui->lbFri,
        ui->lbSat,      ui->lbDaily,       ui->cbWeekly,   ui->lbEvery,       ui->sedMonthly,
        ui->lbDayOf,    ui->sedAnnualy,    ui->cbAnnualy,  ui->sedRegular,    ui->lbRegular,
        ui->lbMinutes,  ui->sedHourly,     ui->lbMinAfter, ui->chbActiveTime, ui->lbOn,
        ui->lbOnThe,    ui->lbOnThe2};
    for (QWidget* widget : group)
        widget->setEnabled(enabled);
    // The active-time fields are enabled only when both the alarm group and their own box are on.
    EnableActiveTimeGroup(enabled && ui->chbActiveTime->isChecked());
}

void AlarmEditor::EnableActiveTimeGroup(bool enabled)
{
    for (QWidget* widget :
         {static_cast<QWidget*>(ui->lbAfter), static_cast<QWidget*>(ui->dtAfter),
          static_cast<QWidget*>(ui->lbBefore), static_cast<QWidget*>(ui->dtBefore)})
        widget->setEnabled(enabled);
}

void AlarmEditor::EnableMessageGroup(bool enabled)
{
    for (QWidget* widget :
         {static_cast<QWidget*>(ui->imgIcon), static_cast<QWidget*>(ui->imgDropDown),
          static_cast<QWidget*>(ui->mmMessage)})
        widget->setEnabled(enabled);
}

void AlarmEditor::EnableSoundGroup(bool enabled)
{
    // Everything on the sound tab except the fade-in slider and its label, which follow only the
    // own-volume box.
    const QList<QWidget*> group = {ui->lbPathSound,    ui->edPathSound,    ui->bOpenSound,
                                   ui->lbSelectSound,  ui->lvSound,        ui->bPlay,
                                   ui->bStop,          ui->rbRepeatSpec,   ui->sedRepeat,
                                   ui->rbRepeatClose,  ui->rbRepeatChimes, ui->lbPause,
                                   ui->sedRepeatPause, ui->lbSec,          ui->chbCustVol};
    for (QWidget* widget : group)
        widget->setEnabled(enabled);
    // The fade-in belongs to the own-volume group alone.
    const bool volume = enabled && ui->chbCustVol->isChecked();
    ui->lbVolume->setEnabled(volume);
    ui->trbVolume->setEnabled(volume);
}

void AlarmEditor::EnableVolumeGroup(bool enabled)
{
    // The own-volume group: both sliders and their labels.
    for (QWidget* widget :
         {static_cast<QWidget*>(ui->lbVolume), static_cast<QWidget*>(ui->trbVolume),
          static_cast<QWidget*>(ui->lbFadeIn), static_cast<QWidget*>(ui->trbFadeIn)})
        widget->setEnabled(enabled);
}

void AlarmEditor::EnableActionGroup(bool enabled)
{
    const QList<QWidget*> group = {
        ui->rbOpenDoc,     ui->rbShutdown,   ui->lbFileName,  ui->edFileName,
        ui->bOpenFile,     ui->lbParam,      ui->edParam,     ui->lbWinStyle,
        ui->cbWinStyle,    ui->rbAcShutdown, ui->rbAcRestart, ui->rbAcStandby,
        ui->rbAcHibernate, ui->rbAcLogon,    ui->rbAcMonitor, ui->chbForceClose};
    for (QWidget* widget : group)
        widget->setEnabled(enabled);
}

void AlarmEditor::FollowOwnVolume()
{
    // Runs when the own-volume box is clicked and enables its group to match.
    EnableVolumeGroup(ui->chbCustVol->isChecked());
}

void AlarmEditor::ShowOpenDocumentAction()
{
    // Puts the open-document panel in front and sets the shared group's caption to match.
    BringToFront(*ui->pnOpenApp);
    ui->grpnAppDoc->SetCaption(QStringLiteral("Приложение или документ"));
}

void AlarmEditor::ShowShutdownAction()
{
    // Puts the shutdown panel in front and sets the shared group's caption to match.
    BringToFront(*ui->pnShutdown);
    ui->grpnAppDoc->SetCaption(QStringLiteral("Выключение компьютера"));
}

void AlarmEditor::BringToFront(QWidget& panel)
{
    // Only the panel in front can be seen or reached; the one behind is out of the way.
    for (QWidget* shared : {ui->pnOpenApp, ui->pnShutdown})
        shared->setVisible(shared == &panel);
    panel.raise();
}

// --- Icon and quick time menus ---------------------------------------------------------------

void AlarmEditor::SelectIcon(int number)
{
    // As large as the form made the picture's place.
    const QSize place = ui->imgIcon->contentsRect().size();
    // The canvas is sized in device pixels. For example, a 32×32 place at ratio 1.5 gives a 48×48
    // pixmap that still lays out as 32×32.
    const qreal ratio = devicePixelRatioF();
    QPixmap canvas(place * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::white);
    // The number is kept even when it is outside the list. Such a number shows a blank white
    // picture and is saved as it is.
    IconIndex = number;
    if (number >= 0 && number < m_imageList.size()) {
        QPainter painter(&canvas);
        painter.drawPixmap(0, 0, PictureSized(m_imageList[number], place, ratio));
    }
    ui->imgIcon->setPixmap(canvas);
}

bool AlarmEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Only presses and releases are handled; all other events go to the base filter.
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress;
    const bool release = type == QEvent::MouseButtonRelease;
    if (!press && !release)
        return QDialog::eventFilter(watched, event);
    Guarded([&] {
        // The arrow's resting place is one pixel below the icon's bottom-left corner. A press
        // nudges it one pixel down and right, like a pressed button, and the release puts it back.
        const QPoint home = ui->imgIcon->geometry().bottomLeft() + QPoint(0, 1);
        if (watched == ui->imgDropDown)
            ui->imgDropDown->move(press ? home + QPoint(1, 1) : home);
        // The icon menu opens on release, at the cursor.
        if (release && (watched == ui->imgIcon || watched == ui->imgDropDown))
            PopUpAtCursor(*pmIcons);
        if (release) {
            // A release anywhere on one of these four caption panels clicks its check box.
            // `click()` emits `clicked`, so the group is enabled or disabled through
            // ConnectControls.
            for (auto [panel, box] : {std::pair{ui->grpnAlarm, ui->chbAlarm},
                                      std::pair{ui->grpnMessage, ui->chbMessage},
                                      std::pair{ui->grpnSound, ui->chbSound},
                                      std::pair{ui->grpnActions, ui->chbActions}})
                if (watched == panel)
                    box->click(); // toggles the box and applies its group
        }
    });
    // Returning false lets the watched widget still get the event.
    return false;
}

void AlarmEditor::PopUpAtCursor(QMenu& menu)
{
    // Opens the menu without blocking, at the mouse position.
    menu.popup(QCursor::pos());
}

double AlarmEditor::WorkingDateTime() const
{
    // The one-shot date and the time together, as one date-time value for the quick-time shifts.
    return DayNumber(ui->dtOnceDate->date()) + TimeOfDay(ui->dtTime->time());
}

void AlarmEditor::ShowWorkingDateTime(double dateTime)
{
    // Writes both pickers, since a shift can move the date as well.
    ui->dtTime->setTime(TimeOf(dateTime));
    ui->dtOnceDate->setDate(DateOf(dateTime));
}

void AlarmEditor::ShiftByMinutes(bool add, int minutes)
{
    // Shift is given the current time alongside the working date-time, and its result is shown in
    // both pickers.
    ShowWorkingDateTime(
        AlarmEditorLogic::Shift(WorkingDateTime(), add, minutes * kMinute, m_clock.Now()));
}

void AlarmEditor::ShiftByHours(bool add, int hours)
{
    ShowWorkingDateTime(
        AlarmEditorLogic::Shift(WorkingDateTime(), add, hours * kHour, m_clock.Now()));
}

void AlarmEditor::SetWholeHour(int hour)
{
    // Sets a whole hour; the date stays as it was.
    ui->dtTime->setTime(QTime(hour, 0, 0));
}

void AlarmEditor::SetStoredTime(QTimeEdit& edit, double& stored, double timeOfDay)
{
    // Remembers the exact number behind the shown time, for TimeValue.
    stored = timeOfDay;
    edit.setTime(TimeOf(timeOfDay));
}

double AlarmEditor::TimeValue(const QTimeEdit& edit, double stored)
{
    // If the field still shows what TimeOf made of the stored number, the stored number is
    // returned unchanged rather than one rebuilt from the field; otherwise the field's time is
    // used.
    return edit.time() == TimeOf(stored) ? stored : TimeOfDay(edit.time());
}

// --- Sound tab -------------------------------------------------------------------------------

QString AlarmEditor::SelectedSoundFile() const
{
    const QList<QListWidgetItem*> selected = ui->lvSound->selectedItems();
    // The folder text is joined straight to the name. The folder paths set in this file end in a
    // slash through WithTrailingSlash.
    return selected.isEmpty() ? QString() : ui->edPathSound->text() + selected.first()->text();
}

void AlarmEditor::PlaySelectedSound()
{
    const QString file = SelectedSoundFile();
    // With nothing selected, nothing plays.
    if (file.isEmpty())
        return;
    // The own volume is applied before playing, so the preview sounds as the alarm will.
    if (ui->chbCustVol->isChecked())
        m_sound.SetAlarmVolume(ui->trbVolume->value());
    // Stops any sound first, since PlayIfIdle only starts when nothing is playing.
    m_sound.StopSound();
    m_sound.PlayIfIdle(file);
}

void AlarmEditor::ChooseSoundFolder()
{
    const QString chosen = m_dialogs.FolderName(this, QString(), ui->edPathSound->text());
    // A cancelled dialog, or a path that is not a folder, leaves the folder and the list as they
    // were.
    if (chosen.isEmpty() || !QFileInfo(chosen).isDir())
        return;
    const QString folder = AlarmEditorLogic::WithTrailingSlash(chosen);
    ui->edPathSound->setText(folder);
    FillSoundList(folder);
}

void AlarmEditor::ShowVolumeLevels()
{
    // Both labels are rewritten together from the two sliders' current values.
    ui->lbVolume->setText(QStringLiteral("Громкость: %1%").arg(ui->trbVolume->value()));
    ui->lbFadeIn->setText(QStringLiteral("Возрастание: %1 сек.").arg(ui->trbFadeIn->value()));
}

void AlarmEditor::ChooseFileToOpen()
{
    const QString file = m_dialogs.OpenFileName(this, QString(), QString(), QString());
    // A cancelled dialog keeps the current file name.
    if (!file.isEmpty())
        ui->edFileName->setText(file);
}

// --- Saving ----------------------------------------------------------------------------------

Recurrence AlarmEditor::CheckedRecurrence() const
{
    // In the same order as the Recurrence enum. If no button is checked, the result is a one-shot.
    const std::array<const QRadioButton*, 7> radios = {ui->rbOnce,   ui->rbHourly,  ui->rbDaily,
                                                       ui->rbWeekly, ui->rbMonthly, ui->rbAnnualy,
                                                       ui->rbRegular};
    for (std::size_t i = 0; i < radios.size(); ++i)
        if (radios[i]->isChecked())
            return static_cast<Recurrence>(i);
    return Recurrence::Once;
}

QString AlarmEditor::CheckedPowerAction() const
{
    // In the same order as kPowerActions. If no button is checked, the result is an empty name.
    const std::array<const QRadioButton*, kPowerActions.size()> power = {
        ui->rbAcShutdown,  ui->rbAcRestart, ui->rbAcStandby,
        ui->rbAcHibernate, ui->rbAcLogon,   ui->rbAcMonitor};
    for (std::size_t i = 0; i < power.size(); ++i)
        if (power[i]->isChecked())
            return QString::fromLatin1(kPowerActions[i].name);
    return QString();
}

// Holds everything but the schedule and the id. CompleteAlarm derives the schedule from the
// recurrence input, and SaveAndClose sets the id when editing.
AlarmRecord AlarmEditor::RecordFromControls() const
{
    AlarmRecord rec;
    rec.Message = AlarmEditorLogic::StoredMessage(ui->mmMessage->toPlainText());
    rec.MessageEn = ui->chbMessage->isChecked();
    rec.Enabled = ui->chbAlarm->isChecked();
    rec.SoundEn = ui->chbSound->isChecked();
    rec.ActiveTime = ui->chbActiveTime->isChecked();
    rec.AfterTime = TimeValue(*ui->dtAfter, m_afterTime);
    rec.BeforeTime = TimeValue(*ui->dtBefore, m_beforeTime);
    rec.Icon = IconIndex;
    rec.SoundFile = SelectedSoundFile();
    rec.SoundLoop = ui->rbRepeatClose->isChecked();
    rec.SoundChimes = ui->rbRepeatChimes->isChecked();
    rec.SoundTimes = ui->sedRepeat->value();
    rec.SoundPause = ui->sedRepeatPause->value();
    rec.SoundVolume = ui->trbVolume->value();
    rec.SoundFadeIn = ui->trbFadeIn->value();
    rec.SoundCustVol = ui->chbCustVol->isChecked();
    // Both action flags need the actions box, and the radio buttons allow only one of them at a
    // time.
    rec.OpenfileEn = ui->chbActions->isChecked() && ui->rbOpenDoc->isChecked();
    rec.ShutdownEn = ui->chbActions->isChecked() && ui->rbShutdown->isChecked();
    rec.OpenFile = ui->edFileName->text();
    rec.ParamFile = ui->edParam->text();
    rec.WindowStyle = ui->cbWinStyle->currentIndex();
    rec.ShutDown = CheckedPowerAction();
    rec.ForceClose = ui->chbForceClose->isChecked();
    rec.AutoDelete = ui->chbAutoDelete->isChecked();
    rec.WakeUp = ui->chbWakeUp->isChecked();
    return rec;
}

RecurrenceInput AlarmEditor::RecurrenceFromControls() const
{
    // The raw recurrence controls, passed to CompleteAlarm to check and build the schedule.
    RecurrenceInput in;
    in.recurrence = CheckedRecurrence();
    in.timeOfDay = TimeOfDay(ui->dtTime->time());
    in.onceDate = DayNumber(ui->dtOnceDate->date());
    const std::array<const QCheckBox*, 7> days = {ui->chbSun, ui->chbMon, ui->chbTue, ui->chbWed,
                                                  ui->chbThu, ui->chbFri, ui->chbSat};
    for (std::size_t i = 0; i < days.size(); ++i)
        in.days[i] = days[i]->isChecked();
    in.weeklyIndex = ui->cbWeekly->currentIndex();
    in.monthlyDay = ui->sedMonthly->value();
    in.annualyDay = ui->sedAnnualy->value();
    in.annualyMonthIndex = ui->cbAnnualy->currentIndex();
    in.regularMinutes = ui->sedRegular->value();
    in.hourlyMinute = ui->sedHourly->value();
    return in;
}

void AlarmEditor::SaveAndClose()
{
    // The preview stops before anything else, even if the save is then refused.
    m_sound.StopSound();
    const SaveOutcome outcome =
        CompleteAlarm(RecordFromControls(), RecurrenceFromControls(), m_clock.RealNow());
    // A refusal shows its message and leaves the dialog open, with the user's input kept.
    if (const auto* refusal = std::get_if<Refusal>(&outcome)) {
        m_dialogs.Message(this, refusal->caption, refusal->text, Dialogs::Icon::Error,
                          Dialogs::Buttons::Ok);
        return;
    }
    AlarmRecord rec = std::get<AlarmRecord>(outcome);
    if (IsNewAlarm) {
        m_alarms.AddAlarm(rec);
    } else {
        // An edited alarm keeps the id it was opened with.
        rec.id = EditedAlarmId;
        m_alarms.SaveAlarm(rec);
    }
    accept();
}

std::optional<int> AlarmEditor::OpenAlarm() const
{
    // Empty while the editor is closed. A new alarm reports 0, since it has no id yet.
    if (!isVisible())
        return std::nullopt;
    return IsNewAlarm ? 0 : EditedAlarmId;
}

void AlarmEditor::CancelEditing()
{
    // Stops the preview so that no sound outlives the dialog.
    m_sound.StopSound();
    reject();
}

} // namespace quarvel
