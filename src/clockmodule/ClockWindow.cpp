#include "clockmodule/ClockWindow.h"

#include "base/ErrorReport.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTime>

namespace quarvel {

namespace {

// The widest text the clock can show, so that its size does not follow the digits.
QString WidestText(bool seconds)
{
    return seconds ? QStringLiteral("00:00:00") : QStringLiteral("00:00");
}

} // namespace

ClockWindow::ClockWindow(Post post)
    : QLabel(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
    , m_post(post)
{
    setObjectName(QStringLiteral("QuarvelClock"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAlignment(Qt::AlignCenter);
    QFont face(QStringLiteral("DejaVu Sans"));
    face.setPixelSize(20);
    face.setBold(true);
    face.setStyleHint(QFont::SansSerif);
    setFont(face);
    setStyleSheet(QStringLiteral("QLabel { color: #f2f5f8; background: #1d2733;"
                                 " border: 1px solid #4f86b8; padding: 3px 10px; }"));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::availableGeometryChanged, this,
                [this] { Guarded([this] { Place(); }); });
}

void ClockWindow::Apply(const ClockSettings& settings)
{
    m_settings = settings;
    setText(WidestText(m_settings.showSeconds));
    setFixedSize(sizeHint());
    Place();
    Repaint();
}

void ClockWindow::Repaint()
{
    setText(QTime::currentTime().toString(TimeFormat()));
}

QString ClockWindow::TimeFormat() const
{
    return m_settings.showSeconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
}

void ClockWindow::Place()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    move(area.x() + area.width() - width(), area.y() + area.height() - height());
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
    if (button == Qt::LeftButton) {
        if (const std::optional<unsigned> message = ClickMessage(m_settings.click))
            m_post(*message, 0);
    } else if (button == Qt::RightButton) {
        m_post(kFastMenuMessage, 0);
    }
}

} // namespace quarvel
