// SPDX-License-Identifier: GPL-3.0-or-later
#include "clockmodule/ClockFace.h"

#include "base/ClockHour.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace quarvel {

namespace {

// The zone's caption as the settings page limits it; a longer one, written into the settings
// file by hand, would push the zone's time off the screen.
constexpr int kPrefixMaxLength = 32;

QString TwoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString TimeOfDay(const QTime& t, const ClockSettings& s)
{
    QString text = HourText(DisplayHour(t.hour(), s.englishTime), s.showZero) + QLatin1Char(':') +
                   TwoDigits(t.minute());
    if (s.showSeconds)
        text += QLatin1Char(':') + TwoDigits(t.second());
    return text;
}

QString DayHalf(const QTime& t, const ClockSettings& s)
{
    if (!s.englishTime)
        return {};
    return t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
}

QString Uptime(qint64 seconds, const ClockSettings& s)
{
    seconds = std::max<qint64>(seconds, 0);
    const qint64 days = seconds / 86400;
    const int hours = static_cast<int>(seconds / 3600 % 24);
    const int minutes = static_cast<int>(seconds / 60 % 60);
    QString text = days > 0 ? QStringLiteral("%1д ").arg(days) + TwoDigits(hours)
                            : HourText(hours, s.showZero);
    text += QLatin1Char(':') + TwoDigits(minutes);
    if (s.showSeconds)
        text += QLatin1Char(':') + TwoDigits(static_cast<int>(seconds % 60));
    return text;
}

QString DateText(const QDate& d, const ClockSettings& s)
{
    if (s.isFirstMonth)
        return TwoDigits(d.month()) + QLatin1Char('/') + TwoDigits(d.day()) + QLatin1Char('/') +
               QString::number(d.year());
    return TwoDigits(d.day()) + QLatin1Char('.') + TwoDigits(d.month()) + QLatin1Char('.') +
           QString::number(d.year());
}

QString WeekText(const QDate& d, const ClockSettings& s)
{
    static const std::array<QString, 7> kNames = {
        QStringLiteral("Понедельник"), QStringLiteral("Вторник"), QStringLiteral("Среда"),
        QStringLiteral("Четверг"),     QStringLiteral("Пятница"), QStringLiteral("Суббота"),
        QStringLiteral("Воскресенье"),
    };
    if (s.nameWeek)
        return kNames[static_cast<std::size_t>(d.dayOfWeek() - 1)];
    return QStringLiteral("Неделя %1").arg(d.weekNumber());
}

QString ZoneText(const QDateTime& utc, const ClockSettings& s)
{
    const QDateTime zone = utc.toUTC().addSecs(static_cast<qint64>(std::llround(s.gmt * 3600.0)));
    QString text = s.prefix.left(kPrefixMaxLength) + QLatin1Char(' ') + TimeOfDay(zone.time(), s);
    if (s.englishTime)
        text += QLatin1Char(' ') + DayHalf(zone.time(), s);
    if (s.showZDate)
        text += QStringLiteral("  ") + DateText(zone.date(), s);
    return text;
}

// One piece of a line of text in one style.
struct Run
{
    QString text;
    const TextStyle* style;
    bool visible = true;
    ShapedText shaped = {}; // set by Measure
};

// A line of runs on one baseline.
struct Line
{
    std::vector<Run> runs;
    int width = 0;
    int ascent = 0;
    int descent = 0;
    int Height() const { return ascent + descent; }
};

// Runs stand at fractional advances, so that a line in runs looks as the same line drawn whole.
Line Measure(std::vector<Run> runs, ClockFaceCache& cache, qreal ratio)
{
    Line line;
    line.runs = std::move(runs);
    qreal width = 0;
    for (Run& run : line.runs) {
        run.shaped = cache.Shaped(run.text, run.style->font, ratio);
        width += run.shaped.advance;
        line.ascent = std::max(line.ascent, run.shaped.ascent);
        line.descent = std::max(line.descent, run.shaped.descent);
    }
    line.width = static_cast<int>(std::ceil(width));
    return line;
}

// The time line: the separators are runs of their own, so that a hidden one keeps its room.
Line TimeLine(const ClockTexts& texts, const ClockSkin& skin, ClockFaceCache& cache, qreal ratio)
{
    std::vector<Run> runs;
    const QStringList parts = texts.time.split(QLatin1Char(':'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            runs.push_back({QStringLiteral(":"), &skin.time, !texts.separatorsHidden});
        runs.push_back({parts[i], &skin.time});
    }
    if (!texts.dayHalf.isEmpty())
        runs.push_back({QLatin1Char(' ') + texts.dayHalf, &skin.date});
    return Measure(std::move(runs), cache, ratio);
}

std::vector<Line> SideLines(const ClockTexts& texts, const ClockSettings& s, const ClockSkin& skin,
                            ClockFaceCache& cache, qreal ratio)
{
    std::vector<Line> lines;
    if (!texts.date.isEmpty())
        lines.push_back(
            Measure({{texts.date, s.bigDate ? &skin.bigDate : &skin.date}}, cache, ratio));
    if (!texts.week.isEmpty())
        lines.push_back(Measure({{texts.week, &skin.week}}, cache, ratio));
    if (!texts.zone.isEmpty())
        lines.push_back(Measure({{texts.zone, &skin.zone}}, cache, ratio));
    return lines;
}

// A run where it stands on the face, with everything its pixels depend on.
struct PlacedRun
{
    QString text;
    TextStyle style;
    bool visible = true;
    QPointF topLeft;
    QStaticText shaped;
    QRect area; // every pixel the run may touch: its box and its ink, shadow included

    bool operator==(const PlacedRun& other) const
    {
        return text == other.text && style == other.style && visible == other.visible &&
               topLeft == other.topLeft;
    }
};

// The face laid out: its size, its runs in the order they are drawn, and the Longhorn divider,
// drawn before the run at `dividerAt`.
struct Face
{
    QSize size;
    std::vector<PlacedRun> runs;
    QRect divider;
    std::size_t dividerAt = 0;
};

// Antialiasing and hinting may reach a pixel past what the metrics say.
constexpr int kInkMargin = 2;

void Place(Face& face, const Line& line, int left, int top)
{
    const int baseline = top + line.ascent;
    qreal x = left;
    for (const Run& run : line.runs) {
        // A laid-out text is placed by its top, one ascent above the baseline.
        const QPointF at(x, baseline - run.shaped.exactAscent);
        const QRect area = run.shaped.reach.translated(at).toAlignedRect().adjusted(
            -kInkMargin, -kInkMargin, kInkMargin + 1, kInkMargin + 1);
        face.runs.push_back({run.text, *run.style, run.visible, at, run.shaped.text, area});
        x += run.shaped.advance;
    }
}

int AlignedX(const Line& line, int left, int width, Qt::Alignment align)
{
    if (align & Qt::AlignRight)
        return left + width - line.width;
    if (align & Qt::AlignHCenter)
        return left + (width - line.width) / 2;
    return left;
}

int StackHeight(const std::vector<Line>& lines, int spacing)
{
    int height = 0;
    for (const Line& line : lines)
        height += line.Height();
    return lines.empty() ? 0 : height + spacing * static_cast<int>(lines.size() - 1);
}

int StackWidth(const std::vector<Line>& lines)
{
    int width = 0;
    for (const Line& line : lines)
        width = std::max(width, line.width);
    return width;
}

void PlaceStack(Face& face, const std::vector<Line>& lines, const QRect& box, int spacing,
                Qt::Alignment align)
{
    int y = box.top();
    for (const Line& line : lines) {
        Place(face, line, AlignedX(line, box.left(), box.width(), align), y);
        y += line.Height() + spacing;
    }
}

// The picture with its corners and edges kept and its middle stretched. The margins are in the
// picture's logical pixels; a picture with fewer pixels than the screen is smoothed as it is
// scaled up, rather than drawn in blocks.
void DrawPicture(QPainter& p, const QImage& picture, const QMargins& m, const QRect& target)
{
    const qreal ratio = picture.devicePixelRatio();
    const auto px = [ratio](int logical) { return static_cast<int>(std::lround(logical * ratio)); };
    if (p.device()->devicePixelRatio() > ratio)
        p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect src = picture.rect();
    const std::array<int, 4> sx = {0, px(m.left()), src.width() - px(m.right()), src.width()};
    const std::array<int, 4> sy = {0, px(m.top()), src.height() - px(m.bottom()), src.height()};
    const std::array<int, 4> tx = {target.left(), target.left() + m.left(),
                                   target.right() + 1 - m.right(), target.right() + 1};
    const std::array<int, 4> ty = {target.top(), target.top() + m.top(),
                                   target.bottom() + 1 - m.bottom(), target.bottom() + 1};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            const QRect from(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]);
            const QRect to(tx[i], ty[j], tx[i + 1] - tx[i], ty[j + 1] - ty[j]);
            if (from.isValid() && to.isValid())
                p.drawImage(to, picture, from);
        }
}

void DrawBackground(QPainter& p, const ClockSettings& s, const ClockSkin& skin, const QRect& r,
                    qreal ratio)
{
    if (s.transparentClock)
        return;
    if (s.gradientClock) {
        QLinearGradient gradient(r.topLeft(), s.gradientHoriz ? r.topRight() : r.bottomLeft());
        gradient.setColorAt(0, s.color1);
        gradient.setColorAt(1, s.color2);
        p.fillRect(r, gradient);
    } else {
        p.fillRect(r, skin.background);
        const QImage& picture =
            ratio > 1 && !skin.largePicture.isNull() ? skin.largePicture : skin.picture;
        if (!picture.isNull())
            DrawPicture(p, picture, skin.pictureMargins, r);
    }
}

// One ring of a bevel: its top and left edges in one colour, its bottom and right in another.
void DrawRing(QPainter& p, const QRect& e, const QColor& topLeft, const QColor& bottomRight)
{
    p.fillRect(QRect(e.left(), e.top(), e.width(), 1), topLeft);
    p.fillRect(QRect(e.left(), e.top(), 1, e.height()), topLeft);
    p.fillRect(QRect(e.left(), e.bottom(), e.width(), 1), bottomRight);
    p.fillRect(QRect(e.right(), e.top() + 1, 1, e.height() - 1), bottomRight);
}

// Two pixels of bevel in shades of the skin's border colour: a lowered border is dark at the
// top and left and light at the bottom and right, a raised one the other way round.
void DrawBorder(QPainter& p, const ClockSettings& s, const ClockSkin& skin, const QRect& r)
{
    if (s.transparentClock || !s.borderClock)
        return;
    const QColor outerLight = skin.border.lighter(170);
    const QColor outerDark = skin.border.darker(250);
    const QColor innerDark = skin.border.darker(150);
    const QColor& innerLight = skin.border;
    if (s.lowBorder) {
        DrawRing(p, r, outerDark, outerLight);
        DrawRing(p, r.adjusted(1, 1, -1, -1), innerDark, innerLight);
    } else {
        DrawRing(p, r, outerLight, outerDark);
        DrawRing(p, r.adjusted(1, 1, -1, -1), innerLight, innerDark);
    }
}

// The Longhorn layout: the time on the left, the other lines beside it behind a divider.
constexpr int kLonghornGap = 12;

void DrawDivider(QPainter& p, const ClockSettings& s, const QRect& r)
{
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, s.beginColor);
    gradient.setColorAt(1, s.endColor);
    p.fillRect(r, gradient);
}

Face Layout(const ClockTexts& texts, const ClockSettings& s, const ClockSkin& skin,
            ClockFaceCache& cache, qreal ratio)
{
    const Line time = TimeLine(texts, skin, cache, ratio);
    const std::vector<Line> side = SideLines(texts, s, skin, cache, ratio);
    const QMargins pad = skin.padding;
    Face face;
    if (s.lClockStyle) {
        const int gap = side.empty() ? 0 : kLonghornGap;
        const int width = time.width + gap + StackWidth(side);
        const int height = std::max(time.Height(), StackHeight(side, skin.spacing));
        const QRect content(pad.left(), pad.top(), width, height);
        face.size = QSize(width + pad.left() + pad.right(), height + pad.top() + pad.bottom());
        Place(face, time, content.left(), content.top() + (height - time.Height()) / 2);
        face.dividerAt = face.runs.size();
        if (!side.empty())
            face.divider =
                QRect(content.left() + time.width + kLonghornGap / 2 - 1, content.top(), 2, height);
        const int sideHeight = StackHeight(side, skin.spacing);
        const int sideWidth = StackWidth(side);
        PlaceStack(face, side,
                   QRect(content.right() + 1 - sideWidth, content.top() + (height - sideHeight) / 2,
                         sideWidth, sideHeight),
                   skin.spacing, Qt::AlignLeft);
    } else {
        std::vector<Line> all{time};
        all.insert(all.end(), side.begin(), side.end());
        const int width = StackWidth(all);
        const int height = StackHeight(all, skin.spacing);
        face.size = QSize(width + pad.left() + pad.right(), height + pad.top() + pad.bottom());
        PlaceStack(face, all, QRect(pad.left(), pad.top(), width, height), skin.spacing,
                   skin.align);
        face.dividerAt = face.runs.size();
    }
    return face;
}

// The device pixels that a face of `size` logical pixels has at `ratio`.
QSize DeviceSize(QSize size, qreal ratio)
{
    return {static_cast<int>(std::lround(size.width() * ratio)),
            static_cast<int>(std::lround(size.height() * ratio))};
}

// Background and border: what lies under the texts.
QImage DrawBackdrop(const ClockSettings& s, const ClockSkin& skin, QSize size, qreal ratio)
{
    QImage image(DeviceSize(size, ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QRect face(QPoint(0, 0), size);
    DrawBackground(p, s, skin, face, ratio);
    DrawBorder(p, s, skin, face);
    return image;
}

// The device pixels that hold the logical `area`, every one it touches.
QRect DeviceArea(const QRect& area, qreal ratio, const QImage& image)
{
    return QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio)
               .toAlignedRect() &
           image.rect();
}

// `area` of `from` over the same pixels of `to`, as they are: both have one size and format.
void CopyPixels(const QImage& from, QImage& to, const QRect& area)
{
    const auto bytes = static_cast<std::size_t>(area.width()) * 4;
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memcpy(to.scanLine(y) + static_cast<std::ptrdiff_t>(area.left()) * 4,
                    from.constScanLine(y) + static_cast<std::ptrdiff_t>(area.left()) * 4, bytes);
}

void DrawRun(QPainter& p, const PlacedRun& run)
{
    if (!run.visible)
        return;
    p.setFont(run.style.font);
    if (run.style.shadow.isValid()) {
        p.setPen(run.style.shadow);
        p.drawStaticText(run.topLeft + QPointF(1, 1), run.shaped);
    }
    p.setPen(run.style.color);
    p.drawStaticText(run.topLeft, run.shaped);
}

// The texts that reach into `area`; nothing else there changes.
void DrawTexts(QPainter& p, const ClockSettings& s, const Face& face, const QRect& area)
{
    for (std::size_t i = 0; i <= face.runs.size(); ++i) {
        if (i == face.dividerAt && face.divider.intersects(area))
            DrawDivider(p, s, face.divider);
        if (i < face.runs.size() && face.runs[i].area.intersects(area))
            DrawRun(p, face.runs[i]);
    }
}

// Every pixel that a run drawn before or a run drawn now may touch, where the two differ.
QRect ChangedRuns(const std::vector<PlacedRun>& before, const std::vector<PlacedRun>& now)
{
    QRect area;
    for (std::size_t i = 0; i < std::max(before.size(), now.size()); ++i) {
        const bool hadRun = i < before.size();
        const bool hasRun = i < now.size();
        if (hadRun && hasRun && before[i] == now[i])
            continue;
        if (hadRun)
            area |= before[i].area;
        if (hasRun)
            area |= now[i].area;
    }
    return area;
}

} // namespace

ClockTexts ComposeClock(const ClockSettings& s, const ClockMoment& moment)
{
    ClockTexts texts;
    const QTime now = moment.local.time();
    if (s.mode == 1) {
        texts.time = Uptime(moment.uptimeSeconds, s);
    } else {
        texts.time = TimeOfDay(now, s);
        texts.dayHalf = DayHalf(now, s);
    }
    texts.separatorsHidden = s.blink && now.second() % 2 == 1;
    if (s.showDate)
        texts.date = DateText(moment.local.date(), s);
    if (s.weekShow)
        texts.week = WeekText(moment.local.date(), s);
    if (s.showZone)
        texts.zone = ZoneText(moment.utc, s);
    return texts;
}

// The last face drawn, with what it was drawn from.
struct ClockFaceCache::LastFace
{
    ClockSettings settings;
    ClockSkin skin;
    qreal pixelRatio = 1;
    Face face;
    QImage backdrop;
    QImage image;
};

ClockFaceCache::ClockFaceCache() = default;
ClockFaceCache::~ClockFaceCache() = default;

ShapedText ClockFaceCache::Shaped(const QString& text, const QFont& font, qreal pixelRatio)
{
    const ShapeKey key{font, text, pixelRatio};
    if (const auto it = m_shaped.constFind(key); it != m_shaped.cend())
        return *it;
    constexpr qsizetype kMostKept = 512; // a day of seconds in a few faces needs far fewer
    if (m_shaped.size() >= kMostKept)
        m_shaped.clear();
    const QFontMetrics whole(font);
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(text);
    const QRectF box(0, 0, advance, metrics.height());
    ShapedText shaped{
        QStaticText(text), advance,
        whole.ascent(),    whole.descent(),
        metrics.ascent(),  box.united(metrics.boundingRect(text).translated(0, metrics.ascent()))};
    shaped.text.setTextFormat(Qt::PlainText);
    shaped.text.setPerformanceHint(QStaticText::AggressiveCaching);
    // Laid out for the painter's own transform, which the device's pixel ratio scales: one
    // laid out for another would be laid out anew at each drawing.
    shaped.text.prepare(QTransform::fromScale(pixelRatio, pixelRatio), font);
    m_shaped.insert(key, shaped);
    return shaped;
}

QImage DrawClock(const ClockSettings& s, const ClockSkin& skin, const ClockMoment& moment,
                 qreal pixelRatio)
{
    ClockFaceCache cache;
    return DrawClock(s, skin, moment, cache, pixelRatio);
}

// Mostly only the seconds change: the face drawn last is kept, and where its texts are the same
// and stand in the same places, it is kept as it is.
QImage DrawClock(const ClockSettings& s, const ClockSkin& skin, const ClockMoment& moment,
                 ClockFaceCache& cache, qreal pixelRatio)
{
    // A ratio the screen cannot have (none, or absurd) draws as at one.
    const qreal ratio = pixelRatio >= 0.25 && pixelRatio <= 8 ? pixelRatio : 1.0;
    Face face = Layout(ComposeClock(s, moment), s, skin, cache, ratio);
    std::unique_ptr<ClockFaceCache::LastFace>& last = cache.m_last;
    const bool kept = last && last->face.size == face.size && last->face.divider == face.divider &&
                      last->face.dividerAt == face.dividerAt && last->pixelRatio == ratio &&
                      last->settings == s && last->skin == skin;
    QImage image;
    QRect area(QPoint(0, 0), face.size);
    if (kept) {
        image = last->image;
        area &= ChangedRuns(last->face.runs, face.runs);
    } else {
        last = std::make_unique<ClockFaceCache::LastFace>(ClockFaceCache::LastFace{
            s, skin, ratio, {}, DrawBackdrop(s, skin, face.size, ratio), {}});
        image = last->backdrop;
    }
    if (!area.isEmpty()) {
        // What is drawn anew covers whole device pixels: at a fractional ratio a logical
        // rectangle ends inside one.
        const QRect device = DeviceArea(area, ratio, image);
        const QRectF redrawn(device.x() / ratio, device.y() / ratio, device.width() / ratio,
                             device.height() / ratio);
        if (kept)
            CopyPixels(last->backdrop, image, device);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (kept)
            p.setClipRect(redrawn);
        DrawTexts(p, s, face, area);
        if (s.layeredTray) {
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(redrawn, QColor(0, 0, 0, 217));
        }
    }
    last->face = std::move(face);
    last->image = image;
    return image;
}

QRect ChangedArea(const QImage& before, const QImage& after)
{
    if (before.size() != after.size() || before.format() != after.format() || after.depth() != 32)
        return after.rect();
    const auto bytes = static_cast<std::size_t>(after.bytesPerLine());
    const int width = after.width();
    QRect changed;
    for (int y = 0; y < after.height(); ++y) {
        if (std::memcmp(before.constScanLine(y), after.constScanLine(y), bytes) == 0)
            continue;
        // Each row from both ends: what lies between its first and last change needs no look.
        const auto* b = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* a = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        int left = 0;
        while (left < width && a[left] == b[left])
            ++left;
        int right = width - 1;
        while (right > left && a[right] == b[right])
            --right;
        if (left < width)
            changed |= QRect(left, y, right - left + 1, 1);
    }
    return changed;
}

QRegion DrawnArea(const QImage& image)
{
    const qreal ratio = image.devicePixelRatio();
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int width = static_cast<int>(std::lround(image.width() / ratio));
    const int height = static_cast<int>(std::lround(image.height() / ratio));
    // Row by row, each logical row a band of its runs: already in the order QRegion keeps.
    std::vector<QRect> runs;
    std::vector<QRect> lastBand;
    std::vector<bool> row(static_cast<std::size_t>(std::max(width, 0)));
    for (int ly = 0; ly < height; ++ly) {
        std::fill(row.begin(), row.end(), false);
        const int first = static_cast<int>(std::ceil(ly * ratio - 1e-9));
        const int end =
            std::min(argb.height(), static_cast<int>(std::ceil((ly + 1) * ratio - 1e-9)));
        for (int y = first; y < end; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                if (qAlpha(line[x]) > 127)
                    row[static_cast<std::size_t>(
                        std::min(static_cast<int>(x / ratio), width - 1))] = true;
        }
        std::vector<QRect> band;
        for (int x = 0; x < width;) {
            if (!row[static_cast<std::size_t>(x)]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && row[static_cast<std::size_t>(x)])
                ++x;
            band.emplace_back(start, ly, x - start, 1);
        }
        // A row like the one above makes that band one taller.
        const auto same = [](const QRect& a, const QRect& b) {
            return a.left() == b.left() && a.width() == b.width();
        };
        if (!band.empty() && band.size() == lastBand.size() &&
            std::equal(band.begin(), band.end(), lastBand.begin(), same) &&
            lastBand.front().bottom() == ly - 1) {
            for (auto it = runs.end() - static_cast<std::ptrdiff_t>(band.size()); it != runs.end();
                 ++it)
                it->setBottom(ly);
            for (QRect& r : lastBand)
                r.setBottom(ly);
            continue;
        }
        runs.insert(runs.end(), band.begin(), band.end());
        lastBand = std::move(band);
    }
    QRegion region;
    region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}

bool IsOpaque(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        if (!std::all_of(line, line + argb.width(), [](QRgb p) { return qAlpha(p) == 255; }))
            return false;
    }
    return true;
}

} // namespace quarvel
