// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmwin/AlarmEditorMenus.h"

#include "base/ErrorReport.h"
#include "widgets/ColumnMenu.h"
#include "widgets/FitCaptions.h"

#include <QAction>
#include <QToolButton>

#include <array>

namespace quarvel::AlarmEditorMenus {
namespace {

// Columns break before tags 11 and 22, so 33 icons fill three columns.
constexpr int kIconsPerColumn = 11;
// Tags 0 to 3 get an empty caption; every later tag gets a single space.
constexpr int kUncaptionedIcons = 4;
// Seven entries each, filling the minutes and hours columns of the "Add" and "In" submenus.
constexpr std::array<int, 7> kMenuMinutes = {5, 10, 15, 20, 30, 45, 55};
constexpr std::array<int, 7> kMenuHours = {1, 2, 3, 6, 9, 12, 18};

QAction* AddItem(ColumnMenu& menu, const QString& name, const QString& text,
                 std::function<void()> work)
{
    // The action is parented to the menu, which owns and deletes it.
    auto* item = new QAction(text, &menu);
    item->setObjectName(name);
    menu.AddItem(item);
    // With the menu as context object, the connection ends when the menu is destroyed; Guarded
    // runs the moved-in work.
    QObject::connect(item, &QAction::triggered, &menu, [work = std::move(work)] { Guarded(work); });
    return item;
}

ColumnMenu* Submenu(QMenu& parent, const QString& name, const QString& title)
{
    // Parented to `parent`, so the submenu is deleted with it.
    auto* menu = new ColumnMenu(&parent);
    menu->setObjectName(name);
    menu->setTitle(title);
    parent.addMenu(menu);
    return menu;
}

// "Add" or "In": minutes in the first column, hours in the second.
void AddShiftItems(ColumnMenu& menu, bool add, const QuickTimeHandlers& handlers)
{
    // The prefix gives object names such as "spmAddMin5" or "spmInH12".
    const QString prefix = add ? QStringLiteral("spmAdd") : QStringLiteral("spmIn");
    for (int minutes : kMenuMinutes)
        AddItem(menu, prefix + QStringLiteral("Min%1").arg(minutes),
                QStringLiteral("%1 min").arg(minutes),
                [=] { handlers.shiftByMinutes(add, minutes); });
    menu.BreakColumn();
    for (int hours : kMenuHours)
        AddItem(menu, prefix + QStringLiteral("H%1").arg(hours),
                hours == 1 ? QStringLiteral("1 hour") : QStringLiteral("%1 hours").arg(hours),
                [=] { handlers.shiftByHours(add, hours); });
}

} // namespace

ColumnMenu* IconMenu(QWidget* owner, const QList<QPixmap>& icons,
                     const std::function<void(int tag)>& pick)
{
    auto* menu = new ColumnMenu(owner);
    menu->setObjectName(QStringLiteral("pmIcons"));
    for (int tag = 0; tag < icons.size(); ++tag) {
        if (tag > 0 && tag % kIconsPerColumn == 0)
            menu->BreakColumn();
        QAction* item =
            AddItem(*menu, QStringLiteral("pmIcon%1").arg(tag),
                    tag < kUncaptionedIcons ? QString() : QStringLiteral(" "), [=] { pick(tag); });
        // The item's data carries its tag for code that reads it back.
        item->setData(tag);
        auto* button = static_cast<QToolButton*>(menu->ItemButton(item));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // As large as the editor's own picture of the icon, at any font.
        ShowScaledIcon(*button, icons[tag]);
        // The action shows the same scaled icon as its button.
        item->setIcon(button->icon());
    }
    return menu;
}

QMenu* QuickTimeMenu(QWidget* owner, const QuickTimeHandlers& handlers)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("pmAt"));
    AddShiftItems(*Submenu(*menu, QStringLiteral("Add1"), QStringLiteral("Add")), true, handlers);
    AddShiftItems(*Submenu(*menu, QStringLiteral("In1"), QStringLiteral("In")), false, handlers);
    ColumnMenu* at = Submenu(*menu, QStringLiteral("At1"), QStringLiteral("At"));
    for (int hour = 0; hour < 24; ++hour) {
        // Hours 00 to 11 fill the first column, 12 to 23 the second.
        if (hour == 12)
            at->BreakColumn();
        // Zero-padded to two digits, so hour 7 gives the name "spmAt0700" and the caption "07:00".
        const QString hh = QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
        AddItem(*at, QStringLiteral("spmAt") + hh + QStringLiteral("00"),
                hh + QStringLiteral(":00"), [=] { handlers.setWholeHour(hour); });
    }
    return menu;
}

} // namespace quarvel::AlarmEditorMenus
