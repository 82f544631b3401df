// SPDX-License-Identifier: GPL-3.0-or-later
// The walk of a folder tree: real folders and links in a temporary folder, loops among them.
#include "base/FolderWalk.h"

#include "Watchdog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quarvel {
namespace {

class FolderWalkTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("root"));

    void Folder(const QString& path) { ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + path)); }
    // A link at `path` (below the root) to `target`, as `ln -s` would make it.
    void Link(const char* target, const char* path)
    {
        ASSERT_TRUE(
            QFile::link(QLatin1String(target), root + QLatin1Char('/') + QLatin1String(path)))
            << path;
    }
    // The paths below the root that the walk gave, in its order; it must end within seconds.
    QStringList Walked()
    {
        QStringList paths;
        const Watchdog watchdog("the folder walk", 20);
        WalkFolders(root, [&](const QFileInfo& folder) {
            paths << QDir(root).relativeFilePath(folder.filePath());
        });
        return paths;
    }
};

TEST_F(FolderWalkTest, LinksThatLoopEndTheWalkAndEachFolderComesOnce)
{
    for (const char* path : {"Gold/Images", "Dark", "Paper"})
        Folder(QLatin1String(path));
    Link("..", "Gold/up");
    Link("../..", "Gold/Images/top");
    Link(".", "Dark/self");
    Link("../Paper", "Dark/toPaper");
    Link("../Dark", "Paper/toDark");
    QStringList paths = Walked();
    EXPECT_EQ(paths.indexOf(QStringLiteral("Gold/Images")),
              paths.indexOf(QStringLiteral("Gold")) + 1)
        << "a folder's own folders come right after it";
    paths.sort();
    // Each folder under its own name, however many links lead to it.
    EXPECT_EQ(paths, QStringList({QStringLiteral("Dark"), QStringLiteral("Gold"),
                                  QStringLiteral("Gold/Images"), QStringLiteral("Paper")}));
}

TEST_F(FolderWalkTest, ALinkLeadsOutOfTheTreeAndFilesAreNoFolders)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere/Mine/Images"))));
    Folder(QStringLiteral("Aqua"));
    Link("../elsewhere/Mine", "Mine");
    Link("../elsewhere/Mine", "Again");
    Link("nowhere", "Broken");
    QFile file(root + QStringLiteral("/Aqua/skin.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Link("Aqua/skin.ini", "file");
    QStringList paths = Walked();
    paths.sort();
    // One of the two links to the same folder is walked, the other is that folder again.
    ASSERT_EQ(paths.size(), 3) << paths.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(paths[0], QStringLiteral("Aqua"));
    EXPECT_TRUE(paths[2].endsWith(QStringLiteral("/Images"))) << paths[2].toStdString();
}

TEST_F(FolderWalkTest, TheWalkGoesAFixedNumberOfLevelsDown)
{
    QString deep;
    for (int level = 1; level <= kMaxFolderDepth + 5; ++level)
        deep += QStringLiteral("%1/").arg(level % 10);
    Folder(deep);
    const QStringList paths = Walked();
    ASSERT_EQ(paths.size(), kMaxFolderDepth);
    EXPECT_EQ(paths.last().count(QLatin1Char('/')), kMaxFolderDepth - 1);

    root = dir.filePath(QStringLiteral("missing"));
    EXPECT_TRUE(Walked().isEmpty());
}

} // namespace
} // namespace quarvel
