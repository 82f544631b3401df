#include "zones/ZonePage.h"

#include "base/ErrorReport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace quarvel {

ZonePage::ZonePage(QString tablePath, DaylightQuestion daylight, QWidget* parent)
    : QWidget(parent), m_tablePath(std::move(tablePath)), m_daylight(std::move(daylight))
{
    setFixedSize(431, 230);
    chbShowTimeZone = new QCheckBox(QStringLiteral("Показать часовой пояс"), this);
    chbShowTimeZone->setObjectName(QStringLiteral("chbShowTimeZone"));
    chbShowTimeZone->setGeometry(8, 4, 200, 19);
    chbShowZDate = new QCheckBox(QStringLiteral("Показать дату"), this);
    chbShowZDate->setObjectName(QStringLiteral("chbShowZDate"));
    chbShowZDate->setGeometry(216, 4, 200, 19);

    auto* heading = new QLabel(QStringLiteral("Timezone"), this);
    heading->setObjectName(QStringLiteral("grpnTimezone"));
    heading->setGeometry(0, 27, 431, 20);
    heading->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                       "stop:0 #1c3c78, stop:1 #a6c0e8); }"));

    auto* prefixLabel = new QLabel(QStringLiteral("Заголовок часового пояса:"), this);
    prefixLabel->setGeometry(8, 53, 170, 21);
    edPrefix = new QLineEdit(this);
    edPrefix->setObjectName(QStringLiteral("edPrefix"));
    edPrefix->setGeometry(180, 53, 243, 21);
    edPrefix->setToolTip(
        QStringLiteral("Please, enter prefix (example: LONDON, MOSCOW, NEW YORK or PARIS)"));
    prefixLabel->setBuddy(edPrefix);

    lbSelectZone = new QLabel(QStringLiteral("Пожалуйста, выберите часовой пояс:"), this);
    lbSelectZone->setObjectName(QStringLiteral("lbSelectZone"));
    lbSelectZone->setGeometry(8, 80, 415, 17);
    ListZones = new QListWidget(this);
    ListZones->setObjectName(QStringLiteral("ListZones"));
    ListZones->setSelectionMode(QAbstractItemView::SingleSelection);
    ListZones->setGeometry(8, 100, 415, 124);
    connect(ListZones, &QListWidget::itemClicked, this, &ZonePage::ListZonesClick);
}

void ZonePage::FillZoneList(int itemZone)
{
    m_zones = quarvel::FillZoneList(m_tablePath);
    ListZones->clear();
    ListZones->addItems(m_zones.lines);
    if (itemZone >= 0 && itemZone < ListZones->count())
        ListZones->setCurrentRow(itemZone);
    else
        ListZones->setCurrentRow(-1);
}

double ZonePage::CurrentZoneOffset() const
{
    const int row = ListZones->selectedItems().isEmpty() ? -1 : ListZones->currentRow();
    if (row < 0)
        return 0;
    return quarvel::CurrentZoneOffset(m_tablePath, m_zones, row, m_daylight());
}

std::optional<ZoneKeys> ZonePage::ZoneKeysToSave() const
{
    const int row = ListZones->selectedItems().isEmpty() ? -1 : ListZones->currentRow();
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
