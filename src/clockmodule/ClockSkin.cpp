// SPDX-License-Identifier: GPL-3.0-or-later
#include "clockmodule/ClockSkin.h"

#include "base/IniFile.h"
#include "base/PngCheck.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace quarvel {

namespace {

// The SansSerif hint lets Qt pick another sans-serif face when DejaVu Sans is missing; every
// built-in style gets the same half-transparent black shadow.
TextStyle Style(int pixels, bool bold, const QColor& color)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return TextStyle{font, color, QColor(0, 0, 0, 160)};
}

// Up to four numbers "left,top,right,bottom"; one number stands for all four, two for
// horizontal and vertical. Each is kept within 0-64 pixels.
QMargins ReadMargins(const QString& text, const QMargins& fallback)
{
    // SkipEmptyParts drops empty fields, so "4,,6" counts as two numbers and empty text as none,
    // which gives the fallback.
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::vector<int> n;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        // One field that is not an integer discards the whole value, not just that side.
        if (!ok)
            return fallback;
        // Out-of-range numbers are clamped rather than refused: "100" gives 64, "-3" gives 0.
        n.push_back(std::clamp(value, 0, 64));
    }
    switch (n.size()) {
    case 1:
        return QMargins(n[0], n[0], n[0], n[0]);
    // "2,3" gives 2 on left and right, 3 on top and bottom; three numbers fit no case and give the
    // fallback.
    case 2:
        return QMargins(n[0], n[1], n[0], n[1]);
    case 4:
        return QMargins(n[0], n[1], n[2], n[3]);
    default:
        return fallback;
    }
}

QColor ReadColor(IniFile& ini, const QString& section, const char* key, const QColor& fallback)
{
    const QString text = ini.ReadString(section, QLatin1String(key), QString());
    // An empty or unknown text yields an invalid colour, which keeps the fallback.
    const QColor color = QColor::fromString(text);
    return color.isValid() ? color : fallback;
}

TextStyle ReadStyle(IniFile& ini, const QString& section, const TextStyle& fallback)
{
    TextStyle style = fallback;
    const QString face = ini.ReadString(section, QStringLiteral("Face"), QString());
    if (!face.isEmpty())
        style.font.setFamily(face);
    // The size is clamped to 6-96 pixels whether read from the file or taken from the fallback.
    style.font.setPixelSize(std::clamp(
        ini.ReadInteger(section, QStringLiteral("Size"), fallback.font.pixelSize()), 6, 96));
    style.font.setBold(ini.ReadBool(section, QStringLiteral("Bold"), fallback.font.bold()));
    style.font.setItalic(ini.ReadBool(section, QStringLiteral("Italic"), fallback.font.italic()));
    style.color = ReadColor(ini, section, "Color", fallback.color);
    // "-" is neither "none" nor a valid colour, so a missing Shadow key keeps the fallback's
    // shadow; "none" sets the invalid colour that means no shadow.
    const QString shadow = ini.ReadString(section, QStringLiteral("Shadow"), QStringLiteral("-"));
    if (shadow.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        style.shadow = QColor();
    else if (QColor::fromString(shadow).isValid())
        style.shadow = QColor::fromString(shadow);
    return style;
}

Qt::Alignment ReadAlign(const QString& text, Qt::Alignment fallback)
{
    // Case-insensitive; any other word, empty included, keeps the fallback.
    if (text.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0)
        return Qt::AlignLeft;
    if (text.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
        return Qt::AlignRight;
    if (text.compare(QLatin1String("center"), Qt::CaseInsensitive) == 0)
        return Qt::AlignHCenter;
    return fallback;
}

// A whole PNG no bigger than a clock can use (at `scale` times its pixels); anything else counts
// as none.
QImage ReadPicture(const QString& folder, const QString& name, int scale = 1)
{
    // A name with a path separator could reach outside the skin folder, so only a file right in it
    // is accepted.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return {};
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::ReadOnly) || !PngChunksFit(file))
        return {};
    QImageReader reader(&file, "png");
    // The reader is told the file is PNG and does not guess from its content, so other formats
    // fail to read.
    reader.setDecideFormatFromContent(false);
    // The size comes from the header before decoding, so an oversized picture is refused
    // undecoded; at scale 2 the limit is 2048 by 1024.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 1024 * scale || size.height() > 512 * scale)
        return {};
    const QImage picture = reader.read();
    if (picture.isNull())
        return {};
    // Every skin picture ends in premultiplied ARGB32, whatever the file's own format.
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// "name@2x.png" beside "name.png", when it is exactly twice the size of that picture.
QImage LargePicture(const QString& folder, const QString& name, const QImage& picture)
{
    if (picture.isNull())
        return {};
    const QFileInfo info(name);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QImage large = ReadPicture(folder, info.completeBaseName() + QStringLiteral("@2x") + suffix, 2);
    // An unreadable file is a null image, whose size never equals twice a non-null picture, so it
    // is dropped like a wrong-sized one.
    if (large.size() != picture.size() * 2)
        return {};
    // At ratio 2 its logical size matches the plain picture's.
    large.setDevicePixelRatio(2);
    return large;
}

} // namespace

ClockSkin ClockSkin::BuiltIn()
{
    ClockSkin skin;
    skin.background = QColor(0x1D, 0x27, 0x33);
    skin.border = QColor(0x4F, 0x86, 0xB8);
    skin.padding = QMargins(8, 3, 8, 3);
    skin.spacing = 0;
    skin.time = Style(20, true, QColor(0xF2, 0xF5, 0xF8));
    skin.date = Style(11, false, QColor(0xC8, 0xD6, 0xE4));
    skin.bigDate = Style(15, true, QColor(0xC8, 0xD6, 0xE4));
    skin.week = Style(11, false, QColor(0xC8, 0xD6, 0xE4));
    skin.zone = Style(11, true, QColor(0xF2, 0xC2, 0x4A));
    return skin;
}

QString ClockSkin::Find(const QString& skinsFolder, const QString& name)
{
    if (skinsFolder.isEmpty() || name.isEmpty() || name == QLatin1String(".") ||
        name == QLatin1String("..") || name.contains(QLatin1Char('/')))
        return {};
    const QDir skins(skinsFolder);
    if (QFileInfo(skins.filePath(name)).isDir())
        return skins.filePath(name);
    // Reached only when no folder of that name sits right below; the search descends into every
    // subfolder and returns the first match the iterator meets.
    QDirIterator nested(skinsFolder, QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
    while (nested.hasNext()) {
        nested.next();
        if (nested.fileName() == name)
            return nested.filePath();
    }
    return {};
}

ClockSkin ClockSkin::Load(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("skin.ini"));
    ClockSkin skin = BuiltIn();
    // An empty folder would make path the relative "skin.ini" of the current directory, so it is
    // checked first.
    if (folder.isEmpty() || !QFileInfo(path).isFile())
        return skin;
    IniFile ini(path);
    const QString main = QStringLiteral("Skin");
    skin.background = ReadColor(ini, main, "Background", skin.background);
    const QString picture = ini.ReadString(main, QStringLiteral("Picture"), QString());
    // No Picture key gives an empty name and so a null picture; the large one must be read after
    // it, since it is checked against this one's size.
    skin.picture = ReadPicture(folder, picture);
    skin.largePicture = LargePicture(folder, picture, skin.picture);
    skin.pictureMargins =
        ReadMargins(ini.ReadString(main, QStringLiteral("PictureMargins"), QString()), {});
    skin.border = ReadColor(ini, main, "BorderColor", skin.border);
    skin.padding =
        ReadMargins(ini.ReadString(main, QStringLiteral("Padding"), QString()), skin.padding);
    skin.spacing =
        std::clamp(ini.ReadInteger(main, QStringLiteral("Spacing"), skin.spacing), -8, 32);
    skin.align = ReadAlign(ini.ReadString(main, QStringLiteral("Align"), QString()), skin.align);
    // Each text section starts from the built-in style of its kind, so a skin may set only the
    // keys it changes.
    skin.time = ReadStyle(ini, QStringLiteral("Time"), skin.time);
    skin.date = ReadStyle(ini, QStringLiteral("Date"), skin.date);
    skin.bigDate = ReadStyle(ini, QStringLiteral("BigDate"), skin.bigDate);
    skin.week = ReadStyle(ini, QStringLiteral("Week"), skin.week);
    skin.zone = ReadStyle(ini, QStringLiteral("Zone"), skin.zone);
    return skin;
}

} // namespace quarvel
