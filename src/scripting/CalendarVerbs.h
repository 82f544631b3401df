// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QTextStream>

namespace quarvel {

class Clock;

// quarvel --export FILE.ics and --import FILE.ics: the running copy's alarms to and from an
// iCalendar file. The file is the command's own (read and written where the command runs); the
// alarms go through the running copy's List and Add, so an imported alarm meets the editor's
// rules. FILE "-" is standard output or input. Both give the command's exit code (CommandLine's);
// an import ends with "Добавлено: N" however it ends.
namespace CalendarVerbs {

int Export(const QString& file, QDBusConnection bus, const Clock& clock, QTextStream& out,
           QTextStream& err);
int Import(const QString& file, QDBusConnection bus, const Clock& clock, QTextStream& out,
           QTextStream& err);

} // namespace CalendarVerbs
} // namespace quarvel
