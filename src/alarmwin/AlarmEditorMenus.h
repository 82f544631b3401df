// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPixmap>

#include <functional>

class QMenu;
class QWidget;

namespace quarvel {

class ColumnMenu;

// The alarm editor's two popup menus. Each item runs its handler with errors going to the
// general report.
namespace AlarmEditorMenus {

// `pmIcons`: one item per icon, tags 0-32 in the items' data, three columns of 11; the
// first four items have no caption, the others a blank one.
ColumnMenu* IconMenu(QWidget* owner, const QList<QPixmap>& icons,
                     const std::function<void(int tag)>& pick);

// What the quick time menu's items do.
struct QuickTimeHandlers
{
    std::function<void(bool add, int minutes)> shiftByMinutes;
    std::function<void(bool add, int hours)> shiftByHours;
    std::function<void(int hour)> setWholeHour;
};

// `pmAt` with its submenus "Add" (`Add1`), "In" (`In1`) and "At" (`At1`).
QMenu* QuickTimeMenu(QWidget* owner, const QuickTimeHandlers& handlers);

} // namespace AlarmEditorMenus
} // namespace quarvel
