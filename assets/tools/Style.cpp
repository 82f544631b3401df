// Drawing helpers shared by every picture, and the Windows-1251 encoder.
#include "Art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <iconv.h>

#include <stdexcept>

namespace quarvel::art {

void shade(QPainter& p, const QPainterPath& path, const QColor& base, qreal outline)
{
    const QRectF box = path.boundingRect();
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0.0, base.lighter(135));
    fill.setColorAt(1.0, base.darker(108));
    p.setBrush(fill);
    if (outline > 0)
        p.setPen(QPen(base.darker(200), outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    else
        p.setPen(Qt::NoPen);
    p.drawPath(path);
}

void stroke(QPainter& p, const QPainterPath& path, const QColor& color, qreal width)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // 96 dots per inch, so that point sizes give the same pixels as on the desktop.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

void prepare(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

QByteArray toCp1251(const QString& text)
{
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert to CP1251");
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 2 + 16, '\0');
    char* inPtr = in.data();
    size_t inLeft = static_cast<size_t>(in.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || inLeft != 0)
        throw std::runtime_error("text has a character Windows-1251 lacks near: " +
                                 QString::fromUtf8(inPtr, 20).toStdString());
    out.resize(out.size() - static_cast<qsizetype>(outLeft));
    return out;
}

} // namespace quarvel::art
