#pragma once

#include "zones/TimeZones.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace quarvel {

// The time zone page: the second zone's switches, caption and the zone list. The main window
// embeds it in its page `pnTimeZone`, loads ShowZone, ShowZDate and Prefix into its controls,
// calls FillZoneList after LoadSettings, and asks ZoneKeysToSave in SaveSettings.
class ZonePage final : public QWidget
{
    Q_OBJECT
public:
    // Whether this computer is on daylight-saving time now; nothing when the question failed.
    using DaylightQuestion = std::function<std::optional<bool>()>;

    // `tablePath` is TimeZones.ini in the program folder.
    ZonePage(QString tablePath, DaylightQuestion daylight, QWidget* parent = nullptr);

    // Fills the list from the table and selects zone `itemZone` (none when outside the list).
    void FillZoneList(int itemZone);
    // The chosen zone's offset in hours; 0 with no zone chosen.
    double CurrentZoneOffset() const;
    // ItemZone and GMT as SaveSettings writes them; nothing with no zone chosen.
    std::optional<ZoneKeys> ZoneKeysToSave() const;

    // The user chose a zone: the main window saves the settings and refreshes the taskbar clock.
    std::function<void()> OnZoneChosen;

    QCheckBox* chbShowTimeZone;
    QCheckBox* chbShowZDate;
    QLineEdit* edPrefix;
    QLabel* lbSelectZone;
    QListWidget* ListZones;

public slots:
    void ListZonesClick();

private:
    QString m_tablePath;
    DaylightQuestion m_daylight;
    ZoneList m_zones;
};

} // namespace quarvel
