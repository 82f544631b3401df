// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwin/PageHeader.h"

#include "widgets/Bgr.h"
#include "widgets/FitCaptions.h"

#include <QPainter>

namespace quarvel {
namespace {

// The band's size, the title's pixel height and the places of the shadow, title and picture, all
// for a header kBandHeight tall; paintEvent multiplies each by the header's scale, so a 98-high
// header gives scale 2 and puts the picture at (758, 2).
constexpr int kBandWidth = 432;
constexpr int kBandHeight = 49;
constexpr int kTitlePixels = 33;
constexpr QPoint kShadowAt{10, 7};
constexpr QPoint kTitleAt{8, 5};
constexpr QPoint kPictureAt{379, 1};

} // namespace

PageHeader::PageHeader(QWidget* parent) : QWidget(parent) {}

void PageHeader::SetTitle(const QString& title)
{
    m_title = title;
    update();
}

void PageHeader::SetPicture(const QString& name)
{
    m_pictureName = name;
    // Both are dropped so that the next paint decodes the new file and scales it again.
    m_picture.reset();
    m_scaledPicture = {};
    update();
}

void PageHeader::paintEvent(QPaintEvent*)
{
    // Drawn for a height of kBandHeight; a header made taller for larger fonts draws it all
    // larger.
    const double scale = height() > kBandHeight ? double(height()) / kBandHeight : 1.0;
    const auto scaled = [scale](int length) { return qRound(length * scale); };
    const QPoint pictureAt(scaled(kPictureAt.x()), scaled(kPictureAt.y()));
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, scaled(kBandWidth), scaled(kBandHeight)), Bgr(kStripColor));
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(scaled(kTitlePixels));
    painter.setFont(font);
    const auto title = [&](QPoint at, const QColor& color) {
        at = QPoint(scaled(at.x()), scaled(at.y()));
        painter.setPen(color);
        // The text box ends where the picture begins, so a long title is cut off before it.
        painter.drawText(QRect(at, QSize(pictureAt.x() - at.x(), scaled(kBandHeight))),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_title);
    };
    // The shadow goes first, two pixels right of and below the title, and the white title is drawn
    // over it.
    title(kShadowAt, Qt::black);
    title(kTitleAt, Qt::white);
    if (!m_picture)
        m_picture = QPixmap(m_pictureName);
    // A 48 by 48 picture at scale 2 becomes 96 by 96.
    const QSize drawn = m_picture->deviceIndependentSize().toSize();
    const QSize size(scaled(drawn.width()), scaled(drawn.height()));
    // Scaled once for the height the header keeps.
    if (m_scaledPicture.deviceIndependentSize().toSize() != size)
        m_scaledPicture = PictureSized(*m_picture, size, devicePixelRatioF());
    painter.drawPixmap(pictureAt, m_scaledPicture);
}

} // namespace quarvel
