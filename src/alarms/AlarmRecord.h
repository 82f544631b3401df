// SPDX-License-Identifier: GPL-3.0-or-later
// One alarm in memory, AlarmRecord, and the one-line form its message takes in alarms.ini.
#pragma once

#include <QString>

namespace quarvel {

// The active period a new alarm gets, and an entry without one reads as: 09:00:00.562 to
// 22:00:00.562, as parts of a day.
constexpr double kDefaultAfterTime = 0.3750065046;
constexpr double kDefaultBeforeTime = 0.9166731713;

// One alarm in memory; fields are named after their keys in alarms.ini.
struct AlarmRecord
{
    double DateTime = 0;
    double RDateTime = 0;
    double AfterTime = 0;
    double BeforeTime = 0;
    QString Type;
    QString Weeks;
    QString Message; // lines separated by CR LF
    QString SoundFile;
    QString OpenFile;
    QString ParamFile;
    QString ShutDown;
    int id = 0;
    int Week = 0;
    int DayOfMonth = 0;
    int Day = 0;
    int Month = 0;
    int Min = 0;
    int Icon = 0;
    int WindowStyle = 0;
    bool Enabled = false;
    bool MessageEn = false;
    bool SoundEn = false;
    bool OpenfileEn = false;
    bool ShutdownEn = false;
    bool Missed = false; // set on the fired copy when it fired late; never stored
    // On the fired copy: the moment it rang for, the occurrence or the postponement (DateTime
    // has moved on by then for a postponed one); never stored.
    double FiredFor = 0;
    bool ActiveTime = false;
    bool ForceClose = false;
    bool AutoDelete = false;
    bool SoundLoop = false;
    bool SoundChimes = false;
    bool SoundCustVol = false;
    int SoundPause = 0;
    int SoundTimes = 0;
    int SoundVolume = 0;
    int SoundFadeIn = 0;
    bool WakeUp = false; // wake the computer for it; older copies ignore the key
};

// Every line break (CR LF, a lone LF or a lone CR) becomes "#13", so the message fits on one line.
QString EncodeMessage(QString text);
QString DecodeMessage(QString text);
QString MessageCaption(QString text);
} // namespace quarvel
