// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace quarvel {

// A caption panel: a left-to-right gradient from BeginColor to EndColor in 255 bands, with the
// caption 4 pixels from the left edge, vertically centred, in the widget's font and its
// palette's window-text colour; a light caption gets a dark outline (kCaptionOutline).
class GradientPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
public:
    static constexpr int kBands = 255;
    static constexpr int kCaptionLeft = 4;
    static constexpr QRgb kCaptionOutline = 0x202020;

    explicit GradientPanel(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    QColor BeginColor() const { return m_begin; }
    QColor EndColor() const { return m_end; }
    void SetColors(const QColor& begin, const QColor& end);

    // The colour of band `band` (0..kBands-1): the two ends exactly, linear in between.
    QColor BandColor(int band) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    QColor m_begin = Qt::black;
    QColor m_end = Qt::white;
};

// A caption bar made on `parent` at `place`, named for tests and tools, and given the look of
// its window by `style` when there is one.
GradientPanel* AddCaptionBar(QWidget& parent, const QString& name, const QString& caption,
                             const QRect& place, const std::function<void(GradientPanel&)>& style);

} // namespace quarvel
