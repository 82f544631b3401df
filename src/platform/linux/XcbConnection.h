// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace quarvel {

// Owns a reply or error that xcb hands out with malloc.
struct XcbFree
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbPtr = std::unique_ptr<T, XcbFree>;
template <typename T> XcbPtr<T> XcbReply(T* reply)
{
    return XcbPtr<T>(reply);
}

// A connection of our own to an X11 display, separate from Qt's (which does not exist on other
// platforms).
class XcbConnection final
{
public:
    // `display` empty: $DISPLAY.
    explicit XcbConnection(const QByteArray& display);
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    bool IsOpen() const { return m_connection != nullptr; }
    // The connection was open but broke (the server went away): only a new one helps.
    bool IsBroken() const;
    xcb_connection_t* Get() const { return m_connection; }
    // The root screen's window and size.
    xcb_screen_t* Screen() const { return m_screen; }
    int ScreenNumber() const { return m_screenNumber; }
    // The atom of `name`; XCB_ATOM_NONE when it cannot be had.
    xcb_atom_t Atom(const char* name, bool onlyIfExists = false) const;

    // The display's power management (DPMS) as the server has it now.
    struct DisplayPower
    {
        bool enabled = false; // the user's setting: may the server switch the display off
        bool on = true;       // the display's power level is "on" (not standby, suspend or off)
    };
    // No value when the server cannot switch the display's power, or the connection broke.
    std::optional<DisplayPower> Dpms() const;
    // Enables or disables the server's power management. Disabling also turns the display on.
    void SetDpmsEnabled(bool enabled) const;
    // Switches the display off now (power management must be enabled); false when refused.
    bool ForceDisplayOff() const;

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    int m_screenNumber = 0;
};

} // namespace quarvel
