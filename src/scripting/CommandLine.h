#pragma once

#include <QDBusConnection>
#include <QStringList>
#include <QTextStream>

// The quarvel command's verbs (quarvel --list, --add, ...): clients of the running copy's
// scripting interface. Exit codes: 0 done, 1 no copy runs, 2 a wrong command line, 3 the running
// copy refused (its reason is printed), 4 the copy failed to do it.
namespace quarvel::CommandLine {

inline constexpr int kDone = 0;
inline constexpr int kNotRunning = 1;
inline constexpr int kUsage = 2;
inline constexpr int kRefused = 3;
inline constexpr int kFailed = 4;

// Whether `arguments` (the program's name left out) ask for a verb rather than a start: any of
// them begins with "--". Qt's own options begin with one dash.
bool HasVerb(const QStringList& arguments);

// Runs the verb against the copy serving on `bus`; what it says goes to `out`, complaints to
// `err`. The exit code.
int Run(const QStringList& arguments, const QDBusConnection& bus, QTextStream& out,
        QTextStream& err);

// The program's entry for a verb: a core application, the session bus, Run on standard output.
int Main(int argc, char* argv[]);

} // namespace quarvel::CommandLine
