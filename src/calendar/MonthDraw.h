// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/LocaleInfo.h"
#include "calendar/CalendarStyle.h"

#include <QImage>
#include <QString>

class QPainter;

namespace quarvel {

// Today, as far as the month drawing is concerned.
struct CalendarDay
{
    int year = 0;
    int month = 0;
    int day = 0;
};

// What one drawing of the calendar shows.
struct MonthPage
{
    int year = 0;
    int month = 0;
    bool mondayFirst = false;
    CalendarDay today;
};

// Draws the month onto `painter`'s device, which is `pictureWidth` pixels wide: title, weekday
// names, the six-week grid with the neighbouring months' days, ISO 8601 week numbers and today's
// mark, each text as a shadow copy one pixel right and down in its second colour and then the
// main copy; a copy whose colour is -1 is not drawn. Places and distances far beyond any picture
// are held there, so whatever a skin says draws nothing out there and overflows nothing.
void DrawMonth(QPainter& painter, int pictureWidth, const MonthPage& page,
               const CalendarStyle& style, const LocaleInfo& locale);

// The finished picture: the month drawn over `skin` (the decoded calendar.png), premultiplied.
// Every pixel the month drawing touched is fully opaque; every other pixel keeps the skin's
// alpha (a skin without alpha is opaque).
QImage ComposeCalendar(const QImage& skin, const MonthPage& page, const CalendarStyle& style,
                       const LocaleInfo& locale);

// The largest picture accepted as a calendar skin, in pixels per side.
constexpr int kMaxSkinSide = 4096;

// Decodes a calendar.png. A null image, with `error` set, when the file cannot be read, is no
// PNG, is damaged or is larger than kMaxSkinSide on a side.
QImage DecodeSkinPicture(const QString& path, QString& error);
QImage DecodeSkinPicture(const QByteArray& bytes, QString& error);

} // namespace quarvel
