// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's dialogs, on real widgets: what they block while the user answers them.
#include "platform/linux/QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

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

TEST(QtDialogs, DialogOfAWindowBlocksItAndLeavesTheOthersUsable)
{
    // A ringing alarm's window must stay usable while the user answers a dialog of another
    // window. A dialog of no window blocks every window.
    const struct
    {
        const char* name;
        std::function<void(QtDialogs&, QWidget*)> open;
    } dialogs[] = {
        {"message",
         [](QtDialogs& d, QWidget* parent) {
             d.Message(parent, QStringLiteral("Кварвел"), QStringLiteral("Текст"),
                       Dialogs::Icon::Information, Dialogs::Buttons::Ok);
         }},
        {"open file", [](QtDialogs& d, QWidget* parent) { d.OpenFileName(parent, {}, {}, {}); }},
        {"save file", [](QtDialogs& d, QWidget* parent) { d.SaveFileName(parent, {}, {}, {}); }},
        {"folder", [](QtDialogs& d, QWidget* parent) { d.FolderName(parent, {}, {}); }},
        {"colour", [](QtDialogs& d, QWidget* parent) { d.Color(parent, Qt::red); }},
    };
    for (const auto& dialog : dialogs) {
        for (const bool owned : {true, false}) {
            SCOPED_TRACE(std::string(dialog.name) + (owned ? " of a window" : " of no window"));
            CountingWindow owner;
            CountingWindow other;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&other.window));
            bool ran = false;
            QTimer::singleShot(0, [&] {
                ran = true;
                owner.Click();
                other.Click();
                if (QWidget* open = QApplication::activeModalWidget())
                    open->close();
            });
            QtDialogs qtDialogs;
            dialog.open(qtDialogs, owned ? &owner.window : nullptr);
            EXPECT_TRUE(ran);
            EXPECT_EQ(owner.clicks, 0);
            EXPECT_EQ(other.clicks, owned ? 1 : 0);
        }
    }
}

// An import's report of 25,000 lines: the box stays inside the screen, its text scrolls to the
// last line, and OK can be clicked.
TEST(QtDialogs, ALongReportScrollsInABoxInsideTheScreen)
{
    QStringList lines;
    for (int i = 1; i <= 25000; ++i)
        lines << QStringLiteral("«Событие %1»: нет напоминания").arg(i);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        seen = true;
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(box->frameGeometry()))
            << box->frameGeometry().height() << " tall on a screen of " << screen.height();
        auto* view = box->findChild<QPlainTextEdit*>(QStringLiteral("reportText"));
        QPushButton* ok = nullptr;
        if (auto* buttons = box->findChild<QDialogButtonBox*>())
            ok = buttons->button(QDialogButtonBox::Ok);
        EXPECT_NE(view, nullptr);
        if (view != nullptr) {
            EXPECT_GT(view->verticalScrollBar()->maximum(), 0) << "the text does not scroll";
            EXPECT_TRUE(view->toPlainText().endsWith(lines.back()));
            EXPECT_TRUE(view->isReadOnly());
        }
        EXPECT_NE(ok, nullptr);
        if (ok == nullptr) {
            box->close();
            return;
        }
        EXPECT_TRUE(ok->isVisible());
        EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())))
            << "OK is off the screen";
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QtDialogs dialogs;
    dialogs.Report(nullptr, QStringLiteral("Кварвел"), lines.join(QLatin1Char('\n')),
                   Dialogs::Icon::Warning);
    EXPECT_TRUE(seen) << "no report box was open";
}

} // namespace
} // namespace quarvel
