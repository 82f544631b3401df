// The desktop's message box, on real widgets: what it blocks while the user answers it.
#include "platform/linux/QtDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace quarvel {
namespace {

// A window with one button that counts its clicks.
struct CountingWindow
{
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("OK"), &window);
    int clicks = 0;

    CountingWindow()
    {
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.show();
    }
    // A click as the window system delivers it: a window blocked by a modal one never sees it.
    void Click()
    {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          button->mapTo(&window, button->rect().center()));
    }
};

TEST(QtDialogsMessage, BoxBlocksItsOwnWindowAndLeavesTheOthersUsable)
{
    // A box of a window: a ringing alarm's window must still be usable. A box of no window
    // blocks every window.
    for (const bool owned : {true, false}) {
        SCOPED_TRACE(owned ? "owned" : "of no window");
        CountingWindow owner;
        CountingWindow other;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other.window));
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            owner.Click();
            other.Click();
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        QtDialogs dialogs;
        dialogs.Message(owned ? &owner.window : nullptr, QStringLiteral("Кварвел"),
                        QStringLiteral("Текст"), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
        EXPECT_TRUE(ran);
        EXPECT_EQ(owner.clicks, 0);
        EXPECT_EQ(other.clicks, owned ? 1 : 0);
    }
}

} // namespace
} // namespace quarvel
