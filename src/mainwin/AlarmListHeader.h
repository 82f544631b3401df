// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHeaderView>

#include <vector>

namespace quarvel {

// The header of the alarm list: a sorted column shows its text left-aligned with its sort mark
// (a picture of the column image list) just right of the text; the others show their text alone.
class AlarmListHeader final : public QHeaderView
{
    Q_OBJECT
public:
    explicit AlarmListHeader(QWidget* parent = nullptr);

    // Sets the look of one section: `image` is the column image shown right of its text, -1 none.
    void SetMark(int section, int image);
    // The column image a section shows, -1 for none.
    int Mark(int section) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    std::vector<int> m_marks;
};

} // namespace quarvel
