// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripting/ScriptingBus.h"

#include <QDBusMetaType>

namespace quarvel::ScriptingBus {

// Registers both each entry type and its list, so that List's answer can be marshalled as arrays
// of these structures; the registration has to happen before the first such answer is sent or
// read.
void RegisterTypes()
{
    qDBusRegisterMetaType<AlarmEntry>();
    qDBusRegisterMetaType<QList<AlarmEntry>>();
    qDBusRegisterMetaType<BrokenEntry>();
    qDBusRegisterMetaType<QList<BrokenEntry>>();
}

// Fields go out in the order id, fields, which gives the signature (ia{sv}); the reading operator
// below must take them in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const AlarmEntry& entry)
{
    argument.beginStructure();
    argument << entry.id << entry.fields;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, AlarmEntry& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.fields;
    argument.endStructure();
    return argument;
}

// The same pattern for (is): id first, then the text, matched by the reading operator below.
QDBusArgument& operator<<(QDBusArgument& argument, const BrokenEntry& entry)
{
    argument.beginStructure();
    argument << entry.id << entry.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BrokenEntry& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.text;
    argument.endStructure();
    return argument;
}

} // namespace quarvel::ScriptingBus
