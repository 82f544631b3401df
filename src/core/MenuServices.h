// SPDX-License-Identifier: GPL-3.0-or-later
// The services behind the main window's File menu and help key: backup and restore of the
// user's files, iCalendar export and import, and the help file.
#pragma once

#include "ical/ICalendar.h"
#include "mainwin/MenuServices.h"

#include <QThread>

#include <memory>
#include <variant>

namespace quarvel {

class AlarmEngine;
class Clock;
class Dialogs;
class Documents;

// The alarm file and the settings file beside it, saved into and restored from one backup file.
class SettingsBackup final : public SettingsBackupService
{
public:
    SettingsBackup(AlarmEngine& alarms, QString alarmPath, QString settingsPath, const Clock& clock,
                   Dialogs& dialogs);

    QString Folder() const override;
    void BackUp(QWidget* parent) override;
    void Restore(const QString& file, QWidget* parent,
                 const std::function<void()>& takeUp) override;

private:
    AlarmEngine& m_alarms;
    const QString m_alarmPath;
    const QString m_settingsPath;
    const Clock& m_clock;
    Dialogs& m_dialogs;
};

// The alarms to and from iCalendar files. A file is read on a thread of its own, so that a large
// or hostile one holds up no alarm; its alarms then go in on the GUI thread, each through the
// same checks as a script's, and the user is told how many came, which actions were left off and
// what was left out.
class CalendarFiles final : public QObject, public CalendarFileService
{
    Q_OBJECT
public:
    CalendarFiles(AlarmEngine& alarms, Dialogs& dialogs);
    ~CalendarFiles() override;

    void Export(QWidget* parent) override;
    void Import(QWidget* parent, std::function<void(bool reading)> reading) override;

private:
    // The file read on its worker thread, or why it could not be: its alarms added and the
    // report shown.
    void ImportRead(QWidget* parent, const std::variant<ImportResult, QString>& read);

    AlarmEngine& m_alarms;
    Dialogs& m_dialogs;
    std::unique_ptr<QThread> m_import;
};

// Readme.txt of the program's data, opened with the desktop's text viewer.
class HelpFile final : public HelpService
{
public:
    HelpFile(QString programRoot, Documents& documents);
    void OpenHelp() override;

private:
    const QString m_programRoot;
    Documents& m_documents;
};

} // namespace quarvel
