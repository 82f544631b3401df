// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Autostart.h"

namespace quarvel {

// Autostart entries as the XDG desktops read them: "Vellamor.desktop" in the user's
// autostart folder, which every common desktop session starts at log-in.
class XdgAutostart final : public Autostart
{
public:
    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is unset or not absolute.
    static QString DefaultFolder();
    // The Exec value that runs exactly `program`, quoted and escaped for a desktop entry.
    static QString ExecValue(const QString& program);

    explicit XdgAutostart(QString folder = DefaultFolder());

    bool Enable(const QString& programFolder) override;
    bool Disable() override;

private:
    QString m_folder;
};

} // namespace quarvel
