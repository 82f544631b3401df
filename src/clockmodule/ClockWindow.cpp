// SPDX-License-Identifier: GPL-3.0-or-later
#include "clockmodule/ClockWindow.h"

#include "clockmodule/ClockModuleApi.h"

#include "base/ErrorReport.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include <time.h>

namespace quarvel {

namespace {

// Seconds since boot, suspended time included.
qint64 UptimeSeconds()
{
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return 0;
    return static_cast<qint64>(now.tv_sec);
}

ClockMoment Now()
{
    const QDateTime local = QDateTime::currentDateTime();
    return ClockMoment{local, local.toUTC(), UptimeSeconds()};
}

// The check items of the clock's menu: caption, message, and the setting each one shows.
struct CheckItem
{
    const char* caption;
    unsigned message;
    bool ClockSettings::*setting;
};

constexpr CheckItem kCheckItems[] = {
    {"Показать дату", 0x046A, &ClockSettings::showDate},
    {"Показать день недели", 0x046B, &ClockSettings::weekShow},
    {"Показать секунды", 0x046C, &ClockSettings::showSeconds},
    {"12 часовой режим", 0x046D, &ClockSettings::englishTime},
    {"Прозрачный фон", 0x046E, &ClockSettings::transparentClock},
    {"Поверх всех окон", QUARVEL_CLOCK_MSG_ON_TOP, &ClockSettings::onTop},
};

struct CommandItem
{
    const char* caption;
    unsigned message;
};

constexpr CommandItem kCommandItems[] = {
    {"Новый будильник", 0x0471},
    {"Быстрое меню", 0x0470},
    {"Выключить часы", 0x0472},
    {"Выход", 0x0464},
};

// A clock let go this close to a side of the screen or of its free area goes to that side.
constexpr int kSnapDistance = 16;

// The screen that holds `point`, else the primary one.
QScreen* ScreenAt(QPoint point)
{
    QScreen* screen = QGuiApplication::screenAt(point);
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// The corner of the clock that its kept place names: the one toward the nearest corner of its
// screen, so that a clock at a side stays there when it grows or shrinks.
QPoint KeptCorner(const QRect& clock, const QRect& screen)
{
    return {clock.center().x() > screen.center().x() ? clock.right() : clock.left(),
            clock.center().y() > screen.center().y() ? clock.bottom() : clock.top()};
}

// The top-left corner of a clock of `size` whose kept corner is `kept`.
QPoint FromKeptCorner(QPoint kept, QSize size, const QRect& screen)
{
    return {kept.x() > screen.center().x() ? kept.x() - size.width() + 1 : kept.x(),
            kept.y() > screen.center().y() ? kept.y() - size.height() + 1 : kept.y()};
}

// The place nearest `at` where the whole clock is on `screen`.
QPoint Within(QPoint at, QSize clock, const QRect& screen)
{
    return {std::clamp(at.x(), screen.left(),
                       std::max(screen.left(), screen.right() - clock.width() + 1)),
            std::clamp(at.y(), screen.top(),
                       std::max(screen.top(), screen.bottom() - clock.height() + 1))};
}

// Along one axis: `from`, or the nearest place within the snap distance that puts the clock's
// start on one of `starts` or its end on one of `ends`; `length` is the clock's length there.
int Snapped(int from, int length, std::initializer_list<int> starts,
            std::initializer_list<int> ends)
{
    int best = from;
    int distance = kSnapDistance + 1;
    const auto consider = [&](int place) {
        if (std::abs(place - from) < distance) {
            distance = std::abs(place - from);
            best = place;
        }
    };
    for (const int start : starts)
        consider(start);
    for (const int end : ends)
        consider(end - length + 1);
    return best;
}

// The strip the clock keeps free of maximised windows while it sits at a side of its free area:
// measured from the side of the whole X screen, so only sides of the screen that are sides of the
// X screen too count; in a corner the thinner of the two.
std::optional<ScreenStrip> StripAt(const QRect& clock, const QRect& free, const QRect& screen,
                                   const QRect& desktop)
{
    std::optional<ScreenStrip> best;
    const auto consider = [&](bool atSide, ScreenStrip strip) {
        if (atSide && (!best || strip.thickness < best->thickness))
            best = strip;
    };
    consider(clock.left() <= free.left() && screen.left() == desktop.left(),
             {ScreenStrip::kLeft, clock.right() - desktop.left() + 1, clock.top(), clock.bottom()});
    consider(
        clock.right() >= free.right() && screen.right() == desktop.right(),
        {ScreenStrip::kRight, desktop.right() - clock.left() + 1, clock.top(), clock.bottom()});
    consider(clock.top() <= free.top() && screen.top() == desktop.top(),
             {ScreenStrip::kTop, clock.bottom() - desktop.top() + 1, clock.left(), clock.right()});
    consider(
        clock.bottom() >= free.bottom() && screen.bottom() == desktop.bottom(),
        {ScreenStrip::kBottom, desktop.bottom() - clock.top() + 1, clock.left(), clock.right()});
    return best;
}

// What the panels and docks leave of `screen`.
QRect FreeAreaOf(const QWidget& clock, const QScreen& screen)
{
    return FreeArea(clock, screen.geometry()).value_or(screen.availableGeometry());
}

// A reader hears the clock's face as its name: the time and whatever else it shows. The
// module knows only Qt, so its face is its own.
class ClockFace final : public QAccessibleWidget
{
public:
    explicit ClockFace(ClockWindow* clock) : QAccessibleWidget(clock, QAccessible::Clock) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return Clock()->SpokenText();
        case QAccessible::Description:
            return QStringLiteral("Часы на рабочем столе");
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << pressAction() << showMenuAction();
    }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            Clock()->Press();
        else if (action == showMenuAction())
            Clock()->ShowMenu();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    ClockWindow* Clock() const { return static_cast<ClockWindow*>(widget()); }
};

QAccessibleInterface* ClockAccessible(const QString&, QObject* object)
{
    auto* clock = qobject_cast<ClockWindow*>(object);
    return clock != nullptr ? new ClockFace(clock) : nullptr;
}

} // namespace

ClockWindow::ClockWindow(Hooks hooks)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                           Qt::NoDropShadowWindowHint),
      m_hooks(std::move(hooks)), m_skin(ClockSkin::BuiltIn())
{
    setObjectName(QStringLiteral("QuarvelClock"));
    setWindowTitle(QStringLiteral("Кварвел"));
    // It never takes the keyboard when it appears, but the user (or a reader) may give it the
    // focus to reach its click and its menu.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::StrongFocus);
    QAccessible::installFactory(ClockAccessible);
    BuildMenu();
    m_compositor = new CompositorWatch(this);
    m_cover = new InputCover(*this);
    // A compositor that came or went changes how a see-through face is cut.
    connect(m_compositor, &CompositorWatch::Changed, this,
            [this] { Guarded([this] { Shape(); }); });
    if (QScreen* screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::availableGeometryChanged, this,
                [this] { Guarded([this] { Place(); }); });
}

// The module's code may be unloaded after the window: nothing may call into it then.
ClockWindow::~ClockWindow()
{
    QAccessible::removeFactory(ClockAccessible);
}

void ClockWindow::Apply(const ClockSettings& settings, ClockSkin skin)
{
    m_settings = settings;
    m_skin = std::move(skin);
    m_shown.reset();
    SyncMenu();
    Repaint();
    SetTranslucent(!IsOpaque(m_image));
    SetOnTop(m_settings.onTop);
    Place();
}

// The face is drawn again only when a text on it changes: with the seconds hidden and no
// blinking, once a minute.
// It is drawn at the pixel ratio of the screen it is on, so that a dense screen shows a sharp
// clock rather than one drawn at one pixel per logical pixel and scaled up; one moved to a screen
// of another ratio is drawn anew at the next tick.
void ClockWindow::Repaint()
{
    const ClockMoment now = Now();
    ClockTexts texts = ComposeClock(m_settings, now);
    const qreal ratio = devicePixelRatio();
    if (texts == m_shown && ratio == m_image.devicePixelRatio())
        return;
    QImage image = DrawClock(m_settings, m_skin, now, m_face, ratio);
    m_shown = std::move(texts);
    // Mostly the seconds change: only what changed goes to the screen.
    const QRect changed = ChangedArea(m_image, image);
    m_image = std::move(image);
    const QSize logical(qRound(m_image.deviceIndependentSize().width()),
                        qRound(m_image.deviceIndependentSize().height()));
    if (size() != logical) {
        setFixedSize(logical);
        Place();
    }
    Shape();
    // The changed device pixels, in the logical ones that hold them.
    update(QRectF(changed.x() / ratio, changed.y() / ratio, changed.width() / ratio,
                  changed.height() / ratio)
               .toAlignedRect());
    // A reader that watches the clock hears the minute, not every second.
    if (QAccessible::isActive() && hasFocus() && m_shown->time.left(5) != m_spokenTime) {
        m_spokenTime = m_shown->time.left(5);
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
}

// An opaque clock needs no alpha channel, which costs the X server and a compositor more at
// every repaint; the native window is made anew when that changes.
void ClockWindow::SetTranslucent(bool translucent)
{
    if (translucent == testAttribute(Qt::WA_TranslucentBackground))
        return;
    const bool shown = isVisible();
    // Hidden first: Show() puts the states against the taskbar on the new native window before
    // it is mapped only for a hidden widget, and destroy() alone leaves the widget shown.
    hide();
    if (internalWinId() != 0)
        destroy();
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    if (shown)
        Show();
}

void ClockWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, m_image);
    if (hasFocus()) {
        // Dotted in the inverse of what is under it, so that it shows on any face.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

QString ClockWindow::SpokenText() const
{
    if (!m_shown)
        return windowTitle();
    QStringList parts;
    QString time = m_shown->time;
    if (!m_shown->dayHalf.isEmpty())
        time += QLatin1Char(' ') + m_shown->dayHalf;
    for (const QString& part : {time, m_shown->date, m_shown->week, m_shown->zone})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral(", "));
}

void ClockWindow::Press()
{
    Guarded([&] { LeftClick(); });
}

void ClockWindow::ShowMenu()
{
    Guarded([&] { m_menu->popup(mapToGlobal(rect().bottomLeft())); });
}

// With the focus, Return or Space is its click, the menu key or Shift+F10 its menu.
void ClockWindow::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        mods == Qt::NoModifier)
        Press();
    else if (key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier))
        ShowMenu();
    else
        QWidget::keyPressEvent(event);
}

void ClockWindow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void ClockWindow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

// Off, the clock lives below every window, as desktop clocks do. The layer goes to a new native
// window: the window manager, still letting go of the old one, would drop the states the clock
// asks for on the same window shown again.
void ClockWindow::SetOnTop(bool onTop)
{
    if (onTop == windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return;
    const bool shown = isVisible();
    hide();
    if (internalWinId() != 0)
        destroy();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    setWindowFlag(Qt::WindowStaysOnBottomHint, !onTop);
    if (shown)
        Show();
}

// GNOME's and KDE's window managers keep every window but a dock inside the work area, which
// the clock's own strip takes away: an ordinary window would be pushed out of its strip, over
// the windows it keeps the strip free of. The type is read when the window is mapped, so it goes
// to a new native window, as the layer does.
void ClockWindow::SetDock(bool dock)
{
    if (dock == m_dock)
        return;
    m_dock = dock;
    if (internalWinId() == 0)
        return;
    const bool shown = isVisible();
    hide();
    destroy();
    if (shown)
        Show();
}

void ClockWindow::Show()
{
    SkipTaskbarAndPager(*this); // on the native window before it is mapped
    if (m_dock)
        MarkAsDock(*this);
    show();
    SkipTaskbarAndPager(*this); // and to the window manager, which now manages it
    Reserve(m_strip);           // a native window made anew has no strip yet
}

// The kept place, on its screen; else the bottom-right corner of what the panels leave free, as
// the taskbar's own clock sits.
void ClockWindow::Place()
{
    if (m_dragging)
        return; // the pointer has it
    const QScreen* screen =
        m_settings.place ? ScreenAt(*m_settings.place) : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect free = FreeAreaOf(*this, *screen);
    const QRect all = screen->geometry();
    const QPoint at = m_settings.place
                          ? Within(FromKeptCorner(*m_settings.place, size(), all), size(), all)
                          : free.bottomRight() - QPoint(width() - 1, height() - 1);
    move(at);
    Reserve(m_settings.onTop
                ? StripAt(QRect(at, size()), free, screen->geometry(), screen->virtualGeometry())
                : std::nullopt);
}

void ClockWindow::Reserve(const std::optional<ScreenStrip>& strip)
{
    if (strip.has_value() != m_dock) {
        // The new native window gets the strip when it is shown.
        m_strip = strip;
        m_reservedOn = 0;
        SetDock(strip.has_value());
    }
    if (strip == m_strip && internalWinId() == m_reservedOn)
        return;
    m_strip = strip;
    m_reservedOn = internalWinId();
    if (m_reservedOn != 0)
        ReserveStrip(*this, strip);
}

// Without a compositor a see-through picture would show black: the window is cut to what is
// drawn instead, while the cover keeps its whole rectangle taking the mouse.
void ClockWindow::Shape()
{
    const bool cut = m_settings.transparentClock && !m_compositor->Running();
    if (cut)
        setMask(DrawnArea(m_image));
    else if (!mask().isEmpty())
        clearMask();
    m_cover->SetOn(cut);
}

void ClockWindow::BuildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("QuarvelClockMenu"));
    for (const CheckItem& item : kCheckItems) {
        QAction* action = m_menu->addAction(QString::fromUtf8(item.caption));
        action->setCheckable(true);
        const unsigned message = item.message;
        connect(action, &QAction::triggered, this,
                [this, message](bool on) { Guarded([&] { m_hooks.post(message, on ? 1 : 2); }); });
    }
    m_menu->addSeparator();
    for (const CommandItem& item : kCommandItems) {
        QAction* action = m_menu->addAction(QString::fromUtf8(item.caption));
        const unsigned message = item.message;
        connect(action, &QAction::triggered, this,
                [this, message] { Guarded([&] { m_hooks.post(message, 0); }); });
    }
}

// The check marks show the settings the clock was last given.
void ClockWindow::SyncMenu()
{
    const QList<QAction*> actions = m_menu->actions();
    for (std::size_t i = 0; i < std::size(kCheckItems); ++i)
        actions[static_cast<qsizetype>(i)]->setChecked(m_settings.*kCheckItems[i].setting);
}

void ClockWindow::LeftClick()
{
    if (m_settings.click == kDateTimeClickItem) {
        m_hooks.openDateTimeSettings();
        return;
    }
    if (const std::optional<unsigned> message = ClickMessage(m_settings.click))
        m_hooks.post(*message, 0);
}

void ClockWindow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button();
    m_pressedAt = event->globalPosition().toPoint();
    m_grip = event->position().toPoint();
}

void ClockWindow::mouseMoveEvent(QMouseEvent* event)
{
    Guarded([&] { Dragged(event); });
}

void ClockWindow::mouseReleaseEvent(QMouseEvent* event)
{
    Guarded([&] { Released(event); });
}

// The window manager's close (a panel's close button, wmctrl -c) is not the user switching the
// clock off: only the program takes the clock down.
void ClockWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

// The left button held down and moved past the drag distance carries the clock along.
void ClockWindow::Dragged(QMouseEvent* event)
{
    if (!event->buttons().testFlag(Qt::LeftButton) || (m_pressed != Qt::LeftButton && !m_dragging))
        return;
    const QPoint at = event->globalPosition().toPoint();
    if (!m_dragging &&
        (at - m_pressedAt).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
        return;
    m_dragging = true;
    move(at - m_grip);
}

// Let go, the clock stays on its screen, goes to a side it is near, and the program keeps the
// place.
void ClockWindow::Dropped()
{
    m_dragging = false;
    const QScreen* screen = ScreenAt(geometry().center());
    if (screen == nullptr)
        return;
    const QRect free = FreeAreaOf(*this, *screen);
    const QRect all = screen->geometry();
    const QPoint within = Within(pos(), size(), all);
    const QPoint at(
        Snapped(within.x(), width(), {free.left(), all.left()}, {free.right(), all.right()}),
        Snapped(within.y(), height(), {free.top(), all.top()}, {free.bottom(), all.bottom()}));
    const QPoint kept = KeptCorner(QRect(at, size()), all);
    m_settings.place = kept;
    Place();
    m_hooks.post(QUARVEL_CLOCK_MSG_MOVED, QuarvelClockPlaceParam(kept.x(), kept.y()));
}

// A click is a press and a release of the same button over the clock; a drag is no click.
void ClockWindow::Released(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    if (m_dragging) {
        if (button == Qt::LeftButton) {
            m_pressed = Qt::NoButton;
            Dropped();
        }
        return;
    }
    const bool click = button == m_pressed && rect().contains(event->position().toPoint());
    m_pressed = Qt::NoButton;
    if (!click)
        return;
    if (button == Qt::LeftButton)
        LeftClick();
    else if (button == Qt::RightButton)
        m_menu->popup(event->globalPosition().toPoint());
}

} // namespace quarvel
