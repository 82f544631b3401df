// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripting/CommandLine.h"

#include "scripting/ScriptingBus.h"
#include "scripting/CalendarVerbs.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

#include <unistd.h>

namespace quarvel::CommandLine {
namespace {

using namespace ScriptingBus;

constexpr int kCallTimeoutMs = 10000;

// UTF-8.
const char kHelp[] =

    "Использование: quarvel [--show | КОМАНДА]\n"
    "Без команды запускает Кварвел; если он уже запущен, показывает его главное окно.\n"
    "  --show                 то же, но и новый Кварвел сразу открывает главное окно\n"
    "                         (так его запускает меню приложений)\n"
    "Команды обращаются к запущенной программе:\n"
    "  --list                 все будильники: номер, время, тип, вкл/выкл, сообщение\n"
    "  --next                 ближайший будильник: номер и время\n"
    "  --add ВРЕМЯ [ПОВТОР] [--message ТЕКСТ] [--sound ФАЙЛ]\n"
    "                         новый будильник; ВРЕМЯ — ЧЧ:ММ или ГГГГ-ММ-ДД ЧЧ:ММ;\n"
    "                         выводит номер нового будильника. ПОВТОР — одно из:\n"
    "      --once             один раз (так и без повтора)\n"
    "      --hourly МИНУТА    раз в час в МИНУТУ (0–59); ВРЕМЯ не нужно\n"
    "      --daily ДНИ        в отмеченные дни: семь знаков 0 или 1, с понедельника\n"
    "      --weekly ДЕНЬ      раз в неделю: 1 — понедельник … 7 — воскресенье\n"
    "      --monthly ЧИСЛО    раз в месяц в это число (1–31)\n"
    "      --annualy ДД.ММ    раз в год\n"
    "      --regular МИНУТЫ   каждые МИНУТЫ минут; ВРЕМЯ не нужно\n"
    "  --remove НОМЕР         удалить будильник\n"
    "  --enable НОМЕР         включить будильник\n"
    "  --disable НОМЕР        выключить будильник\n"
    "  --snooze МИНУТЫ        отложить будильник в открытом окне\n"
    "  --stop                 остановить звук будильника\n"
    "  --export ФАЙЛ.ics      записать все будильники в файл iCalendar\n"
    "  --import ФАЙЛ.ics      добавить будильники из файла iCalendar; пропущенное\n"
    "                         перечисляется с причиной\n"
    "  --help                 эта справка\n"
    "Коды выхода: 0 — выполнено, 1 — Кварвел не запущен, 2 — неверная команда,\n"
    "3 — программа отказала (причина выводится), 4 — программа не смогла выполнить,\n"
    "5 — имя Кварвела на шине сеанса занято программой другого пользователя.\n";

const QString kNotRunningText =
    QStringLiteral("Кварвел не запущен: команда обращается к запущенной программе.");

// A command line that cannot be run: its complaint.
struct Usage
{
    QString text;
};

[[noreturn]] void Wrong(const QString& text)
{
    throw Usage{text};
}

int Number(const QString& option, const QString& value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok)
        Wrong(QStringLiteral("%1: нужно целое число, а не «%2».").arg(option, value));
    return number;
}

// Monday first, as the user reads a week, into the file's Sunday-first form.
QString WeeksOf(const QString& days)
{
    static const QRegularExpression kDays(QStringLiteral("^[01]{7}$"));
    if (!kDays.match(days).hasMatch())
        Wrong(QStringLiteral("--daily: нужны семь знаков 0 или 1, с понедельника, а не «%1».")
                  .arg(days));
    return days.right(1) + days.left(6);
}

// The fields of --add from its options.
QVariantMap AddFields(const QStringList& args)
{
    QVariantMap fields{{QStringLiteral("Type"), QStringLiteral("Once")}};
    std::optional<QString> when;
    bool needsTime = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& option = args[i];
        if (!option.startsWith(QLatin1String("--"))) {
            if (when)
                Wrong(QStringLiteral("Лишний аргумент «%1».").arg(option));
            when = option;
            continue;
        }
        if (option == QLatin1String("--once"))
            continue;
        if (i + 1 >= args.size())
            Wrong(QStringLiteral("%1: не хватает значения.").arg(option));
        const QString value = args[++i];
        const auto type = [&](const char* name) {
            fields.insert(QStringLiteral("Type"), QLatin1String(name));
        };
        if (option == QLatin1String("--hourly")) {
            type("Hourly");
            fields.insert(QStringLiteral("Min"), Number(option, value));
            needsTime = false;
        } else if (option == QLatin1String("--regular")) {
            type("Regular");
            fields.insert(QStringLiteral("Min"), Number(option, value));
            needsTime = false;
        } else if (option == QLatin1String("--daily")) {
            type("Daily");
            fields.insert(QStringLiteral("Weeks"), WeeksOf(value));
        } else if (option == QLatin1String("--weekly")) {
            type("Weekly");
            fields.insert(QStringLiteral("Week"), Number(option, value) % 7 + 1);
        } else if (option == QLatin1String("--monthly")) {
            type("Monthly");
            fields.insert(QStringLiteral("DayOfMonth"), Number(option, value));
        } else if (option == QLatin1String("--annualy")) {
            type("Annualy");
            const QStringList parts = value.split(QLatin1Char('.'));
            if (parts.size() != 2)
                Wrong(
                    QStringLiteral("--annualy: нужен день и месяц, ДД.ММ, а не «%1».").arg(value));
            fields.insert(QStringLiteral("Day"), Number(option, parts[0]));
            fields.insert(QStringLiteral("Month"), Number(option, parts[1]));
        } else if (option == QLatin1String("--message")) {
            fields.insert(QStringLiteral("Message"), value);
        } else if (option == QLatin1String("--sound")) {
            fields.insert(QStringLiteral("SoundEn"), true);
            fields.insert(QStringLiteral("SoundFile"), QFileInfo(value).absoluteFilePath());
        } else {
            Wrong(QStringLiteral("Неизвестный параметр «%1».").arg(option));
        }
    }
    if (when)
        fields.insert(QStringLiteral("DateTime"),
                      QString(*when).replace(QLatin1Char(' '), QLatin1Char('T')));
    else if (needsTime)
        Wrong(QStringLiteral("--add: укажите время, например quarvel --add 07:30."));
    return fields;
}

// The running copy's own connection (its unique name) once Run has checked whose it is. The calls
// go to it rather than to the well-known name, which another program may take meanwhile.
QString& Peer()
{
    static QString peer;
    return peer;
}

QDBusMessage BusCall(const char* method, const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QLatin1String(method));
    call << name;
    return call;
}

// Finds the copy that holds the program's name and makes it the verbs' peer, only when it runs as
// this user: anyone on the session bus may take the name first. The exit code.
int ReachOwnCopy(QDBusConnection& bus, QTextStream& err)
{
    Peer().clear();
    const QDBusMessage owner =
        bus.call(BusCall("GetNameOwner", QLatin1String(kService)), QDBus::Block, kCallTimeoutMs);
    if (owner.type() != QDBusMessage::ReplyMessage)
        return ErrorCode(owner, err);
    const QString unique = owner.arguments().value(0).toString();
    const QDBusMessage user =
        bus.call(BusCall("GetConnectionUnixUser", unique), QDBus::Block, kCallTimeoutMs);
    if (user.type() != QDBusMessage::ReplyMessage)
        return ErrorCode(user, err);
    if (user.arguments().value(0).toUInt() != ::getuid()) {
        err << QStringLiteral("Имя %1 на шине сеанса занято программой другого пользователя: "
                              "команда ей не передана.\n")
                   .arg(QLatin1String(kService));
        return kStranger;
    }
    Peer() = unique;
    return kDone;
}

} // namespace

QDBusMessage Call(const char* method, const QVariantList& arguments)
{
    const QString destination = Peer().isEmpty() ? QLatin1String(kService) : Peer();
    QDBusMessage call = QDBusMessage::createMethodCall(
        destination, QLatin1String(kPath), QLatin1String(kInterface), QLatin1String(method));
    call.setArguments(arguments);
    call.setAutoStartService(false);
    return call;
}

namespace {

QString OneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

int PrintList(const QDBusMessage& reply, QTextStream& out, QTextStream& err)
{
    QList<AlarmEntry> entries;
    reply.arguments().value(0).value<QDBusArgument>() >> entries;
    for (const AlarmEntry& entry : entries) {
        const QVariantMap& f = entry.fields;
        out << entry.id << '\t' << Printable(f.value(QStringLiteral("DateTime")).toString()) << '\t'
            << Printable(f.value(QStringLiteral("Type")).toString()) << '\t'
            << (f.value(QStringLiteral("Enabled")).toBool() ? "вкл" : "выкл") << '\t'
            << Printable(OneLine(f.value(QStringLiteral("Message")).toString())) << '\n';
    }
    return BrokenInList(reply, err);
}

int PrintNext(const QDBusMessage& reply, QTextStream& out, QTextStream& /*err*/)
{
    const int id = reply.arguments().value(0).toInt();
    if (id == 0)
        out << "Ни один будильник не ожидается.\n";
    else
        out << id << '\t' << Printable(reply.arguments().value(1).toString()) << '\n';
    return kDone;
}

struct Request
{
    QDBusMessage call;
    // What a successful answer prints; the exit code.
    int (*print)(const QDBusMessage& reply, QTextStream& out, QTextStream& err) = nullptr;
};

// The one value a verb takes.
QString ValueOf(const QStringList& args, const QString& verb)
{
    if (args.size() != 2)
        Wrong(QStringLiteral("%1: нужно одно значение.").arg(verb));
    return args[1];
}

struct FileVerb
{
    int (*run)(const QString& file, QDBusConnection bus, const Clock& clock, QTextStream& out,
               QTextStream& err);
    QString file;
};

// --export FILE or --import FILE.
std::optional<FileVerb> CalendarVerb(const QStringList& args)
{
    const QString verb = args.value(0);
    if (verb == QLatin1String("--export"))
        return FileVerb{CalendarVerbs::Export, ValueOf(args, verb)};
    if (verb == QLatin1String("--import"))
        return FileVerb{CalendarVerbs::Import, ValueOf(args, verb)};
    return std::nullopt;
}

Request RequestOf(const QStringList& args)
{
    const QString verb = args.value(0);
    const auto bare = [&] {
        if (args.size() != 1)
            Wrong(QStringLiteral("%1 не принимает аргументов.").arg(verb));
    };
    if (verb == QLatin1String("--list")) {
        bare();
        return {Call("List"), PrintList};
    }
    if (verb == QLatin1String("--next")) {
        bare();
        return {Call("NextDue"), PrintNext};
    }
    if (verb == QLatin1String("--add"))
        return {Call("Add", {AddFields(args.mid(1))}),
                [](const QDBusMessage& reply, QTextStream& out, QTextStream& /*err*/) {
                    out << reply.arguments().value(0).toInt() << '\n';
                    return kDone;
                }};
    if (verb == QLatin1String("--remove"))
        return {Call("Remove", {Number(verb, ValueOf(args, verb))})};
    if (verb == QLatin1String("--enable") || verb == QLatin1String("--disable"))
        return {Call("SetEnabled",
                     {Number(verb, ValueOf(args, verb)), verb == QLatin1String("--enable")})};
    if (verb == QLatin1String("--snooze")) {
        const int minutes = Number(verb, ValueOf(args, verb));
        if (minutes < 1)
            Wrong(QStringLiteral("--snooze: нужно число минут больше нуля."));
        return {Call("Snooze", {static_cast<uint>(minutes)})};
    }
    if (verb == QLatin1String("--stop")) {
        bare();
        return {Call("StopSound")};
    }
    Wrong(QStringLiteral("Неизвестная команда «%1».").arg(verb));
}

int Outcome(const QDBusMessage& reply, const Request& request, QTextStream& out, QTextStream& err)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return ErrorCode(reply, err);
    return request.print != nullptr ? request.print(reply, out, err) : kDone;
}

// Where an escape sequence starting at `text[at]` (ESC) ends, one past its last character.
qsizetype EscapeEnd(const QString& text, qsizetype at)
{
    const qsizetype n = text.size();
    qsizetype i = at + 1;
    if (i >= n)
        return n;
    const char16_t kind = text[i].unicode();
    const auto in = [&](qsizetype k, char16_t low, char16_t high) {
        return k < n && text[k].unicode() >= low && text[k].unicode() <= high;
    };
    if (kind == u'[') { // CSI: parameters, intermediates, one final byte
        ++i;
        while (in(i, 0x30, 0x3F))
            ++i;
        while (in(i, 0x20, 0x2F))
            ++i;
        return in(i, 0x40, 0x7E) ? i + 1 : i;
    }
    if (kind == u']' || kind == u'P' || kind == u'X' || kind == u'^' || kind == u'_') {
        // A string (OSC, DCS, SOS, PM, APC) up to BEL or the string terminator.
        for (++i; i < n; ++i) {
            const char16_t c = text[i].unicode();
            if (c == 0x07 || c == 0x9C)
                return i + 1;
            if (c == 0x1B)
                return i + 1 < n && text[i + 1] == u'\\' ? i + 2 : i + 1;
        }
        return n;
    }
    while (in(i, 0x20, 0x2F))
        ++i;
    return in(i, 0x30, 0x7E) ? i + 1 : i;
}

} // namespace

QString Printable(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        if (c == 0x1B) {
            i = EscapeEnd(text, i);
            continue;
        }
        ++i;
        if ((c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7F && c <= 0x9F))
            continue;
        shown += QChar(c);
    }
    return shown;
}

int ErrorCode(const QDBusMessage& reply, QTextStream& err)
{
    const QString name = reply.errorName();
    if (name == QLatin1String(ScriptingBus::kRefused)) {
        err << Printable(reply.errorMessage()) << '\n';
        return kRefused;
    }
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
        err << kNotRunningText << '\n';
        return kNotRunning;
    }
    err << "Кварвел не смог выполнить команду: " << Printable(reply.errorMessage()) << '\n';
    return kFailed;
}

int BrokenInList(const QDBusMessage& reply, QTextStream& err)
{
    QList<ScriptingBus::BrokenEntry> broken;
    // An older copy answers List without its second part.
    if (reply.arguments().size() > 1)
        reply.arguments().value(1).value<QDBusArgument>() >> broken;
    for (const ScriptingBus::BrokenEntry& entry : broken)
        err << Printable(OneLine(entry.text)) << '\n';
    return broken.isEmpty() ? kDone : kFailed;
}

bool HasVerb(const QStringList& arguments)
{
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1String("--")))
            return true;
    return false;
}

int Run(const QStringList& arguments, const QDBusConnection& bus, const Clock& clock,
        QTextStream& out, QTextStream& err)
{
    if (arguments.value(0) == QLatin1String("--help")) {
        out << QString::fromUtf8(kHelp);
        return kDone;
    }
    std::optional<FileVerb> verb;
    try {
        verb = CalendarVerb(arguments);
        if (!verb)
            RequestOf(arguments); // the command line is checked before the bus is asked
    } catch (const Usage& usage) {
        err << usage.text << '\n' << "Справка: quarvel --help\n";
        return kUsage;
    }
    if (!bus.isConnected()) {
        err << kNotRunningText << '\n';
        return kNotRunning;
    }
    RegisterTypes();
    QDBusConnection connection = bus;
    if (const int code = ReachOwnCopy(connection, err); code != kDone)
        return code;
    if (verb)
        return verb->run(verb->file, connection, clock, out, err);
    // Made again now that the calls go to the copy found.
    const Request request = RequestOf(arguments);
    return Outcome(connection.call(request.call, QDBus::Block, kCallTimeoutMs), request, out, err);
}

int Main(int argc, char* argv[], const Clock& clock)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code =
        Run(QCoreApplication::arguments().mid(1), QDBusConnection::sessionBus(), clock, out, err);
    out.flush();
    err.flush();
    return code;
}

} // namespace quarvel::CommandLine
