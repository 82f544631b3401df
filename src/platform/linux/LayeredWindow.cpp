// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LayeredWindow.h"

#include "base/ErrorReport.h"

#include "platform/Screen.h"

#include <QAbstractNativeEventFilter>
#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace quarvel {

namespace {

xcb_connection_t* QtConnection()
{
    const auto* x11 = qGuiApp == nullptr
                          ? nullptr
                          : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

} // namespace

// Calls `changed` each time a compositing manager starts or ends on the default screen: the X
// server reports the changes of the selection _NET_WM_CM_S<screen>'s owner (XFixes) among Qt's
// own events, so nobody asks while nothing changes. Off X11 it stays silent.
class CompositorNotice final : public QAbstractNativeEventFilter
{
public:
    explicit CompositorNotice(std::function<void()> changed) : m_changed(std::move(changed))
    {
        xcb_connection_t* c = QtConnection();
        if (c == nullptr)
            return;
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (xfixes == nullptr || !xfixes->present)
            return;
        int screen = 0;
        char* host = nullptr;
        int display = 0;
        if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
            screen = 0;
        std::free(host);
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        // The server answers XFixes requests only after the client said which version it speaks.
        const auto version =
            xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION);
        const auto atom =
            xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData());
        const std::unique_ptr<xcb_xfixes_query_version_reply_t, decltype(&std::free)> spoken(
            xcb_xfixes_query_version_reply(c, version, nullptr), &std::free);
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> selection(
            xcb_intern_atom_reply(c, atom, nullptr), &std::free);
        xcb_screen_iterator_t root = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screen && root.rem > 1; ++i)
            xcb_screen_next(&root);
        if (!spoken || !selection || root.data == nullptr)
            return;
        m_selection = selection->atom;
        m_selectionNotify = static_cast<uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        xcb_xfixes_select_selection_input(
            c, root.data->root, m_selection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(c);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~CompositorNotice() override
    {
        if (m_selection != XCB_ATOM_NONE && QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    CompositorNotice(const CompositorNotice&) = delete;
    CompositorNotice& operator=(const CompositorNotice&) = delete;

    // The notices go on to Qt, which follows the compositing manager for itself too.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != QByteArrayLiteral("xcb_generic_event_t"))
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == m_selectionNotify &&
            static_cast<const xcb_xfixes_selection_notify_event_t*>(message)->selection ==
                m_selection)
            Guarded(m_changed);
        return false;
    }

private:
    std::function<void()> m_changed;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    uint8_t m_selectionNotify = 0;
};

LayeredWindow::LayeredWindow(const Screen& screen, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_screen(screen)
{
    // An alpha visual from the start, so that a compositing manager started later finds one;
    // until then the window's shape hides what would show black.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    m_layered = m_screen.PerPixelAlphaAvailable();
    m_compositorNotice = std::make_unique<CompositorNotice>([this] { CompositorChanged(); });
}

LayeredWindow::~LayeredWindow() = default;

// The picture shown is shown again, the way the desktop can show it now.
void LayeredWindow::CompositorChanged()
{
    const bool wasLayered = m_layered;
    if (MakeLayered() == wasLayered || m_picture.isNull())
        return;
    UpdateLayered(m_picture, pos(), m_picture.size(), m_opacity);
}

bool LayeredWindow::MakeLayered()
{
    m_layered = m_screen.PerPixelAlphaAvailable();
    return m_layered;
}

bool LayeredWindow::UpdateLayered(const QImage& picture, QPoint position, QSize size, int opacity)
{
    if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied ||
        picture.size() != size)
        return false;
    m_picture = picture;
    m_opacity = opacity;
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
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 1024),
                               nullptr),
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
    // On the X window Qt maps next, which the widget's own id does not always name.
    Guarded([this] {
        xcb_connection_t* c = QtConnection();
        if (c != nullptr && windowHandle() != nullptr)
            SetSkipTaskbar(c, static_cast<xcb_window_t>(windowHandle()->winId()), !m_taskbarEntry);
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
