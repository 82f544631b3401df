// SPDX-License-Identifier: GPL-3.0-or-later
// Captions widened to their text at the font in use, the form making room for them.
#include "widgets/FitCaptions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStackedLayout>
#include <QStyleOptionButton>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>

namespace quarvel {

namespace {

// How many pixels `widget`'s caption lacks; 0 where it fits or there is none to measure.
int Shortfall(QWidget& widget)
{
    // Only the four caption-bearing kinds below fill in `text`; any other widget keeps it empty
    // and returns 0 at the blank-text check further down.
    QString text;
    int room = 0;
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        // A wrapping label breaks its text over lines and a rich-text label holds markup, so
        // neither one's single-line advance is the width it needs.
        if (label->wordWrap() || label->textFormat() == Qt::RichText)
            return 0;
        text = label->text();
        // The contents rect already excludes the frame and contents margins; `margin()` is the
        // label's own extra margin, taken off both sides.
        room = label->contentsRect().width() - 2 * label->margin();
    } else if (auto* box = qobject_cast<QCheckBox*>(&widget)) {
        // The option takes the check box's rect, so the style reports the area right of the
        // indicator where the caption is drawn.
        QStyleOptionButton option;
        option.initFrom(box);
        text = box->text();
        room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
    } else if (auto* radio = qobject_cast<QRadioButton*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        text = radio->text();
        room =
            radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width();
    } else if (auto* button = qobject_cast<QPushButton*>(&widget)) {
        text = button->text();
        // `margin / 2 * 2` rounds an odd style margin down to even, so 5 leaves 4 pixels for the
        // two sides together.
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        room = button->contentsRect().width() - margin / 2 * 2;
    }
    // "&&" shows one ampersand, a single one only underlines the next letter.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&');
    // A blank caption has nothing to measure, and an embedded newline would make one line's
    // advance run across several lines.
    if (text.trimmed().isEmpty() || text.contains(u'\n'))
        return 0;
    // A caption 120 pixels wide with 100 pixels of room lacks 20; with 130 pixels of room qMax
    // gives 0.
    return qMax(0, widget.fontMetrics().horizontalAdvance(text) - room);
}

// Whether `widget`'s place is kept by something other than its own geometry: a layout or a tab
// widget's page stack.
bool Managed(const QWidget& widget)
{
    // A window or a parentless widget sets its own geometry, so neither counts as managed.
    const QWidget* parent = widget.parentWidget();
    if (parent == nullptr || widget.isWindow())
        return false;
    // A tab widget's page counts as managed although the tab widget's layout does not list it.
    if (qobject_cast<const QTabWidget*>(parent) != nullptr)
        return true;
    return parent->layout() != nullptr && parent->layout()->indexOf(&widget) >= 0;
}

// Equal bounds are what setFixedWidth leaves behind.
bool FixedWidth(const QWidget& widget)
{
    return widget.minimumWidth() == widget.maximumWidth();
}

// A fixed-width widget needs both bounds moved, or resize would be clamped back to the old width.
void SetWidth(QWidget& widget, int width)
{
    if (FixedWidth(widget))
        widget.setFixedWidth(width);
    else
        widget.resize(width, widget.height());
    // A nonzero minimum below the new width is raised to it, so a later resize or layout cannot
    // shrink the widget back; a fixed width already has both bounds set.
    if (widget.minimumWidth() > 0 && widget.minimumWidth() < width && !FixedWidth(widget))
        widget.setMinimumWidth(width);
}

// The siblings of `widget` that share its row and start at or right of `x`.
QList<QWidget*> RowFrom(QWidget& widget, int x)
{
    QList<QWidget*> row;
    const QRect place = widget.geometry();
    // Needs a parent; the only caller, Widen, has already checked for one.
    for (QObject* child : widget.parentWidget()->children()) {
        auto* sibling = qobject_cast<QWidget*>(child);
        if (sibling == nullptr || sibling == &widget || sibling->isWindow())
            continue;
        const QRect other = sibling->geometry();
        // A sibling is in the row when its vertical span overlaps the widget's at any pixel.
        if (other.x() >= x && other.top() <= place.bottom() && other.bottom() >= place.top())
            row << sibling;
    }
    return row;
}

// Widen and MakeRoom call each other up the parent chain.
void Widen(QWidget& widget, int extra);

// The width `widget` has once the form is shown: a tab widget that is not shown yet sizes its
// pages only when it is.
int ShownWidth(const QWidget& widget)
{
    // A fixed-width or unmanaged widget already has its final width.
    if (FixedWidth(widget) || !Managed(widget))
        return widget.width();
    const QWidget& parent = *widget.parentWidget();
    // The page area is worked out from the style and the tab bar's size hint, because an unshown
    // tab widget has not yet sized its pages; the tabs are taken to be along the top.
    if (const auto* tabs = qobject_cast<const QTabWidget*>(&parent)) {
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(tabs);
        frame.lineWidth = tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs);
        frame.shape = QTabBar::RoundedNorth;
        frame.tabBarSize = tabs->tabBar()->sizeHint();
        return tabs->style()->subElementRect(QStyle::SE_TabWidgetTabContents, &frame, tabs).width();
    }
    // A page in a stacked layout gets its parent's shown width less the stack's side margins,
    // found recursively.
    if (const auto* stack = qobject_cast<const QStackedLayout*>(parent.layout())) {
        const QMargins margins = stack->contentsMargins();
        return ShownWidth(parent) - margins.left() - margins.right();
    }
    return widget.width();
}

// Makes `parent` at least `width` wide, through whatever keeps its place.
void MakeRoom(QWidget& parent, int width)
{
    // A parent showing 280 pixels that must be 300 wide grows by 20; one already wide enough is
    // left alone.
    const int extra = width - ShownWidth(parent);
    if (extra <= 0)
        return;
    // Each container's width before growing is recorded, so children that spanned it can be found
    // after it has grown.
    QList<std::pair<QWidget*, int>> grown{{&parent, ShownWidth(parent)}};
    QWidget* outer = &parent;
    // Managed ancestors are climbed, fixed-width ones growing directly by `extra`; the first
    // unmanaged one or the window is widened by Widen, which may climb further.
    for (; Managed(*outer); outer = outer->parentWidget()) {
        if (FixedWidth(*outer))
            outer->setFixedWidth(outer->width() + extra);
        grown.append({outer->parentWidget(), ShownWidth(*outer->parentWidget())});
    }
    Widen(*outer, extra);
    // Bars and panels that ran from edge to edge still do.
    constexpr int kEdge = 12;
    for (const auto& [container, before] : grown)
        for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const int right = child->x() + child->width();
            // With 300 pixels before, a child at x 4 that is 292 wide ends at 296, within 12
            // pixels of the old edge, so it grows by `extra`.
            if (!child->isWindow() && !Managed(*child) && child->x() <= kEdge &&
                right >= before - kEdge && right <= before)
                SetWidth(*child, child->width() + extra);
        }
}

// Widens `widget` by `extra` pixels: to the left for a right-aligned caption with free room
// there, else to the right, pushing its row along.
void Widen(QWidget& widget, int extra)
{
    // A window has no siblings or parent to make room in, so only its own width changes.
    QWidget* parent = widget.isWindow() ? nullptr : widget.parentWidget();
    if (parent == nullptr) {
        SetWidth(widget, widget.width() + extra);
        return;
    }
    const auto* label = qobject_cast<QLabel*>(&widget);
    // Equal row counts mean no sibling starts in the `extra` pixels left of the label, so it can
    // grow leftward and keep its right edge.
    if (label != nullptr && (label->alignment() & Qt::AlignRight) && widget.x() >= extra &&
        RowFrom(widget, widget.x() - extra).size() == RowFrom(widget, widget.x()).size()) {
        widget.move(widget.x() - extra, widget.y());
        SetWidth(widget, widget.width() + extra);
        return;
    }
    const int right = widget.x() + widget.width();
    int reach = right + extra;
    // Starting the search one pixel inside the right edge also moves a sibling that begins on the
    // label's last pixel; `reach` tracks the farthest right edge after the move.
    for (QWidget* sibling : RowFrom(widget, right - 1)) {
        sibling->move(sibling->x() + extra, sibling->y());
        reach = qMax(reach, sibling->x() + sibling->width());
    }
    SetWidth(widget, widget.width() + extra);
    // The parent must be at least as wide as the farthest pushed edge.
    MakeRoom(*parent, reach);
}

// The places of a form drawn for 96 dpi, at the font resolution in use.
class Scale
{
public:
    explicit Scale(double factor) : m_factor(factor) {}
    // At 1.25, 10 pixels become 12.5, which qRound makes 13.
    int operator()(int length) const { return qRound(length * m_factor); }
    QRect operator()(const QRect& place) const
    {
        const QPoint from((*this)(place.left()), (*this)(place.top()));
        // Edges are scaled rather than widths, so touching rectangles still touch: at 1.25, left
        // 10 and width 10 give 13 to 25, width 12, and a neighbour at 20 begins at 25.
        const QPoint to((*this)(place.left() + place.width()),
                        (*this)(place.top() + place.height()));
        return {from, QSize(to.x() - from.x(), to.y() - from.y())};
    }

private:
    double m_factor;
};

// Set on each widget once scaled: pages built later are scaled on their own.
constexpr char kScaled[] = "quarvelScaledToFont";

void ScaleSize(QWidget& widget, const Scale& scale)
{
    // Fixed dimensions are scaled through their bounds; a free dimension is scaled by resize
    // alone.
    const bool fixedWidth = FixedWidth(widget);
    const bool fixedHeight = widget.minimumHeight() == widget.maximumHeight();
    if (fixedWidth)
        widget.setFixedWidth(scale(widget.width()));
    if (fixedHeight)
        widget.setFixedHeight(scale(widget.height()));
    // After a setFixed call the scaled size equals the fixed one, so this resize only changes the
    // free dimension.
    if (!fixedWidth || !fixedHeight)
        widget.resize(scale(widget.width()), scale(widget.height()));
}

void ScaleToFont(QWidget& form)
{
    const double factor = DpiScale(form);
    // At 96 dpi the factor is exactly 1 and nothing moves.
    if (qFuzzyCompare(factor, 1.0))
        return;
    const Scale scale(factor);
    QList<QWidget*> widgets = form.findChildren<QWidget*>();
    // The form is put first so a window form has its own size scaled too.
    widgets.prepend(&form);
    for (QWidget* widget : widgets) {
        // The flag stops a second call from scaling a widget twice; separate windows under the
        // form are left to be scaled as forms of their own.
        if (widget->property(kScaled).toBool() || (widget != &form && widget->isWindow()))
            continue;
        widget->setProperty(kScaled, true);
        // A window is only resized; its position is not scaled.
        if (widget->isWindow())
            ScaleSize(*widget, scale);
        else if (Managed(*widget)) {
            // A layout places managed widgets, so only their fixed sizes are scaled.
            if (FixedWidth(*widget) || widget->minimumHeight() == widget->maximumHeight())
                ScaleSize(*widget, scale);
        } else {
            // An unmanaged widget has its whole geometry scaled, by its edges, and any fixed bound
            // follows the new size.
            const QRect place = scale(widget->geometry());
            widget->move(place.topLeft());
            if (FixedWidth(*widget))
                widget->setFixedWidth(place.width());
            if (widget->minimumHeight() == widget->maximumHeight())
                widget->setFixedHeight(place.height());
            widget->resize(place.size());
        }
    }
}

} // namespace

double DpiScale(const QWidget& widget)
{
    // A logical 120 dpi gives 1.25; 96 dpi gives 1.
    return widget.logicalDpiY() / 96.0;
}

QPixmap PictureSized(const QPixmap& picture, const QSize& size, double ratio)
{
    // A null picture, or one already the requested logical size, is returned as it is.
    if (picture.isNull() || picture.deviceIndependentSize().toSize() == size)
        return picture;
    // The pixels are `size` times `ratio` and the ratio is set on the result, so a 40 by 20
    // request at ratio 2 makes 80 by 40 pixels that draw as 40 by 20.
    QPixmap scaled = picture.scaled(size * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

void ShowFillingPicture(QLabel& label, const QPixmap& picture)
{
    // The contents rect excludes the frame, so the picture fills the inside of the label.
    label.setPixmap(PictureSized(picture, label.contentsRect().size(), label.devicePixelRatioF()));
}

QPixmap PictureAtFont(const QWidget& widget, const QPixmap& picture)
{
    const Scale scale(DpiScale(widget));
    const QSize drawn = picture.deviceIndependentSize().toSize();
    // A 16 by 16 picture at a scale of 1.5 becomes 24 by 24.
    return PictureSized(picture, QSize(scale(drawn.width()), scale(drawn.height())),
                        widget.devicePixelRatioF());
}

void ShowScaledIcon(QAbstractButton& button, const QPixmap& picture)
{
    const QPixmap shown = PictureAtFont(button, picture);
    // The icon size is taken from the shown picture, so the button draws it at that size.
    button.setIconSize(shown.deviceIndependentSize().toSize());
    button.setIcon(QIcon(shown));
}

int ListRowHeight(const QWidget& view, int designed)
{
    // Designed at 18 pixels, at a scale of 1 with a 20-pixel font, the row is 22 pixels high.
    return qMax(qRound(designed * DpiScale(view)), view.fontMetrics().height() + 2);
}

void FitCaptions(QWidget& form)
{
    // Scaling comes first so the shortfalls are measured against the scaled sizes.
    ScaleToFont(form);
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        // Layouts give managed widgets their size, so only widgets in fixed places are widened.
        if (Managed(*widget))
            continue;
        if (const int extra = Shortfall(*widget); extra > 0)
            Widen(*widget, extra);
    }
}

} // namespace quarvel
