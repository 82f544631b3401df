// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures and labels that a click works, made reachable from the keyboard and from assistive
// tools.
#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

class QWidget;

namespace quarvel {

// Makes `widget` (a label or a picture that a mouse click works) a control of its own: Tab
// reaches it and draws a focus frame round it, Space and Return work it, and assistive tools see
// it as `role` named `name`, with a press action that works it. `activate` runs for the keys and
// the action; the widget's own mouse handling stays as it is. Call before the widget is first
// shown.
void MakeActivatable(QWidget& widget, QAccessible::Role role, const QString& name,
                     std::function<void()> activate);

} // namespace quarvel
