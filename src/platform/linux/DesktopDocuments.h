#pragma once

#include "platform/Documents.h"

namespace quarvel {

class Dialogs;

// Programs start detached through QProcess, everything else opens through the desktop's
// handler (xdg-open on most desktops) via QDesktopServices.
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
