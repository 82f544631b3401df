// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QVariantMap>

// The names of the scripting interface on the session bus, shared by the running program and
// the quarvel command's verbs. The interface itself:
// assets/dbus/example.quarvel.Quarvel.Alarms.xml.
namespace quarvel::ScriptingBus {

inline constexpr const char* kService = "example.quarvel.Quarvel";
inline constexpr const char* kPath = "/example/quarvel/Alarms";
inline constexpr const char* kInterface = "example.quarvel.Quarvel.Alarms";
// A call the program turned down; its message is the text the user would be shown.
inline constexpr const char* kRefused = "example.quarvel.Quarvel.Error.Refused";
// A call that failed on the program's side (a file that cannot be written, ...).
inline constexpr const char* kFailed = "example.quarvel.Quarvel.Error.Failed";

// One element of List's answer: (ia{sv}).
struct AlarmEntry
{
    int id = 0;
    QVariantMap fields;
};

// One element of List's second answer, the alarms that could not be read: (is), the alarm's id
// and the text that says which section of which file and why.
struct BrokenEntry
{
    int id = 0;
    QString text;
};

// Makes AlarmEntry, BrokenEntry and their lists known to Qt's D-Bus marshalling; once per process.
void RegisterTypes();

QDBusArgument& operator<<(QDBusArgument& argument, const AlarmEntry& entry);
const QDBusArgument& operator>>(const QDBusArgument& argument, AlarmEntry& entry);
QDBusArgument& operator<<(QDBusArgument& argument, const BrokenEntry& entry);
const QDBusArgument& operator>>(const QDBusArgument& argument, BrokenEntry& entry);

} // namespace quarvel::ScriptingBus

Q_DECLARE_METATYPE(quarvel::ScriptingBus::AlarmEntry)
Q_DECLARE_METATYPE(quarvel::ScriptingBus::BrokenEntry)
