#include "platform/LayeredWindow.h"

#include "base/ErrorReport.h"

#include "platform/Screen.h"

#include <QPainter>

namespace quarvel {

LayeredWindow::LayeredWindow(const Screen& screen, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // A translucent window needs an alpha visual from the start; without a compositor such a
    // window would show garbage where it is translucent, so it is then an ordinary one.
    if (screen.PerPixelAlphaAvailable()) {
        setAttribute(Qt::WA_TranslucentBackground);
        m_layered = true;
    } else {
        m_error = QStringLiteral("Нет композитного менеджера окон: прозрачность окна недоступна.");
    }
    setAttribute(Qt::WA_NoSystemBackground);
}

bool LayeredWindow::MakeLayered()
{
    return m_layered;
}

bool LayeredWindow::UpdateLayered(const QImage& picture, QPoint position, QSize size,
                                  int opacity)
{
    if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied ||
        picture.size() != size)
        return false;
    m_picture = picture;
    setGeometry(QRect(position, size));
    setWindowOpacity(m_layered ? qBound(0, opacity, 255) / 255.0 : 1.0);
    update();
    return true;
}

void LayeredWindow::paintEvent(QPaintEvent*)
{
    Guarded([this] {
        QPainter painter(this);
        if (m_layered) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, m_picture);
            return;
        }
        painter.fillRect(rect(), Qt::black);
        painter.drawImage(0, 0, m_picture);
    });
}

} // namespace quarvel
