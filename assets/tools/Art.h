// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QString>

#include <vector>

class QPainter;

namespace quarvel::art {

// One palette for every picture: the window colours of the program plus a few accents.
namespace palette {
inline const QColor deep{0x16, 0x64, 0x98};      // caption gradient start, left strip
inline const QColor mid{0x51, 0xA5, 0xD2};       // notification window background
inline const QColor light{0xB1, 0xE2, 0xED};     // caption gradient end
inline const QColor ink{0x1C, 0x50, 0x6C};       // snooze button text
inline const QColor grey{0x9D, 0x9D, 0xA1};      // menu strip, page header band
inline const QColor greyDark{0x4D, 0x4D, 0x51};  // highlighted menu button edge
inline const QColor greyText{0x41, 0x41, 0x41};  // plain menu button caption
inline const QColor greyLight{0xE9, 0xE9, 0xE9}; // highlighted menu button light edge
inline const QColor gold{0xF2, 0xB6, 0x32};
inline const QColor orange{0xE8, 0x83, 0x3A};
inline const QColor red{0xD9, 0x46, 0x3B};
inline const QColor green{0x4B, 0xA5, 0x5A};
inline const QColor purple{0x8A, 0x63, 0xC7};
inline const QColor pink{0xE3, 0x6D, 0x9A};
inline const QColor brown{0x9C, 0x6B, 0x43};
inline const QColor paper{0xFB, 0xF8, 0xF0};
} // namespace palette

// Shared drawing style: a filled shape with a soft top-to-bottom shading and a darker outline.
void shade(QPainter& p, const QPainterPath& path, const QColor& base, qreal outline = 1.25);
// A plain stroke in the outline style.
void stroke(QPainter& p, const QPainterPath& path, const QColor& color, qreal width);
// An empty ARGB picture ready for drawing.
QImage blank(int w, int h);
// A painter with antialiasing switched on.
void prepare(QPainter& p);
// A circle and a line segment as paths.
QPainterPath circle(qreal cx, qreal cy, qreal r);
QPainterPath line(qreal x1, qreal y1, qreal x2, qreal y2);

// Alarm icons 0..32 (32 x 32) and their names for the contact sheet.
constexpr int alarmIconCount = 33;
QImage alarmIcon(int number);
void drawAlarmIcon(QPainter& p, int number); // on the 32-unit grid of the painter
QString alarmIconName(int number);

// Small pictures of the alarm editor and the notification window.
QImage dropDownArrow();                    // 32 x 9, under the icon
QImage soundItemIcon();                    // 16 x 16, one per sound in the list
QImage buttonGlyph(const QString& name);   // at, play, stop, open_sound, open_file: 16 x 16
QImage captionButton(const QString& name); // edit, close: 25 x 23
QImage remindDropDown();                   // glyph on the snooze button

// Main window pictures.
QImage menuGlyph(const QString& page);              // options, alarms, skins: 40 x 40
QImage pageHeader(const QString& page);             // options, skins, alarms, about: 48 x 48
QImage tabPicture(const QString& tab, bool active); // date 94, zone 100, sync 95; 17 high
QImage aboutPicture();                              // 431 x 248
QImage appIcon(int size);                           // each of appIconSizes
QImage trayIcon();                                  // 16 x 16
// The sizes of the application icon: the windows' icon and the hicolor theme's folders.
inline constexpr int appIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
// The application icon as vectors: an SVG document on the 48-unit grid.
QByteArray appIconSvg();
// The application icon at every size, on light and dark backgrounds, for a reader to check.
QImage iconSheet();

// A Windows-1251 encoding of the text; throws std::runtime_error on a character it lacks.
QByteArray toCp1251(const QString& text);

// Calendar skins: picture, description and an overlay that shows where the description puts things.
struct CalendarSkin
{
    QString name;
    QString fontDay, fontMonth, fontWeek, fontNWeek, monthAlign;
    int sizeDay = 0, sizeMonth = 0, sizeWeek = 0, sizeNWeek = 0;
    QString styleDay, styleMonth, styleWeek, styleNWeek;
    int colorDay = 0, colorDay2 = -1, colorDisDay = 0, colorDisDay2 = -1, colorMonth = 0,
        colorMonth2 = -1, colorToday = 0, colorToday2 = -1, colorWeek = 0, colorWeek2 = -1,
        colorNWeek = 0, colorNWeek2 = -1;
    int curBorderColor = -1, curColor = -1, curWidth = 0, curHeight = 0, curHorOff = 0,
        curVerOff = 0;
    int monthX = 0, monthY = 0, weekX = 0, weekY = 0, weekNX = 0, weekNY = 0, dayX = 0, dayY = 0;
    QRect butBack, butForw, butCenter, butClose; // left, top, width, height
    int dayIncX = 0, dayIncY = 0, weekInc = 0, weekNInc = 0;
    int width = 0, height = 0;
};
std::vector<CalendarSkin> calendarSkins();
QImage calendarPicture(const CalendarSkin& skin);
QByteArray calendarConfig(const CalendarSkin& skin);
QImage calendarOverlay(const CalendarSkin& skin, const QImage& picture);

// Sounds: mono 16-bit PCM at 44100 Hz.
struct Sound
{
    QString name; // file name without extension
    bool mp3 = false;
    std::vector<float> samples;
};
constexpr int sampleRate = 44100;
std::vector<Sound> sounds(); // synthesised and normalised to one loudness
QByteArray wavFile(const std::vector<float>& samples);

// The zone table as Windows-1251 bytes.
QByteArray timeZonesIni();

// Desktop clock skins: the text of skin.ini and a background picture (null: none).
struct ClockSkinArt
{
    QString name;
    QString ini;
    QImage picture;
};
std::vector<ClockSkinArt> clockSkins();
void writeClockSkin(const QString& folder, const ClockSkinArt& skin);
// Every clock skin in a few sets of options, drawn by the clock's own drawing code.
QImage clockSheet();

// One picture with every icon, the window pictures and the calendar skin overlays.
QImage contactSheet(const std::vector<CalendarSkin>& skins);

} // namespace quarvel::art
