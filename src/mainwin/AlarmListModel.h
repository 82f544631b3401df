// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/AlarmEngine.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QCollatorSortKey>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quarvel {

// The columns of the alarm list, left to right.
enum AlarmColumn
{
    kMessageColumn = 0,
    kDateTimeColumn = 1,
    kTypeColumn = 2,
    kAlarmColumns = 3
};

// Images of the column image list beyond the 33 alarm icons: the header's sort marks.
constexpr int kSortUpImage = 33;
constexpr int kSortDownImage = 34;

// How the list is sorted; kept for the run and stored with the settings.
struct AlarmSortState
{
    int AColumn = kMessageColumn;
    bool IsSortUp1 = true; // date column: earliest first
    bool IsSortUp2 = true; // type column: "Once" first
};

// One row as the list shows it.
struct AlarmListRow
{
    int id = -1;
    int icon = -1;
    bool enabled = false;
    QString caption;
    std::optional<double> moment; // the stored DateTime; nothing when it is missing or unreadable
    QString typeLabel;
    int typeRank = 0;
};

// The label the list shows for a stored Type name; empty for a name that is none of the seven.
QString TypeLabel(const QString& type);
// The place of a type label in the type order: "Один раз" 0 ... "Регулярно" 6; any other label
// after them all.
int TypeRank(const QString& label);
// The row as the list shows it; no moment when its date cannot be shown.
AlarmListRow MakeListRow(const AlarmRow& row);

// Makes `column` the sorted one: its direction is inverted when `toggle` is set, the direction of
// every other column is reset (so a later click there starts earliest, or "Once", first). Returns
// the header's sort mark. A column outside 0-2 counts as the message column.
int AdvanceSortState(AlarmSortState& state, int column, bool toggle);

enum class SortBy
{
    Date,
    Type
};
// -1, 0 or 1: the order of two rows by date (a row without a moment first) or by type rank, in
// the direction the state gives for that column.
int CompareAlarmRows(const AlarmListRow& row1, const AlarmListRow& row2, SortBy by,
                     const AlarmSortState& state);
// The locale's order of message captions. A refill mostly brings the same captions in the same
// file order, so the collation key of a caption that stands where it stood in the previous sort
// is taken over rather than made again.
class CaptionCollation final
{
public:
    explicit CaptionCollation(const QLocale& locale) : m_collator(locale) {}
    // One key per row, in row order; valid until the next call.
    const std::vector<QCollatorSortKey>& Keys(const std::vector<AlarmListRow>& rows);

private:
    QCollator m_collator;
    std::vector<QString> m_captions;
    std::vector<QCollatorSortKey> m_keys;
};

// The positions of `rows` in the order of `state.AColumn`; ties keep their file order. The
// message column sorts by `collation`, always ascending.
std::vector<int> SortedOrder(const std::vector<AlarmListRow>& rows, const AlarmSortState& state,
                             CaptionCollation& collation);

// Picture `number` of the column image list: the alarm icons 0-32 at 16 x 16, the ascending
// (33) and descending (34) sort marks; a null image for any other number.
QImage ColumnImage(int number);
// The sort mark drawn for the header, 16 x 16.
QImage SortMarkImage(bool ascending);

// The rows of the alarm list. A refill replaces them with one reset; only a check box changed
// through the view reports a change, so filling the list never writes an alarm.
class AlarmListModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit AlarmListModel(QObject* parent = nullptr);

    // Replaces every row by `rows` put in `order` (positions into `rows`).
    void Refill(std::vector<AlarmListRow> rows, const std::vector<int>& order);
    // Puts the present rows in `order`; selections follow their rows.
    void Reorder(const std::vector<int>& order);

    // Whether the view shows the cell at an index cut short; such a message has its whole text
    // as its tool tip.
    std::function<bool(const QModelIndex&)> IsCut;

    // Shows the alarm icons `side` pixels square, as a list at a larger font needs them; 16 by
    // default.
    void SetIconSide(int side);

    const std::vector<AlarmListRow>& Rows() const { return m_rows; }
    const AlarmListRow& At(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // The user ticked or cleared the check box of alarm `id`.
    void CheckChanged(int id, bool enabled);

private:
    std::vector<AlarmListRow> m_rows;
    // The alarm icons at a side other than 16; empty at 16, where the column images serve.
    std::vector<QImage> m_icons;
};

} // namespace quarvel
