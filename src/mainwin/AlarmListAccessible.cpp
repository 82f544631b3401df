// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwin/AlarmListAccessible.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

namespace quarvel {
namespace {

// Dynamic property that marks a view for ListAccessible. MakeAlarmListAccessible sets it and
// ListFactory checks it, so other table views keep their default interface.
const char kAccessibleList[] = "quarvelAccessibleList";

// One cell: a header cell (`index` invalid, `section` set) or a row's cell.
class CellAccessible final : public QAccessibleInterface,
                             public QAccessibleTableCellInterface,
                             public QAccessibleActionInterface
{
public:
    // A body cell. The role stays Cell and the section stays -1, so the row and column come only
    // from the persistent index.
    CellAccessible(QTableView* view, const QModelIndex& index) : m_view(view), m_index(index) {}
    // A header cell. ColumnHeader with section -1 is the corner cell, which is child 0 of the
    // list.
    CellAccessible(QTableView* view, QAccessible::Role role, int section)
        : m_view(view), m_role(role), m_section(section)
    {
    }

    bool isValid() const override
    {
        // QPointer turns null once the view is destroyed. A body cell also turns invalid when its
        // row is removed and the persistent index goes invalid. Header cells need no index, so
        // they stay valid while the view and model exist.
        return m_view && m_view->model() && (m_role != QAccessible::Cell || m_index.isValid());
    }
    // Cells are not QObjects, so no object stands behind them.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return Table() ? Table()->window() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // The parent is looked up afresh each time through Table(), never held.
    QAccessibleInterface* parent() const override { return Table(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}
    // A switch cell is a check box in its cell: this desktop's bridge tells a check box's state
    // but not that a cell can be checked.
    QAccessible::Role role() const override
    {
        // The role is tested only on a valid cell, because flags() on a dead index would read an
        // empty model slot.
        if (m_role == QAccessible::Cell && isValid() && (m_index.flags() & Qt::ItemIsUserCheckable))
            return QAccessible::CheckBox;
        return m_role;
    }

    QString text(QAccessible::Text t) const override
    {
        // Only the Name text is given. Description, value and the rest stay empty.
        if (!isValid() || t != QAccessible::Name)
            return {};
        if (m_role == QAccessible::ColumnHeader)
            return m_view->model()->headerData(m_section, Qt::Horizontal).toString();
        if (m_role == QAccessible::RowHeader)
            return m_view->model()->headerData(m_section, Qt::Vertical).toString();
        // The model's AccessibleTextRole wins when it is non-empty; otherwise the visible text is
        // read.
        const QString spoken = m_index.data(Qt::AccessibleTextRole).toString();
        return spoken.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : spoken;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // The header section's position is in header-viewport coordinates and is mapped to the
        // screen. A hidden header gives an empty rect, which state() then reports as invisible.
        if (m_role == QAccessible::ColumnHeader) {
            QHeaderView* header = m_view->horizontalHeader();
            if (header->isHidden())
                return {};
            const QPoint at(header->sectionViewportPosition(m_section), 0);
            return QRect(header->viewport()->mapToGlobal(at),
                         QSize(header->sectionSize(m_section), header->height()));
        }
        // Row headers are given no place, so state() always reports them invisible.
        if (m_role == QAccessible::RowHeader)
            return {};
        const QRect place = m_view->visualRect(m_index);
        return QRect(m_view->viewport()->mapToGlobal(place.topLeft()), place.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid())
            return st;
        if (m_role != QAccessible::Cell) {
            st.invisible = rect().isEmpty();
            return st;
        }
        const QRect place = m_view->visualRect(m_index);
        // A cell scrolled out of the viewport counts as invisible even though it still has a
        // visual rect.
        st.invisible = !place.intersects(m_view->viewport()->rect());
        st.selectable = true;
        st.focusable = true;
        st.selected = isSelected();
        st.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        if (m_index.flags() & Qt::ItemIsUserCheckable) {
            st.checkable = true;
            // Only Qt::Checked counts as checked; PartiallyChecked reads as unchecked.
            st.checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        return st;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // ---- Table cell
    bool isSelected() const override
    {
        // Header cells are never selected. A missing selection model means nothing is selected.
        return m_role == QAccessible::Cell && m_view->selectionModel() &&
               m_view->selectionModel()->isSelected(m_index);
    }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override
    {
        // The corner cell is a ColumnHeader with section -1, so both its indices come out -1,
        // which indexOfChild maps back to child 0.
        return m_role == QAccessible::Cell ? m_index.column()
                                           : (m_role == QAccessible::ColumnHeader ? m_section : -1);
    }
    int rowIndex() const override
    {
        return m_role == QAccessible::Cell ? m_index.row()
                                           : (m_role == QAccessible::RowHeader ? m_section : -1);
    }
    QAccessibleInterface* table() const override { return Table(); }

    // ---- Actions: a switch cell toggles its alarm; any cell can be made the current row.
    QStringList actionNames() const override
    {
        if (!isValid() || m_role != QAccessible::Cell)
            return {};
        QStringList names;
        // Toggle comes first and only on checkable cells, so plain cells offer just the focus
        // action.
        if (m_index.flags() & Qt::ItemIsUserCheckable)
            names << toggleAction();
        names << setFocusAction();
        return names;
    }
    void doAction(const QString& action) override
    {
        if (!isValid() || m_role != QAccessible::Cell)
            return;
        if (action == toggleAction() && (m_index.flags() & Qt::ItemIsUserCheckable)) {
            const bool on = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            // The toggle goes through the model's setData, so the model's own checks apply.
            // PartiallyChecked counts as off and becomes Checked.
            m_view->model()->setData(m_index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        } else if (action == setFocusAction()) {
            // Focus is given before the current index changes, so that when the change lands the
            // view already has focus; focusChild() and the focused state depend on that.
            m_view->setFocus(Qt::OtherFocusReason);
            m_view->setCurrentIndex(m_index);
        }
    }
    QStringList keyBindingsForAction(const QString& action) const override
    {
        // Space is the view's key for toggling a check box, so it is named only for the toggle
        // action.
        return action == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    QAccessibleInterface* Table() const
    {
        // Qt's cached interface for the view, or null once the view is gone.
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }

    QPointer<QTableView> m_view;
    // The persistent index follows its row when rows move and goes invalid when the row is
    // removed.
    QPersistentModelIndex m_index;
    QAccessible::Role m_role = QAccessible::Cell;
    int m_section = -1;
};

// The list: its children run row by row, the header row and the row header column first, as
// the view numbers them in its focus events.
class ListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit ListAccessible(QTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    // Frees the cells still registered for this table.
    ~ListAccessible() override { Forget(); }

    QTableView* View() const { return static_cast<QTableView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The header row and the row-header column each add one. For example, 3 rows and 4 columns
    // give 4 × 5 = 20 children.
    int childCount() const override { return (rowCount() + 1) * (columnCount() + 1); }
    QAccessibleInterface* child(int index) const override
    {
        const int columns = columnCount() + 1;
        if (index < 0 || index >= childCount())
            return nullptr;
        // Cells are cached by child number. A cached cell is reused only while it is still valid.
        if (auto id = m_children.constFind(index); id != m_children.constEnd()) {
            QAccessibleInterface* made = QAccessible::accessibleInterface(*id);
            // A cell whose row went with a refill nobody announced is made anew.
            if (made != nullptr && made->isValid())
                return made;
            QAccessible::deleteAccessibleInterface(*id);
            m_children.remove(index);
        }
        // The stride is columns plus one, and both coordinates are shifted down by one. With 4
        // columns (stride 5): 0 is the corner, 3 is the header of column 2, 5 is the row header of
        // row 0, and 7 is row 0, column 1.
        const int row = index / columns - 1;
        const int column = index % columns - 1;
        CellAccessible* cell = nullptr;
        if (row < 0 && column < 0)
            cell = new CellAccessible(View(), QAccessible::ColumnHeader, -1);
        else if (row < 0)
            cell = new CellAccessible(View(), QAccessible::ColumnHeader, column);
        else if (column < 0)
            cell = new CellAccessible(View(), QAccessible::RowHeader, row);
        else
            cell = new CellAccessible(View(), View()->model()->index(row, column));
        // Qt's registry takes ownership of the cell. Only its id is kept, so lookups and deletion
        // go through QAccessible.
        m_children.insert(index, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // tableCellInterface() is not const, hence the const_cast. Children that are not cells
        // fall through to the widget's own numbering.
        if (const QAccessibleTableCellInterface* cell =
                const_cast<QAccessibleInterface*>(child)->tableCellInterface()) {
            const int row = child->role() == QAccessible::ColumnHeader ? -1 : cell->rowIndex();
            const int column = child->role() == QAccessible::RowHeader ? -1 : cell->columnIndex();
            // This is the inverse of child(). Row 0, column 1 with 4 columns gives 1 × 5 + 1 + 1 =
            // 7.
            return (row + 1) * (columnCount() + 1) + column + 1;
        }
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The view's indexAt works in viewport coordinates. Header areas yield no index, so only
        // body cells are found here.
        const QPoint at = View()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = View()->indexAt(at);
        return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = View()->currentIndex();
        // A cell counts as the focus child only while the view itself has focus.
        return View()->hasFocus() && current.isValid() ? cellAt(current.row(), current.column())
                                                       : nullptr;
    }

    // ---- Table
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        // Out-of-range coordinates give null rather than a header child.
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return nullptr;
        return child((row + 1) * (columnCount() + 1) + column + 1);
    }
    int selectedCellCount() const override { return selectedCells().size(); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        // Without a selection model, no cells are reported.
        if (QItemSelectionModel* selection = View()->selectionModel())
            for (const QModelIndex& index : selection->selectedIndexes())
                cells << cellAt(index.row(), index.column());
        return cells;
    }
    QString columnDescription(int column) const override
    {
        return Model() ? Model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int) const override { return {}; }
    // Selection is by rows only: columns are never reported or selected.
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return selectedRows().size(); }
    int columnCount() const override { return Model() ? Model()->columnCount() : 0; }
    int rowCount() const override { return Model() ? Model()->rowCount() : 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (QItemSelectionModel* selection = View()->selectionModel())
            for (const QModelIndex& index : selection->selectedRows())
                rows << index.row();
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        // The empty parent means top-level rows of the model.
        return View()->selectionModel() && View()->selectionModel()->isRowSelected(row, {});
    }
    bool selectRow(int row) override
    {
        if (!Model() || row < 0 || row >= rowCount())
            return false;
        // The view's selection mode and behaviour decide what is actually selected; any row in
        // range reports success.
        View()->selectRow(row);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override
    {
        if (!View()->selectionModel() || row < 0 || row >= rowCount())
            return false;
        // Deselects the whole row through its first cell with the Rows flag.
        View()->selectionModel()->select(Model()->index(row, 0),
                                         QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    // Rows come and go with the alarm file: the cells made for them go too.
    void modelChange(QAccessibleTableModelChangeEvent*) override { Forget(); }

private:
    QAbstractItemModel* Model() const { return View()->model(); }
    // Const and mutable because child(), which is const, fills the same cache that this empties.
    void Forget() const
    {
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

    mutable QHash<int, QAccessible::Id> m_children;
};

// Qt calls each installed factory with the class name. Returning null lets the other factories and
// Qt's default build the interface.
QAccessibleInterface* ListFactory(const QString&, QObject* object)
{
    auto* view = qobject_cast<QTableView*>(object);
    if (view == nullptr || !view->property(kAccessibleList).toBool())
        return nullptr;
    return new ListAccessible(view);
}

} // namespace

void MakeAlarmListAccessible(QTableView& view)
{
    // The static local installs the factory only once per process, however many views are marked.
    static const bool installed = [] {
        QAccessible::installFactory(ListFactory);
        return true;
    }();
    (void)installed;
    // The mark is set before any stale interface is deleted, so the next query reaches ListFactory
    // and finds it. Our own interface passes the dynamic_cast and is kept, so a second call is
    // harmless.
    view.setProperty(kAccessibleList, true);
    // An interface made for the plain view before would stay in use.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&view);
        made != nullptr && made->tableInterface() != nullptr &&
        dynamic_cast<ListAccessible*>(made) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace quarvel
