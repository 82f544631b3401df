// SPDX-License-Identifier: GPL-3.0-or-later
// The small widgets of the windows, looked at by their pixels, the keyboard and a reader.
#include "widgets/ColumnMenu.h"
#include "widgets/GradientPanel.h"
#include "widgets/PictureButton.h"
#include "widgets/XiButton.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// Fills the image with magenta before rendering, so any pixel the widget leaves unpainted stays
// magenta and cannot match an expected colour by chance. ensurePolished applies the style and
// palette first, so the first render looks like a shown widget.
QImage Render(QWidget& widget)
{
    widget.ensurePolished();
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

TEST(GradientPanelTest, BandsRunFromBeginToEndAndTheCaptionStandsFourPixelsIn)
{
    GradientPanel panel;
    panel.resize(510, 25);
    panel.SetColors(QColor(0, 0, 0), QColor(254, 0, 0));
    const QImage bare = Render(panel);
    // Row 12 is the middle of the 25-pixel height. The first and last columns must carry exactly
    // the begin and end colours, with no rounding at either end.
    EXPECT_EQ(QColor(bare.pixel(0, 12)), QColor(0, 0, 0));
    EXPECT_EQ(QColor(bare.pixel(509, 12)), QColor(254, 0, 0));
    // 255 bands over 510 pixels: two pixels a band, each band one step redder.
    EXPECT_EQ(QColor(bare.pixel(2, 0)), QColor(1, 0, 0));
    // Column 3 on the bottom row is the second pixel of band 1, so a band covers both its columns
    // and the full height.
    EXPECT_EQ(QColor(bare.pixel(3, 24)), QColor(1, 0, 0));
    // Starting at -1 lets column 0 pass whatever its red is. After that, red may stay the same
    // within a band but must never fall from left to right.
    int previous = -1;
    for (int x = 0; x < 510; ++x) {
        const int red = qRed(bare.pixel(x, 12));
        EXPECT_GE(red, previous) << x;
        previous = red;
    }

    // With the bands black on black and the text white, any pixel brighter than gray 128 belongs
    // to the caption.
    panel.SetColors(Qt::black, Qt::black);
    QPalette white = panel.palette();
    white.setColor(QPalette::WindowText, Qt::white);
    panel.setPalette(white);
    panel.SetCaption(QStringLiteral("Сообщение"));
    const QImage text = Render(panel);
    // The starting values lie outside the image, so the first bright pixel sets all three. A
    // bottom still at -1 means nothing was lit.
    int left = 510, top = 25, bottom = -1;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 510; ++x)
            if (qGray(text.pixel(x, y)) > 128) {
                left = qMin(left, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    ASSERT_GE(bottom, 0) << "no caption drawn";
    EXPECT_GE(left, GradientPanel::kCaptionLeft);
    // The caption's left edge may sit up to two pixels past kCaptionLeft, for the blank side of
    // its first glyph.
    EXPECT_LE(left, GradientPanel::kCaptionLeft + 2);
    // The middle of the lit rows must be within 3 pixels of row 12, the centre of the 25-pixel
    // height.
    EXPECT_NEAR((top + bottom) / 2.0, 12, 3) << "vertically centred";
}

TEST(XiButtonTest, EachStateDrawsItsOwnFaceEdgeAndText)
{
    using S = XiButton::State;
    XiButton button;
    button.resize(120, 25);
    button.setText(QStringLiteral("Кнопка"));
    const struct
    {
        S state;
        QColor face, edge, text;
    } looks[] = {
        {S::Normal, QColor(10, 20, 30), QColor(40, 50, 60), QColor(200, 0, 0)},
        {S::Hover, QColor(70, 80, 90), QColor(100, 110, 120), QColor(0, 200, 0)},
        {S::Pressed, QColor(130, 140, 150), QColor(160, 170, 180), QColor(0, 0, 200)},
        {S::Disabled, QColor(190, 200, 210), QColor(220, 230, 240), QColor(90, 90, 0)},
    };
    for (const auto& l : looks)
        button.SetColors(l.state, {l.face, l.edge, l.text});

    auto check = [&](S state) {
        // Indexes looks by the state's integer value, so the rows of looks must follow the enum's
        // order, starting at 0.
        const auto& l = looks[static_cast<int>(state)];
        EXPECT_EQ(button.CurrentState(), state);
        const QImage image = Render(button);
        // The opposite corners, (0,0) and (119,24), must both be edge colour. (110,3) lies inside
        // the edge but right of where the text is drawn, so it must be face colour.
        EXPECT_EQ(QColor(image.pixel(0, 0)), l.edge);
        EXPECT_EQ(QColor(image.pixel(119, 24)), l.edge);
        EXPECT_EQ(QColor(image.pixel(110, 3)), l.face);
        bool textSeen = false;
        // Stops at the first pixel that exactly equals the text colour. Smoothed glyph edges will
        // not match, but some solid stroke must.
        for (int y = 0; y < 25 && !textSeen; ++y)
            for (int x = 0; x < 120 && !textSeen; ++x)
                textSeen = QColor(image.pixel(x, y)) == l.text;
        EXPECT_TRUE(textSeen);
    };
    check(S::Normal);
    // The enter event is sent straight to the button, so hover comes from the event alone, with no
    // real cursor.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    check(S::Hover);
    button.setDown(true);
    check(S::Pressed);
    // The button is released before it is disabled, so the Disabled check does not also depend on
    // it being down.
    button.setDown(false);
    button.setEnabled(false);
    check(S::Disabled);
    button.setEnabled(true);
    // The button is re-enabled while still hovered, and only the Leave event returns it to Normal.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    check(S::Normal);
}

TEST(XiButtonTest, GlyphStandsAtTheRightEnd)
{
    XiButton button;
    button.resize(120, 25);
    // A white face, edge and text make every pixel outside the black 9×9 glyph white.
    button.SetColors(XiButton::State::Normal, {Qt::white, Qt::white, Qt::white});
    QPixmap glyph(9, 9);
    glyph.fill(Qt::black);
    button.SetGlyph(glyph);
    const QImage image = Render(button);
    // right is the glyph's rightmost column. It sits kGlyphMargin pixels plus one from the
    // 120-pixel width, so right - 8 is its leftmost column. Centred in 25 rows, the glyph fills
    // rows 8 to 16, so (right - 8, 8) is its top-left corner.
    const int right = 120 - XiButton::kGlyphMargin - 1;
    EXPECT_EQ(QColor(image.pixel(right, 12)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(right - 8, 8)), QColor(Qt::black));
    // right + 1 and right - 9 are the columns just outside the glyph on each side.
    EXPECT_EQ(QColor(image.pixel(right + 1, 12)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(right - 9, 12)), QColor(Qt::white));
    // The size hint must leave more room than the glyph and its margin alone take up.
    EXPECT_GT(button.sizeHint().width(), 9 + XiButton::kGlyphMargin);
}

// A column menu opened as a submenu: the arrows walk its columns, Left from the first column
// goes back to the menu it hangs from, Return chooses.
TEST(ColumnMenuTest, ArrowsWalkTheColumnsOfASubmenuAndLeftGoesBack)
{
    QMenu top;
    auto* sub = new ColumnMenu(&top);
    QAction* opener = top.addMenu(sub);
    opener->setText(QStringLiteral("Через"));
    QList<QAction*> items;
    // The column break comes before item 3, so the first column holds items 0, 1 and 2 and the
    // second holds items 3 and 4.
    for (int i = 0; i < 5; ++i) {
        if (i == 3)
            sub->BreakColumn();
        items << new QAction(QString::number(i), sub);
        sub->AddItem(items.back());
    }
    QSignalSpy chosen(items[4], &QAction::triggered);
    // Opened from the keyboard, as the menu it hangs from opens it.
    const auto open = [&] {
        // The top menu is shown only when it is not already up, so the second open reuses the menu
        // still shown.
        if (!top.isVisible())
            top.popup(QPoint(10, 10));
        top.setActiveAction(opener);
        QTest::keyClick(&top, Qt::Key_Right);
        // The submenu appears through the event loop, so the test polls. open() returns false if
        // the submenu never shows within qWaitFor's default timeout.
        return QTest::qWaitFor([&] { return sub->isVisible(); });
    };
    ASSERT_TRUE(open());
    EXPECT_TRUE(sub->ItemButton(items[0])->hasFocus()) << "no default: the first item";
    // The key goes to whichever widget has focus, which is the item button currently selected.
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    // Down moves to items[1], in row 1, and Right keeps the row in the next column, which is
    // items[4].
    press(Qt::Key_Down);
    press(Qt::Key_Right);
    EXPECT_TRUE(sub->ItemButton(items[4])->hasFocus()) << "row 1 of the second column";
    press(Qt::Key_Left);
    EXPECT_TRUE(sub->ItemButton(items[1])->hasFocus());
    press(Qt::Key_Left);
    EXPECT_FALSE(sub->isVisible()) << "Left from the first column closes the submenu";
    EXPECT_TRUE(top.isVisible());

    ASSERT_TRUE(open());
    // The reopened submenu starts again at items[0]. Right moves to items[3], Down to items[4],
    // and Return triggers it.
    press(Qt::Key_Right);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_FALSE(top.isVisible()) << "a choice closes the menus it hangs from";
}

TEST(PictureButtonTest, MouseKeysAndReaderPressIt)
{
    PictureButton button;
    button.setAccessibleName(QStringLiteral("Закрыть"));
    button.resize(25, 23);
    QSignalSpy pressed(&button, &PictureButton::Pressed);
    // Six inputs are sent. The right click, Ctrl+Return and the A key must not press the button,
    // which leaves three presses.
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::RightButton);
    QTest::keyClick(&button, Qt::Key_Space);
    QTest::keyClick(&button, Qt::Key_Return);
    QTest::keyClick(&button, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(&button, Qt::Key_A);
    EXPECT_EQ(pressed.count(), 3) << "left click, Space and Return";
    EXPECT_TRUE(button.focusPolicy() & Qt::TabFocus);
    // Gets the accessibility interface that a screen reader would use. Its press action must count
    // as a fourth press.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Закрыть"));
    ASSERT_NE(face->actionInterface(), nullptr);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed.count(), 4);
    button.setEnabled(false);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed.count(), 4) << "a disabled picture is not pressed";
}

} // namespace
