#include "zones/ZonePage.h"

#include "base/ErrorReport.h"
#include "widgets/GradientPanel.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

namespace quarvel {

ZonePage::ZonePage(QString tablePath, DaylightQuestion daylight, QWidget* parent)
    : QWidget(parent), m_tablePath(std::move(tablePath)), m_daylight(std::move(daylight))
{
    // In place from the start, as the built page sizes it.
    setFixedSize(431, 230);
}

void ZonePage::Build()
{
    if (m_listZones)
        return;
    m_chbShowTimeZone = new QCheckBox(QStringLiteral("Показать часовой пояс"), this);
    m_chbShowTimeZone->setObjectName(QStringLiteral("chbShowTimeZone"));
    m_chbShowTimeZone->setGeometry(8, 4, 200, 19);
    m_chbShowZDate = new QCheckBox(QStringLiteral("Показать дату"), this);
    m_chbShowZDate->setObjectName(QStringLiteral("chbShowZDate"));
    m_chbShowZDate->setGeometry(216, 4, 200, 19);
    for (QCheckBox* box : {m_chbShowTimeZone, m_chbShowZDate})
        connect(box, &QAbstractButton::clicked, this, [this] {
            Guarded([this] {
                if (OnOptionClicked)
                    OnOptionClicked();
            });
        });
    AddCaptionBar(*this, QStringLiteral("grpnTimezone"), QStringLiteral("Timezone"),
                  QRect(0, 27, 431, 20), StyleCaptionBar);

    auto* prefixLabel = new QLabel(QStringLiteral("Заголовок часового пояса:"), this);
    prefixLabel->setGeometry(8, 53, 170, 21);
    m_edPrefix = new QLineEdit(this);
    m_edPrefix->setObjectName(QStringLiteral("edPrefix"));
    // The desktop clock draws it before the zone's time, on one line.
    m_edPrefix->setMaxLength(kPrefixMaxLength);
    m_edPrefix->setGeometry(180, 53, 243, 21);
    m_edPrefix->setToolTip(
        QStringLiteral("Please, enter prefix (example: LONDON, MOSCOW, NEW YORK or PARIS)"));
    prefixLabel->setBuddy(m_edPrefix);

    BuildZoneList();
    SetOptions(m_options);
}

void ZonePage::BuildZoneList()
{
    auto* lbSelectZone = new QLabel(QStringLiteral("Пожалуйста, выберите часовой пояс:"), this);
    lbSelectZone->setObjectName(QStringLiteral("lbSelectZone"));
    lbSelectZone->setGeometry(8, 80, 415, 17);
    m_listZones = new QListWidget(this);
    m_listZones->setObjectName(QStringLiteral("ListZones"));
    m_listZones->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listZones->setGeometry(8, 100, 415, 124);
    m_listZones->addItems(m_zones.lines);
    m_listZones->setCurrentRow(m_row);
    connect(m_listZones, &QListWidget::itemClicked, this, &ZonePage::ListZonesClick);
    // A zone chosen with the keys of the focused list counts as a click; a click has its own
    // signal. (The rows the program selects itself signal nothing.)
    connect(m_listZones, &QListWidget::currentRowChanged, this, [this] {
        if (m_listZones->hasFocus() && QGuiApplication::mouseButtons() == Qt::NoButton)
            ListZonesClick();
    });
}

ZoneOptions ZonePage::Options() const
{
    if (!m_listZones)
        return m_options;
    return {m_chbShowTimeZone->isChecked(), m_chbShowZDate->isChecked(), m_edPrefix->text()};
}

void ZonePage::SetOptions(const ZoneOptions& options)
{
    m_options = options;
    if (!m_listZones)
        return;
    m_chbShowTimeZone->setChecked(options.showZone);
    m_chbShowZDate->setChecked(options.showZDate);
    m_edPrefix->setText(options.prefix);
}

void ZonePage::FillZoneList(int itemZone)
{
    m_zones = quarvel::FillZoneList(m_tablePath);
    m_row = itemZone >= 0 && itemZone < m_zones.lines.size() ? itemZone : -1;
    if (!m_listZones)
        return;
    const QSignalBlocker noChoice(m_listZones);
    m_listZones->clear();
    m_listZones->addItems(m_zones.lines);
    m_listZones->setCurrentRow(m_row);
}

int ZonePage::ChosenRow() const
{
    if (!m_listZones)
        return m_row;
    return m_listZones->selectedItems().isEmpty() ? -1 : m_listZones->currentRow();
}

double ZonePage::CurrentZoneOffset() const
{
    const int row = ChosenRow();
    if (row < 0)
        return 0;
    return quarvel::CurrentZoneOffset(m_tablePath, m_zones, row, m_daylight());
}

std::optional<ZoneKeys> ZonePage::ZoneKeysToSave() const
{
    const int row = ChosenRow();
    if (row < 0)
        return std::nullopt;
    return quarvel::ZoneKeysToSave(m_tablePath, m_zones, row, m_daylight());
}

void ZonePage::ListZonesClick()
{
    Guarded([&] {
        if (OnZoneChosen)
            OnZoneChosen();
    });
}

} // namespace quarvel
