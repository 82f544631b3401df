// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwin/AlarmListHeader.h"

#include "mainwin/AlarmListModel.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace quarvel {

// Clickable sections let a click on a column heading emit sectionClicked, which the list uses for
// sorting; without highlighting, the heading of a selected column keeps its normal look.
AlarmListHeader::AlarmListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void AlarmListHeader::SetMark(int section, int image)
{
    if (section < 0)
        return;
    // Growing the vector fills the new slots with -1, so sections never set read as unmarked:
    // SetMark(2, 33) on an empty header gives {-1, -1, 33}.
    if (static_cast<std::size_t>(section) >= m_marks.size())
        m_marks.resize(static_cast<std::size_t>(section) + 1, -1);
    // An unchanged mark causes no repaint.
    if (m_marks[static_cast<std::size_t>(section)] == image)
        return;
    m_marks[static_cast<std::size_t>(section)] = image;
    // Announcing the section's header data as changed makes the view repaint that one section with
    // the new mark.
    headerDataChanged(Qt::Horizontal, section, section);
}

int AlarmListHeader::Mark(int section) const
{
    if (section < 0 || static_cast<std::size_t>(section) >= m_marks.size())
        return -1;
    return m_marks[static_cast<std::size_t>(section)];
}

void AlarmListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    const QImage mark = ColumnImage(Mark(logicalIndex));
    if (mark.isNull()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    const QString text = opt.text;
    // The style draws only the section's frame and background; the text is drawn below by hand so
    // that the mark can sit right after its last letter.
    opt.text.clear();
    // The style leaves its own clip behind (an empty one when there was none before).
    painter->save();
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();

    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, this);
    const QRect inner = rect.adjusted(margin, 0, -margin, 0);
    // With a 125-pixel section and a 4-pixel margin, inner is 117 wide, and a 16-pixel mark leaves
    // 117 - 16 - 4 = 97 pixels for the text before it is elided.
    const int room = inner.width() - mark.width() - margin;
    const QString shown = opt.fontMetrics.elidedText(text, Qt::ElideRight, qMax(0, room));
    style()->drawItemText(painter, inner, Qt::AlignLeft | Qt::AlignVCenter, opt.palette,
                          isEnabled(), shown, QPalette::ButtonText);
    // The mark follows the width of the text actually drawn, so an elided heading still keeps its
    // mark beside it.
    const int x = inner.left() + opt.fontMetrics.horizontalAdvance(shown) + margin;
    // The mark is centred vertically: a 24-pixel section and a 16-pixel mark give y = top + 4.
    const int y = rect.top() + (rect.height() - mark.height()) / 2;
    painter->drawImage(QPoint(x, y), mark);
}

} // namespace quarvel
