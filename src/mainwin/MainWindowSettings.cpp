// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of the settings file: which control or held value keeps each key,
// and the backup commands.
#include "mainwin/MainWindow.h"
#include "ui_MainWindow.h"

#include "base/ErrorReport.h"
#include "base/Errors.h"
#include "base/LocaleInfo.h"
#include "calendar/CalendarWindow.h"
#include "mainwin/AlarmListPage.h"
#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "mainwin/MenuServices.h"
#include "platform/Dialogs.h"
#include "taskbar/SkinsPage.h"
#include "timesync/SyncPage.h"
#include "zones/ZonePage.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace quarvel {
namespace {

// The selected click action; a stored index outside the list selects nothing.
int InList(int index, int count)
{
    return index >= 0 && index < count ? index : -1;
}

} // namespace

QString MainWindow::SettingsPath() const
{
    return m_settingsPath;
}

void MainWindow::LoadSettings()
{
    IniFile file(SettingsPath());
    WriteDefaultSettings(file, CurrentSettings(), CurrentLocale());
    ApplySettings(ReadSettings(file, CurrentLocale()));
    UpdateOptionStates();
}

void MainWindow::ApplySettings(const SettingsValues& v)
{
    ui->chbSeconds->setChecked(v.ShowSeconds);
    ui->chbDate->setChecked(v.ShowDate);
    ui->rbDateLarge->setChecked(v.BigDate);
    ui->rbDateSmall->setChecked(!v.BigDate);
    ui->chbWeek->setChecked(v.WeekShow);
    ui->rbNameWeek->setChecked(v.NameWeek);
    ui->rbNumWeek->setChecked(!v.NameWeek);
    ui->chb12hour->setChecked(v.EnglishTime);
    ui->chbShowZero->setChecked(v.ShowZero);
    ui->chbBlink->setChecked(v.Blink);
    ui->chbUpTime->setChecked(v.Mode == 1);
    ui->cbClick->setCurrentIndex(InList(v.Click, ui->cbClick->count()));
    ui->chbOnTop->setChecked(v.OnTop);
    ui->chbStartup->setChecked(v.Startup);
    ui->chbEnAlarms->setChecked(v.EnAlarms);
    if (v.ActivePage)
        ShowPage(static_cast<quint8>(*v.ActivePage & 0xFF));
    m_alarmPage->SetSortState({v.AColumn, v.IsSortUp1, v.IsSortUp2});
    m_syncPage->LoadSync(v.Server, v.Every, v.NextSync, v.LastSync);
    m_zonePage->SetOptions({v.ShowZone, v.ShowZDate, v.Prefix});
    m_zonePage->FillZoneList(v.ItemZone.value_or(-1));

    // What has no control here yet is held as its control would hold it.
    const std::optional<int> transparency = m_held.CalendarTr;
    m_held = v;
    if (!v.CalendarTr)
        m_held.CalendarTr = transparency;
    const QPoint calendarAt = CalendarPositionOnScreen({m_held.CalendarX, m_held.CalendarY},
                                                       QGuiApplication::primaryScreen()->size());
    m_held.CalendarX = calendarAt.x();
    m_held.CalendarY = calendarAt.y();
    if (m_calendar != nullptr)
        m_calendar->ApplySettings({m_held.CalendarSkin, m_held.CalendarTr.value_or(-1),
                                   m_held.CalendarOnTop, m_held.IsMonFirst, calendarAt});
    m_skinsPage->LoadSkinKeys(v);
}

void MainWindow::ConnectCalendar()
{
    if (m_calendar == nullptr)
        return;
    // A skin or transparency chosen on the calendar is kept at once; the other options with the
    // next save.
    connect(m_calendar, &CalendarWindow::SettingsChanged, this,
            [this] { Guarded([this] { SaveSettings(); }); });
}

// The holders' values as a save writes them.
SettingsValues MainWindow::CurrentSettings()
{
    SettingsValues v = m_held;
    v.ShowSeconds = ui->chbSeconds->isChecked();
    v.ShowDate = ui->chbDate->isChecked();
    v.BigDate = ui->rbDateLarge->isChecked();
    v.WeekShow = ui->chbWeek->isChecked();
    v.NameWeek = ui->rbNameWeek->isChecked();
    v.EnglishTime = ui->chb12hour->isChecked();
    v.ShowZero = ui->chbShowZero->isChecked();
    v.Blink = ui->chbBlink->isChecked();
    v.Mode = ui->chbUpTime->isChecked() ? 1 : 0;
    v.Click = ui->cbClick->currentIndex();
    v.OnTop = ui->chbOnTop->isChecked();
    v.Startup = ui->chbStartup->isChecked();
    v.EnAlarms = ui->chbEnAlarms->isChecked();
    m_skinsPage->StoreSkinKeys(v);
    v.AColumn = m_alarmPage->AColumn();
    v.IsSortUp1 = m_alarmPage->IsSortUp1();
    v.IsSortUp2 = m_alarmPage->IsSortUp2();
    v.Server = m_syncPage->ServerIndex();
    v.Every = m_syncPage->EveryIndex();
    const ZoneOptions zone = m_zonePage->Options();
    v.ShowZone = zone.showZone;
    v.ShowZDate = zone.showZDate;
    v.Prefix = zone.prefix;
    if (m_calendar != nullptr) {
        const CalendarSettings calendar = m_calendar->CurrentSettings();
        v.CalendarSkin = calendar.skin;
        v.CalendarTr = calendar.transparency;
        v.CalendarOnTop = calendar.onTop;
        v.IsMonFirst = calendar.mondayFirst;
        v.CalendarX = calendar.position.x();
        v.CalendarY = calendar.position.y();
    }
    // With no zone selected, ItemZone and GMT keep their stored values.
    v.ItemZone.reset();
    if (const std::optional<ZoneKeys> keys = m_zonePage->ZoneKeysToSave()) {
        v.ItemZone = keys->itemZone.toInt();
        v.GMT = m_zonePage->CurrentZoneOffset();
    }
    if (ui->bOptions->IsHighlighted())
        v.ActivePage = 1;
    else if (ui->bAlarms->IsHighlighted())
        v.ActivePage = 3;
    else if (ui->bSkins->IsHighlighted())
        v.ActivePage = 2;
    else
        v.ActivePage.reset();
    return v;
}

void MainWindow::SaveSettings()
{
    if (ui->cbClick->currentIndex() < 0)
        ui->cbClick->setCurrentIndex(0);
    IniFile file(SettingsPath());
    try {
        file.Apply(SettingsSaveBatch(CurrentSettings(), CurrentLocale()));
    } catch (const FileError&) {
        // Settings writes are not checked: a folder that cannot be written is reported once at
        // start-up, not at every option, and the next load takes the read fallbacks.
    }
    // The session's autostart entry follows the box; a refusal is not reported.
    if (ui->chbStartup->isChecked())
        m_autostart.Enable(m_paths.folder);
    else
        m_autostart.Disable();
}

void MainWindow::BackupSettings()
{
    m_backup.BackUp(this);
}

void MainWindow::RestoreSettings(const QString& file)
{
    m_backup.Restore(file, this, [this] {
        LoadSettings();
        UpdateOptionStates();
        RefreshTaskbarClock();
    });
}

} // namespace quarvel
