// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwin/AlarmListPage.h"

#include "ui_AlarmListPage.h"

#include "base/ErrorReport.h"
#include "mainwin/AlarmListAccessible.h"
#include "mainwin/AlarmListHeader.h"
#include "platform/Dialogs.h"
#include "widgets/FitCaptions.h"

#include <QAction>
#include <QAbstractButton>
#include <QFontMetrics>
#include <QAccessible>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <iterator>
#include <numeric>

namespace quarvel {
namespace {

// The columns' widths for an 8-point font at 96 DPI, whose average letter is 6 pixels wide.
constexpr int kColumnWidths[kAlarmColumns] = {125, 125, 90};
constexpr double kDesignLetterWidth = 6.0;
constexpr QSize kPageSize{433, 232};

// How much wider than the design font's letters are `font`'s.
double FontScale(const QFontMetrics& metrics)
{
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return metrics.horizontalAdvance(letters) / double(letters.size()) / kDesignLetterWidth;
}

} // namespace

namespace {

// Tells assistive tools that the switch of the row at `index` changed: the view says nothing of
// a check box changed through its model.
void AnnounceSwitch(QTableView& view, const QModelIndex& index)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
    if (table == nullptr)
        return;
    // The table's children run row by row, the header row and the row header column first.
    const int columns = view.model()->columnCount() + (view.verticalHeader() ? 1 : 0);
    const int child = (index.row() + (view.horizontalHeader() ? 1 : 0)) * columns + index.column() +
                      (view.verticalHeader() ? 1 : 0);
    QAccessibleInterface* cell = table->child(child);
    if (cell == nullptr)
        return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(cell, changed);
    QAccessible::updateAccessibility(&event);
    QAccessibleEvent name(cell, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
}

} // namespace

AlarmListPage::AlarmListPage(AlarmEngine& alarms, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_alarms(alarms), m_engine(&alarms), m_dialogs(dialogs),
      m_collation(QLocale())
{
    // In place from the start, as the built form sizes it.
    resize(kPageSize);
    // Queued: the write reloads the list, which must not happen inside the view's own click.
    connect(
        &m_model, &AlarmListModel::CheckChanged, this,
        [this](int id, bool enabled) { Guarded([=, this] { SwitchAlarm(id, enabled); }); },
        Qt::QueuedConnection);
    m_alarms.SetAlarmList(this);
    Guarded([this] { m_alarms.LoadAlarms(); });
}

void AlarmListPage::BuildControls()
{
    if (ui)
        return;
    ui = std::make_unique<Ui::AlarmListPage>();
    // The form would take its drawn size again; the page keeps the one its window gave it.
    const QSize placed = size();
    ui->setupUi(this);
    resize(placed);
    connect(ui->bNew, &QPushButton::clicked, this,
            [this] { Guarded([this] { AskForNewAlarm(); }); });
    connect(ui->bEdit, &QPushButton::clicked, this,
            [this] { Guarded([this] { EditSelectedAlarm(); }); });
    connect(ui->bDelete, &QPushButton::clicked, this,
            [this] { Guarded([this] { DeleteSelectedAlarm(); }); });
    connect(ui->bTest, &QPushButton::clicked, this,
            [this] { Guarded([this] { TestSelectedAlarm(); }); });
    BuildList();
    BuildMenu();
    FitCaptions(*this);
    FitColumns();
    // What the rows, the sort state and the switch came to meanwhile.
    AlarmSortState sort = m_sort;
    MarkSortColumns(AdvanceSortState(sort, sort.AColumn, false));
    FollowGlobalSwitch();
}

AlarmListPage::~AlarmListPage()
{
    if (!m_engine)
        return;
    m_engine->SetAlarmList(nullptr);
    if (m_switchAttached)
        m_engine->SetGlobalSwitch({});
}

void AlarmListPage::BuildList()
{
    QTableView& view = *ui->lvAlarms;
    m_header = new AlarmListHeader(&view);
    view.setHorizontalHeader(m_header);
    view.setModel(&m_model);
    m_model.IsCut = [&view](const QModelIndex& index) {
        return view.sizeHintForIndex(index).width() > view.columnWidth(index.column());
    };
    view.verticalHeader()->hide();
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setMinimumSectionSize(1);
    view.verticalHeader()->setDefaultSectionSize(ListRowHeight(view, kRowHeight));
    // The icons grow with the rows, as the form does with the font.
    const int iconSide = qRound(kIconSide * DpiScale(view));
    view.setIconSize(QSize(iconSide, iconSide));
    m_model.SetIconSide(iconSide);
    // The message column takes what the other two leave; it is the one that may be cut.
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_header->setStretchLastSection(false);
    m_header->setSectionResizeMode(kMessageColumn, QHeaderView::Stretch);
    FitColumns();
    connect(m_header, &QHeaderView::sectionClicked, this,
            [this](int column) { Guarded([this, column] { SortByColumn(column); }); });
    connect(&view, &QAbstractItemView::doubleClicked, this,
            [this] { Guarded([this] { EditDoubleClickedAlarm(); }); });
    connect(view.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateCommands(); });
    // The list is one of rows: the current cell stays in the first column, where the check box
    // is, so that Space works it wherever the row was clicked.
    connect(view.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [&view](const QModelIndex& current) {
                if (current.isValid() && current.column() != kMessageColumn)
                    view.selectionModel()->setCurrentIndex(current.siblingAtColumn(kMessageColumn),
                                                           QItemSelectionModel::NoUpdate);
            });
    connect(&view, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        m_pmAlarms->popup(ui->lvAlarms->viewport()->mapToGlobal(at));
    });
    view.setAccessibleName(QStringLiteral("Список будильников"));
    MakeAlarmListAccessible(view);
    connect(&m_model, &QAbstractItemModel::dataChanged, this,
            [&view](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                if (roles.contains(Qt::CheckStateRole) && from == to)
                    AnnounceSwitch(view, from);
            });
}

// The design's widths scaled to the font in use, all three narrowed alike where they would not
// fit the list; the date and type columns never narrower than their texts, and narrowed down to
// them where the messages need the room; the message column takes the rest.
void AlarmListPage::FitColumns()
{
    QTableView& view = *ui->lvAlarms;
    const QAbstractItemView& cells = view; // the table hides its cells' measure
    const double scale = FontScale(view.fontMetrics());
    const double designed =
        scale * std::accumulate(std::begin(kColumnWidths), std::end(kColumnWidths), 0);
    const int room = view.contentsRect().width();
    const double fit = std::min(1.0, room / designed);
    const auto least = [&](int column) {
        return qMax(cells.sizeHintForColumn(column), m_header->sectionSizeHint(column));
    };
    int widths[kAlarmColumns] = {};
    for (int c : {kDateTimeColumn, kTypeColumn})
        widths[c] = qMax(qRound(kColumnWidths[c] * scale * fit), least(c));
    int lacking = least(kMessageColumn) - (room - widths[kDateTimeColumn] - widths[kTypeColumn]);
    for (int c : {kDateTimeColumn, kTypeColumn}) {
        const int given = std::clamp(lacking, 0, widths[c] - least(c));
        widths[c] -= given;
        lacking -= given;
        view.setColumnWidth(c, widths[c]);
    }
}

QAction* AlarmListPage::AddMenuItem(const char* name, const QString& text, const QKeySequence& key,
                                    void (AlarmListPage::*command)())
{
    QAction* item = m_pmAlarms->addAction(text);
    item->setObjectName(QString::fromLatin1(name));
    item->setShortcut(key);
    // The keys work while the list has the focus, as they do for the list's own menu.
    item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ui->lvAlarms->addAction(item);
    connect(item, &QAction::triggered, this,
            [this, command] { Guarded([this, command] { (this->*command)(); }); });
    return item;
}

void AlarmListPage::BuildMenu()
{
    m_pmAlarms = new QMenu(this);
    m_pmAlarms->setObjectName(QStringLiteral("pmAlarms"));
    pmiEdit = AddMenuItem("pmiEdit", QStringLiteral("Edit"), QKeySequence(Qt::Key_F2),
                          &AlarmListPage::EditSelectedAlarm);
    pmiNew = AddMenuItem("pmiNew", QStringLiteral("New"), QKeySequence(Qt::Key_Insert),
                         &AlarmListPage::AskForNewAlarm);
    pmiDelete = AddMenuItem("pmiDelete", QStringLiteral("Delete"), QKeySequence(Qt::Key_Delete),
                            &AlarmListPage::DeleteSelectedAlarm);
    m_pmAlarms->addSeparator();
    pmiTest = AddMenuItem("pmiTest", QStringLiteral("Test"), QKeySequence(Qt::Key_T),
                          &AlarmListPage::TestSelectedAlarm);
    m_pmAlarms->setDefaultAction(pmiEdit);
}

QTableView& AlarmListPage::lvAlarms()
{
    BuildControls();
    return *ui->lvAlarms;
}

AlarmListHeader& AlarmListPage::Header()
{
    BuildControls();
    return *m_header;
}

QMenu& AlarmListPage::pmAlarms()
{
    BuildControls();
    return *m_pmAlarms;
}

// ---- Filling and sorting --------------------------------------------------------------------

void AlarmListPage::FillAlarmList(const std::vector<AlarmRow>& rows)
{
    std::vector<AlarmListRow> list;
    list.reserve(rows.size());
    // A moment that is missing or cannot be read shows as an empty date; the engine reports it.
    for (const AlarmRow& row : rows)
        list.push_back(MakeListRow(row));
    const int image = AdvanceSortState(m_sort, m_sort.AColumn, false);
    const std::vector<int> order = SortedOrder(list, m_sort, m_collation);
    m_model.Refill(std::move(list), order);
    if (ui)
        FitColumns();
    MarkSortColumns(image);
    UpdateCommands();
}

void AlarmListPage::SortAlarmList(int column, bool toggle)
{
    const int image = AdvanceSortState(m_sort, column, toggle);
    m_model.Reorder(SortedOrder(m_model.Rows(), m_sort, m_collation));
    MarkSortColumns(image);
}

void AlarmListPage::MarkSortColumns(int image)
{
    if (!ui)
        return; // marked when built
    for (int i = 0; i < kAlarmColumns; ++i)
        MarkSortColumn(i, i == m_sort.AColumn, image);
}

void AlarmListPage::MarkSortColumn(int column, bool sorted, int image)
{
    m_header->SetMark(column, sorted ? image : -1);
}

void AlarmListPage::SetSortState(const AlarmSortState& state)
{
    m_sort = state;
    SortAlarmList(m_sort.AColumn, false);
}

void AlarmListPage::SortByColumn(int column)
{
    SortAlarmList(column, true);
}

// ---- Commands -------------------------------------------------------------------------------

void AlarmListPage::AskForNewAlarm()
{
    if (OnNewAlarm)
        OnNewAlarm();
}

void AlarmListPage::EditSelectedAlarm()
{
    if (const std::optional<int> id = SelectedId(); id && OnEditAlarm)
        OnEditAlarm(*id);
}

void AlarmListPage::EditDoubleClickedAlarm()
{
    EditSelectedAlarm();
}

void AlarmListPage::DeleteSelectedAlarm()
{
    const int position = SelectedRow();
    if (position < 0)
        return;
    // Copied: a tick while the question is open may refill the list.
    const AlarmListRow row = m_model.At(position);
    const QString question = QStringLiteral("Удалить будильник \"%1\" ?").arg(row.caption);
    if (m_dialogs.Message(this, QStringLiteral("Удалить"), question, Dialogs::Icon::Question,
                          Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return;
    m_alarms.DeleteAlarm(row.id);
    if (position > 0)
        SelectRow(position - 1);
}

void AlarmListPage::TestSelectedAlarm()
{
    const std::optional<int> id = SelectedId();
    if (!id)
        return;
    const AlarmRecord rec = m_alarms.ReadAlarm(*id);
    if (rec.MessageEn && TestEffects.showTest)
        TestEffects.showTest(rec);
    if (TestEffects.forgetSavedVolume)
        TestEffects.forgetSavedVolume();
    if (rec.SoundEn && TestEffects.playSound)
        TestEffects.playSound(rec);
    if (rec.OpenfileEn && TestEffects.runDocument)
        TestEffects.runDocument(rec);
}

// ---- Switch, selection and check boxes ------------------------------------------------------

void AlarmListPage::AttachGlobalSwitch(QAbstractButton& chbEnAlarms, QWidget& grpnAlarms)
{
    m_chbEnAlarms = &chbEnAlarms;
    m_grpnAlarms = &grpnAlarms;
    grpnAlarms.installEventFilter(this);
    connect(&chbEnAlarms, &QAbstractButton::toggled, this, [this] {
        Guarded([this] { FollowGlobalSwitch(); });
        Guarded([this] { m_alarms.GlobalSwitchToggled(); });
    });
    m_alarms.SetGlobalSwitch([this] { return EnAlarms(); });
    m_switchAttached = true;
    FollowGlobalSwitch();
}

bool AlarmListPage::EnAlarms() const
{
    return !m_chbEnAlarms || m_chbEnAlarms->isChecked();
}

void AlarmListPage::FollowGlobalSwitch()
{
    if (!ui)
        return; // followed when built
    const bool on = EnAlarms();
    ui->lvAlarms->setEnabled(on);
    ui->bNew->setEnabled(on);
    UpdateCommands();
}

void AlarmListPage::UpdateCommands()
{
    if (!ui)
        return; // set when built
    const bool selected = SelectedRow() >= 0;
    const bool on = EnAlarms();
    for (QPushButton* b : {ui->bEdit, ui->bDelete, ui->bTest})
        b->setEnabled(on && selected);
    for (QAction* item : {pmiEdit, pmiDelete, pmiTest})
        item->setEnabled(selected);
}

void AlarmListPage::SwitchAlarm(int id, bool enabled)
{
    m_alarms.EnableAlarm(id, enabled);
}

int AlarmListPage::SelectedRow() const
{
    if (!ui)
        return -1; // no list, no selection
    const QModelIndexList rows = ui->lvAlarms->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

std::optional<int> AlarmListPage::SelectedId() const
{
    const int row = SelectedRow();
    if (row < 0)
        return std::nullopt;
    return m_model.At(row).id;
}

void AlarmListPage::SelectRow(int row)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    BuildControls();
    const QModelIndex index = m_model.index(row, kMessageColumn);
    ui->lvAlarms->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
    ui->lvAlarms->scrollTo(index);
}

bool AlarmListPage::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the caption bar works the switch, as a click on its label would.
    if (watched == m_grpnAlarms && m_chbEnAlarms && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_chbEnAlarms->toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quarvel
