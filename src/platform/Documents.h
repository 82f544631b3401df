#pragma once

#include <QString>

namespace quarvel {

// Starts programs and opens documents, folders and addresses the way the desktop does.
class Documents
{
public:
    // How the caller would like the started program's window shown. Under X11 a program
    // places its own first window and no launcher we use takes a hint, so it is advisory.
    enum class Show { Normal = 5, Maximized = 3, Minimized = 6 };

    virtual ~Documents() = default;

    // An executable `file` (a path, or a bare name found on PATH) starts detached in
    // `workingFolder` with `parameters` split into words as a shell splits them, but no shell
    // ever runs them. Any other file, folder or address opens with the desktop's handler and
    // the parameters are not used. False when nothing could be started.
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
