// SPDX-License-Identifier: GPL-3.0-or-later
// The distribution's hardening read back from a binary with readelf, for every place the program's
// binaries lie: the build's program folder and the files its Debian package unpacks.
#pragma once

#include <QString>
#include <QStringList>

namespace quarvel {

// The ELF files under `dir` and its subfolders, relative to it and sorted; symbolic links are
// left out, so that a command linked to a binary does not count twice.
QStringList ElfFiles(const QString& dir);

// What of the hardening `file` lacks, one line each (readelf's output included), or a line saying
// readelf could not read it; empty when it has everything: position-independent (an executable as
// PIE), full RELRO (GNU_RELRO and BIND_NOW), the stack protector, and fortified C library calls
// whenever it imports calls that could have been fortified.
QStringList HardeningGaps(const QString& file);

} // namespace quarvel
