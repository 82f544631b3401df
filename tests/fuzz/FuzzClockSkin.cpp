// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the clock skin reader as a downloaded skin: up to the first PNG
// signature they are skin.ini, from it on the picture face.png. Whatever is read must keep the
// ranges the face is drawn with, read the same when written out again, and draw the same
// picture whether the face before it is kept or not.
#include "clockmodule/ClockFace.h"
#include "clockmodule/ClockSkin.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTimeZone>

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace {

// The fuzzed skin and the one written out from what was read of it.
const QString& Root()
{
    static const QString path = QDir::temp().filePath(
        QStringLiteral("quarvel-fuzz-clock-%1/").arg(QString::number(::getpid())));
    return path;
}
const QString kFuzzed = QStringLiteral("Fuzzed");
const QString kRewritten = QStringLiteral("Rewritten");

void WriteFile(const QString& path, QByteArrayView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes.data(), bytes.size());
}

bool WithinRanges(const QMargins& m)
{
    for (const int side : {m.left(), m.top(), m.right(), m.bottom()})
        if (side < 0 || side > 64)
            return false;
    return true;
}

bool WithinRanges(const quarvel::TextStyle& style)
{
    return style.font.pixelSize() >= 6 && style.font.pixelSize() <= 96 && style.color.isValid();
}

// What the face may take for granted of any skin.
bool WithinRanges(const quarvel::ClockSkin& skin)
{
    const QImage& picture = skin.picture;
    return (picture.isNull() || (picture.width() <= 1024 && picture.height() <= 512 &&
                                 picture.format() == QImage::Format_ARGB32_Premultiplied)) &&
           WithinRanges(skin.pictureMargins) && WithinRanges(skin.padding) && skin.spacing >= -8 &&
           skin.spacing <= 32 && skin.background.isValid() && skin.border.isValid() &&
           (skin.align == Qt::AlignLeft || skin.align == Qt::AlignRight ||
            skin.align == Qt::AlignHCenter) &&
           WithinRanges(skin.time) && WithinRanges(skin.date) && WithinRanges(skin.bigDate) &&
           WithinRanges(skin.week) && WithinRanges(skin.zone);
}

// A colour as the reader takes it, to its full depth: 16 bits a channel when opaque, else the
// only form with alpha (8 bits a channel, all a translucent colour can have come from).
QString ColorText(const QColor& color)
{
    const QRgba64 c = color.rgba64();
    if (c.alpha() == 0xFFFF)
        return QString::asprintf("#%04x%04x%04x", c.red(), c.green(), c.blue());
    return color.name(QColor::HexArgb);
}

QString MarginsText(const QMargins& m)
{
    return QStringLiteral("%1,%2,%3,%4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom());
}

QStringList StyleLines(const QString& section, const quarvel::TextStyle& style)
{
    return {u'[' + section + u']',
            // Quoted, so that the face name comes back as it is, quotes and blanks included.
            QStringLiteral("Face=\"%1\"").arg(style.font.family()),
            QStringLiteral("Size=%1").arg(style.font.pixelSize()),
            QStringLiteral("Bold=%1").arg(int(style.font.bold())),
            QStringLiteral("Italic=%1").arg(int(style.font.italic())),
            QStringLiteral("Color=") + ColorText(style.color),
            QStringLiteral("Shadow=") +
                (style.shadow.isValid() ? ColorText(style.shadow) : QStringLiteral("none"))};
}

// `skin` written out as a skin.ini of its own, in UTF-8 behind its mark so that any face name
// fits (written by hand: the INI facility's safe replacement waits for the disk every time).
void WriteSkin(const QString& folder, const quarvel::ClockSkin& skin)
{
    QStringList lines{QStringLiteral("[Skin]"),
                      QStringLiteral("Background=") + ColorText(skin.background),
                      QStringLiteral("Picture=") +
                          (skin.picture.isNull() ? QString() : QStringLiteral("face.png")),
                      QStringLiteral("PictureMargins=") + MarginsText(skin.pictureMargins),
                      QStringLiteral("BorderColor=") + ColorText(skin.border),
                      QStringLiteral("Padding=") + MarginsText(skin.padding),
                      QStringLiteral("Spacing=%1").arg(skin.spacing),
                      QStringLiteral("Align=") +
                          (skin.align == Qt::AlignLeft    ? QStringLiteral("left")
                           : skin.align == Qt::AlignRight ? QStringLiteral("right")
                                                          : QStringLiteral("center"))};
    lines += StyleLines(QStringLiteral("Time"), skin.time);
    lines += StyleLines(QStringLiteral("Date"), skin.date);
    lines += StyleLines(QStringLiteral("BigDate"), skin.bigDate);
    lines += StyleLines(QStringLiteral("Week"), skin.week);
    lines += StyleLines(QStringLiteral("Zone"), skin.zone);
    WriteFile(folder + QStringLiteral("/skin.ini"),
              "\xEF\xBB\xBF" + lines.join(QStringLiteral("\r\n")).toUtf8());
}

quarvel::ClockMoment Moment(int second)
{
    const QDateTime local(QDate(2026, 2, 11), QTime(23, 59, second));
    return {local, QDateTime(QDate(2026, 2, 11), QTime(20, 59, second), QTimeZone::utc()), 4000};
}

// Every text of the face shown, the second zone's date included.
quarvel::ClockSettings AllTexts()
{
    quarvel::ClockSettings settings;
    settings.showZone = true;
    settings.prefix = QStringLiteral("ТОКИО");
    settings.gmt = 9;
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    QDir().mkpath(Root() + kFuzzed);
    QDir().mkpath(Root() + kRewritten);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const qsizetype png = bytes.indexOf(QByteArrayView("\x89PNG\r\n\x1a\n"));
    const QByteArrayView picture = png < 0 ? QByteArrayView() : bytes.sliced(png);
    WriteFile(Root() + kFuzzed + QStringLiteral("/skin.ini"), png < 0 ? bytes : bytes.first(png));
    WriteFile(Root() + kFuzzed + QStringLiteral("/face.png"), picture);
    const quarvel::ClockSkin skin = quarvel::ClockSkin::Load(Root() + kFuzzed);
    if (!WithinRanges(skin))
        std::abort();

    WriteFile(Root() + kRewritten + QStringLiteral("/face.png"), picture);
    WriteSkin(Root() + kRewritten, skin);
    if (!(quarvel::ClockSkin::Load(Root() + kRewritten) == skin))
        std::abort();

    // The face kept from the second before is only partly drawn again. Qt draws a glyph of
    // over 64 pixels a shade differently before it has drawn it once, so both faces are drawn
    // once beforehand.
    const quarvel::ClockSettings settings = AllTexts();
    quarvel::DrawClock(settings, skin, Moment(58));
    quarvel::DrawClock(settings, skin, Moment(59));
    quarvel::ClockFaceCache cache;
    quarvel::DrawClock(settings, skin, Moment(58), cache);
    const QImage kept = quarvel::DrawClock(settings, skin, Moment(59), cache);
    if (kept.isNull() || kept != quarvel::DrawClock(settings, skin, Moment(59)))
        std::abort();
    return 0;
}
