// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

namespace quarvel {

// Sets the environment variable `name` to `value` for this program only: the programs it
// starts get the value the user had before the first such call (or no variable at all).
void SetForThisProgramOnly(const char* name, const QByteArray& value);

// The environment for a program this one starts: the current one, with every variable set by
// SetForThisProgramOnly back as the user had it.
QProcessEnvironment ChildEnvironment();

} // namespace quarvel
