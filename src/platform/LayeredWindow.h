#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace quarvel {

class Screen;

// A frameless top-level window whose whole content is one premultiplied 32-bit picture with
// per-pixel alpha, plus one constant opacity for the whole window. Whether a compositing manager
// runs is asked afresh before each update: with one, the picture's alpha and the opacity apply
// as they are; without one, the window is cut to the picture's shape (the pixels more than half
// opaque), drawn opaque inside it, and the constant opacity is not applied.
class LayeredWindow : public QWidget
{
public:
    explicit LayeredWindow(const Screen& screen, QWidget* parent = nullptr);

    // Asks the desktop now whether per-pixel alpha is real; true with a compositing manager,
    // false when the next updates cut the window to the picture's shape instead.
    bool MakeLayered();
    // Shows `picture` (Format_ARGB32_Premultiplied, exactly `size`) at `position` with the
    // constant `opacity` (0 transparent to 255 opaque), all in one update. False, leaving the
    // previous picture, when the picture is null, of another format or of another size.
    bool UpdateLayered(const QImage& picture, QPoint position, QSize size, int opacity);
    bool IsLayered() const { return m_layered; }
    // The picture on the screen now.
    const QImage& ShownPicture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Screen& m_screen;
    QImage m_picture;
    bool m_layered = false;
};

// The region of a picture's pixels that are more than half opaque.
QRegion OpaqueRegion(const QImage& picture);

} // namespace quarvel
