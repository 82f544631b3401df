// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a program's child by its command name through /proc, for tests that watch a helper
// process the program starts.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace quarvel {

// The live (not zombie) child of `parent` whose command name is `name`; 0 when there is none.
inline qint64 ChildNamed(qint64 parent, const QByteArray& name)
{
    const QByteArray command = '(' + name + ')';
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (text.contains(command) && fields.size() > 1 && fields[0] != "Z" &&
            fields[1].toLongLong() == parent)
            return pid.toLongLong();
    }
    return 0;
}

} // namespace quarvel
