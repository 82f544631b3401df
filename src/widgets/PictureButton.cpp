// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/PictureButton.h"

#include "widgets/PaintedAccessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quarvel {
namespace {

// A factory is asked about objects of any class; it returns nullptr for anything that is not a
// PictureButton, so other factories and Qt's default can answer.
QAccessibleInterface* PictureButtonAccessible(const QString&, QObject* object)
{
    auto* button = qobject_cast<PictureButton*>(object);
    if (button == nullptr)
        return nullptr;
    return new PaintedAccessible(
        button, QAccessible::Button,
        {{QAccessibleActionInterface::pressAction(), [button] { button->Press(); }}});
}

} // namespace

PictureButton::PictureButton(QWidget* parent) : QLabel(parent)
{
    // The factory has to be in place before a reader asks for this button's accessible interface.
    QAccessible::installFactory(PictureButtonAccessible);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void PictureButton::Press()
{
    emit Pressed();
}

void PictureButton::mousePressEvent(QMouseEvent* event)
{
    // The press is accepted so that the release also comes to this widget; the button acts only on
    // the release.
    event->accept();
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A release outside the widget does nothing, so a press dragged off the button does not work
    // it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Press();
}

void PictureButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The keypad modifier is let through so the keypad's Enter works too; a key held with
        // other modifiers goes on to QLabel.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            event->accept();
            Press();
            return;
        }
        break;
    default:
        break;
    }
    QLabel::keyPressEvent(event);
}

void PictureButton::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // In the text colour: a style's own focus frame is lost on a dark caption bar.
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    // With a one-pixel pen drawRect covers one pixel more than the rect, so these insets keep a
    // one-pixel gap on every side: a 40 by 20 button gets a frame from 1 to 38 across.
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

} // namespace quarvel
