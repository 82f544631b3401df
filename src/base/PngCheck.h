// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QIODevice;

namespace quarvel {

// Whether the device, from its position, holds a PNG whose chunks all lie inside it up to the
// end chunk. A PNG reader sets aside a chunk's stated length before it reads the chunk, so one
// damaged length in a file of a few hundred bytes asks for gigabytes. The position is kept.
bool PngChunksFit(QIODevice& device);

} // namespace quarvel
