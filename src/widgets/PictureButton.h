// SPDX-License-Identifier: GPL-3.0-or-later
// A picture that acts as a button: the mouse, the keyboard and a screen reader press it.
#pragma once

#include <QLabel>

namespace quarvel {

// A label showing a picture that is pressed by a left click inside it, by Space or Return
// while it has the focus, and by a reader's press action. It takes the focus by Tab and shows
// it with a dotted frame; its accessible name is the one to give it (setAccessibleName).
class PictureButton : public QLabel
{
    Q_OBJECT
public:
    explicit PictureButton(QWidget* parent = nullptr);

    // Presses the button as a click does.
    void Press();

signals:
    void Pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quarvel
