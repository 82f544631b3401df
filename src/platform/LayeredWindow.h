#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace quarvel {

class Screen;

// A frameless top-level window whose whole content is one premultiplied 32-bit picture with
// per-pixel alpha, plus one constant opacity for the whole window. Without a compositing
// manager there is no per-pixel alpha: the picture is then drawn opaque (over black, which is
// what premultiplied colours already are) and the constant opacity is not applied.
class LayeredWindow : public QWidget
{
public:
    explicit LayeredWindow(const Screen& screen, QWidget* parent = nullptr);

    // Readies per-pixel alpha; false, with ErrorText(), when the desktop cannot do it.
    bool MakeLayered();
    // Shows `picture` (Format_ARGB32_Premultiplied, exactly `size`) at `position` with the
    // constant `opacity` (0 transparent to 255 opaque), all in one update. False, leaving the
    // previous picture, when the picture is null, of another format or of another size.
    bool UpdateLayered(const QImage& picture, QPoint position, QSize size, int opacity);
    bool IsLayered() const { return m_layered; }
    QString ErrorText() const { return m_error; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    bool m_layered = false;
    QString m_error;
};

} // namespace quarvel
