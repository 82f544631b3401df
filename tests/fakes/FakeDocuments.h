// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Documents.h"

#include <QList>

namespace quarvel {

// Records what would have been started or opened.
class FakeDocuments final : public Documents
{
public:
    // One record per Open call, holding its four arguments as given, so a test can check what
    // would have been started.
    struct Opened
    {
        QString file;
        QString parameters;
        QString workingFolder;
        int showCommand = 0;
    };

    QList<Opened> opened;
    QStringList addresses;
    // Counts OpenDateTimeSettings calls, which carry no arguments to record.
    int dateTimeSettingsCount = 0;
    // The answer every method returns; when false, each request still gets recorded before failure
    // is reported.
    bool succeed = true;

    bool Open(const QString& file, const QString& parameters, const QString& workingFolder,
              int showCommand) override
    {
        opened.append({file, parameters, workingFolder, showCommand});
        return succeed;
    }
    bool OpenAddress(const QString& address) override
    {
        addresses.append(address);
        return succeed;
    }
    bool OpenDateTimeSettings() override
    {
        ++dateTimeSettingsCount;
        return succeed;
    }
};

} // namespace quarvel
