// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripting/AlarmService.h"

#include "alarms/AlarmEngine.h"
#include "base/ErrorReport.h"
#include "alarms/AlarmFields.h"
#include "ical/ICalendar.h"
#include "scripting/ScriptingBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>

#include <unistd.h>

#include <algorithm>

namespace quarvel {
namespace {

using namespace ScriptingBus;

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kSwitchProperty = QStringLiteral("EnAlarms");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
constexpr uint kDoNotQueue = 4; // RequestName: fail rather than wait for the name
// RequestName's answers that give the name.
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;
// 1440 minutes is one day, the longest snooze Snooze accepts.
constexpr uint kMaxSnoozeMinutes = 1440;

// A call turned down with the text the user would be shown, under the error name `name`.
struct Refused
{
    QString text;
    // Refuse keeps this default error name. Properties throws with the standard D-Bus error names
    // instead.
    QString name = QLatin1String(kRefused);
};

// Answer catches this and turns it into an error reply carrying the text and name.
[[noreturn]] void Refuse(const QString& text)
{
    throw Refused{text};
}

QString CloseEditorText()
{
    return QStringLiteral("Пожалуйста, закройте окно установки будильника.");
}

// The <interface> element of the description in the source tree.
QString InterfaceXml()
{
    // The description is read from the program's Qt resources. If it cannot be opened, introspect
    // answers with an empty string.
    QFile file(QStringLiteral(":/dbus/example.quarvel.Quarvel.Alarms.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString xml = QString::fromUtf8(file.readAll());
    const qsizetype from = xml.indexOf(QLatin1String("<interface "));
    const QLatin1String end("</interface>");
    const qsizetype to = xml.indexOf(end);
    // Keeps only the first interface element, through the end of its closing tag. With "<interface
    // " at 10 and "</interface>" at 100, mid(10, 102) covers characters 10 to 111.
    return from < 0 || to < 0 ? QString() : xml.mid(from, to + end.size() - from) + u'\n';
}

template <typename T> T Argument(const QDBusMessage& call, int index)
{
    // An index past the end gives an invalid QVariant, which converts to T's default, such as 0
    // for int or false for bool.
    const QVariant value = call.arguments().value(index);
    // Compound D-Bus values such as a{sv} arrive as QDBusArgument and must be demarshalled with
    // qdbus_cast. Plain values convert directly.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<T>(value.value<QDBusArgument>());
    return value.value<T>();
}

// Values inside a{sv} arrive wrapped once more when the sender nests variants.
QVariantMap Fields(const QDBusMessage& call, int index)
{
    QVariantMap fields = Argument<QVariantMap>(call, index);
    // Unwraps a single level, which is enough for a sender that nests one extra variant.
    for (QVariant& value : fields)
        if (value.typeId() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
    return fields;
}

} // namespace

AlarmService::AlarmService(AlarmEngine& alarms, ScriptingHost host, QObject* parent)
    : QDBusVirtualObject(parent), m_alarms(alarms), m_host(std::move(host))
{
    RegisterTypes();
    // m_switchOn holds the switch state last reported on the bus, so TellSwitch signals only when
    // the state actually differs.
    m_switchOn = m_alarms.GlobalSwitchOn();
    // Each schedule change sends AlarmsChanged and then checks the switch. The two run in separate
    // Guarded calls.
    connect(&m_alarms, &AlarmEngine::ScheduleChanged, this, [this] {
        Guarded([this] { EmitSignal("AlarmsChanged"); });
        Guarded([this] { TellSwitch(); });
    });
}

AlarmService::~AlarmService()
{
    // No bus means Publish never registered the object or NameAnswered gave the name up, so there
    // is nothing to undo.
    if (!m_bus)
        return;
    m_bus->unregisterObject(QLatin1String(kPath));
    // Not waited for: the bus takes the name back when the program's connection closes anyway.
    QDBusMessage release = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                          QStringLiteral("ReleaseName"));
    release << QLatin1String(kService);
    m_bus->send(release);
}

// Returns true as soon as the object is registered, before the bus has answered the name request.
// A refusal arrives later through NameRefused. The object is registered first so that calls
// arriving once the name is granted find it.
bool AlarmService::Publish(QDBusConnection bus)
{
    if (!bus.isConnected() ||
        !bus.registerVirtualObject(QLatin1String(kPath), this, QDBusConnection::SingleNode))
        return false;
    m_bus = bus;
    QDBusMessage request = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                          QStringLiteral("RequestName"));
    request << QLatin1String(kService) << kDoNotQueue;
    // The watcher is parented to this service, so it is destroyed with it. Once answered, it
    // removes itself with deleteLater.
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(request), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                Guarded([&] { NameAnswered(*answered); });
            });
    return true;
}

void AlarmService::NameAnswered(const QDBusPendingCall& answer)
{
    // Any other answer gives up the name: an error, or 3 (the name exists), which is what another
    // owner produces under do-not-queue.
    const QDBusPendingReply<uint> reply = answer;
    if (!reply.isError() && (reply.value() == kPrimaryOwner || reply.value() == kAlreadyOwner))
        return;
    if (!m_bus)
        return;
    // Scripts would reach the program holding the name, not this one: nothing here may look as
    // if it answered for it.
    m_bus->unregisterObject(QLatin1String(kPath));
    // With m_bus reset, EmitSignal, TellSwitch, AskSenderUid, Answer and the destructor all do
    // nothing from now on.
    m_bus.reset();
    const QString consequence =
        QStringLiteral("команды вида quarvel --list и сценарии не дойдут до этого Кварвела.");
    if (reply.isError())
        emit NameRefused(QStringLiteral("Кварвел не получил имя %1 на шине сеанса (%2): ")
                             .arg(QLatin1String(kService), reply.error().message()) +
                         consequence);
    else
        emit NameRefused(QStringLiteral("Имя %1 на шине сеанса уже занято другой программой: ")
                             .arg(QLatin1String(kService)) +
                         consequence);
}

void AlarmService::WatchAlarmEvent()
{
    // Wraps the handler that was already set. The D-Bus signal goes out first, then the earlier
    // handler runs. Calling this twice would emit each alarm twice.
    m_alarms.OnAlarm = [this, handler = std::move(m_alarms.OnAlarm)](AlarmEngine& sender,
                                                                     const AlarmRecord& rec) {
        AlarmRaised(rec);
        if (handler)
            handler(sender, rec);
    };
}

void AlarmService::AlarmRaised(const AlarmRecord& rec)
{
    // The message is taken from ToMap, so scripts see the same value that List reports for it. The
    // third argument tells whether the alarm was missed.
    EmitSignal("AlarmRaised",
               {rec.id, AlarmFields::ToMap(rec).value(QStringLiteral("Message")), rec.Missed});
}

QString AlarmService::introspect(const QString& /*path*/) const
{
    // Returns the same description whatever the path, since the object is registered as a single
    // node.
    return InterfaceXml();
}

// Returning false leaves the message to Qt. A call with no interface is accepted and dispatched by
// member name alone in Run.
bool AlarmService::handleMessage(const QDBusMessage& message, const QDBusConnection& /*bus*/)
{
    // Introspection and the bus's other standard interfaces are Qt's.
    if (message.type() != QDBusMessage::MethodCallMessage ||
        (!message.interface().isEmpty() && message.interface() != QLatin1String(kInterface) &&
         message.interface() != kProperties))
        return false;
    // Possibly on the bus's own thread: the work is done on this object's.
    QMetaObject::invokeMethod(
        this, [this, message] { Guarded([&] { AskSenderUid(message); }); }, Qt::QueuedConnection);
    // True claims the message. Its reply, if any, is sent later from Answer.
    return true;
}

// No call runs until the bus daemon has told which Unix user owns the sender's connection.
void AlarmService::AskSenderUid(const QDBusMessage& call)
{
    if (!m_bus)
        return;
    QDBusMessage ask = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                      QStringLiteral("GetConnectionUnixUser"));
    // call.service() is the sender's unique connection name.
    ask << call.service();
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, call](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                const QDBusPendingReply<uint> uid = *answered;
                // A failed lookup counts the same as a different user, so the call is denied.
                Guarded([&] { Answer(call, !uid.isError() && uid.value() == ::getuid()); });
            });
}

void AlarmService::Answer(const QDBusMessage& call, bool sameUser)
{
    QDBusMessage reply;
    if (!sameUser) {
        reply =
            call.createErrorReply(QDBusError::AccessDenied,
                                  QStringLiteral("Кварвел отвечает только своему пользователю."));
    } else {
        try {
            // Run's list becomes the reply's arguments. An empty list gives a reply with no
            // arguments.
            reply = call.createReply(Run(call));
        } catch (const Refused& refused) {
            reply = call.createErrorReply(refused.name, refused.text);
        } catch (...) {
            // The script is told; the desktop is not, since nobody there asked.
            reply = call.createErrorReply(QLatin1String(kFailed), CurrentErrorText());
        }
    }
    // The reply is built even when the caller asked for none, but it is only sent when wanted. The
    // bus may also have been dropped while the uid lookup was pending.
    if (call.isReplyRequired() && m_bus)
        m_bus->send(reply);
}

QVariantList AlarmService::Run(const QDBusMessage& call)
{
    // Every other call must match the member and the signature exactly. For example, Remove with
    // "u" instead of "i" is refused, not converted.
    if (call.interface() == kProperties)
        return Properties(call);
    const QString method = call.member();
    const QString signature = call.signature();
    const auto is = [&](const char* name, const char* wanted) {
        return method == QLatin1String(name) && signature == QLatin1String(wanted);
    };
    if (is("List", ""))
        return List();
    if (is("Export", ""))
        return Export();
    if (is("Add", "a{sv}"))
        return {Add(Fields(call, 0))};
    if (is("Restore", "a{sv}"))
        return {Restore(Fields(call, 0))};
    if (is("Change", "ia{sv}")) {
        Change(Argument<int>(call, 0), Fields(call, 1));
        return {};
    }
    if (is("Remove", "i")) {
        Remove(Argument<int>(call, 0));
        return {};
    }
    if (is("SetEnabled", "ib")) {
        SetEnabled(Argument<int>(call, 0), Argument<bool>(call, 1));
        return {};
    }
    if (is("NextDue", ""))
        return NextDue();
    if (is("Snooze", "u")) {
        Snooze(Argument<uint>(call, 0));
        return {};
    }
    // OpenWindowAlarm refuses when no alarm window is open. The id it returns is not used here.
    if (is("Dismiss", "")) {
        OpenWindowAlarm();
        m_host.dismiss();
        return {};
    }
    if (is("StopSound", "")) {
        m_host.stopSound();
        return {};
    }
    if (is("ShowMainWindow", "")) {
        m_host.showMainWindow();
        return {};
    }
    if (is("SetGlobalSwitch", "b")) {
        m_host.setGlobalSwitch(Argument<bool>(call, 0));
        return {};
    }
    // Refuse throws, so the function never falls off its end.
    Refuse(QStringLiteral("Нет метода %1 с аргументами «%2».").arg(method, signature));
}

void AlarmService::EmitSignal(const char* name, const QVariantList& arguments)
{
    if (!m_bus)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(kPath), QLatin1String(kInterface), QLatin1String(name));
    signal.setArguments(arguments);
    m_bus->send(signal);
}

QVariantList AlarmService::List()
{
    // A section that cannot be read costs only itself, and is told to the script, not the desktop.
    const AllRecords all = m_alarms.Store().ReadAll();
    QList<AlarmEntry> entries;
    for (const AlarmRecord& rec : all.records)
        entries.append({rec.id, AlarmFields::ToMap(rec)});
    QList<BrokenEntry> broken;
    for (const BrokenRecord& b : all.broken)
        broken.append({b.id, m_alarms.Store().BrokenText(b)});
    // Two out arguments: the entries as id plus fields, and the broken entries.
    return {QVariant::fromValue(entries), QVariant::fromValue(broken)};
}

QVariantList AlarmService::Export()
{
    const AllRecords all = m_alarms.Store().ReadAll();
    QList<BrokenEntry> broken;
    for (const BrokenRecord& b : all.broken)
        broken.append({b.id, m_alarms.Store().BrokenText(b)});
    return {QString::fromUtf8(ExportAlarms(all.records, m_alarms.Now())),
            QVariant::fromValue(broken)};
}

int AlarmService::Add(const QVariantMap& fields)
{
    // AddChecked yields either the new alarm's id or the refusal text, which is thrown as is.
    const std::variant<int, QString> added = AlarmFields::AddChecked(m_alarms, fields);
    if (const auto* refusal = std::get_if<QString>(&added))
        Refuse(*refusal);
    return std::get<int>(added);
}

int AlarmService::Restore(const QVariantMap& fields)
{
    const std::variant<int, QString> added = AlarmFields::AddRestored(m_alarms, fields);
    if (const auto* refusal = std::get_if<QString>(&added))
        Refuse(*refusal);
    return std::get<int>(added);
}

QVariantList AlarmService::Properties(const QDBusMessage& call)
{
    const QString method = call.member();
    const QString signature = call.signature();
    // For Get, GetAll and Set, the first argument is the interface name.
    const QString interface = Argument<QString>(call, 0);
    if (!(method == QLatin1String("Get") && signature == QLatin1String("ss")) &&
        !(method == QLatin1String("GetAll") && signature == QLatin1String("s")) &&
        !(method == QLatin1String("Set") && signature == QLatin1String("ssv")))
        throw Refused{QStringLiteral("Нет метода %1 с аргументами «%2».").arg(method, signature),
                      QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")};
    if (interface != QLatin1String(kInterface))
        throw Refused{QStringLiteral("Нет интерфейса %1.").arg(interface),
                      QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface")};
    const bool on = m_alarms.GlobalSwitchOn();
    if (method == QLatin1String("GetAll"))
        return {QVariantMap{{kSwitchProperty, on}}};
    const QString property = Argument<QString>(call, 1);
    if (property != kSwitchProperty)
        throw Refused{QStringLiteral("Нет свойства %1.").arg(property),
                      QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty")};
    if (method == QLatin1String("Get"))
        return {QVariant::fromValue(QDBusVariant(on))};
    const QVariant value = Argument<QDBusVariant>(call, 2).variant();
    // Set with anything but a boolean is refused, even an integer 1.
    if (value.typeId() != QMetaType::Bool)
        throw Refused{QStringLiteral("Свойство %1 — логическое значение (b).").arg(property),
                      QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")};
    m_host.setGlobalSwitch(value.toBool());
    // Signals at once. Because TellSwitch compares against m_switchOn, a later ScheduleChanged
    // does not signal the same state a second time.
    TellSwitch();
    return {};
}

void AlarmService::TellSwitch()
{
    const bool on = m_alarms.GlobalSwitchOn();
    if (on == m_switchOn || !m_bus)
        return;
    m_switchOn = on;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kPath), kProperties,
                                                     QStringLiteral("PropertiesChanged"));
    // PropertiesChanged takes the interface, the changed values and an empty list of invalidated
    // names.
    signal << QLatin1String(kInterface) << QVariantMap{{kSwitchProperty, on}} << QStringList();
    m_bus->send(signal);
}

void AlarmService::Change(int id, const QVariantMap& fields)
{
    CheckChangeable(id);
    const double now = m_alarms.Now();
    AlarmRecord rec = m_alarms.ReadAlarm(id);
    // Fields not named in the call keep the stored alarm's values.
    if (const std::optional<QString> wrong = AlarmFields::Apply(rec, fields, now))
        Refuse(*wrong);
    const auto outcome = AlarmFields::Complete(rec, m_alarms.RealNow());
    if (const auto* refusal = std::get_if<QString>(&outcome))
        Refuse(*refusal);
    AlarmRecord changed = std::get<AlarmRecord>(outcome);
    // The saved record keeps the id that was called, whatever Complete left in it.
    changed.id = id;
    m_alarms.SaveAlarm(changed);
}

void AlarmService::Remove(int id)
{
    CheckChangeable(id);
    m_alarms.DeleteAlarm(id);
}

void AlarmService::SetEnabled(int id, bool enabled)
{
    CheckChangeable(id);
    m_alarms.EnableAlarm(id, enabled);
}

QVariantList AlarmService::NextDue()
{
    // The earliest moment over the whole schedule. An alarm is reported below only if its own next
    // moment equals it.
    const std::optional<double> first = m_alarms.NextDueMoment();
    if (first) {
        for (const ScheduleEntry& entry : m_alarms.Schedule()) {
            // Entries that are not addressable are skipped. If only such entries hold the earliest
            // moment, the loop ends with no result.
            if (!entry.addressable || m_alarms.NextDueMoment([&](const ScheduleEntry& e) {
                    return e.id == entry.id;
                }) != first)
                continue;
            // The snooze time counts when it is set and either the alarm is disabled or the snooze
            // comes first. With DateTime 1000 and RDateTime 900, 900 is reported.
            const bool snooze =
                entry.RDateTime != 0 && (!entry.Enabled || entry.RDateTime < entry.DateTime);
            return {entry.id, AlarmFields::IsoText(snooze ? entry.RDateTime : entry.DateTime)};
        }
    }
    // Nothing due, or nothing addressable due, gives id 0 and an empty time text.
    return {0, QString()};
}

void AlarmService::Snooze(uint minutes)
{
    // A missing window is refused inside OpenWindowAlarm. An id of 0 is refused here. Both checks
    // come before the range check.
    if (OpenWindowAlarm() == 0)
        Refuse(QStringLiteral("Окно будильника показывает не один будильник: отложить нечего."));
    // 0 and 1441 are refused, while 1 and 1440 pass. The value therefore fits in an int for the
    // cast below.
    if (minutes < 1 || minutes > kMaxSnoozeMinutes)
        Refuse(QStringLiteral("Отложить можно на 1–%1 минут.").arg(kMaxSnoozeMinutes));
    m_host.snooze(static_cast<int>(minutes));
}

int AlarmService::OpenWindowAlarm() const
{
    const std::optional<int> shown = m_host.windowAlarm();
    if (!shown)
        Refuse(QStringLiteral("Окно будильника не открыто."));
    return *shown;
}

void AlarmService::CheckChangeable(int id) const
{
    const auto& schedule = m_alarms.Schedule();
    // Only addressable schedule entries count. An id not among them is refused as if no such alarm
    // existed.
    if (std::none_of(schedule.begin(), schedule.end(), [id](const ScheduleEntry& entry) {
            return entry.addressable && entry.id == id;
        }))
        Refuse(QStringLiteral("Будильника %1 нет.").arg(id));
    // An alarm that is open in the editor cannot be changed, removed or switched until the editor
    // closes.
    if (m_host.editedAlarm() == id)
        Refuse(CloseEditorText());
}

} // namespace quarvel
