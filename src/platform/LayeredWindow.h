// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

namespace quarvel {

class Screen;
class CompositorNotice;

// A frameless top-level window whose whole content is one premultiplied 32-bit picture with
// per-pixel alpha, plus one constant opacity for the whole window. Whether a compositing manager
// runs is asked afresh before each update: with one, the picture's alpha and the opacity apply
// as they are; without one, the window is cut to the picture's shape (the pixels more than half
// opaque), drawn opaque inside it, and the constant opacity is not applied. When a compositing
// manager starts or ends, the picture on the screen is shown again the new way.
class LayeredWindow : public QWidget
{
public:
    explicit LayeredWindow(const Screen& screen, QWidget* parent = nullptr);
    ~LayeredWindow() override;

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
    // Whether the window asks the desktop for a taskbar entry; applied each time it is shown.
    void SetTaskbarEntry(bool shown) { m_taskbarEntry = shown; }
    bool TaskbarEntry() const { return m_taskbarEntry; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Before the window is mapped: the taskbar wish as the window manager's state hint.
    void showEvent(QShowEvent* event) override;

private:
    void CompositorChanged();

    const Screen& m_screen;
    std::unique_ptr<CompositorNotice> m_compositorNotice;
    QImage m_picture;
    int m_opacity = 255;
    bool m_layered = false;
    bool m_taskbarEntry = true;
};

// The region of a picture's pixels that are more than half opaque.
QRegion OpaqueRegion(const QImage& picture);

} // namespace quarvel
