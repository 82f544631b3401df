#pragma once

#include <QString>

namespace quarvel {

// Starts programs and opens documents, folders and addresses the way the desktop does.
class Documents
{
public:
    virtual ~Documents() = default;

    // An executable `file` (a path, or a bare name found on PATH) starts detached in
    // `workingFolder` with `parameters` split into words as a shell splits them, but no shell
    // ever runs them. Any other file, folder or address opens with the desktop's handler and
    // the parameters are not used. `showCommand` (5 normal, 3 maximised, 6 minimised) is how
    // the caller would like the window shown; under X11 a program chooses its own first window
    // state and no launcher used here takes a hint, so it is not passed on. False when nothing
    // could be started, also for a local file that does not exist.
    virtual bool Open(const QString& file, const QString& parameters,
                      const QString& workingFolder, int showCommand) = 0;
    // Opens a web or mail address, or a local file such as the help file, with the desktop's
    // handler. False when the desktop has no handler for it.
    virtual bool OpenAddress(const QString& address) = 0;
    // Opens the desktop's own date and time settings; when none is installed, says so in a
    // message box and returns false.
    virtual bool OpenDateTimeSettings() = 0;
};

} // namespace quarvel
