// SPDX-License-Identifier: GPL-3.0-or-later
// The services behind the main window's File menu and help key.
#include "core/MenuServices.h"

#include "alarms/AlarmEngine.h"
#include "alarms/AlarmFields.h"
#include "base/ErrorReport.h"
#include "base/Errors.h"
#include "base/LocaleInfo.h"
#include "ical/CalendarTransfer.h"
#include "mainwin/Settings.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Documents.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace quarvel {
namespace {

const QString kCaption = QStringLiteral("Кварвел");
const QString kICalendarFilter = QStringLiteral("Календари iCalendar (*.ics);;Все файлы (*)");

} // namespace

// ---- Backup ---------------------------------------------------------------------------------

SettingsBackup::SettingsBackup(AlarmEngine& alarms, QString alarmPath, QString settingsPath,
                               const Clock& clock, Dialogs& dialogs)
    : m_alarms(alarms), m_alarmPath(std::move(alarmPath)), m_settingsPath(std::move(settingsPath)),
      m_clock(clock), m_dialogs(dialogs)
{
}

QString SettingsBackup::Folder() const
{
    // Backups live in a Backup folder beside the alarm file, whatever folder the settings file is
    // in.
    return QFileInfo(m_alarmPath).absolutePath() + QStringLiteral("/Backup");
}

void SettingsBackup::BackUp(QWidget* parent)
{
    const QStringList settings = ReadFileLines(m_settingsPath);
    const QStringList alarms = ReadFileLines(m_alarmPath);
    // Both files are read as lines and joined into one text, which Restore later splits back into
    // the two parts.
    const QString text = BackupText(alarms, settings);
    const QString folder = Folder();
    // The folder is created with its parents so that the proposed name points into an existing
    // folder.
    QDir().mkpath(folder);
    const QString proposed =
        folder + QLatin1Char('/') + BackupFileName(m_clock.Now(), CurrentLocale());
    const QString file =
        m_dialogs.SaveFileName(parent, QStringLiteral("Сделать резервную копию настроек"), proposed,
                               QStringLiteral("Резервные копии (*.bak);;Все файлы (*)"));
    // An empty name means the dialog was cancelled, and nothing is written.
    if (!file.isEmpty())
        ReplaceFileText(file, text);
}

void SettingsBackup::Restore(const QString& file, QWidget* parent,
                             const std::function<void()>& takeUp)
{
    // Text that is not a backup gives no parts; neither file is then touched.
    const std::optional<BackupParts> parts = SplitBackup(ReadFileText(file));
    if (!parts) {
        m_dialogs.Message(parent, kCaption, QStringLiteral("Неверный восстановочный файл."),
                          Dialogs::Icon::Error, Dialogs::Buttons::Ok);
        return;
    }
    // The alarm file and the settings file are replaced in one call, both from the same backup.
    ReplaceFilesText({{m_alarmPath, parts->alarms}, {m_settingsPath, parts->settings}});
    // takeUp runs once both files hold the restored text and before the engine reloads its alarms
    // from them.
    if (takeUp)
        takeUp();
    m_alarms.LoadAlarms();
}

// ---- iCalendar ------------------------------------------------------------------------------

CalendarFiles::CalendarFiles(AlarmEngine& alarms, Dialogs& dialogs)
    : m_alarms(alarms), m_dialogs(dialogs)
{
}

CalendarFiles::~CalendarFiles()
{
    // The read is bounded (size and recurrence steps): waiting for it is short.
    if (m_import)
        m_import->wait();
}

void CalendarFiles::Export(QWidget* parent)
{
    const QString file =
        m_dialogs.SaveFileName(parent, QStringLiteral("Экспорт в iCalendar"),
                               QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                                   QStringLiteral("/Будильники.ics"),
                               kICalendarFilter);
    if (file.isEmpty())
        return;
    // A section that cannot be read costs only itself: the others are written, and the user is
    // told which were left out.
    const AllRecords all = m_alarms.Store().ReadAll();
    // WriteFile returns a message only on failure; it is thrown as an Error.
    if (const std::optional<QString> wrong =
            CalendarTransfer::WriteFile(file, all.records, m_alarms.Now()))
        throw Error(*wrong);
    // When every section was read, the export ends without a message.
    if (all.broken.empty())
        return;
    QStringList lines{QStringLiteral("В файл %1 не записаны будильники, которые не удалось "
                                     "прочитать:")
                          .arg(file)};
    for (const BrokenRecord& broken : all.broken)
        lines << m_alarms.Store().BrokenText(broken);
    ReportError(lines.join(u'\n'));
}

void CalendarFiles::Import(QWidget* parent, std::function<void(bool reading)> reading)
{
    // Only one import runs at a time; a second request while one is reading is ignored.
    if (m_import)
        return;
    const QString file = m_dialogs.OpenFileName(
        parent, QStringLiteral("Импорт из iCalendar"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), kICalendarFilter);
    if (file.isEmpty())
        return;
    // The time is taken here, on the engine's thread, and is passed by value, so the worker never
    // touches the engine.
    const double now = m_alarms.Now();
    // Both the worker and the finished handler hold the result, so it lives until whichever of
    // them ends last.
    auto read = std::make_shared<std::variant<ImportResult, QString>>();
    m_import.reset(QThread::create([file, now, read] {
        // Any exception becomes text in the result, so nothing escapes the worker thread.
        try {
            *read = CalendarTransfer::ReadFile(file, now);
        } catch (...) {
            *read = CurrentErrorText();
        }
    }));
    // The receiver is this object, so the handler is queued onto its thread rather than running on
    // the worker.
    connect(m_import.get(), &QThread::finished, this,
            [this, read, reading, owner = QPointer<QWidget>(parent)] {
                Guarded([&] {
                    // Moving the thread out clears m_import before the dialogs open, so a new
                    // import can start while they show; the thread object is deleted when the
                    // handler returns.
                    const std::unique_ptr<QThread> done = std::move(m_import);
                    // finished is emitted just before the thread really ends; waiting lets the
                    // thread object be deleted without it still running.
                    done->wait();
                    // reading(false) comes before the result is shown, pairing with the
                    // reading(true) given before start.
                    if (reading)
                        reading(false);
                    ImportRead(owner.data(), *read);
                });
            });
    if (reading)
        reading(true);
    // The thread starts only after finished is connected, so its end cannot be missed.
    m_import->start();
}

void CalendarFiles::ImportRead(QWidget* parent, const std::variant<ImportResult, QString>& read)
{
    // A string in the result means the read failed; it is shown as a warning and nothing is added.
    if (const auto* wrong = std::get_if<QString>(&read)) {
        m_dialogs.Message(parent, kCaption, *wrong, Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        return;
    }
    // Items are compared with the alarms already stored; each is added either as restored or as
    // checked, depending on the flag AddAll passes.
    const CalendarTransfer::Report report =
        CalendarTransfer::AddAll(std::get<ImportResult>(read), m_alarms.Store().ReadAll().records,
                                 [this](const QVariantMap& fields, bool restore) {
                                     return restore ? AlarmFields::AddRestored(m_alarms, fields)
                                                    : AlarmFields::AddChecked(m_alarms, fields);
                                 });
    // Information is shown only when nothing was refused or skipped and no added alarm came out
    // disarmed; any of these gives a Warning.
    const bool whole =
        report.refused.empty() && report.skipped.isEmpty() &&
        std::all_of(report.added.begin(), report.added.end(),
                    [](const CalendarTransfer::Added& a) { return a.disarmed.isEmpty(); });
    // A file of many items gives a report of as many lines: it scrolls.
    m_dialogs.Report(parent, kCaption, CalendarTransfer::ReportText(report),
                     whole ? Dialogs::Icon::Information : Dialogs::Icon::Warning);
}

// ---- Help -----------------------------------------------------------------------------------

HelpFile::HelpFile(QString programRoot, Documents& documents)
    : m_programRoot(std::move(programRoot)), m_documents(documents)
{
}

// The help file is Windows-1251 text for older readers; the desktop's viewers want UTF-8, so
// they get a copy in the user's cache.
void HelpFile::OpenHelp()
{
    QString text = ReadFileText(m_programRoot + QStringLiteral("Readme.txt"));
    // Windows line endings become plain newlines before the text is written.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/Quarvel");
    if (!QDir().mkpath(folder))
        throw FileError(folder, QStringLiteral("папку не удаётся создать"));
    const QString copy = folder + QStringLiteral("/Readme.txt");
    // QSaveFile writes to a temporary file, and commit puts it in place of the copy, so a viewer
    // never reads a half-written file.
    QSaveFile file(copy);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw FileError(copy, file.errorString());
    // The viewer opens the UTF-8 copy in the cache, not the file in the program's folder.
    m_documents.OpenAddress(copy);
}

} // namespace quarvel
