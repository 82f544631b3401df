// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "zones/TimeZones.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class ZonePage;
}

namespace quarvel {

class GradientPanel;

// The switches and caption of the second zone, as the settings keep them.
struct ZoneOptions
{
    bool showZone = false;
    bool showZDate = false;
    QString prefix;
};

// The time zone page: the second zone's switches, caption and the zone list. The main window
// embeds it in its page `pnTimeZone`, loads ShowZone, ShowZDate and Prefix through SetOptions,
// calls FillZoneList after LoadSettings, and asks Options and ZoneKeysToSave in SaveSettings.
// Its controls, a form, are made when the page is first shown: most runs never show it, so until
// then the page holds the values itself.
class ZonePage final : public QWidget
{
    Q_OBJECT
public:
    // The longest caption the page takes: the desktop clock draws it on the zone's line, and a
    // longer one would push the time off the screen.
    static constexpr int kPrefixMaxLength = 32;

    // Whether this computer is on daylight-saving time now; nothing when the question failed.
    using DaylightQuestion = std::function<std::optional<bool>()>;

    // `tablePath` is TimeZones.ini in the program folder.
    ZonePage(QString tablePath, DaylightQuestion daylight, QWidget* parent = nullptr);
    ~ZonePage() override;

    // Makes the controls from the values held so far, once; the main window calls it before
    // the page is first shown.
    void Build();

    ZoneOptions Options() const;
    void SetOptions(const ZoneOptions& options);
    // Reads the table and selects zone `itemZone` (none when outside the list).
    void FillZoneList(int itemZone);
    // The chosen zone's offset in hours; 0 with no zone chosen.
    double CurrentZoneOffset() const;
    // ItemZone and GMT as SaveSettings writes them; nothing with no zone chosen.
    std::optional<ZoneKeys> ZoneKeysToSave() const;

    // The user chose a zone: the main window saves the settings and refreshes the taskbar clock.
    std::function<void()> OnZoneChosen;
    // A click on either switch.
    std::function<void()> OnOptionClicked;
    // Gives the caption bar the window's colours when it is made.
    std::function<void(GradientPanel&)> StyleCaptionBar;

public slots:
    void ChooseZone();

private:
    void ConnectControls();
    // The chosen zone's row in the table, -1 for none.
    int ChosenRow() const;

    QString m_tablePath;
    DaylightQuestion m_daylight;
    ZoneList m_zones;
    // The values until Build; from then on the controls hold them.
    ZoneOptions m_options;
    int m_row = -1;
    // Null until Build.
    std::unique_ptr<Ui::ZonePage> ui;
};

} // namespace quarvel
