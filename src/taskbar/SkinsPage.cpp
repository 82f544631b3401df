#include "taskbar/SkinsPage.h"

#include "base/Errors.h"
#include "base/ErrorReport.h"
#include "base/FolderWalk.h"
#include "base/IniFile.h"
#include "base/SettingsKeys.h"
#include "platform/Dialogs.h"
#include "widgets/Bgr.h"
#include "widgets/GradientPanel.h"
#include "widgets/Shape.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRandomGenerator>

namespace quarvel {
namespace {

constexpr QSize kPageSize{433, 248};

QCheckBox* Box(QWidget* parent, const char* name, const QString& text, QRect where)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(where);
    return box;
}

QRadioButton* Radio(QWidget* parent, const char* name, const QString& text, QRect where)
{
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(QLatin1String(name));
    radio->setGeometry(where);
    return radio;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, QRect where)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(where);
    return label;
}

TShape* ColorBox(QWidget* parent, const char* name, QRect where)
{
    auto* shape = new TShape(parent);
    shape->setObjectName(QLatin1String(name));
    shape->setGeometry(where);
    shape->setCursor(Qt::PointingHandCursor);
    return shape;
}

// Every folder below `folder`, depth first, each followed by its own subfolders; the list sorts
// them. A link that loops back adds nothing more.
void AddFolders(QListWidget& list, const QString& folder, const QIcon& icon)
{
    WalkFolders(folder, [&](const QFileInfo& entry) {
        list.addItem(new QListWidgetItem(icon, entry.fileName()));
    });
}

} // namespace

SkinsPage::SkinsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("skinsPage"));
    resize(kPageSize);
    CreateControls();
    ConnectControls();
}

void SkinsPage::CreateControls()
{
    gradientPanel4 = new TgradientPanel(this);
    gradientPanel4->setObjectName(QStringLiteral("gradientPanel4"));
    gradientPanel4->setGeometry(0, 0, kPageSize.width(), 20);
    gradientPanel4->SetColors(Bgr(kCaptionBarColor), palette().color(QPalette::Button));
    QPalette white = gradientPanel4->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    gradientPanel4->setPalette(white);
    gradientPanel4->SetCaption(QString::fromUtf8(kCaptionPrefix));
    chbTrayClock = Box(gradientPanel4, "chbTrayClock", QString(), {5, 2, 16, 16});

    lvSkins = new QListWidget(this);
    lvSkins->setObjectName(QStringLiteral("lvSkins"));
    lvSkins->setGeometry(8, 28, 240, 186);
    lvSkins->setSortingEnabled(true);
    lvSkins->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvSkins->setSelectionMode(QAbstractItemView::SingleSelection);
    // The skin in use stays marked while another control has the focus.
    QPalette keep = lvSkins->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        keep.setColor(QPalette::Inactive, role, keep.color(QPalette::Active, role));
    lvSkins->setPalette(keep);
    lvSkins->setContextMenuPolicy(Qt::CustomContextMenu);
    pmRefresh = new QMenu(this);
    pmRefresh->setObjectName(QStringLiteral("pmRefresh"));
    Refresh1 = pmRefresh->addAction(QStringLiteral("Обновить список"));
    Refresh1->setObjectName(QStringLiteral("Refresh1"));

    chbGradient = Box(this, "chbGradient", QStringLiteral("Градиент"), {262, 30, 160, 19});
    lbBack1 = Label(this, "lbBack1", QStringLiteral("1 цвет:"), {262, 56, 60, 16});
    shColor1 = ColorBox(this, "shColor1", {326, 54, 48, 18});
    lbBack2 = Label(this, "lbBack2", QStringLiteral("2 цвет:"), {262, 80, 60, 16});
    shColor2 = ColorBox(this, "shColor2", {326, 78, 48, 18});
    lbGradation = Label(this, "lbGradation", QStringLiteral("Градация:"), {262, 104, 120, 16});
    rbHoriz = Radio(this, "rbHoriz", QStringLiteral("Горизонт."), {272, 122, 140, 19});
    rbVertical = Radio(this, "rbVertical", QStringLiteral("Вертикал."), {272, 142, 140, 19});
    chbBorders = Box(this, "chbBorders", QStringLiteral("Бордюр"), {262, 166, 160, 19});
    rbLowered = Radio(this, "rbLowered", QStringLiteral("Вдавлен"), {272, 186, 140, 19});
    rbRaised = Radio(this, "rbRaised", QStringLiteral("Выпуклый"), {272, 206, 140, 19});
    for (const auto& pair : {std::pair{rbHoriz, rbVertical}, std::pair{rbLowered, rbRaised}}) {
        auto* group = new QButtonGroup(this);
        group->addButton(pair.first);
        group->addButton(pair.second);
    }

    chbTrans = Box(this, "chbTrans", QStringLiteral("Прозрачный фон"), {8, 224, 130, 19});
    chbLClock = Box(this, "chbLClock", QStringLiteral("Longhorn стиль"), {146, 224, 130, 19});
    lbMoreSkins = Label(this, "lbMoreSkins", QStringLiteral("Скачать скины"), {330, 226, 96, 16});
    QPalette link = lbMoreSkins->palette();
    link.setColor(QPalette::WindowText, Qt::blue);
    lbMoreSkins->setPalette(link);
    QFont underlined = lbMoreSkins->font();
    underlined.setUnderline(true);
    lbMoreSkins->setFont(underlined);
    lbMoreSkins->setCursor(Qt::PointingHandCursor);
}

void SkinsPage::ConnectControls()
{
    for (QAbstractButton* option : std::initializer_list<QAbstractButton*>{
             chbTrans, chbGradient, rbHoriz, rbVertical, chbBorders, rbLowered, rbRaised,
             chbLClock})
        connect(option, &QAbstractButton::clicked, this,
                [this] { Guarded([this] { OptionClicked(); }); });
    connect(chbTrayClock, &QAbstractButton::clicked, this, [this] {
        Guarded([this] {
            if (OnTrayClockClicked)
                OnTrayClockClicked();
        });
    });
    connect(lvSkins, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmRefresh->popup(lvSkins->viewport()->mapToGlobal(at)); });
    connect(Refresh1, &QAction::triggered, this,
            [this] { Guarded([this] { ScanSkins(m_skinsFolder); }); });
    for (QObject* watched : std::initializer_list<QObject*>{
             gradientPanel4, lvSkins, lvSkins->viewport(), shColor1, shColor2, lbMoreSkins})
        watched->installEventFilter(this);
}

bool SkinsPage::eventFilter(QObject* watched, QEvent* event)
{
    const bool mouseUp = event->type() == QEvent::MouseButtonRelease;
    const bool keyUp = event->type() == QEvent::KeyRelease;
    if (!mouseUp && !keyUp)
        return QWidget::eventFilter(watched, event);
    Guarded([&] {
        if (watched == lvSkins || watched == lvSkins->viewport()) {
            // The right button is for the list's menu: only the left one chooses.
            if (keyUp || static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                ChooseSelectedSkin();
        } else if (!mouseUp)
            return;
        else if (watched == gradientPanel4) {
            chbTrayClock->toggle();
            if (OnTrayClockClicked)
                OnTrayClockClicked();
        } else if (watched == shColor1 || watched == shColor2)
            ChooseColor(static_cast<TShape*>(watched));
        else if (watched == lbMoreSkins && OnMoreSkins)
            OnMoreSkins();
    });
    return false;
}

void SkinsPage::ScanSkins(const QString& folder)
{
    m_skinsFolder = folder;
    lvSkins->clear();
    const QIcon icon(QPixmap(QStringLiteral(":/art/menu/skins.png"))
                         .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    AddFolders(*lvSkins, folder, icon);
    lvSkins->setCurrentItem(nullptr);
    lvSkins->clearSelection();
}

void SkinsPage::SelectSkin(const QString& name)
{
    for (int row = lvSkins->count() - 1; row >= 0; --row) {
        if (lvSkins->item(row)->text() == name) {
            lvSkins->setCurrentRow(row);
            return;
        }
    }
    lvSkins->setCurrentItem(nullptr);
    lvSkins->clearSelection();
}

void SkinsPage::SetCurrentSkin(const QString& name)
{
    m_currentSkin = name;
    gradientPanel4->SetCaption(QString::fromUtf8(kCaptionPrefix) + name);
}

void SkinsPage::ChooseSelectedSkin()
{
    const QList<QListWidgetItem*> selected = lvSkins->selectedItems();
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
    if (lvSkins->count() == 0)
        return;
    const int row = static_cast<int>(QRandomGenerator::global()->bounded(lvSkins->count()));
    WriteKeys({{settingskey::kTransparentClock, QStringLiteral("0")},
               {settingskey::kSkinName, lvSkins->item(row)->text()},
               {settingskey::kBorderClock, QStringLiteral("1")}});
    if (OnSkinWritten)
        OnSkinWritten();
    chbTrans->setChecked(false);
    chbBorders->setChecked(true);
    // Otherwise the background options would stay disabled under an unchecked box.
    UpdateSkinOptionStates();
}

// Single-key writes are not checked, like the settings save: a folder that cannot be written
// is reported once at start-up.
void SkinsPage::WriteKeys(const std::initializer_list<std::pair<QString, QString>>& keys)
{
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
    lvSkins->setEnabled(chbTrayClock->isChecked());
    const bool background = !chbTrans->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{
             chbGradient, lbBack1, lbBack2, lbGradation, shColor1, shColor2, rbHoriz, rbVertical})
        control->setEnabled(background);
    rbLowered->setEnabled(chbBorders->isChecked());
    rbRaised->setEnabled(chbBorders->isChecked());
}

void SkinsPage::OptionClicked()
{
    UpdateSkinOptionStates();
    if (OnOptionChanged)
        OnOptionChanged();
}

void SkinsPage::ChooseColor(TShape* box)
{
    if (!m_dialogs || !box->isEnabled())
        return;
    const QColor chosen = m_dialogs->Color(this, box->BrushColor());
    if (!chosen.isValid())
        return;
    box->SetBrushColor(chosen);
    if (OnOptionChanged)
        OnOptionChanged();
}

void SkinsPage::SetBoxColors(int color1, int color2)
{
    shColor1->SetBrushColor(Bgr(static_cast<quint32>(color1)));
    shColor2->SetBrushColor(Bgr(static_cast<quint32>(color2)));
}

int SkinsPage::BoxColor(const TShape* box)
{
    const QColor c = box->BrushColor();
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace quarvel
