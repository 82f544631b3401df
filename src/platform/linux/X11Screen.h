// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Screen.h"

#include <QByteArray>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace quarvel {

class XcbConnection;

// The atoms the full-screen question needs, interned once per connection.
struct X11Atoms
{
    std::uint32_t active = 0;
    std::uint32_t state = 0;
    std::uint32_t fullScreen = 0;
};

// Asks the X11 display through RandR's monitors and the window manager's EWMH properties. While
// a watcher is set it asks once, and then again only after the display told of a change: the
// root's active window, or the active window's state, size or end; so an idle desktop costs
// neither side anything. Without a watcher each question asks. One connection serves it all; a
// broken one (the server went away) is replaced at the next question.
class X11Screen final : public Screen
{
public:
    // `display` empty: $DISPLAY.
    explicit X11Screen(QByteArray display = {});
    ~X11Screen() override;
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    bool IsFullScreen(const QRect& clockArea) const override;
    void WatchFullScreen(std::function<void()> changed) const override;
    bool PerPixelAlphaAvailable() const override;

    // The monitors in root coordinates, as RandR has them; the whole root screen when the
    // server knows no monitors; none without a display.
    std::vector<QRect> Monitors() const;
    // True when the active window fills `monitor`: in the full-screen state and covering it,
    // or exactly its rectangle.
    bool ActiveWindowFills(const QRect& monitor) const;

    // The monitor that holds the centre of `area`, else the one `area` overlaps most, else the
    // first; an empty rectangle when there are none.
    static QRect MonitorHolding(const std::vector<QRect>& monitors, const QRect& area);

private:
    // A request for the monitors, sent and not yet answered.
    struct MonitorsAsked
    {
        unsigned int sequence;
        bool randr;
    };

    // What the last question learnt, for the clock area it was asked for.
    struct Known
    {
        QRect clockArea;
        bool full;
    };

    // The connection, opened again when it is missing or broke; null without a display.
    const XcbConnection* Connection() const;
    MonitorsAsked AskMonitors(const XcbConnection& x) const;
    std::vector<QRect> MonitorsAnswer(const XcbConnection& x, MonitorsAsked asked) const;
    bool Ask(const XcbConnection& x, const QRect& clockArea) const;
    void Follow(const XcbConnection& x, std::uint32_t window) const;
    // Reads what the display sent; true when something told of a change.
    bool TakeEvents(const XcbConnection& x) const;
    void Listen(const XcbConnection& x) const;
    void StopListening(const XcbConnection& x) const;

    QByteArray m_display;
    mutable std::unique_ptr<XcbConnection> m_connection;
    mutable bool m_randrMonitors = false; // the server has RandR 1.5 monitors
    mutable X11Atoms m_atoms;
    mutable std::optional<Known> m_known;
    mutable std::uint32_t m_followed = 0; // the active window whose changes come to us
    mutable std::function<void()> m_changed;
    mutable std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quarvel
