// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Documents.h"

namespace quarvel {

class Dialogs;

// Programs start detached through QProcess, desktop entries through "gio launch", everything
// else through xdg-open, the desktop's handler; each with the user's environment.
class DesktopDocuments final : public Documents
{
public:
    explicit DesktopDocuments(Dialogs& dialogs);

    bool Open(const QString& file, const QString& parameters, const QString& workingFolder,
              int showCommand) override;
    bool OpenAddress(const QString& address) override;
    bool OpenDateTimeSettings() override;

private:
    Dialogs& m_dialogs;
};

} // namespace quarvel
