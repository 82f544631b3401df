// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/AlarmRules.h"

#include <QString>
#include <QStringList>

class QCollator;

namespace quarvel {

// The editor's rules, apart from its widgets: defaults, the quick time menu's arithmetic and the
// sound list. The rules every saved alarm meets are in alarms/AlarmRules.h.
namespace AlarmEditorLogic {

// The time of day a new alarm proposes: this hour, the next minute (59 stays 59), 0 seconds.
double NewAlarmTimeOfDay(double now);

// The quick time menu: the working date-time moved on by `days` ("Add"), or now plus `days`
// ("In").
double Shift(double working, bool add, double days, double now);

// The names of `folder`'s regular files ending in ".wav" or ".mp3" in any letter case, sorted
// by `collator`. An unreadable or missing folder lists nothing.
QStringList SoundFiles(const QString& folder, const QCollator& collator);

// `folder` with one trailing "/".
QString WithTrailingSlash(QString folder);

// The memo's text in its stored form: each line break becomes "#13".
QString StoredMessage(const QString& memoText);
// A decoded message (CR LF between lines) as the memo's text (LF between lines).
QString MemoText(const QString& message);

} // namespace AlarmEditorLogic
} // namespace quarvel
