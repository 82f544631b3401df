#include "clockmodule/ClockWindow.h"

#include "clockmodule/X11Desktop.h"

#include "base/ErrorReport.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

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

} // namespace

ClockWindow::ClockWindow(Hooks hooks)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                           Qt::NoDropShadowWindowHint)
    , m_hooks(std::move(hooks))
    , m_skin(ClockSkin::BuiltIn())
{
    setObjectName(QStringLiteral("QuarvelClock"));
    setWindowTitle(QStringLiteral("Кварвел"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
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

ClockWindow::~ClockWindow() = default;

void ClockWindow::Apply(const ClockSettings& settings, ClockSkin skin)
{
    m_settings = settings;
    m_skin = std::move(skin);
    m_shown.reset();
    SyncMenu();
    Repaint();
    SetTranslucent(!IsOpaque(m_image));
}

// The face is drawn again only when a text on it changes: with the seconds hidden and no
// blinking, once a minute.
void ClockWindow::Repaint()
{
    const ClockMoment now = Now();
    ClockTexts texts = ComposeClock(m_settings, now);
    if (texts == m_shown)
        return;
    QImage image = DrawClock(m_settings, m_skin, now, m_face);
    m_shown = std::move(texts);
    // Mostly the seconds change: only what changed goes to the screen.
    const QRect changed = ChangedArea(m_image, image);
    m_image = std::move(image);
    if (size() != m_image.size()) {
        setFixedSize(m_image.size());
        Place();
    }
    Shape();
    update(changed);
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
}

void ClockWindow::Show()
{
    SkipTaskbarAndPager(*this); // on the native window before it is mapped
    show();
    SkipTaskbarAndPager(*this); // and to the window manager, which now manages it
}

void ClockWindow::Place()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    move(area.x() + area.width() - width(), area.y() + area.height() - height());
}

// Without a compositor a see-through picture would show black: the window is cut to what is
// drawn instead, while the cover keeps its whole rectangle taking the mouse.
void ClockWindow::Shape()
{
    const bool cut = m_settings.transparentClock && !m_compositor->Running();
    if (cut)
        setMask(QBitmap::fromImage(m_image.createAlphaMask()));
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
        connect(action, &QAction::triggered, this, [this, message](bool on) {
            Guarded([&] { m_hooks.post(message, on ? 1 : 2); });
        });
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
}

void ClockWindow::mouseReleaseEvent(QMouseEvent* event)
{
    Guarded([&] { Released(event); });
}

// A click is a press and a release of the same button over the clock.
void ClockWindow::Released(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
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
