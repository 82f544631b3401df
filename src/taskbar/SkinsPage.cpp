// SPDX-License-Identifier: GPL-3.0-or-later
#include "taskbar/SkinsPage.h"
#include "ui_SkinsPage.h"

#include "base/Errors.h"
#include "base/ErrorReport.h"
#include "base/FolderWalk.h"
#include "base/IniFile.h"
#include "base/SettingsKeys.h"
#include "platform/Dialogs.h"
#include "widgets/Activatable.h"
#include "widgets/Bgr.h"
#include "widgets/GradientPanel.h"
#include "widgets/Shape.h"

#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRandomGenerator>

namespace quarvel {
namespace {

// Every folder below `folder`, depth first, each followed by its own subfolders; the list sorts
// them. A link that loops back adds nothing more.
void AddFolders(QListWidget& list, const QString& folder, const QIcon& icon)
{
    WalkFolders(folder, [&](const QFileInfo& entry) {
        // Only the file name is stored, not the path, so equally named folders in different
        // branches appear as rows with identical text.
        list.addItem(new QListWidgetItem(icon, entry.fileName()));
    });
}

} // namespace

SkinsPage::SkinsPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SkinsPage>())
{
    ui->setupUi(this);
    StyleControls();
    ConnectControls();
}

SkinsPage::~SkinsPage() = default;

// What the form cannot say: colours taken from the palette in use, and the list's menu.
void SkinsPage::StyleControls()
{
    // kCaptionBarColor is passed through Bgr, the same conversion the colour swatches use further
    // down.
    ui->gradientPanel4->SetColors(Bgr(kCaptionBarColor), palette().color(QPalette::Button));
    QPalette white = ui->gradientPanel4->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    ui->gradientPanel4->setPalette(white);
    // Until a skin is chosen or SetOptions runs, the caption shows only the prefix.
    SetCurrentSkin(QString());

    // The skin in use stays marked while another control has the focus.
    QPalette keep = ui->lvSkins->palette();
    // The active highlight colours are copied into the inactive group.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        keep.setColor(QPalette::Inactive, role, keep.color(QPalette::Active, role));
    ui->lvSkins->setPalette(keep);
    m_pmRefresh = new QMenu(this);
    m_pmRefresh->setObjectName(QStringLiteral("pmRefresh"));
    m_pmRefresh->addAction(ui->Refresh1);

    QPalette link = ui->lbMoreSkins->palette();
    link.setColor(QPalette::WindowText, Qt::blue);
    ui->lbMoreSkins->setPalette(link);
}

void SkinsPage::ConnectControls()
{
    // These buttons react to clicked, not toggled, so the setChecked calls in SetOptions and
    // PickRandomSkin never reach OnOptionChanged.
    for (QAbstractButton* option : std::initializer_list<QAbstractButton*>{
             ui->chbTrans, ui->chbGradient, ui->rbHoriz, ui->rbVertical, ui->chbBorders,
             ui->rbLowered, ui->rbRaised, ui->chbLClock})
        connect(option, &QAbstractButton::clicked, this,
                [this] { Guarded([this] { OptionClicked(); }); });
    connect(ui->chbTrayClock, &QAbstractButton::clicked, this, [this] {
        Guarded([this] {
            if (OnTrayClockClicked)
                OnTrayClockClicked();
        });
    });
    // Unlike the callback above, TrayClockToggled also fires on setChecked, for example from
    // SetTrayClockOn or SetOptions.
    connect(ui->chbTrayClock, &QAbstractButton::toggled, this, &SkinsPage::TrayClockToggled);
    connect(ui->lvSkins, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The requested position is in viewport coordinates, so it is mapped from the viewport to
        // the screen.
        m_pmRefresh->popup(ui->lvSkins->viewport()->mapToGlobal(at));
    });
    connect(ui->Refresh1, &QAction::triggered, this,
            [this] { Guarded([this] { ScanSkins(m_skinsFolder); }); });
    // eventFilter below turns release events on these widgets into choices and actions.
    for (QObject* watched :
         std::initializer_list<QObject*>{ui->gradientPanel4, ui->lvSkins, ui->lvSkins->viewport(),
                                         ui->shColor1, ui->shColor2, ui->lbMoreSkins})
        watched->installEventFilter(this);
    // The swatches and the link work from the keyboard too.
    for (auto [swatch, name] : {std::pair{ui->shColor1, QStringLiteral("1 цвет")},
                                std::pair{ui->shColor2, QStringLiteral("2 цвет")}})
        MakeActivatable(*swatch, QAccessible::Button, name,
                        [this, swatch = swatch] { Guarded([&] { ChooseColor(swatch); }); });
    MakeActivatable(*ui->lbMoreSkins, QAccessible::Link, ui->lbMoreSkins->text(), [this] {
        Guarded([this] {
            if (OnMoreSkins)
                OnMoreSkins();
        });
    });
}

bool SkinsPage::eventFilter(QObject* watched, QEvent* event)
{
    const bool mouseUp = event->type() == QEvent::MouseButtonRelease;
    const bool keyUp = event->type() == QEvent::KeyRelease;
    if (!mouseUp && !keyUp)
        return QWidget::eventFilter(watched, event);
    Guarded([&] {
        // Both objects are watched because mouse events reach the viewport while key events reach
        // the list itself.
        if (watched == ui->lvSkins || watched == ui->lvSkins->viewport()) {
            // The right button is for the list's menu: only the left one chooses.
            if (keyUp || static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                ChooseSelectedSkin();
        } else if (!mouseUp)
            return;
        else if (watched == ui->gradientPanel4) {
            // Toggling first and then calling OnTrayClockClicked mirrors a click on the box
            // itself; the toggle also emits TrayClockToggled.
            ui->chbTrayClock->toggle();
            if (OnTrayClockClicked)
                OnTrayClockClicked();
        } else if (watched == ui->shColor1 || watched == ui->shColor2)
            ChooseColor(static_cast<Shape*>(watched));
        else if (watched == ui->lbMoreSkins && OnMoreSkins)
            OnMoreSkins();
    });
    // Returning false never consumes the release, so the watched widgets still handle it
    // themselves.
    return false;
}

void SkinsPage::ScanSkins(const QString& folder)
{
    m_skinsFolder = folder;
    ui->lvSkins->clear();
    const QIcon icon(QPixmap(QStringLiteral(":/art/menu/skins.png"))
                         .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    AddFolders(*ui->lvSkins, folder, icon);
    // A rescan leaves no row selected and no current row; SelectSkin is what marks one again.
    ui->lvSkins->setCurrentItem(nullptr);
    ui->lvSkins->clearSelection();
}

void SkinsPage::SelectSkin(const QString& name)
{
    // Because the search runs from the end, the last row wins when several rows carry the same
    // name.
    for (int row = ui->lvSkins->count() - 1; row >= 0; --row) {
        if (ui->lvSkins->item(row)->text() == name) {
            ui->lvSkins->setCurrentRow(row);
            return;
        }
    }
    ui->lvSkins->setCurrentItem(nullptr);
    ui->lvSkins->clearSelection();
}

void SkinsPage::SetCurrentSkin(const QString& name)
{
    m_currentSkin = name;
    ui->gradientPanel4->SetCaption(QString::fromUtf8(kCaptionPrefix) + name);
}

void SkinsPage::ChooseSelectedSkin()
{
    const QList<QListWidgetItem*> selected = ui->lvSkins->selectedItems();
    // A release with nothing selected, such as one over an empty part of the list, changes
    // nothing.
    if (selected.isEmpty())
        return;
    const QString name = selected.first()->text();
    SetCurrentSkin(name);
    WriteKeys({{settingskey::kSkinName, name}});
    if (OnSkinWritten)
        OnSkinWritten();
}

void SkinsPage::PickRandomSkin()
{
    const QListWidget* lvSkins = ui->lvSkins;
    if (lvSkins->count() == 0)
        return;
    // bounded(n) returns a value from 0 to n-1; the count check above keeps n from being zero.
    const int row = static_cast<int>(QRandomGenerator::global()->bounded(lvSkins->count()));
    // The three keys go into one batch. Afterwards the boxes are updated with setChecked, which
    // does not emit clicked, so OnOptionChanged is not called.
    WriteKeys({{settingskey::kTransparentClock, QStringLiteral("0")},
               {settingskey::kSkinName, lvSkins->item(row)->text()},
               {settingskey::kBorderClock, QStringLiteral("1")}});
    if (OnSkinWritten)
        OnSkinWritten();
    ui->chbTrans->setChecked(false);
    ui->chbBorders->setChecked(true);
    // Otherwise the background options would stay disabled under an unchecked box.
    UpdateSkinOptionStates();
}

// Single-key writes are not checked, like the settings save: a folder that cannot be written
// is reported once at start-up.
void SkinsPage::WriteKeys(const std::initializer_list<std::pair<QString, QString>>& keys)
{
    // With no settings path set, nothing is written.
    if (m_settingsPath.isEmpty())
        return;
    IniFile file(m_settingsPath);
    IniBatch batch;
    for (const auto& [key, value] : keys)
        batch.Write(settingskey::kSection, key, value);
    try {
        file.Apply(batch);
    } catch (const FileError&) {
    }
}

void SkinsPage::UpdateSkinOptionStates()
{
    // The skins list is usable only while the tray clock box is checked.
    ui->lvSkins->setEnabled(ui->chbTrayClock->isChecked());
    const bool background = !ui->chbTrans->isChecked();
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui->chbGradient, ui->lbBack1, ui->lbBack2, ui->lbGradation,
                                         ui->shColor1, ui->shColor2, ui->rbHoriz, ui->rbVertical})
        control->setEnabled(background);
    // The border style radios are enabled only while the border box is checked.
    ui->rbLowered->setEnabled(ui->chbBorders->isChecked());
    ui->rbRaised->setEnabled(ui->chbBorders->isChecked());
}

void SkinsPage::OptionClicked()
{
    UpdateSkinOptionStates();
    if (OnOptionChanged)
        OnOptionChanged();
}

void SkinsPage::ChooseColor(Shape* box)
{
    // The check on isEnabled stops a disabled swatch from opening the dialog, whether it is
    // reached by mouse or by keyboard.
    if (!m_dialogs || !box->isEnabled())
        return;
    const QColor chosen = m_dialogs->Color(this, box->BrushColor());
    // An invalid colour leaves the swatch and the options unchanged.
    if (!chosen.isValid())
        return;
    box->SetBrushColor(chosen);
    if (OnOptionChanged)
        OnOptionChanged();
}

bool SkinsPage::TrayClockOn() const
{
    return ui->chbTrayClock->isChecked();
}

void SkinsPage::SetTrayClockOn(bool on)
{
    ui->chbTrayClock->setChecked(on);
}

void SkinsPage::SetTransparentClock(bool on)
{
    ui->chbTrans->setChecked(on);
}

SkinsPage::SkinOptions SkinsPage::Options() const
{
    return {ui->chbTrayClock->isChecked(), ui->chbLClock->isChecked(),
            ui->chbTrans->isChecked(),     ui->chbGradient->isChecked(),
            ui->rbHoriz->isChecked(),      ui->chbBorders->isChecked(),
            ui->rbLowered->isChecked(),    BoxColor(ui->shColor1),
            BoxColor(ui->shColor2),        m_currentSkin};
}

void SkinsPage::SetOptions(const SkinOptions& options)
{
    ui->chbTrayClock->setChecked(options.trayClock);
    ui->chbLClock->setChecked(options.lClockStyle);
    ui->chbTrans->setChecked(options.transparent);
    ui->chbGradient->setChecked(options.gradient);
    ui->rbHoriz->setChecked(options.gradientHoriz);
    // Each pair of radio buttons gets both of its states set explicitly, so the pair agrees with
    // the option.
    ui->rbVertical->setChecked(!options.gradientHoriz);
    ui->chbBorders->setChecked(options.border);
    ui->rbLowered->setChecked(options.lowBorder);
    ui->rbRaised->setChecked(!options.lowBorder);
    SetBoxColors(options.color1, options.color2);
    // The caption is set even when no row carries this name; in that case SelectSkin leaves the
    // list without a selection.
    SetCurrentSkin(options.skinName);
    SelectSkin(options.skinName);
    // The setChecked calls above do not run OptionClicked, so the enabled states are recomputed
    // here.
    UpdateSkinOptionStates();
}

void SkinsPage::SetBoxColors(int color1, int color2)
{
    ui->shColor1->SetBrushColor(Bgr(static_cast<quint32>(color1)));
    ui->shColor2->SetBrushColor(Bgr(static_cast<quint32>(color2)));
}

int SkinsPage::BoxColor(const Shape* box)
{
    const QColor c = box->BrushColor();
    // The colour is packed with red in the low byte, green next and blue in bits 16 to 23, and
    // alpha is dropped. For example, red 0x12, green 0x34 and blue 0x56 give 0x563412.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace quarvel
