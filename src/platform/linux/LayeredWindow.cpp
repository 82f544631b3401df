#include "platform/LayeredWindow.h"

#include "platform/Screen.h"

#include <QBitmap>
#include <QPainter>
#include <QRegion>

namespace quarvel {

LayeredWindow::LayeredWindow(const Screen& screen, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_screen(screen)
{
    // An alpha visual from the start, so that a compositing manager started later finds one;
    // until then the window's shape hides what would show black.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    m_layered = m_screen.PerPixelAlphaAvailable();
}

bool LayeredWindow::MakeLayered()
{
    m_layered = m_screen.PerPixelAlphaAvailable();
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
    if (m_layered) {
        clearMask();
        setWindowOpacity(qBound(0, opacity, 255) / 255.0);
    } else {
        setMask(OpaqueRegion(picture));
        setWindowOpacity(1.0);
    }
    update();
    return true;
}

void LayeredWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (m_layered) {
        painter.drawImage(0, 0, m_picture);
        return;
    }
    // Inside the shape every pixel is shown opaque, in its own colour.
    painter.drawImage(0, 0, m_picture.convertToFormat(QImage::Format_RGB32));
}

QRegion OpaqueRegion(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage mask(argb.size(), QImage::Format_MonoLSB);
    mask.setColorCount(2);
    mask.setColor(0, qRgb(255, 255, 255));
    mask.setColor(1, qRgb(0, 0, 0));
    mask.fill(0);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) > 128)
                mask.setPixel(x, y, 1);
    }
    return QRegion(QBitmap::fromImage(mask));
}

} // namespace quarvel
