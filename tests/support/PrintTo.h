// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lets GoogleTest print Qt values readably in failure messages.
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <ostream>

// GoogleTest finds PrintTo through argument-dependent lookup, so these overloads sit in Qt's
// namespace, which is empty when Qt is built without one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"' << b.toStdString() << '"';
}
// {"a", "b"} prints as (a, b).
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '(' << l.join(QStringLiteral(", ")).toStdString() << ')';
}
// QSize(640, 480) prints as 640x480.
inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << s.width() << 'x' << s.height();
}
QT_END_NAMESPACE
