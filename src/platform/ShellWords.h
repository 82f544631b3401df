#pragma once

#include <QStringList>

#include <optional>

namespace quarvel {

// Splits `text` into words as a POSIX shell does, without running or expanding anything:
// blanks (line breaks included) separate words; '...' keeps everything literally; "..." keeps
// everything except that a backslash escapes ", \, $ and `; outside quotes a backslash keeps
// the next character literally. A backslash before a line break (LF or CR LF) outside single
// quotes joins the lines: both are dropped and no word begins or ends there. "$(...)", ";" and
// "*" are plain characters. No value when a quote is left open or the text ends in a lone
// backslash.
std::optional<QStringList> SplitShellWords(const QString& text);

} // namespace quarvel
