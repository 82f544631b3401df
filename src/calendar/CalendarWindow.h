// SPDX-License-Identifier: GPL-3.0-or-later
// The skinned calendar window, CalendarWindow.
#pragma once

#include "calendar/CalendarStyle.h"
#include "calendar/MonthDraw.h"
#include "platform/LayeredWindow.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <array>
#include <functional>

class QAction;
class QActionGroup;
class QMenu;

namespace quarvel {

class Clock;
class Dialogs;
class Screen;
class SkinButtonArea;

// The calendar's options as the settings file holds them.
struct CalendarSettings
{
    QString skin = QStringLiteral("Vista2"); // CalendarSkin
    int transparency = 0;                    // CalendarTr, 0 to 4
    bool onTop = true;                       // CalendarOnTop
    bool mondayFirst = false;                // IsMonFirst (firstSunday is its inverse)
    QPoint position{200, 200};               // CalendarX, CalendarY
};

// A stored position brought back on a screen of `screen` size: a left beyond the width less 20
// becomes 200, a top beyond the height less 20 becomes 200; negative values stay.
QPoint CalendarPositionOnScreen(QPoint stored, QSize screen);

// Constant opacity of transparency index 0 to 4 (255, 204, 153, 102, 51).
int CalendarOpacity(int transparency);

// The skinned month calendar: a frameless window that is exactly the skin's picture, with the
// month drawn into it, invisible button areas placed by the skin and the context menu pmCalendar.
class CalendarWindow final : public LayeredWindow
{
    Q_OBJECT
public:
    CalendarWindow(const Screen& screen, Dialogs& dialogs, const Clock& clock,
                   QString calendarsFolder, QWidget* parent = nullptr);
    ~CalendarWindow() override;

    // Whether the main window is visible: without it, the calendar keeps off the taskbar.
    void SetMainWindowVisible(std::function<bool()> query);

    // Settings load and save.
    void ApplySettings(const CalendarSettings& settings);
    CalendarSettings CurrentSettings() const;

    // Opens the calendar (main menu, fast menu, tray menu, the clock module's message).
    void ShowCalendar();

    // The Skins submenu.
    void ScanCalendarSkins(const QString& folder);
    void AddSkinMenuItem(const QString& name);
    void CheckSkinMenuItem(const QString& name);

    void RenderCalendar(const QString& skinName);
    void ReleasePictureSet();

    int ShownYear() const { return m_year; }
    int ShownMonth() const { return m_month; }
    // The shown month with today, as it is drawn.
    MonthPage ShownPage() const { return Page(); }
    QMenu* pmCalendar() const { return m_menu; }
    // The picture set's finished picture (premultiplied); null once released.
    const QImage& Picture() const { return m_picture; }

signals:
    // The user changed an option that is saved at once (skin, transparency).
    void SettingsChanged();

public slots:
    void ShowPreviousMonth();
    void ShowThisMonth();
    void ShowNextMonth();
    void CloseByButton();
    void ShowToday();
    void StartWeeksOnSunday();
    void StartWeeksOnMonday();
    void ChangeTransparency();
    void ToggleOnTop();
    void CloseByMenu();
    void ChooseSkin(QAction* item);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void BuildMenu();
    QAction* AddRadio(QMenu* menu, const char* name, const QString& caption, QActionGroup* group);
    void PlaceButtons(const CalendarStyle& style);
    void ChangeMonth(int delta);
    void GotoToday();
    void Redraw();
    void CloseCalendar();
    void ApplyWindowState();
    int CheckedTransparency() const;
    MonthPage Page() const;

    const Clock& m_clock;
    Dialogs& m_dialogs;
    QString m_calendarsFolder;
    std::function<bool()> m_mainWindowVisible;

    int m_year = 0;
    int m_month = 0;
    bool m_mondayFirst = false;
    QString m_skin = QStringLiteral("Vista2");
    QImage m_picture;

    SkinButtonArea* m_imgLeft = nullptr;
    SkinButtonArea* m_imgToday = nullptr;
    SkinButtonArea* m_imgRight = nullptr;
    SkinButtonArea* m_imgClose = nullptr;

    QMenu* m_menu = nullptr;
    QMenu* m_skins = nullptr;
    std::array<QAction*, 5> m_transparency{};
    QAction* m_sunday = nullptr;
    QAction* m_monday = nullptr;
    QAction* m_onTop = nullptr;
};

} // namespace quarvel
