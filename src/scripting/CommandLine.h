// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QTextStream>

// The quarvel command's verbs (quarvel --list, --add, ...): clients of the running copy's
// scripting interface. Exit codes: 0 done, 1 no copy runs, 2 a wrong command line, 3 the running
// copy refused (its reason is printed), 4 the copy failed to do it, 5 the program's name on the bus
// is held by a program of another user, which the verbs do not talk to.
namespace quarvel {
class Clock;
}

namespace quarvel::CommandLine {

inline constexpr int kDone = 0;
inline constexpr int kNotRunning = 1;
inline constexpr int kUsage = 2;
inline constexpr int kRefused = 3;
inline constexpr int kFailed = 4;
inline constexpr int kStranger = 5;

// Whether `arguments` (the program's name left out) ask for a verb rather than a start: any of
// them begins with "--". Qt's own options begin with one dash.
bool HasVerb(const QStringList& arguments);

// Runs the verb against the copy serving on `bus`; what it says goes to `out`, complaints to
// `err`. `clock` dates what the command writes itself. The exit code.
int Run(const QStringList& arguments, const QDBusConnection& bus, const Clock& clock,
        QTextStream& out, QTextStream& err);

// The program's entry for a verb: a core application, the session bus, Run on standard output.
int Main(int argc, char* argv[], const Clock& clock);

// A call of `method` on the running copy's alarms, never starting a copy; once Run has found the
// copy, addressed to its own connection.
QDBusMessage Call(const char* method, const QVariantList& arguments = {});
// The exit code of an error answer, its complaint written to `err`.
int ErrorCode(const QDBusMessage& reply, QTextStream& err);
// The alarms a List answer names as unreadable, each written to `err` on a line of its own;
// kFailed when there is one, else kDone.
int BrokenInList(const QDBusMessage& reply, QTextStream& err);

// A text from an alarm or a calendar file as the command prints it: without terminal control
// characters (C0 but tab and line feed, DEL, C1) and with escape sequences removed whole, so
// that no text can drive the terminal it is shown in.
QString Printable(const QString& text);

} // namespace quarvel::CommandLine
