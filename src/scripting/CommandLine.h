// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QTextStream>

// The quarvel command's verbs (quarvel --list, --add, ...): clients of the running copy's
// scripting interface. Exit codes: 0 done, 1 no copy runs, 2 a wrong command line, 3 not done: the
// running copy refused, or a file the user named cannot be read, written or is no calendar (the
// reason is printed), 4 the copy failed to do it, 5 the program's name on the bus is held by a
// program of another user, which the verbs do not talk to.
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

// Whether `arguments` (the program's name left out) ask for a verb rather than a start: anything
// but Qt's own one-dash start options (-session from the session manager, -display, ...) and the
// launcher's options.
bool HasVerb(const QStringList& arguments);

// Runs the verb against the copy serving on `bus`; what it says goes to `out`, complaints to
// `err`. `clock` dates what the command writes itself. The exit code.
int Run(const QStringList& arguments, const QDBusConnection& bus, const Clock& clock,
        QTextStream& out, QTextStream& err);

// The session bus as systemd's clients find it: the address in DBUS_SESSION_BUS_ADDRESS, else the
// socket `runtimeDir`/bus, else /run/user/<uid>/bus (a job run by cron has neither variable). The
// address to connect to; empty when none of them is there.
QString SessionBusAddress(const QString& envAddress, const QString& runtimeDir);

// The program's entry for a verb, once the core application exists: the session bus, Run on
// standard output.
int Main(const Clock& clock);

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

// One field of a --list line: Printable, with backslash, tab and line feed written \\, \t and \n,
// so that a line is one alarm and its tabs part its fields.
QString Escaped(const QString& text);

} // namespace quarvel::CommandLine
