// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripting/CommandLine.h"

#include "scripting/ScriptingBus.h"
#include "scripting/CalendarVerbs.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace quarvel::CommandLine {
namespace {

using namespace ScriptingBus;

// Every blocking bus call waits at most ten seconds. A copy that does not answer in time comes
// back as an error reply, which ErrorCode reports as a failure rather than leaving the command
// hanging.
constexpr int kCallTimeoutMs = 10000;

// UTF-8.
const char kHelp[] =

    "Использование: quarvel [--show | КОМАНДА]\n"
    "Без команды запускает Кварвел; если он уже запущен, показывает его главное окно.\n"
    "  --show                 то же, но и новый Кварвел сразу открывает главное окно\n"
    "                         (так его запускает меню приложений)\n"
    "Команды обращаются к запущенной программе:\n"
    "  --list [--json]        все будильники, по строке на каждый: номер, время, тип,\n"
    "                         вкл/выкл, сообщение через табуляцию (в тексте \\t, \\n и \\\\\n"
    "                         означают табуляцию, перевод строки и обратную косую черту);\n"
    "                         с --json — один документ JSON с полями будильников\n"
    "  --next [--json]        ближайший будильник: номер и время\n"
    "  --add [ВРЕМЯ] [ПОВТОР] [--message ТЕКСТ] [--sound ФАЙЛ]\n"
    "                         новый будильник; ВРЕМЯ — ЧЧ:ММ или \"ГГГГ-ММ-ДД ЧЧ:ММ\";\n"
    "                         выводит номер нового будильника. ПОВТОР — одно из:\n"
    "      --once             один раз (так и без повтора)\n"
    "      --hourly МИНУТА    раз в час в МИНУТУ (0–59); без ВРЕМЕНИ\n"
    "      --daily ДНИ        в отмеченные дни: семь знаков 0 или 1, с понедельника\n"
    "      --weekly ДЕНЬ      раз в неделю: 1 — понедельник … 7 — воскресенье\n"
    "      --monthly ЧИСЛО    раз в месяц в это число (1–31)\n"
    "      --annually ДД.ММ   раз в год (можно и --annualy)\n"
    "      --regular МИНУТЫ   каждые МИНУТЫ минут (от 1), первый раз через МИНУТЫ\n"
    "                         после добавления; без ВРЕМЕНИ\n"
    "  --remove НОМЕР         удалить будильник\n"
    "  --enable НОМЕР         включить будильник\n"
    "  --disable НОМЕР        выключить будильник\n"
    "  --snooze МИНУТЫ        отложить будильник в открытом окне (1–1440)\n"
    "  --stop                 остановить звук будильника\n"
    "  --export ФАЙЛ.ics      записать все будильники в файл iCalendar; «-» —\n"
    "                         в стандартный вывод\n"
    "  --import ФАЙЛ.ics      добавить будильники из файла iCalendar («-» —\n"
    "                         из стандартного ввода); выводит «Добавлено: N»\n"
    "                         и пропущенное с причиной\n"
    "  -h, --help             эта справка\n"
    "  -v, --version          версия программы\n"
    "Коды выхода: 0 — выполнено, 1 — Кварвел не запущен, 2 — неверная команда,\n"
    "3 — не выполнено: программа отказала, файл не прочитан, не записан или не\n"
    "является календарём (причина выводится), 4 — программа не смогла выполнить,\n"
    "5 — имя Кварвела на шине сеанса занято программой другого пользователя.\n";

// Shared by ErrorCode, for the bus errors that mean no copy holds the name, and by Run, for a bus
// that cannot be reached at all; both then exit with kNotRunning.
const QString kNotRunningText =
    QStringLiteral("Кварвел не запущен: команда обращается к запущенной программе.");

// A command line that cannot be run: its complaint.
struct Usage
{
    // Printed to standard error by Run, followed by a pointer to --help; the command then exits
    // with kUsage.
    QString text;
};

// Every check of the command line throws rather than returns, so Run catches all of them in one
// place and control never comes back to the caller.
[[noreturn]] void Wrong(const QString& text)
{
    throw Usage{text};
}

// The verbs, each alone on a command line, and the options that go with some of them.
const char* const kVerbs[] = {"list",    "next",   "add",  "remove", "enable",
                              "disable", "snooze", "stop", "export", "import"};
// Both spellings of the yearly repeat are options of their own. AddFields counts them as two
// repeats, so giving both is refused like any other pair.
const char* const kRepeats[] = {"once",    "hourly",   "daily",   "weekly",
                                "monthly", "annually", "annualy", "regular"};
// The options that take no value, but -h and -v.
const char* const kFlags[] = {"list", "next", "add", "stop", "json", "once"};
// Which verb an option belongs to.
const struct
{
    // An option may stand in several rows; json belongs to both list and next. VerbOf gathers
    // every row of an option to name all its verbs in the complaint.
    const char* option;
    const char* verb;
} kOwners[] = {
    {"json", "list"},   {"json", "next"},   {"once", "add"},    {"hourly", "add"},
    {"daily", "add"},   {"weekly", "add"},  {"monthly", "add"}, {"annually", "add"},
    {"annualy", "add"}, {"regular", "add"}, {"message", "add"}, {"sound", "add"},
};

// Used only in messages: a one-letter name gets one dash and a longer one gets two, so "h" becomes
// "-h" and "json" becomes "--json".
QString Dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// Registers each name the parser knows. The value names only matter to Qt's own help, which is
// never shown, because --help prints kHelp instead.
void AddOptions(QCommandLineParser& parser)
{
    // An option with no value; several names in the list are aliases of one option.
    const auto flag = [&](const QStringList& names) {
        parser.addOption(QCommandLineOption(names));
    };
    // An option that takes one value, with an empty description.
    const auto valued = [&](const QString& name, const QString& value) {
        parser.addOption(QCommandLineOption(name, QString(), value));
    };
    flag({QStringLiteral("h"), QStringLiteral("help")});
    flag({QStringLiteral("v"), QStringLiteral("version")});
    for (const char* name : kFlags)
        flag({QLatin1String(name)});
    for (const char* name : {"remove", "enable", "disable"})
        valued(QLatin1String(name), QStringLiteral("НОМЕР"));
    for (const char* name : {"snooze", "hourly", "daily", "weekly", "monthly", "annually",
                             "annualy", "regular", "message", "sound", "export", "import"})
        valued(QLatin1String(name), QStringLiteral("ЗНАЧЕНИЕ"));
}

// Parses `arguments` into `parser`, or says what is wrong with them.
void Parse(QCommandLineParser& parser, const QStringList& arguments)
{
    // With this mode "-list" is read as "--list" rather than as the short options l, i, s and t,
    // so a single dash also works for the long names.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    AddOptions(parser);
    // QCommandLineParser takes the first element as the program name, so one is put in front of
    // the user's words.
    if (parser.parse(QStringList{QStringLiteral("quarvel")} + arguments))
        return;
    // The parser names an unknown option without its dashes. The complaint shows it in the form
    // the user typed it.
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().constFirst();
        // For example, "-foo" gives the name "foo"; the arguments hold no "--foo", so the
        // complaint says "-foo".
        const QString dashed = arguments.contains(QStringLiteral("--") + name)
                                   ? QStringLiteral("--") + name
                                   : QStringLiteral("-") + name;
        Wrong(QStringLiteral("Неизвестный параметр: %1").arg(dashed));
    }
    // The other ways a parse fails: a value joined to an option that takes none, and a value
    // option at the end with nothing after it.
    for (const QString& argument : arguments) {
        // Words after "--" are positional even if they start with a dash, so they are not checked
        // as options.
        if (argument == QLatin1String("--"))
            break;
        // "--json=1" gives "--json", and then 463 strips the dashes to "json".
        const QString name = argument.section(QLatin1Char('='), 0, 0);
        const QString bare = name.mid(name.startsWith(QLatin1String("--")) ? 2 : 1);
        const bool flag = bare == QLatin1String("h") || bare == QLatin1String("help") ||
                          bare == QLatin1String("v") || bare == QLatin1String("version") ||
                          std::any_of(std::begin(kFlags), std::end(kFlags), [&](const char* known) {
                              return bare == QLatin1String(known);
                          });
        // A name that differs from its argument had "=" in it. The dash test keeps a positional
        // word such as "a=b" out of the check.
        if (name != argument && name.startsWith(u'-') && flag)
            Wrong(QStringLiteral("Параметр %1 не принимает значения.").arg(name));
    }
    // No other fault was found, so the parse failed on a value option left last with nothing after
    // it. For example, "--remove" alone yields "--remove: не хватает значения."
    Wrong(QStringLiteral("%1: не хватает значения.").arg(arguments.value(arguments.size() - 1)));
}

// The one value of option `name`.
QString ValueOf(const QCommandLineParser& parser, const char* name)
{
    // Empty when the option is not given. VerbOf refuses repeats, so the value is never one of
    // several.
    return parser.value(QLatin1String(name));
}

// Refuses text that is not an integer as well as integers outside [low, high]. For example,
// "--snooze" with "0" and the range 1 to 1440 is refused, and the complaint quotes the range and
// the "0".
int Number(const QString& option, const QString& value, int low, int high)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < low || number > high)
        Wrong(QStringLiteral("%1: нужно целое число от %2 до %3, а не «%4».")
                  .arg(option)
                  .arg(low)
                  .arg(high)
                  .arg(value));
    return number;
}

// Without an upper bound, only toInt's own int range limits the number.
int Number(const QCommandLineParser& parser, const char* name, int low,
           int high = std::numeric_limits<int>::max())
{
    // The option's dashed name goes into any complaint.
    return Number(Dashed(QLatin1String(name)), ValueOf(parser, name), low, high);
}

// Monday first, as the user reads a week, into the file's Sunday-first form.
QString WeeksOf(const QString& days)
{
    // Static, so the pattern is compiled once. It requires exactly seven characters, each 0 or 1.
    static const QRegularExpression kDays(QStringLiteral("^[01]{7}$"));
    // A wrong length or any other character is refused, quoting the text as given.
    if (!kDays.match(days).hasMatch())
        Wrong(QStringLiteral("--daily: нужны семь знаков 0 или 1, с понедельника, а не «%1».")
                  .arg(days));
    // Seven zeros match the pattern but would never ring, so they are refused on their own.
    if (!days.contains(QLatin1Char('1')))
        Wrong(QStringLiteral("--daily: отметьте хотя бы один день."));
    // The last character, Sunday's, moves to the front. For example, "1111100" (Monday to Friday)
    // becomes "0" + "111110", which is "0111110".
    return days.right(1) + days.left(6);
}

// The largest interval of a regular alarm, in minutes: the alarm file's own limit.
constexpr int kRegularMax = 999999999;

// The fields of --add from its options; `when` is the time given, if any.
QVariantMap AddFields(const QCommandLineParser& parser, const std::optional<QString>& when)
{
    // Starts as Once, so --once and no repeat at all give the same fields.
    QVariantMap fields{{QStringLiteral("Type"), QStringLiteral("Once")}};
    QString repeat;
    // Each repeat name is tested, so a second one, even the other spelling of the yearly repeat,
    // is refused at once.
    for (const char* name : kRepeats)
        if (parser.isSet(QLatin1String(name))) {
            if (!repeat.isEmpty())
                Wrong(QStringLiteral("Повтор задаётся один: %1 и %2 вместе не даются.")
                          .arg(Dashed(repeat), Dashed(QLatin1String(name))));
            repeat = QLatin1String(name);
        }
    const auto type = [&](const char* name) {
        fields.insert(QStringLiteral("Type"), QLatin1String(name));
    };
    // Only hourly and regular alarms go without a time. Every other type refuses --add without
    // one, at 578.
    bool needsTime = true;
    // Both hourly and regular take their first ring from the minute value, so a given time is
    // refused with the reason for that repeat.
    if (repeat == QLatin1String("hourly") || repeat == QLatin1String("regular")) {
        if (when)
            Wrong(QStringLiteral("%1: ВРЕМЯ «%2» не указывается: %3.")
                      .arg(Dashed(repeat), *when,
                           repeat == QLatin1String("hourly")
                               ? QStringLiteral("будильник звонит каждый час в МИНУТУ")
                               : QStringLiteral("первый раз будильник звонит через МИНУТЫ "
                                                "после добавления")));
        needsTime = false;
    }
    if (repeat == QLatin1String("hourly")) {
        type("Hourly");
        fields.insert(QStringLiteral("Min"), Number(parser, "hourly", 0, 59));
    } else if (repeat == QLatin1String("regular")) {
        type("Regular");
        fields.insert(QStringLiteral("Min"), Number(parser, "regular", 1, kRegularMax));
    } else if (repeat == QLatin1String("daily")) {
        type("Daily");
        fields.insert(QStringLiteral("Weeks"), WeeksOf(ValueOf(parser, "daily")));
    } else if (repeat == QLatin1String("weekly")) {
        type("Weekly");
        // The user counts 1 for Monday to 7 for Sunday; n % 7 + 1 stores Sunday as 1. For example,
        // 1 becomes 2, 6 becomes 7 and 7 becomes 1.
        fields.insert(QStringLiteral("Week"), Number(parser, "weekly", 1, 7) % 7 + 1);
    } else if (repeat == QLatin1String("monthly")) {
        type("Monthly");
        fields.insert(QStringLiteral("DayOfMonth"), Number(parser, "monthly", 1, 31));
    } else if (repeat.startsWith(QLatin1String("annua"))) {
        type("Annualy");
        const QString option = Dashed(repeat);
        // Reads whichever spelling was given, since repeat holds that name.
        const QString value = parser.value(repeat);
        const QStringList parts = value.split(QLatin1Char('.'));
        if (parts.size() != 2)
            Wrong(QStringLiteral("%1: нужен день и месяц, ДД.ММ, а не «%2».").arg(option, value));
        // Day and month are each checked on their own first. A date such as 30.02 passes these
        // ranges and is refused only by the QDate test below.
        const int day = Number(option, parts[0], 1, 31);
        const int month = Number(option, parts[1], 1, 12);
        // A leap year, so that 29.02 is a date.
        if (!QDate(2000, month, day).isValid())
            Wrong(QStringLiteral("%1: даты «%2» не бывает.").arg(option, value));
        fields.insert(QStringLiteral("Day"), day);
        fields.insert(QStringLiteral("Month"), month);
    }
    if (parser.isSet(QStringLiteral("message")))
        fields.insert(QStringLiteral("Message"), ValueOf(parser, "message"));
    if (parser.isSet(QStringLiteral("sound"))) {
        // A sound file turns sound on. The path is made absolute here because the running copy is
        // another process with its own working directory.
        fields.insert(QStringLiteral("SoundEn"), true);
        fields.insert(QStringLiteral("SoundFile"),
                      QFileInfo(ValueOf(parser, "sound")).absoluteFilePath());
    }
    // The time text is not checked here; it goes to Add as given, with its space turned into "T",
    // so "ГГГГ-ММ-ДД ЧЧ:ММ" becomes "ГГГГ-ММ-ДДTЧЧ:ММ" and "07:30" stays as it is.
    if (when)
        fields.insert(QStringLiteral("DateTime"),
                      QString(*when).replace(QLatin1Char(' '), QLatin1Char('T')));
    else if (needsTime)
        Wrong(QStringLiteral("--add: укажите время, например quarvel --add 07:30."));
    return fields;
}

// The one verb of the command line, after the checks every verb shares: nothing twice, every
// option with its verb, no stray argument.
QString VerbOf(const QCommandLineParser& parser)
{
    // optionNames lists an option once for each time it was given, so a count above one means it
    // was repeated.
    const QStringList given = parser.optionNames();
    for (const QString& name : given)
        if (given.count(name) > 1)
            Wrong(QStringLiteral("Параметр %1 указан дважды.").arg(Dashed(name)));
    QString verb;
    // At most one verb may be set, and the first clash found is named in the complaint.
    for (const char* name : kVerbs)
        if (parser.isSet(QLatin1String(name))) {
            if (!verb.isEmpty())
                Wrong(QStringLiteral("Команды %1 и %2 не даются вместе.")
                          .arg(Dashed(verb), Dashed(QLatin1String(name))));
            verb = QLatin1String(name);
        }
    const QStringList positional = parser.positionalArguments();
    // Without a verb, a leftover word is most likely a command typed without dashes, such as
    // "quarvel list", and the complaint names it.
    if (verb.isEmpty()) {
        if (!positional.isEmpty())
            Wrong(QStringLiteral("Неизвестная команда «%1».").arg(positional.constFirst()));
        Wrong(QStringLiteral("Не указана команда, например quarvel --list."));
    }
    // For example, --json with --add is refused with "Параметр --json даётся только с --list или
    // --next."
    for (const auto& owner : kOwners) {
        const QString option = QLatin1String(owner.option);
        if (!parser.isSet(option))
            continue;
        QStringList verbs;
        for (const auto& other : kOwners)
            if (option == QLatin1String(other.option))
                verbs << Dashed(QLatin1String(other.verb));
        if (!verbs.contains(Dashed(verb)))
            Wrong(QStringLiteral("Параметр %1 даётся только с %2.")
                      .arg(Dashed(option), verbs.join(QStringLiteral(" или "))));
    }
    // Only --add takes a positional argument, its time, and it takes at most one.
    if (positional.size() > (verb == QLatin1String("add") ? 1 : 0))
        Wrong(QStringLiteral("Лишний аргумент «%1».").arg(positional.constLast()));
    return verb;
}

// The running copy's own connection (its unique name) once Run has checked whose it is. The calls
// go to it rather than to the well-known name, which another program may take meanwhile.
QString& Peer()
{
    // Empty until ReachOwnCopy sets it. While it is empty, Call addresses the well-known name.
    static QString peer;
    return peer;
}

// A call to the bus daemon itself with one string argument, a bus name.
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
    // Cleared first, so a lookup that fails never leaves a peer from an earlier run in place.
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
    // The owner's user id is compared with this process's own; a different user gets exit code
    // kStranger and no command is sent.
    if (user.arguments().value(0).toUInt() != ::getuid()) {
        err << QStringLiteral("Имя %1 на шине сеанса занято программой другого пользователя: "
                              "команда ей не передана.\n")
                   .arg(QLatin1String(kService));
        return kStranger;
    }
    // From here on, Call addresses this unique name, so a program that takes the well-known name
    // later is not reached.
    Peer() = unique;
    return kDone;
}

} // namespace

QDBusMessage Call(const char* method, const QVariantList& arguments)
{
    // The first RequestOf in Run runs before any peer is known, so its calls address the
    // well-known name; those calls are only built for their checks and are never sent.
    const QString destination = Peer().isEmpty() ? QLatin1String(kService) : Peer();
    QDBusMessage call = QDBusMessage::createMethodCall(
        destination, QLatin1String(kPath), QLatin1String(kInterface), QLatin1String(method));
    call.setArguments(arguments);
    // The bus does not start the program to answer, so a missing copy shows up as an error and
    // exit code kNotRunning rather than as a new start.
    call.setAutoStartService(false);
    return call;
}

namespace {

QString OneLine(QString text)
{
    // Keeps one broken entry's text on one line of standard error.
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// A JSON document on one line per value as QJsonDocument writes it, with the C1 controls, which
// JSON lets through raw, written as \u escapes too: no text may drive the terminal.
QString JsonText(const QJsonDocument& document)
{
    // The indented form, which QJsonDocument writes with C0 controls already escaped.
    const QString raw = QString::fromUtf8(document.toJson(QJsonDocument::Indented));
    QString text;
    text.reserve(raw.size());
    for (const QChar c : raw) {
        if (c.unicode() >= 0x7F && c.unicode() <= 0x9F)
            text += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

// Plain output is one line per alarm with tab-separated id, DateTime, Type, вкл or выкл, and
// Message, each escaped. JSON output also lists the unreadable entries. Either way, BrokenInList
// then writes those entries to standard error and picks the exit code.
int PrintList(const QDBusMessage& reply, bool json, QTextStream& out, QTextStream& err)
{
    QList<AlarmEntry> entries;
    reply.arguments().value(0).value<QDBusArgument>() >> entries;
    if (json) {
        QList<BrokenEntry> broken;
        // The reply may lack the second argument; then "broken" stays empty.
        if (reply.arguments().size() > 1)
            reply.arguments().value(1).value<QDBusArgument>() >> broken;
        QJsonArray alarms;
        for (const AlarmEntry& entry : entries) {
            // The id is inserted after the fields, so it replaces any field of that name.
            QJsonObject alarm = QJsonObject::fromVariantMap(entry.fields);
            alarm.insert(QStringLiteral("id"), entry.id);
            alarms.append(alarm);
        }
        QJsonArray unread;
        for (const BrokenEntry& entry : broken)
            unread.append(QJsonObject{{QStringLiteral("id"), entry.id},
                                      {QStringLiteral("text"), entry.text}});
        out << JsonText(QJsonDocument(
            QJsonObject{{QStringLiteral("alarms"), alarms}, {QStringLiteral("broken"), unread}}));
    } else {
        for (const AlarmEntry& entry : entries) {
            const QVariantMap& f = entry.fields;
            out << entry.id << '\t' << Escaped(f.value(QStringLiteral("DateTime")).toString())
                << '\t' << Escaped(f.value(QStringLiteral("Type")).toString()) << '\t'
                << (f.value(QStringLiteral("Enabled")).toBool() ? "вкл" : "выкл") << '\t'
                << Escaped(f.value(QStringLiteral("Message")).toString()) << '\n';
        }
    }
    return BrokenInList(reply, err);
}

int PrintNext(const QDBusMessage& reply, bool json, QTextStream& out)
{
    // An id of 0 means no alarm is due. JSON then gives null for both values, and plain output
    // says so in words.
    const int id = reply.arguments().value(0).toInt();
    const QString when = reply.arguments().value(1).toString();
    if (json)
        out << JsonText(QJsonDocument(
            QJsonObject{{QStringLiteral("id"), id == 0 ? QJsonValue() : QJsonValue(id)},
                        {QStringLiteral("DateTime"), id == 0 ? QJsonValue() : QJsonValue(when)}}));
    else if (id == 0)
        out << "Ни один будильник не ожидается.\n";
    else
        out << id << '\t' << Printable(when) << '\n';
    return kDone;
}

using Printer = std::function<int(const QDBusMessage& reply, QTextStream& out, QTextStream& err)>;

// One verb, checked: the call it makes and what its answer prints (the exit code), or a file
// verb.
struct Request
{
    // For a bus verb, call and print are set and file is null. For a file verb, file and path are
    // set and call stays empty.
    QDBusMessage call{};
    Printer print{};
    // When non-null, Run hands the whole command to this function, which makes its own calls.
    int (*file)(const QString& file, QDBusConnection bus, const Clock& clock, QTextStream& out,
                QTextStream& err) = nullptr;
    QString path{};
};

Request RequestOf(const QCommandLineParser& parser, const QString& verb)
{
    // Read for every verb; VerbOf has already refused --json anywhere but with list and next.
    const bool json = parser.isSet(QStringLiteral("json"));
    if (verb == QLatin1String("list"))
        return {Call("List"),
                [json](const QDBusMessage& reply, QTextStream& out, QTextStream& err) {
                    return PrintList(reply, json, out, err);
                }};
    if (verb == QLatin1String("next"))
        return {Call("NextDue"),
                [json](const QDBusMessage& reply, QTextStream& out, QTextStream& /*err*/) {
                    return PrintNext(reply, json, out);
                }};
    if (verb == QLatin1String("add")) {
        const QStringList positional = parser.positionalArguments();
        const std::optional<QString> when =
            positional.isEmpty() ? std::nullopt : std::optional<QString>(positional.constFirst());
        return {Call("Add", {AddFields(parser, when)}),
                [](const QDBusMessage& reply, QTextStream& out, QTextStream& /*err*/) {
                    out << reply.arguments().value(0).toInt() << '\n';
                    return kDone;
                }};
    }
    if (verb == QLatin1String("remove"))
        return {Call("Remove", {Number(parser, "remove", 1)})};
    if (verb == QLatin1String("enable") || verb == QLatin1String("disable"))
        return {Call("SetEnabled",
                     {Number(parser, qPrintable(verb), 1), verb == QLatin1String("enable")})};
    if (verb == QLatin1String("snooze"))
        return {Call("Snooze", {static_cast<uint>(Number(parser, "snooze", 1, 1440))})};
    if (verb == QLatin1String("stop"))
        return {Call("StopSound")};
    if (verb == QLatin1String("export"))
        return {{}, {}, CalendarVerbs::Export, ValueOf(parser, "export")};
    // The only verb left is import, since VerbOf returns one of kVerbs.
    return {{}, {}, CalendarVerbs::Import, ValueOf(parser, "import")};
}

int Outcome(const QDBusMessage& reply, const Request& request, QTextStream& out, QTextStream& err)
{
    // Any error reply is mapped to its exit code and message.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return ErrorCode(reply, err);
    // Verbs with no printer, such as remove and stop, print nothing on success.
    return request.print ? request.print(reply, out, err) : kDone;
}

// Qt's own options for a start, as a session manager or a user gives them: those that take a
// value, then the others.
const char* const kQtValueOptions[] = {"-platform",
                                       "-platformpluginpath",
                                       "-platformtheme",
                                       "-plugin",
                                       "-qwindowgeometry",
                                       "-geometry",
                                       "-qwindowicon",
                                       "-icon",
                                       "-qwindowtitle",
                                       "-title",
                                       "-session",
                                       "-display",
                                       "-name",
                                       "-style",
                                       "-stylesheet"};
// Qt options that take no value; HasVerb skips them so that they do not count as a command.
const char* const kQtFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
// The launcher's own options: a start with them is a start.
const QStringList kLauncherOptions = {};

// The dash and name of `argument` without a value joined to it with "=".
QString OptionName(const QString& argument)
{
    // For example, "-platform=x" gives "-platform", and an argument without "=" is returned whole.
    return argument.section(QLatin1Char('='), 0, 0);
}

// The D-Bus address of a socket file: every byte but a few escaped.
QString SocketAddress(const QString& path)
{
    // Letters, digits and the few marks tested below pass as they are; every other byte becomes
    // %XX, so a space becomes "%20".
    QString address = QStringLiteral("unix:path=");
    for (const char byte : QFile::encodeName(path)) {
        const auto c = static_cast<unsigned char>(byte);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' ||
            c == '*')
            address += QLatin1Char(static_cast<char>(c));
        else
            address += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return address;
}

bool IsSocket(const QString& path)
{
    struct stat st
    {
    };
    // stat follows symbolic links, so a link to a socket also counts. A path that does not exist
    // is simply not a socket.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Where an escape sequence starting at `text[at]` (ESC) ends, one past its last character.
qsizetype EscapeEnd(const QString& text, qsizetype at)
{
    // Lets Printable drop a whole escape sequence rather than only its ESC, so the sequence's
    // printable tail does not show.
    const qsizetype n = text.size();
    qsizetype i = at + 1;
    // A lone ESC at the end is consumed with nothing after it.
    if (i >= n)
        return n;
    const char16_t kind = text[i].unicode();
    const auto in = [&](qsizetype k, char16_t low, char16_t high) {
        return k < n && text[k].unicode() >= low && text[k].unicode() <= high;
    };
    // For example, ESC [ 3 1 m: the parameters "31" are skipped and the final "m" is included.
    if (kind == u'[') { // CSI: parameters, intermediates, one final byte
        ++i;
        while (in(i, 0x30, 0x3F))
            ++i;
        while (in(i, 0x20, 0x2F))
            ++i;
        // Without a final byte the sequence stops before the offending character, which Printable
        // then treats on its own.
        return in(i, 0x40, 0x7E) ? i + 1 : i;
    }
    if (kind == u']' || kind == u'P' || kind == u'X' || kind == u'^' || kind == u'_') {
        // A string (OSC, DCS, SOS, PM, APC) up to BEL or the string terminator.
        for (++i; i < n; ++i) {
            const char16_t c = text[i].unicode();
            // BEL or the one-character string terminator ends the string, and that character is
            // consumed with it.
            if (c == 0x07 || c == 0x9C)
                return i + 1;
            // ESC followed by a backslash is the two-character terminator. Any other ESC ends the
            // string at that ESC.
            if (c == 0x1B)
                return i + 1 < n && text[i + 1] == u'\\' ? i + 2 : i + 1;
        }
        // A string never terminated swallows the rest of the text.
        return n;
    }
    // Other escapes take intermediates and one final byte; ESC ( B, for example, is three
    // characters.
    while (in(i, 0x20, 0x2F))
        ++i;
    return in(i, 0x30, 0x7E) ? i + 1 : i;
}

} // namespace

// For example, "a", ESC [ 3 1 m, "b" becomes "ab". Tab and newline are kept; callers that need one
// line escape them themselves.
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
        // All other C0 controls, DEL and the C1 range are dropped.
        if ((c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7F && c <= 0x9F))
            continue;
        shown += QChar(c);
    }
    return shown;
}

int ErrorCode(const QDBusMessage& reply, QTextStream& err)
{
    // The program's own refusal carries a text meant for the user, printed as given and made
    // printable.
    const QString name = reply.errorName();
    if (name == QLatin1String(ScriptingBus::kRefused)) {
        err << Printable(reply.errorMessage()) << '\n';
        return kRefused;
    }
    // These names mean no copy holds the name or the connection was lost, so all of them are
    // reported as not running.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
        err << kNotRunningText << '\n';
        return kNotRunning;
    }
    // Any other error, such as a timeout, counts as the program failing to carry out the command.
    err << "Кварвел не смог выполнить команду: " << Printable(reply.errorMessage()) << '\n';
    return kFailed;
}

int BrokenInList(const QDBusMessage& reply, QTextStream& err)
{
    QList<ScriptingBus::BrokenEntry> broken;
    // An older copy answers List without its second part.
    if (reply.arguments().size() > 1)
        reply.arguments().value(1).value<QDBusArgument>() >> broken;
    // Each unreadable entry goes on one line of its own.
    for (const ScriptingBus::BrokenEntry& entry : broken)
        err << Printable(OneLine(entry.text)) << '\n';
    // A list with unreadable entries is answered in full but still exits with kFailed.
    return broken.isEmpty() ? kDone : kFailed;
}

QString Escaped(const QString& text)
{
    // Backslashes are doubled first, so the backslashes added next for tab and newline are not
    // doubled in turn. For example, a tab becomes "\t" and a backslash becomes "\\".
    QString escaped = Printable(text);
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return escaped;
}

// True when any argument is neither a Qt start option nor a launcher option. For example, "-title
// T --list" is true and "-title T" is false.
bool HasVerb(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const QString name = OptionName(argument);
        if (kLauncherOptions.contains(name))
            continue;
        if (std::any_of(std::begin(kQtFlags), std::end(kQtFlags),
                        [&](const char* flag) { return argument == QLatin1String(flag); }))
            continue;
        if (std::none_of(std::begin(kQtValueOptions), std::end(kQtValueOptions),
                         [&](const char* option) { return name == QLatin1String(option); }))
            return true;
        // A value option without "=" takes the next argument as its value, so that argument is
        // skipped.
        if (name == argument) // the value is the next argument
            ++i;
    }
    return false;
}

// The environment's address wins. Otherwise the first of the runtime directory's bus and
// /run/user/UID/bus that is a socket is used. An empty result makes Main use a connection that is
// not connected.
QString SessionBusAddress(const QString& envAddress, const QString& runtimeDir)
{
    if (!envAddress.isEmpty())
        return envAddress;
    QStringList sockets;
    if (!runtimeDir.isEmpty())
        sockets << runtimeDir + QStringLiteral("/bus");
    sockets << QStringLiteral("/run/user/%1/bus").arg(::getuid());
    for (const QString& socket : sockets)
        if (IsSocket(socket))
            return SocketAddress(socket);
    return {};
}

int Run(const QStringList& arguments, const QDBusConnection& bus, const Clock& clock,
        QTextStream& out, QTextStream& err)
{
    // Help and version are answered before VerbOf, so "--help" alone needs no verb.
    QCommandLineParser parser;
    QString verb;
    try {
        Parse(parser, arguments);
        if (parser.isSet(QStringLiteral("help"))) {
            out << QString::fromUtf8(kHelp);
            return kDone;
        }
        if (parser.isSet(QStringLiteral("version"))) {
            out << QStringLiteral("Кварвел %1\n").arg(QLatin1String(QUARVEL_VERSION));
            return kDone;
        }
        verb = VerbOf(parser);
        // AddFields and Number run now, inside the try, so a bad value exits with kUsage before
        // anything is asked of the bus.
        RequestOf(parser, verb); // the command line is checked before the bus is asked
    } catch (const Usage& usage) {
        err << usage.text << '\n' << "Справка: quarvel --help\n";
        return kUsage;
    }
    // Either no address was found or the bus refused the connection.
    if (!bus.isConnected()) {
        err << kNotRunningText << '\n';
        return kNotRunning;
    }
    // A copy, because ReachOwnCopy takes the connection by non-const reference.
    QDBusConnection connection = bus;
    if (const int code = ReachOwnCopy(connection, err); code != kDone)
        return code;
    // The types must be registered before PrintList or an import decodes the alarm lists from a
    // reply.
    RegisterTypes();
    // Made again now that the calls go to the copy found.
    const Request request = RequestOf(parser, verb);
    if (request.file != nullptr)
        return request.file(request.path, connection, clock, out, err);
    // Blocks until the answer comes or the timeout passes.
    return Outcome(connection.call(request.call, QDBus::Block, kCallTimeoutMs), request, out, err);
}

int Main(const Clock& clock)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString address = SessionBusAddress(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                              qEnvironmentVariable("XDG_RUNTIME_DIR"));
    // A named connection, so it can be closed by name after the QDBusConnection object is gone.
    const QString name = QStringLiteral("quarvel-session");
    // Overwritten by Run; it stays kNotRunning only if Run never returns a code.
    int code = kNotRunning;
    {
        // Kept in this block so that the connection object goes before disconnectFromBus closes
        // the connection by name.
        const QDBusConnection bus = address.isEmpty()
                                        ? QDBusConnection(name)
                                        : QDBusConnection::connectToBus(address, name);
        code = Run(QCoreApplication::arguments().mid(1), bus, clock, out, err);
    }
    // Closed while the application still exists: Qt's bus thread would otherwise still be reading
    // when the program's types go.
    QDBusConnection::disconnectFromBus(name);
    // Both streams are flushed before the exit code is returned, so nothing written is lost at
    // exit.
    out.flush();
    err.flush();
    return code;
}

} // namespace quarvel::CommandLine
