// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmwin/AlarmEditorLogic.h"

#include "base/DateTime.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quarvel {
namespace AlarmEditorLogic {

double NewAlarmTimeOfDay(double now)
{
    // With the minute raised by one and capped at 59, 14:20:45 gives 14:21:00, and 14:59:30 gives
    // 14:59:00 rather than rolling into the next hour.
    const TimeParts t = DecodeTime(now);
    return EncodeTime(t.hour, std::min(t.minute + 1, 59), 0);
}

double Shift(double working, bool add, double days, double now)
{
    // `days` may be a fraction of a day; when `add` is false, the working value plays no part.
    return (add ? working : now) + days;
}

QStringList SoundFiles(const QString& folder, const QCollator& collator)
{
    QStringList names;
    // Hidden files count too; "." and ".." never appear.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // The match is on the end of the name in any case, so "Ring.WAV" is listed but "ring.wave"
        // is not.
        if (name.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive) ||
            name.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
            names << name;
    }
    // Sorting follows the collator's ordering rather than raw code points.
    std::sort(names.begin(), names.end(),
              [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return names;
}

QString WithTrailingSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString StoredMessage(const QString& memoText)
{
    QString text = memoText;
    // Order matters: CR LF is folded first so it is not doubled, then lone CRs, then every LF
    // becomes CR LF, so "a\r\nb\rc\nd" becomes "a\r\nb\r\nc\r\nd".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return EncodeMessage(text);
}

QString MemoText(const QString& message)
{
    QString text = message;
    // The same folding as StoredMessage, stopping at LF, so the memo sees only one kind of line
    // break.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace AlarmEditorLogic
} // namespace quarvel
