// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace quarvel {

// Splits `text` into words as a POSIX shell does with quotes, without running or expanding
// anything: blanks (line breaks included) separate words; '...' and "..." keep everything
// inside literally. A backslash is an ordinary character everywhere, so folder paths such as
// C:\temp\a.txt arrive as written. "$(...)", ";" and "*" are plain characters. When a quote is
// left open, the whole text is the one word.
QStringList SplitShellWords(const QString& text);

} // namespace quarvel
