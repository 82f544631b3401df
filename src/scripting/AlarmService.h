// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QVariantList>

#include <functional>
#include <optional>

namespace quarvel {

class AlarmEngine;
struct AlarmRecord;

// What the scripting interface reaches beyond the engine: the windows, wired by start-up.
struct ScriptingHost
{
    // The alarm the notification window shows: nothing while it is hidden, 0 while it shows
    // several alarms or a test.
    std::function<std::optional<int>()> windowAlarm;
    // The window's snooze menu with `minutes`, and its OK.
    std::function<void(int minutes)> snooze;
    std::function<void()> dismiss;
    std::function<void()> stopSound;
    std::function<void()> showMainWindow;
    std::function<void(bool on)> setGlobalSwitch;
    // The alarm the editor has open: nothing while it is closed, 0 for a new one.
    std::function<std::optional<int>()> editedAlarm;
};

// The alarms on the session bus (example.quarvel.Quarvel.Alarms, described in
// assets/dbus/example.quarvel.Quarvel.Alarms.xml). Every change goes through the engine's own
// operations and the editor's rules, so it is stored, checked and shown as the windows' changes
// are. Nothing here waits on the bus: a call is answered once the bus has named its sender's user,
// and only a caller of this program's own user is served.
class AlarmService final : public QDBusVirtualObject
{
    Q_OBJECT
public:
    AlarmService(AlarmEngine& alarms, ScriptingHost host, QObject* parent = nullptr);
    ~AlarmService() override;

    // Serves the object on `bus` and asks for the name, without waiting for the answer; false
    // when the object cannot be served there. The name goes with the service. When the name is
    // not given (another program holds it), the object is taken off the bus again, sends no
    // signal, and NameRefused tells why.
    bool Publish(QDBusConnection bus);

    // Tells of every alarm the engine raises (the signal AlarmRaised) before its handler, set
    // before this, acts on it. The engine's handler must not change after this.
    void WatchAlarmEvent();

    QString introspect(const QString& path) const override;
signals:
    // The text for the user when the bus did not give the program its name.
    void NameRefused(const QString& text);

public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void NameAnswered(const QDBusPendingCall& answer);
    void AlarmRaised(const AlarmRecord& rec);
    void AskSenderUid(const QDBusMessage& call);
    void Answer(const QDBusMessage& call, bool sameUser);
    // The call's output arguments; throws Refused or the engine's errors.
    QVariantList Run(const QDBusMessage& call);
    void EmitSignal(const char* name, const QVariantList& arguments = {});

    QVariantList List();
    QVariantList Export();
    int Add(const QVariantMap& fields);
    int Restore(const QVariantMap& fields);
    // org.freedesktop.DBus.Properties on the interface's one property, EnAlarms.
    QVariantList Properties(const QDBusMessage& call);
    // PropertiesChanged when the global switch has turned since last told.
    void TellSwitch();
    void Change(int id, const QVariantMap& fields);
    void Remove(int id);
    void SetEnabled(int id, bool enabled);
    QVariantList NextDue();
    void Snooze(uint minutes);
    // Refuses a change of alarm `id` when it does not exist or the editor has it open.
    void CheckChangeable(int id) const;
    int OpenWindowAlarm() const;

    AlarmEngine& m_alarms;
    ScriptingHost m_host;
    std::optional<QDBusConnection> m_bus;
    bool m_switchOn = true; // as last told to the bus
};

} // namespace quarvel
