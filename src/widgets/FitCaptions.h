// SPDX-License-Identifier: GPL-3.0-or-later
// Forms are drawn for 96 dpi with fixed places; at larger fonts their captions would be cut.
#pragma once

class QAbstractButton;
class QLabel;
class QPixmap;
class QSize;
class QWidget;

namespace quarvel {

// Scales the places and sizes of the widgets under `form` (and the form's own size, for a window)
// from the 96 dpi they were drawn for to the font resolution in use, once each; then widens each
// label, check box, radio button and push button under `form` whose caption does
// not fit, pushing the controls to its right along, and grows its parents, up to the window,
// where they have no room left. At 96 dpi, controls whose captions fit keep their places and
// sizes.
void FitCaptions(QWidget& form);

// How many times larger than at 96 dpi the font resolution of `widget` makes a form.
double DpiScale(const QWidget& widget);

// Shows on `label` a picture drawn to fill it at 96 dpi, as large as the label is now: pixel for
// pixel where its size is the picture's, smoothly scaled where the form was scaled to the font.
void ShowFillingPicture(QLabel& label, const QPixmap& picture);

// `picture` as large as `size` on a screen of `ratio` device pixels to a pixel: itself where it
// is that size already, else smoothly scaled.
QPixmap PictureSized(const QPixmap& picture, const QSize& size, double ratio);

// `picture`, drawn for 96 dpi, as large as the font resolution of `widget` makes a form: itself
// at 96 dpi, smoothly scaled above it.
QPixmap PictureAtFont(const QWidget& widget, const QPixmap& picture);

// Shows on `button` as its icon a picture drawn for 96 dpi, as large as the font resolution of
// the button makes the form: pixel for pixel at 96 dpi, smoothly scaled above it.
void ShowScaledIcon(QAbstractButton& button, const QPixmap& picture);

// The height of a list row drawn `designed` pixels high at 96 dpi, at the font resolution of
// `view`, and never less than the view's line of text with a pixel above and below it.
int ListRowHeight(const QWidget& view, int designed);

} // namespace quarvel
