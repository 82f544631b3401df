#include "platform/LayeredWindow.h"

#include "base/ErrorReport.h"

#include "platform/Screen.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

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
    Guarded([this] {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (m_layered) {
            painter.drawImage(0, 0, m_picture);
            return;
        }
        // Inside the shape every pixel is shown opaque, in its own colour.
        painter.drawImage(0, 0, m_picture.convertToFormat(QImage::Format_RGB32));
    });
}

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(qstrlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Adds or removes _NET_WM_STATE_SKIP_TASKBAR on a window that is not mapped yet; Qt merges its
// own states with what it finds there when it maps the window.
void SetSkipTaskbar(xcb_connection_t* c, xcb_window_t window, bool skip)
{
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr),
        &std::free);
    std::vector<xcb_atom_t> atoms;
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i)
            if (values[i] != skipTaskbar)
                atoms.push_back(values[i]);
    }
    if (skip)
        atoms.push_back(skipTaskbar);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(c);
}

} // namespace

void LayeredWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Guarded([this] {
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection())
            SetSkipTaskbar(x11->connection(), static_cast<xcb_window_t>(winId()),
                           !m_taskbarEntry);
    });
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
