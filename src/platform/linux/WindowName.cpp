// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WindowName.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace quarvel {
namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Qt's own connection, so that these requests follow the ones that made the window; null
// without a native window, or off Qt's xcb platform: other platforms (offscreen too) may still
// answer the X11 interface, with no connection behind it.
xcb_connection_t* X11Connection(const QWidget& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11 == nullptr ||
        window.windowHandle() == nullptr)
        return nullptr;
    return x11->connection();
}

} // namespace

void SetWindowClassInstance(QWidget& window, const QString& instance)
{
    xcb_connection_t* connection = X11Connection(window);
    if (connection == nullptr)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    QByteArray className = QGuiApplication::applicationName().toLocal8Bit();
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        const QByteArray old(static_cast<const char*>(xcb_get_property_value(reply)),
                             xcb_get_property_value_length(reply));
        std::free(reply);
        const QList<QByteArray> parts = old.split('\0');
        if (parts.size() >= 2 && !parts[1].isEmpty())
            className = parts[1];
    }
    QByteArray value = instance.toLocal8Bit();
    value.append('\0').append(className).append('\0');
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                        8, static_cast<uint32_t>(value.size()), value.constData());
    xcb_flush(connection);
}

void SetExactWindowName(QWidget& window, const QString& name)
{
    window.setWindowTitle(name);
    xcb_connection_t* connection = X11Connection(window);
    if (connection == nullptr)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const QByteArray utf8 = name.toUtf8();
    const QByteArray latin1 = name.toLatin1();
    const auto length = [](const QByteArray& text) { return static_cast<uint32_t>(text.size()); };
    const xcb_atom_t netName = InternAtom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8String = InternAtom(connection, "UTF8_STRING");
    // Qt's own connection, so these requests follow the ones that made the window. A name
    // beyond Latin-1 ("Будильник") goes into WM_NAME as UTF-8 too, as Qt itself writes it;
    // Latin-1 would turn it into question marks.
    if (utf8String != XCB_ATOM_NONE && QString::fromLatin1(latin1) != name)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, utf8String, 8,
                            length(utf8), utf8.constData());
    else
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, length(latin1), latin1.constData());
    if (netName != XCB_ATOM_NONE && utf8String != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netName, utf8String, 8,
                            length(utf8), utf8.constData());
    xcb_flush(connection);
}

} // namespace quarvel
