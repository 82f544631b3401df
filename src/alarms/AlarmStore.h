// SPDX-License-Identifier: GPL-3.0-or-later
// The record store, AlarmStore: alarms.ini's sections to and from AlarmRecord. It only reads and
// writes; the engine decides when, and reloads its schedule after every change it makes.
#pragma once

#include "alarms/AlarmRecord.h"
#include "base/Errors.h"

#include <QString>

#include <optional>
#include <vector>

namespace quarvel {

class IniFile;

// A stored value that cannot be used; the text names the key and the value.
class BrokenAlarm final : public Error
{
public:
    using Error::Error;
};

// What the engine's check needs of one alarm.
struct ScheduleEntry
{
    bool Enabled = false;
    int id = -1;
    double DateTime = 0;
    double RDateTime = 0;
    bool WakeUp = false;
    bool SoundEn = false;
    // The entry's id names its own section, so firing it can move it on.
    bool addressable = true;
};

// What the alarm list shows of one alarm, in file order.
struct AlarmRow
{
    int id = -1;
    int icon = -1;
    bool enabled = false;
    QString caption;                 // MessageCaption of the stored message
    std::optional<QString> dateTime; // the stored text; nothing when the key is missing
    QString type;
};

// A section that could not be read, and why.
struct BrokenRecord
{
    int id = -1;
    QString section;
    QString reason; // names the key and the value
};

// Every alarm that can be reached by its id, in file order, and the sections that could not be
// read: a broken section costs only itself.
struct AllRecords
{
    std::vector<AlarmRecord> records;
    std::vector<BrokenRecord> broken;
};

// What the engine's table and the alarm list need of every section, in file order: one look at
// the file. A section whose moments cannot be read gets a disabled entry and is named in broken.
struct ScheduleTable
{
    std::vector<ScheduleEntry> entries;
    std::vector<AlarmRow> rows;
    std::vector<BrokenRecord> broken;
};

class AlarmStore final
{
public:
    explicit AlarmStore(IniFile& file) : m_file(file) {}

    const QString& Path() const;
    static QString SectionOf(int id);
    // The first free section name ("Alarm1", "Alarm2", ...): where AddAlarm writes next.
    QString NewSectionName() const;
    bool Exists(int id) const;

    // Throws BrokenAlarm for a moment that cannot be read; a missing section reads as defaults.
    AlarmRecord ReadAlarm(int id) const;
    AllRecords ReadAll() const;
    ScheduleTable ReadTable() const;
    // The report of a broken section, as the user reads it.
    QString BrokenText(const BrokenRecord& broken) const;

    // Each write is one replacement of the file.
    int Add(const AlarmRecord& rec);
    void Save(const AlarmRecord& rec);
    // Several records at once, each in its own section (rec.id).
    void SaveAll(const std::vector<AlarmRecord>& records);
    void Erase(int id);
    void WriteValue(int id, const QString& key, const QString& value);

private:
    bool HasWakeUp(int id) const;

    IniFile& m_file;
};

} // namespace quarvel
