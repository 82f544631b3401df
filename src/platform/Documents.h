// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace quarvel {

// Starts programs and opens documents, folders and addresses the way the desktop does.
class Documents
{
public:
    virtual ~Documents() = default;

    // `file` is a web or mail address (http:, https:, mailto:) or a local path: absolute,
    // relative to the current folder, a file: address, or a bare program name found on PATH.
    // A program (the execute bit and an ELF binary or a "#!" script) starts detached in
    // `workingFolder` with `parameters` split into words as a shell splits them, but no shell
    // ever runs them. A desktop entry (.desktop) starts its application with the words as its
    // files. Any other file or folder, and every address, opens with the desktop's handler and
    // the parameters are not used. What starts gets the user's environment (ChildEnvironment).
    // `showCommand` (5 normal, 3 maximised, 6 minimised) is how the caller would like the
    // window shown; under X11 a program chooses its own first window state and no launcher
    // used here takes a hint, so it is not passed on. False when nothing could be started,
    // also for a local file that does not exist.
    virtual bool Open(const QString& file, const QString& parameters, const QString& workingFolder,
                      int showCommand) = 0;
    // Opens a web or mail address (http:, https:, mailto:), or a local file such as the help
    // file, with the desktop's handler. False when the desktop has no handler for it or the
    // file does not exist. The user asked for it: a handler that is missing, or finds nothing to
    // open it with, is reported in a message that does not wait.
    virtual bool OpenAddress(const QString& address) = 0;
    // Opens the desktop's own date and time settings; when none is installed, says so in a
    // message box and returns false.
    virtual bool OpenDateTimeSettings() = 0;
};

} // namespace quarvel
