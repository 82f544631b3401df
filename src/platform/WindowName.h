// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace quarvel {

// Gives the top-level `window` the title `name` and, on X11, makes `name` its exact window
// name: the toolkit appends the program's name to every title it sets, which would hide the
// window from tools that look for it by name. Call it when the native window exists (from a
// show event onwards); elsewhere only the title is set.
void SetExactWindowName(QWidget& window, const QString& name);

// On X11, makes `instance` the first (instance) part of the native window's WM_CLASS and keeps
// its class part: scripts tell windows apart by it while the title is for people. Call it when
// the native window exists; elsewhere it does nothing.
void SetWindowClassInstance(QWidget& window, const QString& instance);

} // namespace quarvel
