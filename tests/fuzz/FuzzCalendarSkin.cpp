// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the calendar skin readers, as config.ini text and as calendar.png,
// and draws a month with whatever came out: nothing may crash, hang or draw outside the picture.
#include "calendar/CalendarStyle.h"
#include "calendar/MonthDraw.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace {

const QString& Calendars()
{
    static const QString path = QDir::temp().filePath(
        QStringLiteral("quarvel-fuzz-calendars-%1/").arg(QString::number(::getpid())));
    return path;
}

// Positions and sizes a fuzzed description may ask for are pixels of a picture of at most
// kMaxSkinSide pixels; huge font sizes are left to the font system's default.
quarvel::CalendarStyle ReadStyle(const QByteArray& bytes)
{
    QDir().mkpath(Calendars() + QStringLiteral("Fuzz"));
    {
        QFile file(Calendars() + QStringLiteral("Fuzz/config.ini"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(bytes);
    }
    return quarvel::ReadCalendarStyle(Calendars(), QStringLiteral("Fuzz"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const quarvel::CalendarStyle style = ReadStyle(bytes);
    if (quarvel::ParseFontStyle(style.MonthAlign) > 15)
        std::abort();

    QString error;
    QImage skin = quarvel::DecodeSkinPicture(bytes, error);
    if (skin.isNull() == error.isEmpty())
        std::abort(); // a failure always says why, a success never claims one
    if (skin.isNull()) {
        skin = QImage(64, 48, QImage::Format_ARGB32);
        skin.fill(Qt::transparent);
    }
    if (skin.width() > quarvel::kMaxSkinSide || skin.height() > quarvel::kMaxSkinSide)
        std::abort();
    const quarvel::MonthPage page{2026, 2, style.SizeDay % 2 != 0, {2026, 2, 11}};
    const QImage picture =
        quarvel::ComposeCalendar(skin, page, style, quarvel::LocaleInfo::Russian());
    if (picture.size() != skin.size() || picture.format() != QImage::Format_ARGB32_Premultiplied)
        std::abort();
    return 0;
}
