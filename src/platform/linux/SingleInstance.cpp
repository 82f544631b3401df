// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvel {
namespace {

// Makes `path` with mode 0700 when missing, and takes it only when it is a real folder (no link)
// of this user's that no one else may enter: in a folder others can write to, a file put there
// first by someone else would lock this user out, or, unreadable, let a second copy in.
bool IsOwnFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st = {};
    return ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// An existing folder of this user's that no one else may write to: a runtime folder as it
// should be. One of another user's (su keeps the caller's variable) is no place for this lock.
bool IsOwnRuntimeFolder(const QString& path)
{
    struct stat st = {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

} // namespace

QString SingleInstance::DefaultFolder()
{
    return DefaultFolder(QStringLiteral("/run/user/%1").arg(::geteuid()));
}

QString SingleInstance::DefaultFolder(const QString& userRuntime)
{
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        IsOwnRuntimeFolder(runtime))
        return runtime;
    if (IsOwnRuntimeFolder(userRuntime))
        return userRuntime;
    const QString inTemp = QDir::tempPath() + QStringLiteral("/quarvel-%1").arg(::geteuid());
    if (IsOwnFolder(inTemp))
        return inTemp;
    // Someone else holds that name: the cache folder in the home is this user's alone.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString inCache = cache + QStringLiteral("/Quarvel");
    if (!cache.isEmpty() && QDir().mkpath(cache) && IsOwnFolder(inCache))
        return inCache;
    return {};
}

SingleInstance::SingleInstance(const QString& folder, const QString& name)
    : m_path(folder.isEmpty() ? QString() : QDir(folder).filePath(name))
{
}

SingleInstance::~SingleInstance()
{
    // The lock is deliberately kept until the process ends: closing here would let a second
    // copy in while this one is still tearing down its windows.
}

bool SingleInstance::TryAcquire()
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true; // no place for the lock: run rather than refuse to start
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

} // namespace quarvel
