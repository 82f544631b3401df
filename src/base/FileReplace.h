// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The first half of replacing a file whole: the new content is written and flushed beside the
// target, and only a rename puts it in the target's place, so the target is always either
// wholly old or wholly new.
namespace quarvel {

// The system's own text for an errno value.
QString ErrnoText(int error);

// Writes `bytes` to a new hidden file beside `target`, with the target's permissions and owner
// (the umask's permissions when there is no target yet), flushed to disk; returns its name.
// Throws FileError naming `reported`.
QByteArray WriteBeside(const QString& target, const QByteArray& bytes, const QString& reported);

} // namespace quarvel
