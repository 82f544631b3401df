// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/TrayIcon.h"

namespace quarvel {

// A notification icon without a notification area. The test sends clicks and the
// "taskbar created" notice through the interface's signals.
class FakeTrayIcon final : public TrayIcon
{
public:
    using TrayIcon::TrayIcon;

    bool shown = false;
    QString tip;
    bool available = true;

    bool Show(const QIcon&, const QString& text) override
    {
        shown = true;
        tip = text.left(kMaxTipLength);
        return available;
    }
    void Remove() override { shown = false; }

    void Click(quint32 event) { emit IconMessage(kCallbackMessage, kIconId, event); }
    void RecreateTaskbar() { emit TaskbarCreated(); }
};

} // namespace quarvel
