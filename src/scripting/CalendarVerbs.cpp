// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripting/CalendarVerbs.h"

#include "alarms/AlarmFields.h"
#include "ical/CalendarTransfer.h"
#include "platform/Clock.h"
#include "scripting/CommandLine.h"
#include "scripting/ScriptingBus.h"

#include <QDBusArgument>

namespace quarvel::CalendarVerbs {
namespace {

constexpr int kCallTimeoutMs = 10000;

QDBusMessage Ask(QDBusConnection& bus, const QDBusMessage& call)
{
    return bus.call(call, QDBus::Block, kCallTimeoutMs);
}

// A call the running copy could not answer: the import stops there.
struct Failed
{
    QDBusMessage reply;
};

} // namespace

int Export(const QString& file, QDBusConnection bus, const Clock& /*clock*/, QTextStream& out,
           QTextStream& err)
{
    // Written by the running copy from its alarms as stored, to the fraction of a second that
    // List's times leave out, so that the file imports back to the same alarms.
    const QDBusMessage reply = Ask(bus, CommandLine::Call("Export"));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return CommandLine::ErrorCode(reply, err);
    const QByteArray calendar = reply.arguments().value(0).toString().toUtf8();
    if (const std::optional<QString> wrong = CalendarTransfer::WriteCalendar(file, calendar)) {
        err << *wrong << u'\n';
        return CommandLine::kFailed;
    }
    out << QStringLiteral("Будильников записано: %1\n").arg(calendar.count("\nBEGIN:VEVENT\r\n"));
    return CommandLine::BrokenInList(reply, err);
}

int Import(const QString& file, QDBusConnection bus, const Clock& clock, QTextStream& out,
           QTextStream& err)
{
    const auto read = CalendarTransfer::ReadFile(file, clock.Now());
    if (const auto* wrong = std::get_if<QString>(&read)) {
        err << *wrong << u'\n';
        return CommandLine::kFailed;
    }
    // The alarms there already, so that the same file twice adds nothing the second time.
    const QDBusMessage listed = Ask(bus, CommandLine::Call("List"));
    if (listed.type() != QDBusMessage::ReplyMessage)
        return CommandLine::ErrorCode(listed, err);
    QList<ScriptingBus::AlarmEntry> entries;
    listed.arguments().value(0).value<QDBusArgument>() >> entries;
    std::vector<AlarmRecord> present;
    for (const ScriptingBus::AlarmEntry& entry : entries)
        present.push_back(AlarmFields::FromMap(entry.id, entry.fields));
    // The running copy adds each alarm through its D-Bus Add (Restore for its own alarms), the
    // same checked add as the menu's.
    const auto add = [&](const QVariantMap& fields, bool restore) -> std::variant<int, QString> {
        const QDBusMessage reply =
            Ask(bus, CommandLine::Call(restore ? "Restore" : "Add", {fields}));
        if (reply.type() == QDBusMessage::ReplyMessage)
            return reply.arguments().value(0).toInt();
        if (reply.errorName() != QLatin1String(ScriptingBus::kRefused))
            throw Failed{reply};
        return reply.errorMessage();
    };
    CalendarTransfer::Report report;
    try {
        report = CalendarTransfer::AddAll(std::get<ImportResult>(read), present, add);
    } catch (const Failed& failed) {
        return CommandLine::ErrorCode(failed.reply, err);
    }
    for (const CalendarTransfer::Added& added : report.added) {
        out << QStringLiteral("Добавлен будильник %1: %2\n")
                   .arg(added.id)
                   .arg(CommandLine::Printable(added.caption));
        for (const QString& action : added.disarmed)
            out << CommandLine::Printable(action) << u'\n';
    }
    for (const CalendarTransfer::Refused& refused : report.refused)
        err << QStringLiteral("Не добавлен «%1»: %2\n")
                   .arg(CommandLine::Printable(refused.caption),
                        CommandLine::Printable(refused.reason));
    for (const QString& skipped : report.skipped)
        out << QStringLiteral("Пропущено: %1\n").arg(CommandLine::Printable(skipped));
    return report.refused.empty() ? CommandLine::kDone : CommandLine::kRefused;
}

} // namespace quarvel::CalendarVerbs
