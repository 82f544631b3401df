// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileInfo>
#include <QString>

#include <functional>

namespace quarvel {

// How many levels below its root a folder walk goes at most.
constexpr int kMaxFolderDepth = 32;

// Calls `found` for every folder below `root`, depth first: each folder, then the folders below
// it; siblings in the order the file system gives them. A link to a folder of the tree itself
// adds nothing (that folder comes under its own name); a link out of the tree is followed. Each
// folder (by device and inode) is visited once and nothing deeper than kMaxFolderDepth levels,
// so links that loop end the walk. A missing root gives nothing.
void WalkFolders(const QString& root, const std::function<void(const QFileInfo& folder)>& found);

} // namespace quarvel
