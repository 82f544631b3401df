// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProgramPath.h"

#include <QFileInfo>

namespace quarvel {

QString ExecutablePath()
{
    // /proc/self/exe names the binary even when it was started through a link or a relative path.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace quarvel
