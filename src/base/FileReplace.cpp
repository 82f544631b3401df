// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/FileReplace.h"

#include "base/Errors.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvel {

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray WriteBeside(const QString& target, const QByteArray& bytes, const QString& reported)
{
    const QFileInfo info(target);
    // A dot-named file in the target's own folder, so the later rename stays on one file system;
    // mkstemp fills the six Xs in place.
    QByteArray name = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                        info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw FileError(reported, ErrnoText(errno));
    // Any failure after creation closes and removes the half-written file before throwing.
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(name.constData());
        throw FileError(reported, ErrnoText(error));
    };
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        // A write may store fewer bytes than asked or be interrupted; the loop resumes from `done`
        // until all are written.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno);
        done += n;
    }
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(target).constData(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
        // The owner is copied where permitted; a failed fchown is ignored.
        [[maybe_unused]] const int owned = ::fchown(fd, st.st_uid, st.st_gid);
    } else {
        // The umask can only be read by setting it, so it is put straight back.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    if (::fsync(fd) != 0)
        fail(errno);
    ::close(fd);
    return name;
}

} // namespace quarvel
