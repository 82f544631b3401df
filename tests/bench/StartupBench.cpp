// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and idle cost of the real program against a bare Qt program of the same kind, each
// started afresh under a private Xvfb with a home of its own, the variants interleaved round by
// round. Measured per start:
//   - launch to the first window of that process mapped, from the X server's MapNotify events;
//   - resident memory (VmRSS) once the settle time has passed;
//   - over the idle window after that: CPU time (utime+stime, and the scheduler's nanoseconds)
//     and context switches of all threads, i.e. wake-ups, also per thread name.
// A desktop session has a D-Bus session bus; the benchmark starts one of its own for all
// programs. Without one (--no-session-bus) every Qt program autolaunches one through X11, and
// that wait lands in the start-up of whichever program asks the bus first.
// A desktop has a notification area too: the benchmark holds the X tray's selection, so that with
// the clock off the program puts its icon there, as on a desktop, rather than first waiting for a
// tray and then explaining how to get its window back. It then maps no window to time.
// The idle goals: with the clock off at most 0.2 wake-ups a second and 10 ms of CPU a minute,
// with the clock without seconds at most 0.2, with seconds at most 1.2, over at least 60 s.
// With --lag it measures instead how late the clock's picture for each second reaches the X
// server: from the second's boundary to the first damage of the clock's window after it.
// Run by hand: bench_startup [--rounds N] [--settle S] [--idle S] [--variants a,b,...] [--quiet]
//              bench_startup --lag [--settle S] [--idle S]
#include "XvfbServer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The parent's environment, copied in FreshAccount::Environment before the account's own values
// replace some of its entries.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using quarvel::XvfbServer;

// ---------------------------------------------------------------------------------------------
// What is started.

struct Variant
{
    const char* name;
    bool bare;            // the yardstick instead of the real program
    // Written after an "[Options]\r\n" line. Several settings are joined with \r\n, as in
    // "transparent".
    const char* options;  // lines for [Options] of a fresh Quarvel.ini; null: no settings file
    // Passed as argv[1]; when it is null the program gets no arguments.
    const char* argument; // the one command-line argument; null: none
    const char* about;
};

// --variants names are matched against these names by FindVariant. The first name listed becomes
// the yardstick for every ratio and goal, so the default list "bare,quarvel,noclock" measures
// against "bare".
const Variant kVariants[] = {
    {"bare", true, nullptr, nullptr, "bare Qt widget, 1000 ms repaint timer"},
    {"baretext", true, nullptr, "--size-to-text",
     "the same, sized to its text before it is shown, as the desktop clock must be"},
    {"quarvel", false, nullptr, nullptr, "Quarvel, fresh home, default settings"},
    {"seconds", false, "ShowSeconds=1", nullptr, "Quarvel, clock with seconds"},
    {"noseconds", false, "ShowSeconds=0", nullptr, "Quarvel, clock without seconds"},
    {"transparent", false, "TransparentClock=1\r\nShowSeconds=0", nullptr,
     "Quarvel, see-through clock without seconds (cut to its text: no compositor here)"},
    {"noclock", false, "TrayClock=0", nullptr, "Quarvel, desktop clock off"},
};

// Linear search with an exact, case-sensitive byte match. The pointer points into the static
// table, so it stays valid for the whole run.
const Variant* FindVariant(const QByteArray& name)
{
    for (const Variant& v : kVariants)
        if (name == v.name)
            return &v;
    return nullptr;
}

// The defaults match the ones Usage prints. QUARVEL_EXE and BARE_EXE must be defined when this
// file is built. ParseOptions fills variants.
struct Options
{
    int rounds = 3;
    int settleS = 10;
    int idleS = 60;
    bool perThread = true;
    bool sessionBus = true;
    bool lag = false;
    QString program = QStringLiteral(QUARVEL_EXE);
    QString bare = QStringLiteral(BARE_EXE);
    std::vector<const Variant*> variants;
};

void Usage()
{
    std::puts("bench_startup [--rounds N] [--settle S] [--idle S] [--variants LIST] [--quiet]\n"
              "              [--no-session-bus] [--program PATH] [--bare PATH]\n"
              "bench_startup --lag [--settle S] [--idle S]: the clock's lag behind each second\n"
              "  --rounds N     starts of each variant, interleaved (3)\n"
              "  --settle S     seconds from launch to the memory reading and idle start (10)\n"
              "  --idle S       seconds of the idle window (60)\n"
              "  --variants L   comma-separated, first is the yardstick (bare,quarvel,noclock);\n"
              "                 known: bare baretext quarvel seconds noseconds transparent\n"
              "                 noclock\n"
              "  --quiet        no per-thread wake-up table\n"
              "  --no-session-bus  no D-Bus session bus: each program autolaunches one");
}

// Returns nullopt for an unknown option, a missing value, a number that is not a number or is
// negative, or an unknown variant name; main then prints the usage and exits with 2. The loop
// starts at 1 to skip the program's name.
std::optional<Options> ParseOptions(const QStringList& args)
{
    Options o;
    QByteArray variants = "bare,quarvel,noclock";
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // The three flags that take no value are tested before this check, so they may come last.
        // Every option that takes a value is reached only when one follows, so args[++i] never
        // reads past the end.
        const bool hasValue = i + 1 < args.size();
        // Moves i onto the value and rejects text and negative numbers. Callers add their own
        // lower bounds: rounds and idle must be at least 1, while settle may be 0.
        auto number = [&](int& out) {
            bool ok = false;
            out = args[++i].toInt(&ok);
            return ok && out >= 0;
        };
        if (a == QStringLiteral("--quiet")) {
            o.perThread = false;
        } else if (a == QStringLiteral("--lag")) {
            o.lag = true;
        } else if (a == QStringLiteral("--no-session-bus")) {
            o.sessionBus = false;
        } else if (!hasValue) {
            return std::nullopt;
        } else if (a == QStringLiteral("--rounds")) {
            if (!number(o.rounds) || o.rounds < 1)
                return std::nullopt;
        } else if (a == QStringLiteral("--settle")) {
            if (!number(o.settleS))
                return std::nullopt;
        } else if (a == QStringLiteral("--idle")) {
            if (!number(o.idleS) || o.idleS < 1)
                return std::nullopt;
        } else if (a == QStringLiteral("--variants")) {
            // Not checked here. The list is resolved after the loop, so a later --variants
            // replaces an earlier one.
            variants = args[++i].toLatin1();
        } else if (a == QStringLiteral("--program")) {
            o.program = args[++i];
        } else if (a == QStringLiteral("--bare")) {
            o.bare = args[++i];
        } else {
            return std::nullopt;
        }
    }
    // Names are trimmed, so "bare, noclock" works. A trailing comma gives an empty name, which
    // FindVariant does not find, so the options are rejected. A repeated name is kept, and that
    // variant then runs twice per round.
    for (const QByteArray& name : variants.split(',')) {
        const Variant* v = FindVariant(name.trimmed());
        if (v == nullptr)
            return std::nullopt;
        o.variants.push_back(v);
    }
    return o;
}

// A private D-Bus session bus for the life of this object.
class SessionBus final
{
public:
    SessionBus()
    {
        // --print-address=1 makes the daemon write its address on its standard output. --nofork
        // keeps the daemon in the process that QProcess started, so the destructor can stop it.
        m_process.start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--session"), QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")});
        // If the daemon cannot start, m_address stays empty. main reports that and suggests
        // --no-session-bus.
        if (!m_process.waitForStarted(5000))
            return;
        // Waits up to 10 s for each arrival of data until a whole line is buffered. If nothing
        // comes, the address read below is empty.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        m_address = m_process.readLine().trimmed();
    }
    // Sends SIGTERM first and SIGKILL only after 5 s without an exit. The last wait collects the
    // ended process.
    ~SessionBus()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Empty when the bus did not start.
    QByteArray Address() const { return m_address; }

private:
    QProcess m_process;
    QByteArray m_address;
};

// ---------------------------------------------------------------------------------------------
// /proc readings.

QByteArray ReadProc(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file, for example that of a process that has already ended, gives an
    // empty array. The callers turn that into -1 or 0.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The number after `key` in a /proc status file, or -1.
long long StatusField(const QByteArray& status, const QByteArray& key)
{
    // The first line that starts with key wins. The first word after it is taken, so "VmRSS:\t
    // 12345 kB" gives 12345. A missing key gives -1.
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

long long RssKb(pid_t pid)
{
    // Kilobytes. It is -1 once the process is gone, and RunOnce's division keeps that negative, so
    // the tables print "-".
    return StatusField(ReadProc(QStringLiteral("/proc/%1/status").arg(pid)), "VmRSS:");
}

// utime+stime in seconds from /proc/<pid>/stat; counts threads that have ended too.
double CpuSeconds(pid_t pid)
{
    const QByteArray stat = ReadProc(QStringLiteral("/proc/%1/stat").arg(pid));
    // The last ')' is used, so a ')' inside the name does not cut the fields short.
    const int close = stat.lastIndexOf(')'); // the name may hold blanks
    if (close < 0)
        return -1;
    // close + 2 skips the ") " after the name. The check below makes sure f[12] exists.
    const QList<QByteArray> f = stat.mid(close + 2).split(' ');
    // Fields after the name start with field 3 (state); utime and stime are fields 14 and 15.
    if (f.size() < 13)
        return -1;
    // Clock ticks divided by ticks per second: 250 ticks at 100 per second give 2.5 s.
    return double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// One thread's counters at one reading. Delta reuses the type for differences summed by thread
// name.
struct ThreadCounts
{
    QByteArray name;
    long long switches = 0; // voluntary + nonvoluntary
    long long runNs = 0;    // time on a CPU, from schedstat
};

// Every thread of the process, by thread id.
QMap<int, ThreadCounts> Threads(pid_t pid)
{
    QMap<int, ThreadCounts> threads;
    const QString base = QStringLiteral("/proc/%1/task").arg(pid);
    // Each subdirectory of task is a thread id. A thread that ends between the listing and the
    // reading leaves an empty status and is skipped.
    for (const QString& tid : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray status =
            ReadProc(base + QLatin1Char('/') + tid + QStringLiteral("/status"));
        if (status.isEmpty())
            continue;
        ThreadCounts t;
        t.name = status.split('\n').value(0).mid(5).trimmed(); // "Name:\t..."
        t.switches = StatusField(status, "voluntary_ctxt_switches:") +
                     StatusField(status, "nonvoluntary_ctxt_switches:");
        // The first field of schedstat is the thread's time on a CPU in nanoseconds. If the file
        // cannot be read, the value is 0.
        t.runNs = ReadProc(base + QLatin1Char('/') + tid + QStringLiteral("/schedstat"))
                      .split(' ')
                      .value(0)
                      .toLongLong();
        // Keyed by thread id, so Delta can pair the same thread across two readings.
        threads.insert(tid.toInt(), t);
    }
    return threads;
}

// Per thread name: switches and CPU nanoseconds between two readings. A thread that ended
// meanwhile is lost; one that began counts from zero.
QMap<QByteArray, ThreadCounts> Delta(const QMap<int, ThreadCounts>& before,
                                     const QMap<int, ThreadCounts>& after)
{
    // Threads that share a name are added together: two threads named "QThread" with 3 and 2
    // switches give 5. operator[] starts each name at zero.
    QMap<QByteArray, ThreadCounts> byName;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const ThreadCounts start = before.value(it.key());
        ThreadCounts& sum = byName[it->name];
        sum.name = it->name;
        sum.switches += it->switches - start.switches;
        sum.runNs += it->runNs - start.runNs;
    }
    return byName;
}

// ---------------------------------------------------------------------------------------------
// A notification area that takes no icon in: enough for a program to see that one is there.

class TrayHolder final
{
public:
    // Keeps its own connection. The selection is held only while this connection lasts, so main
    // keeps the object alive through every start.
    explicit TrayHolder(const QByteArray& display) : m_c(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_c) != 0)
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const xcb_window_t owner = xcb_generate_id(m_c);
        // A 1x1 input-only window that is never mapped. It exists only to own the selection.
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, owner, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // The tray selection of screen 0. sizeof - 1 leaves out the terminating null.
        const char name[] = "_NET_SYSTEM_TRAY_S0";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, sizeof name - 1, name), nullptr),
            &std::free);
        if (!atom)
            return;
        // Setting the owner gives no reply, so the owner is read back. Held is true only if this
        // window came back as the owner.
        xcb_set_selection_owner(m_c, owner, atom->atom, XCB_CURRENT_TIME);
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> held(
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom->atom), nullptr),
            &std::free);
        m_held = held && held->owner == owner;
    }
    // Disconnecting destroys the window and gives up the selection.
    ~TrayHolder() { xcb_disconnect(m_c); }
    TrayHolder(const TrayHolder&) = delete;
    TrayHolder& operator=(const TrayHolder&) = delete;

    bool Held() const { return m_held; }

private:
    xcb_connection_t* m_c;
    bool m_held = false;
};

// ---------------------------------------------------------------------------------------------
// Watching the X server for the first window a process maps.

class MapWatcher final
{
public:
    // A connection of its own, used only to listen. It receives the map of every top-level window
    // on the server, whichever program maps it.
    explicit MapWatcher(const QByteArray& display) : m_c(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_c) != 0)
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        // Top-level windows are the root's children: their maps come as SubstructureNotify.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, root, XCB_CW_EVENT_MASK, &mask);
        m_pidAtom = Atom("_NET_WM_PID");
        m_nameAtom = Atom("_NET_WM_NAME");
    }
    ~MapWatcher() { xcb_disconnect(m_c); }
    MapWatcher(const MapWatcher&) = delete;
    MapWatcher& operator=(const MapWatcher&) = delete;

    // Also false when _NET_WM_PID could not be interned, because WindowPid needs that atom.
    bool IsOpen() const { return xcb_connection_has_error(m_c) == 0 && m_pidAtom != XCB_NONE; }

    // Forgets events from earlier programs.
    void Drain()
    {
        // The flush sends pending requests. Only events that have already arrived are dropped, and
        // RunOnce takes the launch time after this call.
        xcb_flush(m_c);
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c))
            std::free(e);
    }

    struct Mapped
    {
        Clock::time_point when;
        QByteArray title;
    };

    // The first window whose _NET_WM_PID is `pid` mapped, or nothing by `until`.
    std::optional<Mapped> FirstMap(pid_t pid, Clock::time_point until)
    {
        // When the queue is empty, select waits on the socket for up to 100 ms, so the deadline is
        // checked at least ten times a second. A broken connection ends the wait at once.
        const int fd = xcb_get_file_descriptor(m_c);
        while (Clock::now() < until) {
            xcb_generic_event_t* e = xcb_poll_for_event(m_c);
            if (e == nullptr) {
                if (xcb_connection_has_error(m_c) != 0)
                    return std::nullopt;
                fd_set read;
                FD_ZERO(&read);
                FD_SET(fd, &read);
                timeval tv{0, 100000};
                select(fd + 1, &read, nullptr, nullptr, &tv);
                continue;
            }
            // The time is taken before the property round trips below, so they do not add to the
            // measured time.
            const Clock::time_point seen = Clock::now();
            // Masking the top bit lets events sent by SendEvent match as well.
            const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const xcb_window_t window =
                mapped ? reinterpret_cast<xcb_map_notify_event_t*>(e)->window : 0;
            std::free(e);
            // Every mapped window is asked for its pid. A window without the property gives -1 and
            // never matches.
            if (mapped && WindowPid(window) == pid)
                return Mapped{seen, Title(window)};
        }
        return std::nullopt;
    }

private:
    // A blocking round trip. It gives XCB_NONE if the server sends no reply.
    xcb_atom_t Atom(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name),
                                  nullptr),
            &std::free);
        return atom ? atom->atom : XCB_NONE;
    }

    // The UTF-8 title the window manager shows.
    QByteArray Title(xcb_window_t window)
    {
        // Asks for at most 64 units of 4 bytes, so a title is cut at 256 bytes. Any property type
        // is accepted, which lets a UTF8_STRING title through.
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
            xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, window, m_nameAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                nullptr),
            &std::free);
        if (!r)
            return {};
        return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())),
                          xcb_get_property_value_length(r.get()));
    }

    long WindowPid(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
            xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
            &std::free);
        // Only a single 4-byte CARDINAL counts as a pid; anything else gives -1.
        if (!r || xcb_get_property_value_length(r.get()) != 4)
            return -1;
        return *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    }

    xcb_connection_t* m_c;
    xcb_atom_t m_pidAtom = XCB_NONE;
    xcb_atom_t m_nameAtom = XCB_NONE;
};

// ---------------------------------------------------------------------------------------------
// One start of one variant.

struct Sample
{
    // A negative value means not measured. Median drops such values and Num prints them as "-".
    double firstMapMs = -1;
    QByteArray firstWindow; // its title
    double rssMiB = -1;
    // RunOnce stores this per 60 s of idling, like schedMs.
    double cpuS = -1;         // utime+stime over the idle window
    double schedMs = -1;      // scheduler run time over the idle window, all threads
    // RunOnce stores this per second of the idle window.
    double switches = -1;     // context switches over the idle window, all threads
    // Compares the local hour at the start and at the end of the idle window.
    bool crossedHour = false; // the hourly chime may have struck meanwhile
    QMap<QByteArray, ThreadCounts> threads;
};

// A program folder, a home and a runtime folder of its own: a first start every time.
class FreshAccount final
{
public:
    // Each account lives in its own temporary folder, which is removed with the object together
    // with the settings and the log. So no start sees the files of an earlier one. The runtime
    // folder is given owner-only rights, as XDG_RUNTIME_DIR requires.
    explicit FreshAccount(const Variant& v)
    {
        QDir(m_root.path()).mkpath(QStringLiteral("home/.config/Quarvel"));
        QDir(m_root.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(Path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
        // Without options no settings file is written, and the program starts from its defaults.
        if (v.options != nullptr) {
            QFile ini(Path("home/.config/Quarvel/Quarvel.ini"));
            if (ini.open(QIODevice::WriteOnly))
                ini.write(QByteArray("[Options]\r\n") + v.options + "\r\n");
        }
    }
    QString Path(const char* relative) const
    {
        return m_root.filePath(QString::fromLatin1(relative));
    }

    // `bus`: the session bus address; empty for none.
    std::vector<std::string> Environment(const QByteArray& display, const QByteArray& bus) const
    {
        std::vector<std::string> env;
        // Copies the caller's environment except the listed names. QT_QPA_PLATFORM and
        // WAYLAND_DISPLAY are dropped and not set again, so neither a platform choice nor a
        // Wayland display of the caller reaches the program. The bus address is set only when one
        // is given, so with --no-session-bus there is none.
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string s = *e;
            static const char* const replaced[] = {"DISPLAY=",
                                                   "HOME=",
                                                   "XDG_CONFIG_HOME=",
                                                   "XDG_RUNTIME_DIR=",
                                                   "QT_QPA_PLATFORM=",
                                                   "WAYLAND_DISPLAY=",
                                                   "DBUS_SESSION_BUS_ADDRESS="};
            // rfind(p, 0) == 0 tests whether s starts with p.
            if (std::none_of(std::begin(replaced), std::end(replaced),
                             [&](const char* p) { return s.rfind(p, 0) == 0; }))
                env.push_back(s);
        }
        env.push_back("DISPLAY=" + display.toStdString());
        env.push_back("HOME=" + Path("home").toStdString());
        env.push_back("XDG_CONFIG_HOME=" + Path("home/.config").toStdString());
        env.push_back("XDG_RUNTIME_DIR=" + Path("run").toStdString());
        if (!bus.isEmpty())
            env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.toStdString());
        return env;
    }

private:
    QTemporaryDir m_root;
};

// Returns the child's pid, or -1 if posix_spawn fails. Standard output is opened on the log and
// truncated, and standard error is duplicated onto it, so output.txt gets both. exe is used as a
// path, without a PATH search.
pid_t Launch(const QString& exe, const char* argument, const std::vector<std::string>& env,
             const QString& log)
{
    std::vector<char*> envp;
    for (const std::string& s : env)
        envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    const QByteArray path = QFile::encodeName(exe);
    char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(argument), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray logPath = QFile::encodeName(log);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, path.constData(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

bool Alive(pid_t pid)
{
    // 0 while the child runs. Once it has ended this call collects it, and later calls fail, so
    // the answer stays false.
    return waitpid(pid, nullptr, WNOHANG) == 0;
}

// After SIGTERM it polls up to 100 times, 50 ms apart, which is about 5 s. Then it sends SIGKILL
// and waits until the child is collected.
void End(pid_t pid)
{
    if (!Alive(pid))
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int HourOf(std::time_t t)
{
    std::tm local{};
    // localtime_r fills the caller's struct instead of a shared one.
    localtime_r(&t, &local);
    return local.tm_hour;
}

// The launch time is taken after Drain, and the program is started at once. Then the first map is
// awaited, the program settles, memory is read, and CPU and per-thread counters are read before
// and after the idle sleep. Last, the program is ended. A failed launch or an early exit gives
// nullopt.
std::optional<Sample> RunOnce(const Variant& v, const Options& o, const QByteArray& display,
                              const QByteArray& bus, MapWatcher& watcher)
{
    FreshAccount account(v);
    const QString log = account.Path("output.txt");
    watcher.Drain();
    const Clock::time_point launched = Clock::now();
    const pid_t pid =
        Launch(v.bare ? o.bare : o.program, v.argument, account.Environment(display, bus), log);
    if (pid < 0)
        return std::nullopt;
    Sample s;
    const Clock::time_point settled = launched + std::chrono::seconds(o.settleS);
    // The map is awaited until the later of the settle time and 30 s: with settle 10 that is 30 s,
    // with settle 45 it is 45 s. "noclock" maps no window, so its wait runs to that deadline and
    // firstMapMs stays -1.
    if (const auto mapped =
            watcher.FirstMap(pid, std::max(settled, launched + std::chrono::seconds(30)))) {
        s.firstMapMs = std::chrono::duration<double, std::milli>(mapped->when - launched).count();
        s.firstWindow = mapped->title;
    }
    // When the map wait ran past settled, this returns at once, and memory is read later than the
    // settle time.
    std::this_thread::sleep_until(settled);
    if (!Alive(pid)) {
        std::fprintf(stderr, "%s ended early; its output:\n%s\n", v.name,
                     ReadProc(log).constData());
        return std::nullopt;
    }
    s.rssMiB = double(RssKb(pid)) / 1024;
    // Wall time is used only to compare hours; the idle length comes from the steady clock.
    const std::time_t idleFrom = std::time(nullptr);
    const double cpu0 = CpuSeconds(pid);
    const auto threads0 = Threads(pid);
    const Clock::time_point idle0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(o.idleS));
    const double cpu1 = CpuSeconds(pid);
    const auto threads1 = Threads(pid);
    // The measured length is used instead of o.idleS, because the sleep and the /proc readings can
    // take longer than asked.
    const double idleS = std::chrono::duration<double>(Clock::now() - idle0).count();
    s.crossedHour = HourOf(idleFrom) != HourOf(std::time(nullptr));
    End(pid);
    // Everything per 60 s, whatever the window was.
    const double perMinute = 60.0 / idleS;
    s.cpuS = (cpu1 - cpu0) * perMinute;
    s.threads = Delta(threads0, threads1);
    double switches = 0;
    double runNs = 0;
    for (ThreadCounts& t : s.threads) {
        switches += double(t.switches);
        runNs += double(t.runNs);
    }
    // For example, 75 switches over 62.5 s give 1.2 wake-ups a second.
    s.switches = switches / idleS; // per second
    s.schedMs = runNs / 1e6 * perMinute;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Report.

double Median(std::vector<double> v)
{
    // Unmeasured negatives are left out, and if nothing is left the result is -1. v is a copy, so
    // sorting leaves the caller's values alone. An even count averages the middle two: {1, 3, 4,
    // 10} gives 3.5.
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <typename Field> double MedianOf(const std::vector<Sample>& samples, Field field)
{
    std::vector<double> v;
    for (const Sample& s : samples)
        v.push_back(field(s));
    return Median(v);
}

std::string Num(double x, const char* format)
{
    // Negative markers print as "-".
    if (x < 0)
        return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, format, x);
    return buf;
}

std::string Ratio(double x, double base)
{
    // Also "-" when the base is zero, so no division by zero takes place.
    return x < 0 || base <= 0 ? "-" : Num(x / base, "%.2f");
}

struct Medians
{
    double map, rss, cpu, sched, wake;
};

Medians MediansOf(const std::vector<Sample>& s)
{
    return {MedianOf(s, [](const Sample& x) { return x.firstMapMs; }),
            MedianOf(s, [](const Sample& x) { return x.rssMiB; }),
            MedianOf(s, [](const Sample& x) { return x.cpuS; }),
            MedianOf(s, [](const Sample& x) { return x.schedMs; }),
            MedianOf(s, [](const Sample& x) { return x.switches; })};
}

// samples[i] belongs to o.variants[i]. A failed start leaves no sample, so the round column counts
// successful starts only.
void PrintRounds(const Options& o, const std::vector<std::vector<Sample>>& samples)
{
    std::puts("Each start:");
    std::printf("  %-10s %5s %10s %8s %9s %10s %8s  %s\n", "variant", "round", "map ms", "RSS MiB",
                "CPU s/min", "sched ms/min", "wake/s", "first window");
    for (size_t i = 0; i < o.variants.size(); ++i)
        for (size_t r = 0; r < samples[i].size(); ++r) {
            const Sample& s = samples[i][r];
            std::printf("  %-10s %5zu %10s %8s %9s %10s %8s  \"%s\"%s\n", o.variants[i]->name,
                        r + 1, Num(s.firstMapMs, "%.0f").c_str(), Num(s.rssMiB, "%.1f").c_str(),
                        Num(s.cpuS, "%.3f").c_str(), Num(s.schedMs, "%.1f").c_str(),
                        Num(s.switches, "%.2f").c_str(), s.firstWindow.constData(),
                        s.crossedHour ? "  (a full hour passed: the chime may have played)" : "");
        }
}

void PrintTable(const Options& o, const std::vector<std::vector<Sample>>& samples)
{
    // samples[0] is the yardstick, so its own ratios print as 1.00, or as "-" when it has no
    // samples.
    const Medians base = MediansOf(samples[0]);
    std::printf("\nMedians of %d round(s); memory %d s after launch; idle window %d s; "
                "ratios against '%s'.\n",
                o.rounds, o.settleS, o.idleS, o.variants[0]->name);
    std::printf("%-10s | %12s %6s | %8s %6s | %9s %12s %7s | %8s %7s\n", "variant", "1st map ms",
                "ratio", "RSS MiB", "ratio", "CPU s/min", "sched ms/min", "ratio", "wake/s",
                "ratio");
    std::puts("-----------+---------------------+-----------------+--------------------------------"
              "+-----------------");
    for (size_t i = 0; i < o.variants.size(); ++i) {
        const Medians m = MediansOf(samples[i]);
        std::printf("%-10s | %12s %6s | %8s %6s | %9s %12s %7s | %8s %7s\n", o.variants[i]->name,
                    Num(m.map, "%.0f").c_str(), Ratio(m.map, base.map).c_str(),
                    Num(m.rss, "%.1f").c_str(), Ratio(m.rss, base.rss).c_str(),
                    Num(m.cpu, "%.3f").c_str(), Num(m.sched, "%.1f").c_str(),
                    Ratio(m.sched, base.sched).c_str(), Num(m.wake, "%.2f").c_str(),
                    Ratio(m.wake, base.wake).c_str());
    }
    std::puts("");
    for (const Variant* v : o.variants)
        std::printf("  %-10s %s\n", v->name, v->about);
    std::puts(
        "  1st map: launch to the first MapNotify of a window with the process's _NET_WM_PID.\n"
        "  CPU s/min: utime+stime (10 ms ticks); sched ms/min: time on a CPU from schedstat,\n"
        "  both per 60 s of idling. wake/s: context switches of all threads per second.\n"
        "  The clock with seconds draws once a second, one wake-up each; without, once a\n"
        "  minute. Under load, preemptions add involuntary switches to the count.");
}

const char* Verdict(double value, double limit)
{
    // A value equal to the limit counts as met: 0.2 wake-ups a second meets 0.2.
    return value < 0 ? "not measured" : value <= limit ? "met" : "MISSED";
}

// The idle goals of the real program's variants: wake-ups a second and, with the clock off,
// CPU a minute; a negative limit is none.
struct IdleGoal
{
    // Matched by name against the variants that were run. Wake-ups are compared with the median of
    // switches, and CPU with the median of schedMs rather than the tick-based cpuS.
    const char* variant;
    double wakePerS;
    double cpuMsPerMin;
};

constexpr IdleGoal kIdleGoals[] = {
    {"noclock", 0.2, 10}, {"noseconds", 0.2, -1}, {"transparent", 0.2, -1},
    {"seconds", 1.2, -1}, {"quarvel", 1.2, -1}, // the first start shows the seconds
};

// The targets: start-up and memory close to the bare program; idling as quiet as kIdleGoals.
void PrintGoals(const Options& o, const std::vector<std::vector<Sample>>& samples)
{
    const Medians base = MediansOf(samples[0]);
    std::puts("\nGoals:");
    // Starts at 1, so the yardstick is not judged against itself. A variant with no entry in
    // kIdleGoals, such as "baretext", gets only the first-window and memory lines.
    for (size_t i = 1; i < o.variants.size(); ++i) {
        const Medians m = MediansOf(samples[i]);
        const char* name = o.variants[i]->name;
        const double mapRatio = m.map < 0 || base.map <= 0 ? -1 : m.map / base.map;
        const double rssRatio = m.rss < 0 || base.rss <= 0 ? -1 : m.rss / base.rss;
        std::printf("  %-10s first window <= 1.5x %s: %s (%s)\n", name, o.variants[0]->name,
                    Verdict(mapRatio, 1.5), Num(mapRatio, "%.2fx").c_str());
        std::printf("  %-10s memory       <= 1.3x %s: %s (%s)\n", name, o.variants[0]->name,
                    Verdict(rssRatio, 1.3), Num(rssRatio, "%.2fx").c_str());
        for (const IdleGoal& goal : kIdleGoals) {
            if (std::string(name) != goal.variant)
                continue;
            // A shorter window would hide a once-a-minute wake-up.
            const bool long_enough = o.idleS >= 60;
            std::printf("  %-10s wake-ups <= %.1f/s: %s (%s/s)\n", name, goal.wakePerS,
                        long_enough ? Verdict(m.wake, goal.wakePerS) : "idle window < 60 s",
                        Num(m.wake, "%.2f").c_str());
            // Only "noclock" has a CPU limit; the others use -1.
            if (goal.cpuMsPerMin >= 0)
                std::printf("  %-10s idle CPU <= %.0f ms/min: %s (%s ms/min sched, %s s/min "
                            "ticks)\n",
                            name, goal.cpuMsPerMin,
                            long_enough ? Verdict(m.sched, goal.cpuMsPerMin) : "idle window < 60 s",
                            Num(m.sched, "%.1f").c_str(), Num(m.cpu, "%.3f").c_str());
        }
    }
}

void PrintThreads(const Options& o, const std::vector<std::vector<Sample>>& samples)
{
    std::puts("\nWake-ups per thread name (median over rounds), idle window:");
    for (size_t i = 0; i < o.variants.size(); ++i) {
        // QMap keeps thread names in sorted order. A name gets values only from the rounds in
        // which such a thread existed.
        QMap<QByteArray, std::vector<double>> wakes;
        QMap<QByteArray, std::vector<double>> ms;
        for (const Sample& s : samples[i])
            for (const ThreadCounts& t : s.threads) {
                // These figures divide by the requested idle seconds, not by the measured window
                // that RunOnce uses.
                wakes[t.name].push_back(double(t.switches) / o.idleS);
                ms[t.name].push_back(double(t.runNs) / 1e6 * 60 / o.idleS);
            }
        std::printf("  %s:\n", o.variants[i]->name);
        for (auto it = wakes.begin(); it != wakes.end(); ++it)
            std::printf("    %-18s %7.2f wake/s %9.2f ms CPU/min\n", it.key().constData(),
                        Median(*it), Median(ms[it.key()]));
    }
}

// ---------------------------------------------------------------------------------------------
// The clock's lag behind the second.

// The desktop clock: the smallest viewable top-level window of `pid` (the main window and the
// calendar are hidden while the program idles).
xcb_window_t ClockWindowOf(xcb_connection_t* c, pid_t pid)
{
    // Three blocking round trips per child of the root. Only viewable windows whose 4-byte
    // _NET_WM_PID equals pid are candidates. On equal areas the first one found is kept.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> pidAtom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr), &std::free);
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (!pidAtom || !tree)
        return XCB_NONE;
    xcb_window_t best = XCB_NONE;
    long long bestArea = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t w = children[i];
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> owner(
            xcb_get_property_reply(
                c, xcb_get_property(c, 0, w, pidAtom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
            &std::free);
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr),
            &std::free);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
        if (!owner || xcb_get_property_value_length(owner.get()) != 4 || !attributes || !geometry ||
            attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            *static_cast<const uint32_t*>(xcb_get_property_value(owner.get())) != uint32_t(pid))
            continue;
        // Widening before the multiplication keeps a 16-bit width times a 16-bit height from
        // overflowing int.
        const long long area = (long long)geometry->width * geometry->height;
        if (best == XCB_NONE || area < bestArea) {
            best = w;
            bestArea = area;
        }
    }
    return best;
}

// Uses the real-time clock rather than the steady one, so second boundaries line up with the time
// of day that the clock shows.
double RealSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Milliseconds from each second's boundary to the first damage of `window` in that second,
// seen for `seconds` seconds; a second without a drawing has no entry.
std::vector<double> DamageLags(const QByteArray& display, xcb_window_t window, int seconds)
{
    std::vector<double> lags;
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    // No Damage extension, or a failed connection, gives an empty result.
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (xcb_connection_has_error(c) != 0 || damage == nullptr || !damage->present) {
        xcb_disconnect(c);
        return lags;
    }
    // The version is negotiated before any other Damage request; the reply itself is thrown away.
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const xcb_damage_damage_t id = xcb_generate_id(c);
    // Raw rectangles report every drawing as it happens. Only the first report in each second is
    // kept below.
    xcb_damage_create(c, id, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(c);
    const int fd = xcb_get_file_descriptor(c);
    const double end = RealSeconds() + seconds;
    // Starting from the current second means a damage in the second already under way is not
    // counted. Only seconds that begin while the window is watched get an entry.
    double lastSecond = std::floor(RealSeconds());
    while (RealSeconds() < end && xcb_connection_has_error(c) == 0) {
        fd_set read;
        FD_ZERO(&read);
        FD_SET(fd, &read);
        timeval tv{0, 100000};
        select(fd + 1, &read, nullptr, nullptr, &tv);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const double seen = RealSeconds();
            if ((e->response_type & 0x7f) == damage->first_event + XCB_DAMAGE_NOTIFY &&
                std::floor(seen) != lastSecond) {
                lastSecond = std::floor(seen);
                lags.push_back((seen - lastSecond) * 1000);
            }
            std::free(e);
        }
    }
    xcb_damage_destroy(c, id);
    xcb_disconnect(c);
    return lags;
}

// Nearest rank, at least 1. With 10 values, p = 95 gives rank ceil(9.5) = 10, the largest value,
// and p = 50 gives the 5th. p = 100 always gives the largest.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p / 100 * double(v.size())));
    return v[std::max<size_t>(rank, 1) - 1];
}

// The clock with seconds, started as in the "seconds" variant: once it has settled, each
// second's first drawing is timed.
int MeasureLag(const Options& o, const QByteArray& display, const QByteArray& bus)
{
    // One start only, with the settings of "seconds". The window is looked up once, after the
    // settle time. If the window is missing or the program has ended, the log is printed and 1 is
    // returned.
    const Variant& v = *FindVariant("seconds");
    FreshAccount account(v);
    const QString log = account.Path("output.txt");
    const pid_t pid = Launch(o.program, v.argument, account.Environment(display, bus), log);
    if (pid < 0)
        return 1;
    std::this_thread::sleep_for(std::chrono::seconds(o.settleS));
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    const xcb_window_t window = ClockWindowOf(c, pid);
    xcb_disconnect(c);
    if (window == XCB_NONE || !Alive(pid)) {
        std::printf("no clock window; the program's output:\n%s\n", ReadProc(log).constData());
        End(pid);
        return 1;
    }
    const std::vector<double> lags = DamageLags(display, window, o.idleS);
    End(pid);
    const double median = Percentile(lags, 50);
    const double p95 = Percentile(lags, 95);
    std::printf("Clock with seconds, %d s: %zu second(s) drawn of %d.\n", o.idleS, lags.size(),
                o.idleS);
    std::printf("  lag from the second's boundary to the clock's damage: median %s ms, "
                "95th percentile %s ms, most %s ms\n",
                Num(median, "%.1f").c_str(), Num(p95, "%.1f").c_str(),
                Num(Percentile(lags, 100), "%.1f").c_str());
    // 19.999 together with Verdict's <= makes "met" mean below 20 ms.
    std::printf("  median < 20 ms: %s; 95th percentile < 20 ms: %s\n", Verdict(median, 19.999),
                Verdict(p95, 19.999));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Options are checked first (exit 2), then Xvfb, the map watcher, the tray selection and the
    // session bus (exit 1 each). Everything is in place before the first program starts. Objects
    // are destroyed in reverse order when main returns.
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = ParseOptions(QCoreApplication::arguments());
    if (!options) {
        Usage();
        return 2;
    }
    const Options& o = *options;
    XvfbServer server;
    if (!server.IsRunning()) {
        std::puts("Xvfb is not available");
        return 1;
    }
    MapWatcher watcher(server.Display());
    if (!watcher.IsOpen()) {
        std::puts("cannot watch the X server");
        return 1;
    }
    const TrayHolder tray(server.Display());
    if (!tray.Held()) {
        std::puts("cannot hold the notification area's selection");
        return 1;
    }
    std::unique_ptr<SessionBus> bus;
    if (o.sessionBus) {
        bus = std::make_unique<SessionBus>();
        if (bus->Address().isEmpty()) {
            std::puts("dbus-daemon did not start; try --no-session-bus");
            return 1;
        }
    }
    const QByteArray busAddress = bus ? bus->Address() : QByteArray();
    if (o.lag)
        return MeasureLag(o, server.Display(), busAddress);
    // The +1 in the estimate is the pause after each start. The wait of up to 30 s for a first map
    // is not counted.
    std::printf("Private Xvfb %s, %s; %d round(s) of %zu variant(s), about %d s each.\n",
                server.Display().constData(),
                o.sessionBus ? "private session bus" : "no session bus (autolaunch)", o.rounds,
                o.variants.size(), o.settleS + o.idleS + 1);
    std::vector<std::vector<Sample>> samples(o.variants.size());
    for (int round = 1; round <= o.rounds; ++round)
        for (size_t i = 0; i < o.variants.size(); ++i) {
            std::fprintf(stderr, "round %d: %s\n", round, o.variants[i]->name);
            // A start that fails leaves no sample. A variant with none gets -1 medians, which
            // print as "-".
            if (const std::optional<Sample> s =
                    RunOnce(*o.variants[i], o, server.Display(), busAddress, watcher))
                samples[i].push_back(*s);
            // A pause of one second between starts.
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    PrintRounds(o, samples);
    PrintTable(o, samples);
    PrintGoals(o, samples);
    if (o.perThread)
        PrintThreads(o, samples);
    return 0;
}
