// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace quarvel {

// Whether the program starts with the user's desktop session.
class Autostart
{
public:
    virtual ~Autostart() = default;

    // Makes the session start `programFolder` + "/Quarvel" (the installed `quarvel` command
    // when that is the same program) through the entry "Vellamor", replacing what the entry
    // named before, and deletes the older entry "VellamorLite" when there is one. False when the
    // entry cannot be written.
    virtual bool Enable(const QString& programFolder) = 0;
    // Deletes the entry "Vellamor" ("VellamorLite" is left alone). False when it exists and
    // cannot be deleted.
    virtual bool Disable() = 0;
};

} // namespace quarvel
