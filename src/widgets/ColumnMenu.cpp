// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ColumnMenu.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace quarvel {
namespace {

// Items look like the rows of a plain menu: flat, left-aligned, highlighted under the mouse.
const char* const kItemStyle =
    "QToolButton { border: none; padding: 3px 20px 3px 20px; text-align: left; }"
    "QToolButton:hover, QToolButton:focus { background: palette(highlight);"
    " color: palette(highlighted-text); }";

} // namespace

ColumnMenu::ColumnMenu(QWidget* parent) : QMenu(parent)
{
    m_panel = new QWidget(this);
    m_panel->setStyleSheet(QString::fromLatin1(kItemStyle));
    m_columns = new QHBoxLayout(m_panel);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(0);
    auto* holder = new QWidgetAction(this);
    holder->setDefaultWidget(m_panel);
    addAction(holder);
    BreakColumn();
}

void ColumnMenu::BreakColumn()
{
    if (m_current != nullptr && m_current->count() == 0)
        return;
    if (m_current != nullptr) {
        auto* bar = new QFrame(m_panel);
        bar->setFrameShape(QFrame::VLine);
        bar->setFrameShadow(QFrame::Sunken);
        m_columns->addWidget(bar);
    }
    m_current = new QVBoxLayout;
    m_current->setSpacing(0);
    m_current->addStretch(1);
    m_columns->addLayout(m_current);
    ++m_columnCount;
}

void ColumnMenu::AddItem(QAction* action)
{
    auto* button = new QToolButton(m_panel);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::StrongFocus);
    // The stretch stays last, so the items of a short column stand at its top.
    m_current->insertWidget(m_current->count() - 1, button);
    connect(button, &QToolButton::triggered, this, &ColumnMenu::CloseWithParents);
    // The arrows and Return are the menu's, before the button would move the focus itself.
    button->installEventFilter(this);
    m_items.push_back({action, button, m_columnCount - 1});
}

void ColumnMenu::CloseWithParents()
{
    // As a plain menu's choice does: a submenu takes the menus it was opened from along.
    for (QWidget* menu = this; qobject_cast<QMenu*>(menu) != nullptr; menu = menu->parentWidget())
        menu->close();
}

void ColumnMenu::showEvent(QShowEvent* event)
{
    QMenu::showEvent(event);
    // The keyboard starts on the default item, as a plain menu's does.
    QAbstractButton* start = ItemButton(defaultAction());
    if (start == nullptr && !m_items.empty())
        start = m_items.front().button;
    if (start != nullptr)
        start->setFocus(Qt::PopupFocusReason);
}

int ColumnMenu::FocusedItem() const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].button->hasFocus())
            return static_cast<int>(i);
    return -1;
}

int ColumnMenu::Neighbour(int from, int rows, int columns) const
{
    const auto count = static_cast<int>(m_items.size());
    const int column = m_items[static_cast<size_t>(from)].column;
    // Items are stored column by column, so a column is a run of them.
    const auto first = [&](int c) {
        for (int i = 0; i < count; ++i)
            if (m_items[static_cast<size_t>(i)].column == c)
                return i;
        return -1;
    };
    const auto length = [&](int c) {
        int n = 0;
        for (const Item& item : m_items)
            n += item.column == c ? 1 : 0;
        return n;
    };
    const int row = from - first(column);
    if (columns != 0) {
        const int target = column + columns;
        if (target < 0 || target >= m_columnCount || length(target) == 0)
            return -1;
        return first(target) + qMin(row, length(target) - 1);
    }
    // Up and down go round within the column.
    const int n = length(column);
    return first(column) + ((row + rows) % n + n) % n;
}

bool ColumnMenu::HandleKey(const QKeyEvent& event)
{
    const int focused = FocusedItem();
    int target = -1;
    switch (event.key()) {
    case Qt::Key_Up:
        target = focused < 0 ? 0 : Neighbour(focused, -1, 0);
        break;
    case Qt::Key_Down:
        target = focused < 0 ? 0 : Neighbour(focused, +1, 0);
        break;
    case Qt::Key_Left:
        // A submenu with nowhere to go left closes, as a plain one does (an item's button
        // would move the focus instead).
        if (focused >= 0 && m_items[static_cast<size_t>(focused)].column == 0) {
            if (auto* from = qobject_cast<QMenu*>(parentWidget())) {
                hide();
                from->setFocus(Qt::PopupFocusReason);
            }
            return true;
        }
        target = focused < 0 ? 0 : Neighbour(focused, 0, -1);
        break;
    case Qt::Key_Right:
        target = focused < 0 ? 0 : Neighbour(focused, 0, +1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focused < 0)
            return false;
        m_items[static_cast<size_t>(focused)].button->click();
        return true;
    default:
        return false;
    }
    if (target >= 0 && target < static_cast<int>(m_items.size()))
        m_items[static_cast<size_t>(target)].button->setFocus(Qt::TabFocusReason);
    return true;
}

bool ColumnMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && HandleKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QMenu::eventFilter(watched, event);
}

void ColumnMenu::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(*event))
        QMenu::keyPressEvent(event);
}

void ColumnMenu::SetDefaultItem(QAction* action)
{
    setDefaultAction(action);
    for (const Item& item : m_items) {
        QFont f = item.button->font();
        f.setBold(item.action == action);
        item.button->setFont(f);
    }
}

QAbstractButton* ColumnMenu::ItemButton(const QAction* action) const
{
    for (const Item& item : m_items)
        if (item.action == action)
            return item.button;
    return nullptr;
}

int ColumnMenu::ColumnOf(const QAction* action) const
{
    for (const Item& item : m_items)
        if (item.action == action)
            return item.column;
    return -1;
}

} // namespace quarvel
