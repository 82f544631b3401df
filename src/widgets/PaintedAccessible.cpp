// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/PaintedAccessible.h"

#include <QWidget>

namespace quarvel {

PaintedAccessible::PaintedAccessible(QWidget* widget, QAccessible::Role role,
                                     std::vector<Action> actions)
    : QAccessibleWidget(widget, role), m_actions(std::move(actions))
{
}

QString PaintedAccessible::text(QAccessible::Text t) const
{
    // An empty function falls back to the widget's own text of the same kind.
    const auto computed = [&](const std::function<QString()>& f) -> QString {
        return f ? f() : QAccessibleWidget::text(t);
    };
    switch (t) {
    case QAccessible::Name:
        // A name the program set by hand wins over the computed one.
        return widget()->accessibleName().isEmpty() ? computed(name) : widget()->accessibleName();
    case QAccessible::Description:
        return computed(description);
    case QAccessible::Value:
        return computed(value);
    default:
        return QAccessibleWidget::text(t);
    }
}

QStringList PaintedAccessible::actionNames() const
{
    // The widget's own actions come first, in the order given; the base names follow, each at most
    // once.
    QStringList names;
    for (const Action& action : m_actions)
        names << action.name;
    // The focus action a focusable widget has anyway.
    for (const QString& own : QAccessibleWidget::actionNames())
        if (!names.contains(own))
            names << own;
    return names;
}

void PaintedAccessible::doAction(const QString& actionName)
{
    // The first action with a matching name consumes the request even when the widget is disabled
    // or the action has no code, so it never reaches the base class.
    for (const Action& action : m_actions) {
        if (action.name == actionName) {
            if (widget()->isEnabled() && action.run)
                action.run();
            return;
        }
    }
    QAccessibleWidget::doAction(actionName);
}

void AnnounceNameChange(QWidget* widget)
{
    // Without an active reader no event is built.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace quarvel
