#pragma once

#include <QStringList>

#include <optional>

namespace quarvel {

// Splits `text` into words as a POSIX shell does, without running or expanding anything:
// blanks separate words; '...' keeps everything literally; "..." keeps everything except that
// a backslash escapes ", \, $, ` and a line break; outside quotes a backslash keeps the next
// character literally. "$(...)", ";" and "*" are plain characters. No value when a quote is
// left open or the text ends in a lone backslash.
std::optional<QStringList> SplitShellWords(const QString& text);

} // namespace quarvel
