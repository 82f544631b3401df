// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace quarvel {

// Full path of the running executable ("/opt/Quarvel/Quarvel"); empty when the OS cannot tell.
QString ExecutablePath();

} // namespace quarvel
