// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ColumnMenu.h"

#include <QFrame>
#include <QHBoxLayout>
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
    m_items.push_back({action, button, m_columnCount - 1});
}

void ColumnMenu::CloseWithParents()
{
    // As a plain menu's choice does: a submenu takes the menus it was opened from along.
    for (QWidget* menu = this; qobject_cast<QMenu*>(menu) != nullptr; menu = menu->parentWidget())
        menu->close();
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
