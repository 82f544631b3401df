// SPDX-License-Identifier: GPL-3.0-or-later
// Forms are drawn for 96 dpi with fixed places; at larger fonts their captions would be cut.
#pragma once

class QWidget;

namespace quarvel {

// Scales the places and sizes of the widgets under `form` (and the form's own size, for a window)
// from the 96 dpi they were drawn for to the font resolution in use, once each; then widens each
// label, check box, radio button and push button under `form` whose caption does
// not fit, pushing the controls to its right along, and grows its parents, up to the window,
// where they have no room left. At 96 dpi, controls whose captions fit keep their places and
// sizes.
void FitCaptions(QWidget& form);

} // namespace quarvel
