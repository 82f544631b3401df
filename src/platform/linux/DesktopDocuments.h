// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Documents.h"

#include <QObject>

namespace quarvel {

class Dialogs;

// Programs start detached through QProcess, desktop entries through "gio launch", everything
// else through xdg-open, the desktop's handler; each with the user's environment.
// Addresses and files opened for the user's own request (help, web pages, mail) are watched: when
// the handler finds nothing to open them with, a message says so.
class DesktopDocuments final : public Documents
{
public:
    explicit DesktopDocuments(Dialogs& dialogs);
    ~DesktopDocuments() override;
    DesktopDocuments(const DesktopDocuments&) = delete;
    DesktopDocuments& operator=(const DesktopDocuments&) = delete;

    bool Open(const QString& file, const QString& parameters, const QString& workingFolder,
              int showCommand) override;
    bool OpenAddress(const QString& address) override;
    bool OpenDateTimeSettings() override;

private:
    bool OpenWatched(const QString& target, const QString& shown);
    void CannotOpen(const QString& shown);

    Dialogs& m_dialogs;
    QObject m_handlers; // the watched handlers' processes, while they run
};

} // namespace quarvel
