// SPDX-License-Identifier: GPL-3.0-or-later
#include "calendar/CalendarAccessible.h"

#include "base/LocaleInfo.h"
#include "calendar/CalendarWindow.h"
#include "widgets/PaintedAccessible.h"

#include <QAccessible>
#include <QDate>

#include <vector>

namespace quarvel {
namespace {

// One day of the shown month: a cell that is only read, never focused.
class DayCell final : public QAccessibleInterface
{
public:
    // The parent is not owned; it is the CalendarFace, which deletes its cells before it goes.
    DayCell(QAccessibleInterface* parent, QString name, bool today)
        : m_parent(parent), m_name(std::move(name)), m_today(today)
    {
    }

    bool isValid() const override { return true; }
    // The cell has no QObject; it exists only through its registered id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_parent->window(); }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_parent; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? m_name : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // The cells are drawn into one picture; the reader points at the calendar as a whole.
    QRect rect() const override { return m_parent->rect(); }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    // Today's cell is reported as the selected one.
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        s.selectable = true;
        s.selected = m_today;
        return s;
    }

private:
    QAccessibleInterface* m_parent;
    QString m_name;
    bool m_today;
};

// `object` is matched against a child widget's objectName; `press` is the window slot that the
// area triggers.
struct AreaName
{
    const char* object;
    const char* name;
    void (CalendarWindow::*press)();
};

// The picture's buttons: the area, its name, and what it does.
const AreaName kAreaNames[] = {
    {"imgLeft", "Предыдущий месяц", &CalendarWindow::ShowPreviousMonth},
    {"imgToday", "Текущий месяц", &CalendarWindow::ShowThisMonth},
    {"imgRight", "Следующий месяц", &CalendarWindow::ShowNextMonth},
    {"imgClose", "Закрыть", &CalendarWindow::CloseByButton},
};

// The window does what its buttons do, under the buttons' names.
std::vector<PaintedAccessible::Action> Actions(CalendarWindow* calendar)
{
    // Each action captures the window and the member pointer by value and calls the slot through
    // the pointer when invoked.
    std::vector<PaintedAccessible::Action> actions;
    for (const AreaName& area : kAreaNames) {
        const auto press = area.press;
        actions.push_back(
            {QString::fromUtf8(area.name), [calendar, press] { (calendar->*press)(); }});
    }
    return actions;
}

// The calendar window: its button areas, then the shown month's days.
class CalendarFace final : public PaintedAccessible
{
public:
    explicit CalendarFace(CalendarWindow* calendar)
        : PaintedAccessible(calendar, QAccessible::Window, Actions(calendar)), m_calendar(calendar)
    {
        // The name is asked for each time, so it follows the month currently shown.
        name = [calendar] { return CalendarAccessibleName(calendar->ShownPage()); };
    }
    // Unregisters the cells that this face registered.
    ~CalendarFace() override { DropCells(); }

    int childCount() const override
    {
        Refresh();
        // The base class's children come first, then one cell per day of the shown month.
        return PaintedAccessible::childCount() + static_cast<int>(m_cells.size());
    }
    QAccessibleInterface* child(int index) const override
    {
        Refresh();
        const int widgets = PaintedAccessible::childCount();
        if (index < widgets)
            return PaintedAccessible::child(index);
        const auto cell = static_cast<size_t>(index - widgets);
        // An index past the last cell gives nullptr.
        return cell < m_cells.size() ? QAccessible::accessibleInterface(m_cells[cell]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        Refresh();
        for (size_t i = 0; i < m_cells.size(); ++i)
            if (QAccessible::accessibleInterface(m_cells[i]) == child)
                return PaintedAccessible::childCount() + static_cast<int>(i);
        // An interface that is not one of the cells is left to the base class.
        return PaintedAccessible::indexOfChild(child);
    }

private:
    // The cells follow the shown month; made anew when it changed.
    void Refresh() const
    {
        const MonthPage page = m_calendar->ShownPage();
        // The cells are rebuilt when the year, the month or today's day number changes, or when
        // there are none.
        if (page.year == m_year && page.month == m_month && page.today.day == m_today &&
            !m_cells.empty())
            return;
        DropCells();
        m_year = page.year;
        m_month = page.month;
        m_today = page.today.day;
        // The cells need a non-const parent, while Refresh runs from const queries.
        auto* self = const_cast<CalendarFace*>(this);
        // For example, February 2024 gives 29 cells.
        const int days = QDate(page.year, page.month, 1).daysInMonth();
        for (int day = 1; day <= days; ++day) {
            const bool today = page.today.year == page.year && page.today.month == page.month &&
                               page.today.day == day;
            // Qt takes ownership of each registered cell; only its id is kept, for lookup and
            // deletion.
            m_cells.push_back(QAccessible::registerAccessibleInterface(
                new DayCell(self, DayAccessibleName(page, day), today)));
        }
    }
    void DropCells() const
    {
        for (QAccessible::Id id : m_cells)
            QAccessible::deleteAccessibleInterface(id);
        m_cells.clear();
    }

    CalendarWindow* m_calendar;
    mutable std::vector<QAccessible::Id> m_cells;
    mutable int m_year = 0;
    mutable int m_month = 0;
    mutable int m_today = 0;
};

// Every object that Qt asks about passes through here; nullptr leaves the object to Qt's own
// interfaces.
QAccessibleInterface* CalendarFactory(const QString&, QObject* object)
{
    if (auto* calendar = qobject_cast<CalendarWindow*>(object))
        return new CalendarFace(calendar);
    auto* area = qobject_cast<QWidget*>(object);
    // Only direct child widgets of a calendar window are considered, and only when their object
    // name appears in kAreaNames.
    if (area == nullptr || qobject_cast<CalendarWindow*>(area->parentWidget()) == nullptr)
        return nullptr;
    for (const AreaName& known : kAreaNames) {
        if (area->objectName() != QLatin1String(known.object))
            continue;
        auto* calendar = static_cast<CalendarWindow*>(area->parentWidget());
        const QString name = QString::fromUtf8(known.name);
        const auto press = known.press;
        // The button offers the standard press action, which runs the same slot as the window
        // action of that name.
        auto* face = new PaintedAccessible(area, QAccessible::Button,
                                           {{QAccessibleActionInterface::pressAction(),
                                             [calendar, press] { (calendar->*press)(); }}});
        face->name = [name] { return name; };
        return face;
    }
    return nullptr;
}

} // namespace

void InstallCalendarAccessible()
{
    // From here on, Qt consults CalendarFactory when it needs an accessible interface for an
    // object.
    QAccessible::installFactory(CalendarFactory);
}

QString CalendarAccessibleName(const MonthPage& page)
{
    const LocaleInfo& locale = CurrentLocale();
    // The month index is 1-based; an out-of-range month gives an empty name.
    return QStringLiteral("Календарь: %1 %2")
        .arg(locale.longMonthNames.value(page.month - 1), QString::number(page.year));
}

QString DayAccessibleName(const MonthPage& page, int day)
{
    const LocaleInfo& locale = CurrentLocale();
    const QDate date(page.year, page.month, day);
    // The inflected form is used because the day number comes first. QDate counts Monday 1 through
    // Sunday 7, so % 7 maps Sunday to 0, the first name of the Sunday-first list.
    QString text =
        QStringLiteral("%1 %2 %3, %4")
            .arg(QString::number(day), locale.dayMonthNames.value(page.month - 1),
                 QString::number(page.year), locale.longDayNames.value(date.dayOfWeek() % 7));
    // The same test marks the cell as selected in DayCell::state.
    if (page.today.year == page.year && page.today.month == page.month && page.today.day == day)
        text += QStringLiteral(", сегодня");
    return text;
}

} // namespace quarvel
