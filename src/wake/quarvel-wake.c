// quarvel-wake: holds one timer on CLOCK_REALTIME_ALARM for Кварвел, so that a sleeping computer
// wakes up for an alarm. Making such a timer needs CAP_WAKE_ALARM, which this small program gets
// as a file capability; the alarm clock itself runs without any privilege.
//
// Because it runs with a privilege it trusts nothing: it takes no arguments and no environment,
// opens no file, starts no program and reads only its standard input, one short line at a time
// into a fixed buffer. After making the timer it gives up every other capability (it keeps
// CAP_WAKE_ALARM alone: the kernel asks for it at every arming) and forbids itself new privileges.
//
// Protocol, one line each way:
//   in:  "<seconds>"  arm at that second of the wall clock (since 1970, 1 to 11 digits)
//        "none"       nothing armed
//   out: "ready"                    the timer exists; commands are taken from now on
//        "unavailable <reason>"     no timer can be made (EPERM: no capability); then it exits 2
//        "armed <seconds>", "disarmed", "fired <seconds>"
//        "refused <reason>"         a malformed line; the timer stays as it was
// It ends when its standard input closes (exit 0) and when its parent dies (SIGKILL).
#define _GNU_SOURCE
#include <errno.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

enum
{
    kMaxLine = 16,   // the longest line taken: 11 digits or "none", with room to spare
    kMaxDigits = 11, // up to the year 5138
};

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

// Keeps CAP_WAKE_ALARM alone (the kernel asks for it again whenever the timer is armed) and
// forbids new privileges; run by root, this sheds everything else root has.
static int DropPrivileges(void)
{
    struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3];
    memset(data, 0, sizeof data);
    const unsigned bit = CAP_TO_MASK(CAP_WAKE_ALARM);
    data[CAP_TO_INDEX(CAP_WAKE_ALARM)].permitted = bit;
    data[CAP_TO_INDEX(CAP_WAKE_ALARM)].effective = bit;
    return syscall(SYS_capset, &header, data) == 0 && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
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
    if (argc != 1 || !FollowParent())
        return 1;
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
