// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMargins>
#include <QString>

namespace quarvel {

// How one kind of text of the clock looks.
struct TextStyle
{
    QFont font;
    QColor color;
    QColor shadow; // invalid: no shadow; else drawn one pixel down and right, under the text

    bool operator==(const TextStyle&) const = default;
};

// A clock skin: one folder under skins/ with a skin.ini and, optionally, a background picture
// (and the same picture with twice the pixels beside it, named with "@2x" before its suffix).
// Loaded once per Restart and kept; drawing reads no file.
struct ClockSkin
{
    QColor background;       // filled first; may be transparent
    QImage picture;          // null: none; else drawn over the background, its corners kept
    QImage largePicture;     // the picture at twice its pixels, for denser screens; may be null
    QMargins pictureMargins; // the corners and edges of the picture that are not stretched
    QColor border;           // base colour of the border's bevel
    QMargins padding;        // between the clock's edge and its texts
    int spacing = 0;         // between lines of text
    Qt::Alignment align = Qt::AlignHCenter;
    TextStyle time, date, bigDate, week, zone;

    // What the clock draws with when no usable skin is there.
    static ClockSkin BuiltIn();
    // The skin in `folder`; a missing folder or skin.ini gives BuiltIn(), and every missing or
    // unreadable value the built-in one.
    static ClockSkin Load(const QString& folder);
    // The folder of skin `name` under `skinsFolder`: the folder of that name right below it, else
    // the first one at any depth (the skins page lists nested folders by their bare names).
    // Empty when there is none or the name is no plain folder name.
    static QString Find(const QString& skinsFolder, const QString& name);

    bool operator==(const ClockSkin&) const = default;
};

} // namespace quarvel
