// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwin/AlarmListModel.h"

#include "art/ArtResources.h"
#include "base/Errors.h"
#include "base/ValueText.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <numeric>

namespace quarvel {
namespace {

// Pairs a type name as stored with the label the list shows for it.
struct TypeName
{
    QLatin1StringView type;
    QString label; // static text: copies share it, so a refill allocates no labels
};

// In the order of the type sort.
const std::array<TypeName, 7>& Types()
{
    // Built once on the first call; the array's order is the type sort order, and each index is
    // that type's rank.
    static const std::array<TypeName, 7> types = {{
        {QLatin1StringView("Once"), QStringLiteral("Один раз")},
        {QLatin1StringView("Hourly"), QStringLiteral("Раз в час")},
        {QLatin1StringView("Daily"), QStringLiteral("Раз в день")},
        {QLatin1StringView("Weekly"), QStringLiteral("Раз в неделю")},
        {QLatin1StringView("Monthly"), QStringLiteral("Раз в месяц")},
        {QLatin1StringView("Annualy"), QStringLiteral("Раз в год")},
        {QLatin1StringView("Regular"), QStringLiteral("Регулярно")},
    }};
    return types;
}

// Equal to the number of known types, so rows with an unknown type name sort after all seven.
constexpr int kUnknownRank = 7;

// The place of a stored type name in the type order; kUnknownRank for any other name.
int TypeIndex(const QString& type)
{
    for (std::size_t i = 0; i < Types().size(); ++i) {
        if (type == Types()[i].type)
            return static_cast<int>(i);
    }
    return kUnknownRank;
}

constexpr int kSmallIcon = 16;

// Turns a pair of strict comparisons into -1, 0 or 1.
int Sign(bool less, bool greater)
{
    return less ? -1 : (greater ? 1 : 0);
}

// The 33 alarm icons scaled once for the list, then the two sort marks.
const std::vector<QImage>& ColumnImages()
{
    // Built on first use; each picture's index is its image number, with the two sort marks placed
    // straight after the last alarm icon.
    static const std::vector<QImage> images = [] {
        std::vector<QImage> list;
        for (int n = 0; n < alarmIconCount; ++n)
            list.push_back(QImage(alarmIconResource(n))
                               .scaled(kSmallIcon, kSmallIcon, Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation));
        list.push_back(SortMarkImage(true));
        list.push_back(SortMarkImage(false));
        return list;
    }();
    return images;
}

} // namespace

// An unknown stored name gives an empty label.
QString TypeLabel(const QString& type)
{
    const int i = TypeIndex(type);
    return i == kUnknownRank ? QString() : Types()[static_cast<std::size_t>(i)].label;
}

// Matches the shown label, not the stored name; any other text ranks 7.
int TypeRank(const QString& label)
{
    for (std::size_t i = 0; i < Types().size(); ++i) {
        if (label == Types()[i].label)
            return static_cast<int>(i);
    }
    return kUnknownRank;
}

// The rank and label both come from the stored name; an unknown name gets rank 7 and an empty
// label.
AlarmListRow MakeListRow(const AlarmRow& row)
{
    AlarmListRow r;
    r.id = row.id;
    r.icon = row.icon;
    r.enabled = row.enabled;
    r.caption = row.caption;
    r.typeRank = TypeIndex(row.type);
    r.typeLabel = TypeLabel(row.type);
    if (!row.dateTime)
        return r;
    // An unreadable date is caught only as a ConversionError; the row is still listed, with no
    // moment. Any other exception passes on to the caller.
    try {
        r.moment = ParseDateTime(*row.dateTime);
    } catch (const ConversionError&) {
        // shown without a date
    }
    return r;
}

// When toggle is false, as on a refill, the stored direction is kept. Example: the list is sorted
// by date, and the type flag was reset to false; clicking the type column with toggle flips that
// flag to true and returns the up mark.
int AdvanceSortState(AlarmSortState& state, int column, bool toggle)
{
    switch (column) {
    case kDateTimeColumn:
        state.AColumn = column;
        state.IsSortUp1 = toggle ? !state.IsSortUp1 : state.IsSortUp1;
        state.IsSortUp2 = false;
        return state.IsSortUp1 ? kSortUpImage : kSortDownImage;
    case kTypeColumn:
        state.AColumn = column;
        state.IsSortUp2 = toggle ? !state.IsSortUp2 : state.IsSortUp2;
        state.IsSortUp1 = false;
        return state.IsSortUp2 ? kSortUpImage : kSortDownImage;
    // Any other number, including one outside 0-2, lands here.
    default:
        // The message column sorts one way only.
        state.AColumn = kMessageColumn;
        state.IsSortUp1 = false;
        state.IsSortUp2 = false;
        return kSortUpImage;
    }
}

int CompareAlarmRows(const AlarmListRow& row1, const AlarmListRow& row2, SortBy by,
                     const AlarmSortState& state)
{
    const bool up = by == SortBy::Date ? state.IsSortUp1 : state.IsSortUp2;
    const AlarmListRow& a = up ? row1 : row2;
    const AlarmListRow& b = up ? row2 : row1;
    if (by == SortBy::Type)
        return Sign(a.typeRank<b.typeRank, a.typeRank> b.typeRank);
    // std::optional orders "nothing" before every value.
    return Sign(a.moment<b.moment, a.moment> b.moment);
}

// A previous key is reused only when the same caption stands at the same index. If the captions
// were A, X, C and are now A, B, C, keys 0 and 2 are moved over and only B is collated. An
// insertion at the front shifts every caption, so every key is rebuilt. Moving a key out is fine
// because m_keys is replaced as a whole below.
const std::vector<QCollatorSortKey>& CaptionCollation::Keys(const std::vector<AlarmListRow>& rows)
{
    std::vector<QString> captions;
    std::vector<QCollatorSortKey> keys;
    captions.reserve(rows.size());
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        captions.push_back(rows[i].caption);
        if (i < m_captions.size() && m_captions[i] == rows[i].caption)
            keys.push_back(std::move(m_keys[i]));
        else
            keys.push_back(m_collator.sortKey(rows[i].caption));
    }
    // Kept for comparison on the next call.
    m_captions = std::move(captions);
    m_keys = std::move(keys);
    return m_keys;
}

std::vector<int> SortedOrder(const std::vector<AlarmListRow>& rows, const AlarmSortState& state,
                             CaptionCollation& collation)
{
    // The sort works on row indices so the rows themselves are not moved; a stable sort keeps tied
    // rows in file order.
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    auto row = [&rows](int i) -> const AlarmListRow& { return rows[static_cast<std::size_t>(i)]; };
    if (state.AColumn == kMessageColumn) {
        // Comparing keys is far cheaper than collating the texts again at every comparison.
        const std::vector<QCollatorSortKey>& keys = collation.Keys(rows);
        // Always ascending; the state's direction flags play no part here.
        std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
            return keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]) < 0;
        });
        return order;
    }
    // Any column other than the message and date columns sorts by type.
    const SortBy by = state.AColumn == kDateTimeColumn ? SortBy::Date : SortBy::Type;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return CompareAlarmRows(row(a), row(b), by, state) < 0; });
    return order;
}

QImage SortMarkImage(bool ascending)
{
    // The transparent fill keeps everything outside the triangle clear when the mark is drawn over
    // the header.
    QImage image(kSmallIcon, kSmallIcon, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A small triangle pointing up for earliest (or "Once") first, down for the reverse.
    QPainterPath triangle;
    if (ascending) {
        triangle.moveTo(8, 4.5);
        triangle.lineTo(12.5, 10.5);
        triangle.lineTo(3.5, 10.5);
    } else {
        triangle.moveTo(3.5, 5.5);
        triangle.lineTo(12.5, 5.5);
        triangle.lineTo(8, 11.5);
    }
    triangle.closeSubpath();
    p.setPen(QPen(QColor(0x16, 0x64, 0x98), 1.0));
    p.setBrush(QColor(0x51, 0xA5, 0xD2));
    p.drawPath(triangle);
    return image;
}

QImage ColumnImage(int number)
{
    const std::vector<QImage>& images = ColumnImages();
    // Out-of-range numbers, including the -1 used for "no mark", give a null image, which the
    // header checks for.
    if (number < 0 || number >= static_cast<int>(images.size()))
        return {};
    return images[static_cast<std::size_t>(number)];
}

// ---- AlarmListModel -------------------------------------------------------------------------

AlarmListModel::AlarmListModel(QObject* parent) : QAbstractTableModel(parent) {}

// At side 16 m_icons stays empty, and data() uses the shared column images; any other side gets
// its own scaled copies.
void AlarmListModel::SetIconSide(int side)
{
    m_icons.clear();
    if (side != kSmallIcon)
        for (int n = 0; n < alarmIconCount; ++n)
            m_icons.push_back(
                QImage(alarmIconResource(n))
                    .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // With no rows, index(rowCount() - 1, …) would be invalid, so nothing is emitted.
    if (!m_rows.empty())
        emit dataChanged(index(0, kMessageColumn), index(rowCount() - 1, kMessageColumn),
                         {Qt::DecorationRole});
}

void AlarmListModel::Refill(std::vector<AlarmListRow> rows, const std::vector<int>& order)
{
    // The same alarms in the same places (a switch or an edit): the rows change in place, so
    // the current row and the selection stay where the user left them.
    const bool samePlaces =
        !m_rows.empty() && order.size() == m_rows.size() &&
        std::equal(order.begin(), order.end(), m_rows.begin(),
                   [&rows](int i, const AlarmListRow& old) {
                       // Every position must hold the same id it held before, and that id must be
                       // usable (above 0). Old ids 5, 7, 9 arriving in that order change in place;
                       // any row with id -1 forces a reset.
                       return rows[static_cast<std::size_t>(i)].id == old.id && old.id > 0;
                   });
    if (samePlaces) {
        for (std::size_t pos = 0; pos < order.size(); ++pos)
            m_rows[pos] = std::move(rows[static_cast<std::size_t>(order[pos])]);
        // No roles are given, so views refresh every role of every cell.
        emit dataChanged(index(0, 0), index(rowCount() - 1, kAlarmColumns - 1));
        return;
    }
    // A reset drops the selection and the current index.
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (int i : order)
        m_rows.push_back(std::move(rows[static_cast<std::size_t>(i)]));
    endResetModel();
}

// order[pos] is the old row that moves to pos, and order must be a permutation of the present
// rows. For order {2, 0, 1}, newPosition becomes {1, 2, 0}.
void AlarmListModel::Reorder(const std::vector<int>& order)
{
    // The announcement must come before any row moves, so views can save their persistent indexes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newPosition(order.size());
    std::vector<AlarmListRow> rows;
    rows.reserve(order.size());
    for (std::size_t pos = 0; pos < order.size(); ++pos) {
        newPosition[static_cast<std::size_t>(order[pos])] = static_cast<int>(pos);
        rows.push_back(std::move(m_rows[static_cast<std::size_t>(order[pos])]));
    }
    m_rows = std::move(rows);
    // Persistent indexes are remapped after the rows move and before layoutChanged, so selections
    // and the current row follow their alarms.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newPosition[static_cast<std::size_t>(old.row())], old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int AlarmListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int AlarmListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kAlarmColumns;
}

QVariant AlarmListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // At() uses vector::at, so a row out of range throws.
    const AlarmListRow& r = At(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case kMessageColumn:
            return r.caption;
        case kDateTimeColumn:
            return r.moment ? DateTimeText(*r.moment) : QString();
        default:
            return r.typeLabel;
        }
    case Qt::DecorationRole:
        // Only the alarm icons: the sort marks after them belong to the header.
        if (index.column() == kMessageColumn && r.icon >= 0 && r.icon < alarmIconCount)
            return m_icons.empty() ? ColumnImage(r.icon) : m_icons[std::size_t(r.icon)];
        return {};
    case Qt::CheckStateRole:
        if (index.column() == kMessageColumn)
            return static_cast<int>(r.enabled ? Qt::Checked : Qt::Unchecked);
        return {};
    case Qt::AccessibleTextRole:
        // The switch is read with the message: a check box alone says nothing when it is off.
        if (index.column() == kMessageColumn)
            return r.caption +
                   (r.enabled ? QStringLiteral(", включён") : QStringLiteral(", выключен"));
        return {};
    case Qt::ToolTipRole:
        // IsCut may be unset, so it is checked before being called.
        if (index.column() == kMessageColumn && IsCut && IsCut(index))
            return r.caption;
        return {};
    case Qt::UserRole:
        // The alarm id, for callers that work with indexes.
        return r.id;
    default:
        return {};
    }
}

QVariant AlarmListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kMessageColumn:
        return QStringLiteral("Текст сообщения");
    case kDateTimeColumn:
        return QStringLiteral("Время и Дата");
    case kTypeColumn:
        return QStringLiteral("Тип");
    default:
        return {};
    }
}

Qt::ItemFlags AlarmListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // A row without a usable id cannot be written back: switching it would make a new section.
    if (index.column() == kMessageColumn && At(index.row()).id > 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool AlarmListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != kMessageColumn)
        return false;
    AlarmListRow& r = m_rows[static_cast<std::size_t>(index.row())];
    const bool enabled = value.toInt() == Qt::Checked;
    // Setting the state the row already has reports success without any signal, so no alarm is
    // written.
    if (enabled == r.enabled)
        return true;
    r.enabled = enabled;
    // The view and accessibility are told first; then the page learns which alarm to switch.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit CheckChanged(r.id, enabled);
    return true;
}

} // namespace quarvel
