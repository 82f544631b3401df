// SPDX-License-Identifier: GPL-3.0-or-later
// quarvel-wake: holds one timer on CLOCK_REALTIME_ALARM for Кварвел, so that a sleeping computer
// wakes up for an alarm. Making such a timer needs CAP_WAKE_ALARM, which this small program gets
// as a file capability; the alarm clock itself runs without any privilege.
//
// Who may arm it. The file capability lets any account on the machine run this program, and a
// wake timer is power over the machine: it wakes a laptop closed in a bag, and while one is due
// within two seconds the kernel refuses to suspend. So the timer is made only for a caller whose
// real uid is root (who holds that power already), or whom polkit allows the action
// example.quarvel.Quarvel.wake; the action's file allows it to the user of an active local
// session and to no one else, as logind allows only that user to hold off sleep, and an
// administrator can widen or narrow it with a polkit rule. Polkit is asked over the system bus
// (sd-bus) for a unix-process subject, this process itself: it inherits its caller's session and
// account, and it cannot be replaced by another process while it asks. Polkit rather than reading
// the session with sd-login: polkit knows the same sessions and adds the administrator's rules,
// and a test can stand a mock authority on a private bus in its place. The answer is awaited a
// few seconds at most, with no interaction. Anyone else gets "unavailable" and no timer is made.
//
// Because it runs with a privilege it trusts nothing: it takes no arguments, opens no file but
// /proc/self/stat and the system bus, starts no program and reads only its standard input, one
// short line at a time into a fixed buffer. Run with its file capability the kernel marks it
// secure (AT_SECURE): then the environment is ignored and the bus is the system's own socket.
// Only a caller that already holds the capability itself (an ambient one, as the tests give it)
// may name another bus in DBUS_SYSTEM_BUS_ADDRESS. New privileges are forbidden from the start;
// after making the timer it gives up every other capability (it keeps CAP_WAKE_ALARM alone: the
// kernel asks for it at every arming).
//
// Protocol, one line each way:
//   in:  "<seconds>"  arm at that second of the wall clock (since 1970, 1 to 11 digits)
//        "none"       nothing armed
//   out: "ready"                    the timer exists; commands are taken from now on
//        "unavailable <reason>"     no timer is made; then it exits 2. The reasons:
//             EPERM, or another error name: the system refuses the timer (no capability)
//             not-authorized: polkit does not allow this caller to wake the computer
//             no-authority: polkit could not be asked (no system bus, no polkitd, no answer)
//        "armed <seconds>", "disarmed", "fired <seconds>"
//        "refused <reason>"         a malformed line or a refused arming; the timer stays as it was
// It ends when its standard input closes (exit 0) and when its parent dies (SIGKILL).
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

enum
{
    kMaxLine = 16,   // the longest line taken: 11 digits or "none", with room to spare
    kMaxDigits = 11, // up to the year 5138
    kAskSeconds = 5, // how long polkit may take to answer
    kMaxAddress = 512,
};

static const char kAction[] = "example.quarvel.Quarvel.wake";
static const char kSystemBus[] = "unix:path=/run/dbus/system_bus_socket";

static long long armedAt; // 0: nothing armed

// One line to the program; a program that no longer listens ends this one.
static void Say(const char* format, ...)
{
    char text[64];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0 || (size_t)length >= sizeof text)
        _exit(1);
    for (int done = 0; done < length;) {
        const ssize_t n = write(STDOUT_FILENO, text + done, (size_t)(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            _exit(1);
        done += (int)n;
    }
}

// The parent's death kills this process too; one that died before this point is noticed here.
static int FollowParent(void)
{
    const pid_t parent = getppid();
    return prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == parent && parent != 1;
}

// Whether this process holds CAP_WAKE_ALARM now (from its file, as root, or from its caller).
static int HoldsWakeAlarm(void)
{
    struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3];
    memset(data, 0, sizeof data);
    if (syscall(SYS_capget, &header, data) != 0)
        return 0;
    return (data[CAP_TO_INDEX(CAP_WAKE_ALARM)].effective & CAP_TO_MASK(CAP_WAKE_ALARM)) != 0;
}

// The start time of this process (field 22 of /proc/self/stat, in clock ticks since boot), which
// polkit takes with the pid to tell this process from a later one with the same pid; 0 when
// unreadable. The name in parentheses may hold anything, so the fields are counted after the last
// closing parenthesis.
static unsigned long long OwnStartTime(void)
{
    char text[1024];
    const int file = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    const ssize_t got = read(file, text, sizeof text - 1);
    close(file);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    const char* field = strrchr(text, ')');
    // After ")": state is field 3, start time field 22.
    for (int number = 2; field && number < 22; ++number)
        field = strchr(field + 1, ' ');
    if (!field)
        return 0;
    unsigned long long start = 0;
    for (++field; *field >= '0' && *field <= '9'; ++field)
        start = start * 10 + (unsigned long long)(*field - '0');
    return start;
}

// Taking too long to hear from polkit ends the helper with the same answer as no polkit.
static void AskTookTooLong(int signal)
{
    (void)signal;
    static const char line[] = "unavailable no-authority\n";
    ssize_t ignored = write(STDOUT_FILENO, line, sizeof line - 1);
    (void)ignored;
    _exit(2);
}

// Asks polkit whether this process may wake the computer: 1 yes, 0 no, -1 polkit could not be
// asked. `address` is the system bus.
static int PolkitAllows(const char* address)
{
    const unsigned long long start = OwnStartTime();
    if (start == 0)
        return -1;
    struct sigaction timeout;
    memset(&timeout, 0, sizeof timeout);
    timeout.sa_handler = AskTookTooLong;
    sigaction(SIGALRM, &timeout, NULL);
    alarm(kAskSeconds + 1); // bounds connecting and authenticating too

    int allowed = -1;
    sd_bus* bus = NULL;
    sd_bus_message* call = NULL;
    sd_bus_message* reply = NULL;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address) >= 0 &&
        sd_bus_set_bus_client(bus, 1) >= 0 &&
        sd_bus_set_method_call_timeout(bus, kAskSeconds * 1000000ULL) >= 0 &&
        sd_bus_start(bus) >= 0 &&
        sd_bus_message_new_method_call(
            bus, &call, "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
            "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization") >= 0 &&
        // Subject: this process; no details; flags 0: never ask the user; no cancellation id.
        sd_bus_message_append(call, "(sa{sv})sa{ss}us", "unix-process", 3, "pid", "u",
                              (uint32_t)getpid(), "start-time", "t", (uint64_t)start, "uid", "i",
                              (int32_t)getuid(), kAction, 0, 0U, "") >= 0 &&
        sd_bus_call(bus, call, kAskSeconds * 1000000ULL, &error, &reply) >= 0 &&
        sd_bus_message_enter_container(reply, 'r', "bba{ss}") >= 0) {
        int authorized = 0;
        int challenge = 0;
        if (sd_bus_message_read(reply, "bb", &authorized, &challenge) >= 0)
            allowed = authorized != 0;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_flush_close_unref(bus);
    alarm(0);
    signal(SIGALRM, SIG_DFL);
    return allowed;
}

// Keeps CAP_WAKE_ALARM alone (the kernel asks for it again whenever the timer is armed); run by
// root, this sheds everything else root has.
static int DropPrivileges(void)
{
    struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3];
    memset(data, 0, sizeof data);
    const unsigned bit = CAP_TO_MASK(CAP_WAKE_ALARM);
    data[CAP_TO_INDEX(CAP_WAKE_ALARM)].permitted = bit;
    data[CAP_TO_INDEX(CAP_WAKE_ALARM)].effective = bit;
    return syscall(SYS_capset, &header, data) == 0;
}

static void Arm(int timer, long long second)
{
    struct itimerspec when;
    memset(&when, 0, sizeof when);
    when.it_value.tv_sec = (time_t)second;
    if (timerfd_settime(timer, second ? TFD_TIMER_ABSTIME : 0, &when, NULL) != 0) {
        Say("refused %s\n", strerrorname_np(errno));
        return;
    }
    armedAt = second;
    if (second)
        Say("armed %lld\n", second);
    else
        Say("disarmed\n");
}

// A line is "none" or 1 to kMaxDigits decimal digits naming a second after 1970.
static void Handle(int timer, const char* line, size_t length)
{
    if (length == 4 && memcmp(line, "none", 4) == 0) {
        Arm(timer, 0);
        return;
    }
    if (length == 0 || length > kMaxDigits) {
        Say("refused malformed\n");
        return;
    }
    long long second = 0;
    for (size_t i = 0; i < length; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            Say("refused malformed\n");
            return;
        }
        second = second * 10 + (line[i] - '0');
    }
    if (second == 0) {
        Say("refused malformed\n");
        return;
    }
    Arm(timer, second);
}

static void TimerExpired(int timer)
{
    uint64_t expirations = 0;
    if (read(timer, &expirations, sizeof expirations) != (ssize_t)sizeof expirations)
        return; // read again at the next wake-up
    Say("fired %lld\n", armedAt);
    armedAt = 0;
}

// Reads what there is; whole lines are handled, an over-long line is refused whole. Returns 0
// when the pipe has closed.
static int ReadCommands(int timer)
{
    static char line[kMaxLine];
    static size_t length;
    static int overlong;
    char chunk[64];
    const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0)
        return errno == EINTR || errno == EAGAIN;
    if (got == 0)
        return 0;
    for (ssize_t i = 0; i < got; ++i) {
        if (chunk[i] == '\n') {
            if (overlong)
                Say("refused too-long\n");
            else
                Handle(timer, line, length);
            length = 0;
            overlong = 0;
        } else if (length < sizeof line) {
            line[length++] = chunk[i];
        } else {
            overlong = 1;
        }
    }
    return 1;
}

int main(int argc, char** argv)
{
    (void)argv;
    // Nothing comes in but the pipe: no descriptor the starter forgot, no arguments.
    close_range(STDERR_FILENO + 1, ~0U, 0);
    signal(SIGPIPE, SIG_IGN);
    if (argc != 1 || !FollowParent() || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return 1;
    // The environment names at most the system bus, and only where the kernel has not marked
    // this process secure; a socket only (an address that starts a program is never taken).
    // Nothing of it is left for the libraries.
    static char address[kMaxAddress];
    const char* named = secure_getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (!named || strncmp(named, "unix:", 5) != 0 || strlen(named) >= sizeof address)
        named = kSystemBus;
    snprintf(address, sizeof address, "%s", named);
    if (clearenv() != 0)
        return 1;

    if (!HoldsWakeAlarm()) {
        Say("unavailable EPERM\n");
        return 2;
    }
    // Decided before the timer exists: a caller refused here never holds one, even for a moment.
    if (getuid() != 0) {
        const int allowed = PolkitAllows(address);
        if (allowed != 1) {
            Say(allowed == 0 ? "unavailable not-authorized\n" : "unavailable no-authority\n");
            return 2;
        }
    }
    const int timer = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
    if (timer < 0) {
        Say("unavailable %s\n", strerrorname_np(errno));
        return 2;
    }
    if (!DropPrivileges())
        return 1;
    Say("ready\n");
    for (;;) {
        struct pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {timer, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (watched[1].revents & POLLIN)
            TimerExpired(timer);
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!ReadCommands(timer))
                return 0;
        }
    }
}
