// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/FolderWalk.h"

#include <QDir>
#include <QFile>

#include <set>
#include <utility>

#include <sys/stat.h>

namespace quarvel {
namespace {

class FolderWalk final
{
public:
    FolderWalk(const QString& root, const std::function<void(const QFileInfo&)>& found)
        : m_inside(QFileInfo(root).canonicalFilePath() + QLatin1Char('/')), m_found(found)
    {
    }

    // Takes `folder` as visited; false when it was already, or is no folder.
    bool Enter(const QString& folder)
    {
        struct stat status = {};
        if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return false;
        return m_seen.insert({status.st_dev, status.st_ino}).second;
    }

    void Below(const QString& folder, int depth)
    {
        if (depth > kMaxFolderDepth)
            return;
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
        for (const QFileInfo& entry : entries) {
            if (LeadsBackIn(entry) || !Enter(entry.filePath()))
                continue;
            m_found(entry);
            Below(entry.filePath(), depth + 1);
        }
    }

private:
    // A link to a folder of the tree itself: that folder is met under its own name.
    bool LeadsBackIn(const QFileInfo& entry) const
    {
        return entry.isSymLink() &&
               (entry.canonicalFilePath() + QLatin1Char('/')).startsWith(m_inside);
    }

    QString m_inside;
    const std::function<void(const QFileInfo&)>& m_found;
    std::set<std::pair<dev_t, ino_t>> m_seen;
};

} // namespace

void WalkFolders(const QString& root, const std::function<void(const QFileInfo& folder)>& found)
{
    FolderWalk walk(root, found);
    if (walk.Enter(root))
        walk.Below(root, 1);
}

} // namespace quarvel
