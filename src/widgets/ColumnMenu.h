// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMenu>

#include <vector>

class QAbstractButton;
class QKeyEvent;
class QShowEvent;
class QHBoxLayout;
class QVBoxLayout;

namespace quarvel {

// A popup menu whose items stand in columns, a new column starting where the owner breaks it
// (the plain menu only wraps when the screen is too short). The items are the owner's actions;
// choosing one triggers it and closes the menu, and the menus it hangs from when it is a
// submenu. The arrows move between the items (up and down a column, left and right across the
// columns), Return or Space chooses the one with the focus; it opens on the default item.
class ColumnMenu : public QMenu
{
    Q_OBJECT
public:
    explicit ColumnMenu(QWidget* parent = nullptr);

    // Adds `action` at the end of the current column.
    void AddItem(QAction* action);
    // Items added after this start a new column to the right.
    void BreakColumn();
    // The default item is drawn in bold.
    void SetDefaultItem(QAction* action);

    // The button that shows `action`; nullptr for an action that is not an item.
    QAbstractButton* ItemButton(const QAction* action) const;
    // The column of `action`, 0 for the first; -1 for an action that is not an item.
    int ColumnOf(const QAction* action) const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CloseWithParents();
    // Moves among the items or chooses one; false for a key that is not the items'.
    bool HandleKey(const QKeyEvent& event);
    // The item whose button has the focus; -1 for none.
    int FocusedItem() const;
    // The item `rows` away in the same column, or the nearest row `columns` away; -1 for none.
    int Neighbour(int from, int rows, int columns) const;

    struct Item
    {
        QAction* action;
        QAbstractButton* button;
        int column;
    };

    QWidget* m_panel = nullptr;
    QHBoxLayout* m_columns = nullptr;
    QVBoxLayout* m_current = nullptr;
    int m_columnCount = 0;
    std::vector<Item> m_items;
};

} // namespace quarvel
