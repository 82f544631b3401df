// SPDX-License-Identifier: GPL-3.0-or-later
// An alarm file as text with the section names, the alarms' numbers, left out: what a round trip
// through a calendar keeps.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QIODevice>
#include <QString>

namespace quarvel {

inline QByteArray WithoutNumbers(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "unreadable";
    QByteArrayList lines = file.readAll().split('\n');
    for (QByteArray& line : lines)
        if (line.startsWith('['))
            line = "[]";
    return lines.join('\n');
}

} // namespace quarvel
