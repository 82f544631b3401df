// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing calendar files and adding what they hold, for every caller alike.
#include "ical/CalendarTransfer.h"

#include "alarms/AlarmFields.h"
#include "base/DateTime.h"

#include <QFile>
#include <QMultiHash>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace quarvel::CalendarTransfer {
namespace {

QString OneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

std::variant<ImportResult, QString> ReadFile(const QString& path, double now)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, file.errorString());
    // Never more than one byte past the limit, whatever the file claims its size is.
    const QByteArray bytes = file.read(kMaxCalendarBytes + 1);
    if (bytes.size() > kMaxCalendarBytes)
        return QStringLiteral("«%1»: %2").arg(path, TooLargeText());
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, file.errorString());
    return ImportAlarms(bytes, now);
}

std::optional<QString> WriteFile(const QString& path, const std::vector<AlarmRecord>& alarms,
                                 double now)
{
    return WriteCalendar(path, ExportAlarms(alarms, now));
}

std::optional<QString> WriteCalendar(const QString& path, const QByteArray& calendar)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(calendar) < 0 || !file.commit())
        return QStringLiteral("Не удалось записать файл «%1»: %2").arg(path, file.errorString());
    return std::nullopt;
}

QVariantMap FieldsOf(const AlarmRecord& rec)
{
    QVariantMap fields = AlarmFields::ToMap(rec);
    fields.remove(QStringLiteral("RDateTime"));
    fields.insert(QStringLiteral("DateTime"), rec.DateTime);
    fields.insert(QStringLiteral("AfterTime"), rec.AfterTime);
    fields.insert(QStringLiteral("BeforeTime"), rec.BeforeTime);
    return fields;
}

namespace {

// What of the moment stays the same from one occurrence to the next, in seconds, and the period
// it repeats with (0 for none).
std::pair<double, double> RepeatedPart(const AlarmRecord& rec)
{
    const QString& type = rec.Type;
    if (type == QLatin1String("Hourly"))
        return {0, 0}; // the minute is Min
    const double seconds = RealFromLocal(rec.DateTime);
    if (type == QLatin1String("Regular") && rec.Min >= 1) {
        const double step = rec.Min * 60.0;
        return {seconds - std::floor(seconds / step) * step, step};
    }
    if (type == QLatin1String("Once") || type == QLatin1String("Regular"))
        return {seconds, 0};
    return {TimePart(rec.DateTime) * 86400.0, 86400.0};
}

// Every field but the moments, as one text: equal for the same alarm whenever either was made.
QString FieldsKey(const AlarmRecord& rec)
{
    QVariantMap fields = AlarmFields::ToMap(rec);
    fields.remove(QStringLiteral("DateTime"));
    fields.remove(QStringLiteral("RDateTime"));
    // A file written by hand may leave the power action unnamed; it reads as the default one,
    // which is what an export of it brings back.
    const QString shutDown = QStringLiteral("ShutDown");
    if (fields.value(shutDown).toString() == QLatin1String("NOTFOUND"))
        fields.insert(shutDown, QStringLiteral("shutdown"));
    QStringList values;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        values << it.key() + u'=' + it.value().toString();
    return values.join(QChar(0));
}

// Whether two moments' repeated parts lie within a second, which is all List tells of a moment.
bool SameMoment(const AlarmRecord& imported, const AlarmRecord& present)
{
    const auto [mine, period] = RepeatedPart(imported);
    const double theirs = RepeatedPart(present).first;
    double apart = std::abs(mine - theirs);
    if (period > 0)
        apart = std::min(apart, period - apart);
    return apart < 1;
}

} // namespace

bool SameAlarm(const AlarmRecord& imported, const AlarmRecord& present)
{
    return FieldsKey(imported) == FieldsKey(present) && SameMoment(imported, present);
}

Report AddAll(const ImportResult& result, const std::vector<AlarmRecord>& present,
              const AddAlarm& add)
{
    Report report;
    report.skipped = result.skipped;
    // Looked up by their fields, so that a file of hundreds against a list of thousands stays
    // quick on the GUI thread.
    QMultiHash<QString, const AlarmRecord*> there;
    for (const AlarmRecord& rec : present)
        there.insert(FieldsKey(rec), &rec);
    for (const ImportedAlarm& alarm : result.alarms) {
        const QString caption = OneLine(alarm.rec.Message);
        const QString key = FieldsKey(alarm.rec);
        const AlarmRecord* same = nullptr;
        for (auto it = there.constFind(key); it != there.cend() && it.key() == key && !same; ++it)
            if (SameMoment(alarm.rec, **it))
                same = *it;
        if (same != nullptr) {
            report.skipped << QStringLiteral("«%1»: такой будильник уже есть (номер %2)")
                                  .arg(caption)
                                  .arg(same->id);
            continue;
        }
        const std::variant<int, QString> outcome = add(FieldsOf(alarm.rec), alarm.restore);
        if (const auto* reason = std::get_if<QString>(&outcome)) {
            report.refused.push_back({caption, *reason});
            continue;
        }
        Added added{std::get<int>(outcome), caption, {}};
        for (const QString& action : alarm.disarmed)
            added.disarmed << QString::fromUtf16(kDisarmedPrefix) + action;
        report.added.push_back(std::move(added));
    }
    return report;
}

QString ReportText(const Report& report)
{
    QStringList parts{QStringLiteral("Добавлено будильников: %1.").arg(report.added.size())};
    QStringList disarmed;
    for (const Added& added : report.added)
        disarmed << added.disarmed;
    if (!disarmed.isEmpty())
        parts << disarmed.join(QLatin1Char('\n')) +
                     QStringLiteral("\nВключить его можно в окне установки будильника.");
    QStringList refused;
    for (const Refused& r : report.refused)
        refused << QStringLiteral("«%1»: %2").arg(r.caption, r.reason);
    if (!refused.isEmpty())
        parts << QStringLiteral("Не добавлено:\n") + refused.join(QLatin1Char('\n'));
    if (!report.skipped.isEmpty())
        parts << QStringLiteral("Не перенесено:\n") + report.skipped.join(QLatin1Char('\n'));
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace quarvel::CalendarTransfer
