#include "scripting/CalendarVerbs.h"

#include "ical/ICalendar.h"
#include "platform/Clock.h"
#include "scripting/AlarmFields.h"
#include "scripting/CommandLine.h"
#include "scripting/ScriptingBus.h"

#include <QDBusArgument>
#include <QFile>
#include <QSaveFile>

namespace quarvel::CalendarVerbs {
namespace {

constexpr int kCallTimeoutMs = 10000;

QDBusMessage Ask(QDBusConnection& bus, const QDBusMessage& call)
{
    return bus.call(call, QDBus::Block, kCallTimeoutMs);
}

QString OneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

int Export(const QString& file, QDBusConnection bus, const Clock& clock, QTextStream& out,
           QTextStream& err)
{
    const QDBusMessage reply = Ask(bus, CommandLine::Call("List"));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return CommandLine::ErrorCode(reply, err);
    QList<ScriptingBus::AlarmEntry> entries;
    reply.arguments().value(0).value<QDBusArgument>() >> entries;
    std::vector<TAlRecord> alarms;
    for (const ScriptingBus::AlarmEntry& entry : entries)
        alarms.push_back(AlarmFields::FromMap(entry.id, entry.fields));
    QSaveFile ics(file);
    if (!ics.open(QIODevice::WriteOnly) || ics.write(ExportAlarms(alarms, clock.Now())) < 0 ||
        !ics.commit()) {
        err << QStringLiteral("Не удалось записать файл «%1»: %2\n").arg(file, ics.errorString());
        return CommandLine::kFailed;
    }
    out << QStringLiteral("Будильников записано: %1\n").arg(alarms.size());
    return CommandLine::kDone;
}

int Import(const QString& file, QDBusConnection bus, const Clock& clock, QTextStream& out,
           QTextStream& err)
{
    QFile ics(file);
    if (!ics.open(QIODevice::ReadOnly)) {
        err << QStringLiteral("Не удалось прочитать файл «%1»: %2\n").arg(file, ics.errorString());
        return CommandLine::kFailed;
    }
    const ImportResult result = ImportAlarms(ics.readAll(), clock.Now());
    int code = CommandLine::kDone;
    for (const TAlRecord& rec : result.alarms) {
        QVariantMap fields = AlarmFields::ToMap(rec);
        fields.remove(QStringLiteral("RDateTime")); // a snooze is the running copy's own
        const QDBusMessage reply = Ask(bus, CommandLine::Call("Add", {fields}));
        const QString caption = CommandLine::Printable(OneLine(rec.Message));
        if (reply.type() == QDBusMessage::ReplyMessage) {
            out << QStringLiteral("Добавлен будильник %1: %2\n")
                       .arg(reply.arguments().value(0).toInt())
                       .arg(caption);
            continue;
        }
        if (reply.errorName() != QLatin1String(ScriptingBus::kRefused))
            return CommandLine::ErrorCode(reply, err);
        err << QStringLiteral("Не добавлен «%1»: %2\n")
                   .arg(caption, CommandLine::Printable(reply.errorMessage()));
        code = CommandLine::kRefused;
    }
    for (const QString& skipped : result.skipped)
        out << QStringLiteral("Пропущено: %1\n").arg(CommandLine::Printable(skipped));
    return code;
}

} // namespace quarvel::CalendarVerbs
