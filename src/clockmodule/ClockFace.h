// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clockmodule/ClockSettings.h"
#include "clockmodule/ClockSkin.h"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QRegion>
#include <QStaticText>
#include <QString>

#include <memory>
#include <utility>

namespace quarvel {

// The moment the clock shows: the local time, the same instant in UTC (for the second zone)
// and the computer's uptime in seconds (for the uptime mode).
struct ClockMoment
{
    QDateTime local;
    QDateTime utc;
    qint64 uptimeSeconds = 0;
};

// The texts of the clock, each empty when not shown.
struct ClockTexts
{
    QString time;                  // the time or the uptime; ':' separates its parts
    QString dayHalf;               // "AM" or "PM" in 12-hour time
    bool separatorsHidden = false; // the blinking separator's dark half-second
    QString date;
    QString week;
    QString zone; // caption, the zone's time and perhaps its date

    bool operator==(const ClockTexts&) const = default;
};

ClockTexts ComposeClock(const ClockSettings& settings, const ClockMoment& moment);

// A text laid out in one face, with the measures that placing it takes.
struct ShapedText
{
    QStaticText text;
    qreal advance = 0;
    int ascent = 0; // the face's, in whole pixels, as lines are stacked
    int descent = 0;
    qreal exactAscent = 0; // from the top of the laid-out text to its baseline
    QRectF reach;          // its box and its glyphs' ink, from the top left of its box
};

class ClockFaceCache;

// The whole clock as a picture of its own size: background, border and texts. Everything the
// picture depends on is in the arguments; the cache only spares work. `pixelRatio` is the
// screen's device pixels per logical one: the picture has that many more pixels, each text,
// gradient and edge drawn at that resolution, and carries the ratio, so that its
// deviceIndependentSize() is the clock's size on the screen.
QImage DrawClock(const ClockSettings& settings, const ClockSkin& skin, const ClockMoment& moment,
                 qreal pixelRatio = 1);
QImage DrawClock(const ClockSettings& settings, const ClockSkin& skin, const ClockMoment& moment,
                 ClockFaceCache& cache, qreal pixelRatio = 1);

// What a clock keeps from one drawing to the next. Texts are laid out once: a clock draws the
// same few dozen texts over and over, and shaping them anew each second would cost more than
// drawing them. The last face is kept too, so that the next redraws only the texts that changed.
class ClockFaceCache
{
public:
    ClockFaceCache();
    ~ClockFaceCache();
    ClockFaceCache(const ClockFaceCache&) = delete;
    ClockFaceCache& operator=(const ClockFaceCache&) = delete;

    // `text` laid out in `font` for drawing at `pixelRatio`.
    ShapedText Shaped(const QString& text, const QFont& font, qreal pixelRatio = 1);

private:
    friend QImage DrawClock(const ClockSettings&, const ClockSkin&, const ClockMoment&,
                            ClockFaceCache&, qreal);
    struct LastFace;
    struct ShapeKey
    {
        QFont font;
        QString text;
        qreal pixelRatio;
        bool operator==(const ShapeKey&) const = default;
        friend size_t qHash(const ShapeKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.font, key.text, key.pixelRatio);
        }
    };

    QHash<ShapeKey, ShapedText> m_shaped;
    std::unique_ptr<LastFace> m_last;
};

// The smallest rectangle that holds every pixel in which the two pictures differ; all of
// `after` when their sizes or formats differ or they are not 32-bit, and empty when they are
// the same.
QRect ChangedArea(const QImage& before, const QImage& after);
// True when no pixel of the picture lets anything behind it show through.
bool IsOpaque(const QImage& image);
// The shape that cuts a window showing `image` to what is drawn on it, in logical pixels: each
// one that holds a device pixel of more than half cover. At a ratio above 1 a logical pixel
// stands for several device ones, and none of what is drawn may be cut off.
QRegion DrawnArea(const QImage& image);

} // namespace quarvel
