// SPDX-License-Identifier: GPL-3.0-or-later
// The services behind the main window's File menu and help key, which start-up provides.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quarvel {

// Backs up and restores the alarm file and the settings file together.
class SettingsBackupService
{
public:
    virtual ~SettingsBackupService() = default;
    // Backup/ in the data folder.
    virtual QString Folder() const = 0;
    // Saves both files into one file the user names in a dialog over `parent`.
    virtual void BackUp(QWidget* parent) = 0;
    // Replaces both files from backup `file`; `takeUp` then puts the settings back into the
    // windows, and the engine takes up the alarms. A file without "[**]" is refused: the user
    // is told over `parent` and nothing changes.
    virtual void Restore(const QString& file, QWidget* parent,
                         const std::function<void()>& takeUp) = 0;
};

// Exports the alarms to, and imports them from, iCalendar files the user chooses.
class CalendarFileService
{
public:
    virtual ~CalendarFileService() = default;
    virtual void Export(QWidget* parent) = 0;
    // Reads the chosen file off the GUI thread and adds its alarms once read; `reading` is told
    // true when the read starts and false when it is done. Nothing while a read runs.
    virtual void Import(QWidget* parent, std::function<void(bool reading)> reading) = 0;
};

// The program's help.
class HelpService
{
public:
    virtual ~HelpService() = default;
    virtual void OpenHelp() = 0;
};

} // namespace quarvel
