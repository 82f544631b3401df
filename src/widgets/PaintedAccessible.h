// SPDX-License-Identifier: GPL-3.0-or-later
// The accessible face of a widget that paints what it shows: a role, texts computed when a
// reader asks, and named actions.
#pragma once

#include <QAccessibleWidget>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace quarvel {

// What a reader sees of a painted widget. The texts are asked for each time, so they follow
// what the widget shows; an empty function leaves that text to the widget's own properties
// (accessibleName, accessibleDescription, toolTip). Actions run the same code the mouse does.
class PaintedAccessible : public QAccessibleWidget
{
public:
    struct Action
    {
        QString name; // one of QAccessibleActionInterface's names, or the action's own caption
        std::function<void()> run;
    };

    PaintedAccessible(QWidget* widget, QAccessible::Role role, std::vector<Action> actions = {});

    std::function<QString()> name;
    std::function<QString()> description;
    std::function<QString()> value;

    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    std::vector<Action> m_actions;
};

// Announces to readers that `widget`'s name or value changed (the time it shows, a new month).
void AnnounceNameChange(QWidget* widget);

} // namespace quarvel
