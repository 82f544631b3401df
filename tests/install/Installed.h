// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProgramRun.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <vector>

namespace quarvel {

// What a command did: its exit code (-1 when it did not run or end) and what it wrote.
struct ToolResult
{
    int code = -1;
    QString out;
    QString err;
};

// Runs `program` with `arguments` and waits up to `ms` for it to end.
ToolResult
RunTool(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        int ms = 120000);

// The value of `key` in the [Desktop Entry] group of a desktop entry file, or empty.
QString DesktopValue(const QString& file, const QString& key);

// What is wrong with the licence as the installed tree under `usr` names it, one line each; empty
// when the Debian copyright file is machine-readable (DEP-5) and gives every file GPL-3.0+ with the
// standard text pointing at the system's copy of the GPL-3, and the AppStream metadata's
// project_license is GPL-3.0-or-later.
QStringList LicenceGaps(const QString& usr);

// Pixels of the Gold skin's colour (gold digits and frame on dark brown) in the screen's bottom
// right corner, where the desktop clock stands.
int GoldPixelsInTheClockCorner(const QImage& screen);

// The lines of the error report among what the program wrote to standard error.
QStringList ReportLines(const QString& errors);

// The icons (_NET_WM_ICON) of the first top-level window of `instance` on the run's display,
// each as ARGB32 without premultiplication.
std::vector<QImage> WindowIcons(const ProgramRun& run, const QString& instance);

// The classes (second WM_CLASS strings) of the top-level windows on the run's display.
QStringList WindowClasses(const ProgramRun& run);

} // namespace quarvel
