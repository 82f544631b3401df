// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace quarvel {

// A named lock that marks the one running copy. The OS releases it when the process ends,
// however it ends, so a crashed copy never blocks the next start.
class SingleInstance final
{
public:
    // Folder of the lock file, the same for every copy of this user's whatever its environment:
    // $XDG_RUNTIME_DIR when it is this user's own, else the user's runtime folder
    // /run/user/<uid> when that is (the session's variable names it, so a copy started without
    // the variable, from su or cron, still finds the running one), else a folder of this user's
    // alone (mode 0700) in the temporary folder, or in the cache folder when another user holds
    // that name; empty when there is none.
    static QString DefaultFolder();
    // The same with `userRuntime` in place of /run/user/<uid>.
    static QString DefaultFolder(const QString& userRuntime);

    // No folder means no lock: TryAcquire then always succeeds.
    SingleInstance(const QString& folder, const QString& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock without waiting; false when another process holds it.
    bool TryAcquire();

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace quarvel
