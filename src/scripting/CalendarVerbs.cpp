// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripting/CalendarVerbs.h"

#include "alarms/AlarmFields.h"
#include "ical/CalendarTransfer.h"
#include "platform/Clock.h"
#include "scripting/CommandLine.h"
#include "scripting/ScriptingBus.h"

#include <QDBusArgument>
#include <QFile>

namespace quarvel::CalendarVerbs {
namespace {

constexpr int kCallTimeoutMs = 10000;
// The file name that stands for standard output or input.
constexpr char kStandardStream[] = "-";

QDBusMessage Ask(QDBusConnection& bus, const QDBusMessage& call)
{
    return bus.call(call, QDBus::Block, kCallTimeoutMs);
}

// The system's reasons a file cannot be read or written that Qt's Russian texts leave in English,
// and theirs in Russian.
const struct
{
    const char* english;
    const char* russian;
} kSystemReasons[] = {
    {"Operation not permitted", "Операция не разрешена"},
    {"Read-only file system", "Файловая система доступна только для чтения"},
    {"Is a directory", "Это каталог"},
    {"Not a directory", "Часть пути — не каталог"},
    {"File name too long", "Слишком длинное имя файла"},
    {"Too many levels of symbolic links", "Слишком много уровней символьных ссылок"},
    {"Input/output error", "Ошибка ввода-вывода"},
    {"Disk quota exceeded", "Превышена дисковая квота"},
    {"No space left on device", "На устройстве не осталось места"},
    {"File too large", "Файл слишком велик"},
    {"Text file busy", "Файл занят"},
    {"No such device or address", "Нет такого устройства или адреса"},
    {"Device or resource busy", "Устройство или ресурс занято"},
};

// A reason from the file service, with the system's part in Russian where Qt left it in English.
QString InRussian(QString reason)
{
    for (const auto& known : kSystemReasons)
        if (reason.endsWith(QLatin1String(known.english)))
            return reason.chopped(qsizetype(qstrlen(known.english))) +
                   QString::fromUtf8(known.russian);
    return reason;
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
    const QString written =
        QStringLiteral("Будильников записано: %1\n").arg(calendar.count("\nBEGIN:VEVENT\r\n"));
    if (file == QLatin1String(kStandardStream)) {
        // The calendar alone goes to standard output, for the program it is piped to.
        out << QString::fromUtf8(calendar);
        out.flush();
        if (out.status() != QTextStream::Ok) {
            err << QStringLiteral("Не удалось записать календарь в стандартный вывод.\n");
            return CommandLine::kRefused;
        }
        err << written;
    } else if (const std::optional<QString> wrong =
                   CalendarTransfer::WriteCalendar(file, calendar)) {
        err << InRussian(*wrong) << u'\n';
        return CommandLine::kRefused;
    } else {
        out << written;
    }
    return CommandLine::BrokenInList(reply, err);
}

namespace {

// The calendar in `file`, or standard input for "-", read and parsed; the reason it cannot be.
std::variant<ImportResult, QString> Read(const QString& file, double now)
{
    if (file != QLatin1String(kStandardStream))
        return CalendarTransfer::ReadFile(file, now);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return QStringLiteral("Не удалось прочитать стандартный ввод: %1").arg(in.errorString());
    // Never more than one byte past the limit: standard input may never end.
    QByteArray bytes;
    while (bytes.size() <= kMaxCalendarBytes) {
        const QByteArray chunk = in.read(kMaxCalendarBytes + 1 - bytes.size());
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    if (in.error() != QFileDevice::NoError)
        return QStringLiteral("Не удалось прочитать стандартный ввод: %1").arg(in.errorString());
    if (bytes.size() > kMaxCalendarBytes)
        return QStringLiteral("Стандартный ввод: %1").arg(TooLargeText());
    return ImportAlarms(bytes, now);
}

} // namespace

int Import(const QString& file, QDBusConnection bus, const Clock& clock, QTextStream& out,
           QTextStream& err)
{
    int addedCount = 0;
    // Every import ends saying how many came, whatever stopped it.
    const auto done = [&](int code) {
        out << QStringLiteral("Добавлено: %1\n").arg(addedCount);
        return code;
    };
    const auto read = Read(file, clock.Now());
    if (const auto* wrong = std::get_if<QString>(&read)) {
        err << InRussian(*wrong) << u'\n';
        return done(CommandLine::kRefused);
    }
    const ImportResult& result = std::get<ImportResult>(read);
    const QString name = file == QLatin1String(kStandardStream) ? QStringLiteral("Стандартный ввод")
                                                                : QStringLiteral("«%1»").arg(file);
    if (result.alarms.empty() && result.skipped == QStringList{NotCalendarText()}) {
        err << CommandLine::Printable(name) << QStringLiteral(": ") << NotCalendarText() << u'\n';
        return done(CommandLine::kRefused);
    }
    // The alarms there already, so that the same file twice adds nothing the second time.
    const QDBusMessage listed = Ask(bus, CommandLine::Call("List"));
    if (listed.type() != QDBusMessage::ReplyMessage)
        return done(CommandLine::ErrorCode(listed, err));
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
        if (reply.type() == QDBusMessage::ReplyMessage) {
            ++addedCount;
            return reply.arguments().value(0).toInt();
        }
        if (reply.errorName() != QLatin1String(ScriptingBus::kRefused))
            throw Failed{reply};
        return reply.errorMessage();
    };
    CalendarTransfer::Report report;
    try {
        report = CalendarTransfer::AddAll(result, present, add);
    } catch (const Failed& failed) {
        return done(CommandLine::ErrorCode(failed.reply, err));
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
    return done(report.refused.empty() ? CommandLine::kDone : CommandLine::kRefused);
}

} // namespace quarvel::CalendarVerbs
