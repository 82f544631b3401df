#include "scripting/ScriptingBus.h"

#include <QDBusMetaType>

namespace quarvel::ScriptingBus {

void RegisterTypes()
{
    qDBusRegisterMetaType<AlarmEntry>();
    qDBusRegisterMetaType<QList<AlarmEntry>>();
}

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

} // namespace quarvel::ScriptingBus
