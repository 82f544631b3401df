// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>

#include <signal.h>
#include <sys/prctl.h>

namespace quarvel {

// Lets `p`, once started, end with the test program even when that is killed (a timeout):
// nothing the test started stays behind.
inline void EndsWithTheTest(QProcess& p)
{
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

} // namespace quarvel
