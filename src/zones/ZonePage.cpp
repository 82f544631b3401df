// SPDX-License-Identifier: GPL-3.0-or-later
#include "zones/ZonePage.h"
#include "ui_ZonePage.h"

#include "base/ErrorReport.h"
#include "widgets/GradientPanel.h"
#include "widgets/FitCaptions.h"

#include <QGuiApplication>
#include <QSignalBlocker>

namespace quarvel {

ZonePage::ZonePage(QString tablePath, DaylightQuestion daylight, QWidget* parent)
    : QWidget(parent), m_tablePath(std::move(tablePath)), m_daylight(std::move(daylight))
{
    // In place from the start, as the built page sizes it.
    setFixedSize(431, 230);
}

// The destructor is defined here, where Ui::ZonePage is complete, because the unique_ptr must be
// able to delete it.
ZonePage::~ZonePage() = default;

void ZonePage::Build()
{
    // A second call returns at once, so the form is never built twice over the same page.
    if (ui)
        return;
    ui = std::make_unique<Ui::ZonePage>();
    ui->setupUi(this);
    // The desktop clock draws it before the zone's time, on one line.
    ui->edPrefix->setMaxLength(kPrefixMaxLength);
    if (StyleCaptionBar)
        StyleCaptionBar(*ui->grpnTimezone);
    // The list is filled from the held table and row before ConnectControls runs. Selecting m_row
    // therefore does not reach currentRowChanged and does not count as a choice.
    ui->ListZones->addItems(m_zones.lines);
    ui->ListZones->setCurrentRow(m_row);
    ConnectControls();
    // This pushes the held options into the controls. From here on, Options reads the controls.
    SetOptions(m_options);
    FitCaptions(*this);
}

void ZonePage::ConnectControls()
{
    for (QCheckBox* box : {ui->chbShowTimeZone, ui->chbShowZDate})
        connect(box, &QAbstractButton::clicked, this, [this] {
            // The callback runs only when the main window has set it.
            Guarded([this] {
                if (OnOptionClicked)
                    OnOptionClicked();
            });
        });
    connect(ui->ListZones, &QListWidget::itemClicked, this, &ZonePage::ChooseZone);
    // A zone chosen with the keys of the focused list counts as a click; a click has its own
    // signal. (The rows the program selects itself signal nothing.)
    const QListWidget* list = ui->ListZones;
    connect(list, &QListWidget::currentRowChanged, this, [this, list] {
        // A click changes the current row while a mouse button is down and is reported by
        // itemClicked. This check keeps a click from being reported twice and lets only keyboard
        // moves in the focused list choose a zone.
        if (list->hasFocus() && QGuiApplication::mouseButtons() == Qt::NoButton)
            ChooseZone();
    });
}

ZoneOptions ZonePage::Options() const
{
    // Before Build there are no controls, so the held values are returned.
    if (!ui)
        return m_options;
    return {ui->chbShowTimeZone->isChecked(), ui->chbShowZDate->isChecked(), ui->edPrefix->text()};
}

void ZonePage::SetOptions(const ZoneOptions& options)
{
    m_options = options;
    if (!ui)
        return;
    ui->chbShowTimeZone->setChecked(options.showZone);
    ui->chbShowZDate->setChecked(options.showZDate);
    ui->edPrefix->setText(options.prefix);
}

void ZonePage::FillZoneList(int itemZone)
{
    m_zones = quarvel::FillZoneList(m_tablePath);
    // A row outside the table becomes -1. With 5 zones, itemZone 7 selects nothing.
    m_row = itemZone >= 0 && itemZone < m_zones.lines.size() ? itemZone : -1;
    if (!ui)
        return;
    // No row change is reported while the list is cleared and refilled.
    const QSignalBlocker noChoice(ui->ListZones);
    ui->ListZones->clear();
    ui->ListZones->addItems(m_zones.lines);
    ui->ListZones->setCurrentRow(m_row);
}

int ZonePage::ChosenRow() const
{
    if (!ui)
        return m_row;
    // A list can have a current row with no selected item, and only a selected row counts as
    // chosen.
    return ui->ListZones->selectedItems().isEmpty() ? -1 : ui->ListZones->currentRow();
}

double ZonePage::CurrentZoneOffset() const
{
    // Without a chosen row the offset is 0, and the table is not read.
    const int row = ChosenRow();
    if (row < 0)
        return 0;
    // The daylight question is asked at each call, so the answer reflects the moment of the query.
    return quarvel::CurrentZoneOffset(m_tablePath, m_zones, row, m_daylight());
}

std::optional<ZoneKeys> ZonePage::ZoneKeysToSave() const
{
    const int row = ChosenRow();
    if (row < 0)
        return std::nullopt;
    return quarvel::ZoneKeysToSave(m_tablePath, m_zones, row, m_daylight());
}

void ZonePage::ChooseZone()
{
    Guarded([&] {
        if (OnZoneChosen)
            OnZoneChosen();
    });
}

} // namespace quarvel
