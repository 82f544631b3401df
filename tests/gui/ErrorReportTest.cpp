// SPDX-License-Identifier: GPL-3.0-or-later
// The general error report: an error raised in any event handler or timer tick is shown in a
// message box once the handler has returned, the box does not stop the event loop, and the
// program goes on with the next event.
#include "base/ErrorReport.h"
#include "base/Errors.h"
#include "base/ValueText.h"
#include "core/Application.h"
#include "core/ErrorReportBoxes.h"
#include "fakes/FakeDialogs.h"
#include "platform/linux/QtDialogs.h"

#include "PrintTo.h"
#include "RunEvents.h"
#include "RunTests.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

FakeDialogs* g_dialogs = nullptr;

// Throws from an event handler that does not guard itself: only the application's last resort
// keeps the error from unwinding through Qt.
class Thrower final : public QObject
{
public:
    int handled = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++handled;
        throw Error(QStringLiteral("Cannot write \"alarms.ini\""));
    }
};

// Runs the event loop for `ms`.
void RunLoopFor(int ms)
{
    QTimer::singleShot(ms, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

QStringList BoxTexts()
{
    QStringList texts;
    for (const auto& box : g_dialogs->shown) {
        EXPECT_EQ(box.kind, QStringLiteral("box")) << "a box that does not stop the loop";
        EXPECT_EQ(box.caption, QStringLiteral("Кварвел"));
        texts.append(box.text);
    }
    return texts;
}

class ErrorReport : public ::testing::Test
{
protected:
    void SetUp() override { g_dialogs->shown.clear(); }
    void TearDown() override
    {
        g_dialogs->CloseBoxes();
        RunLoopFor(0);
    }
};

} // namespace

TEST_F(ErrorReport, HandlerErrorsAreShownAndTheLoopGoesOn)
{
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    QTimer::singleShot(0, [] { ParseDateTime(QStringLiteral("noon")); });
    RunLoopFor(50);

    EXPECT_EQ(thrower.handled, 2);
    EXPECT_TRUE(later) << "events after the error still run";
    const QStringList texts = BoxTexts();
    ASSERT_EQ(texts.size(), 2) << "the same error twice shows one box";
    EXPECT_EQ(texts[0], QStringLiteral("Cannot write \"alarms.ini\""));
    EXPECT_TRUE(texts[1].contains(QStringLiteral("noon"))) << "names the value";
}

TEST_F(ErrorReport, BoxOpensOnlyAfterTheFailingHandlerHasReturned)
{
    qsizetype shownInsideTheHandler = -1;
    QTimer::singleShot(0, [&] {
        Guarded([] { throw Error(QStringLiteral("Cannot read \"Quarvel.ini\"")); });
        shownInsideTheHandler = g_dialogs->shown.size();
    });
    RunLoopFor(50);

    EXPECT_EQ(shownInsideTheHandler, 0) << "no box may open while a handler runs";
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("Cannot read \"Quarvel.ini\"")});
}

// A tick that fails every time: the timer keeps ticking while its report is open, the repeats
// fold into that one box, and a box opens again only once the user has closed it.
TEST_F(ErrorReport, FailingTickRunsOnAndItsRepeatsFoldIntoTheOpenBox)
{
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        Guarded([&] {
            ++ticks;
            throw Error(QStringLiteral("File \"alarms.ini\": Permission denied"));
        });
    });
    tick.start(10);
    RunLoopFor(200);
    EXPECT_GE(ticks, 5) << "the report must not stop the timer";
    EXPECT_EQ(g_dialogs->OpenBoxes(), 1);
    EXPECT_EQ(BoxTexts().size(), 1) << "repeats fold into the open box";

    // Another error gets a box of its own while the first is open.
    QTimer::singleShot(0, [] { Guarded([] { throw Error(QStringLiteral("Other")); }); });
    RunLoopFor(30);
    EXPECT_EQ(BoxTexts().size(), 2);
    EXPECT_EQ(BoxTexts().last(), QStringLiteral("Other"));

    g_dialogs->CloseBoxes();
    const int closedAt = ticks;
    RunLoopFor(100);
    tick.stop();
    EXPECT_GT(ticks, closedAt);
    EXPECT_EQ(BoxTexts().size(), 3) << "after the box is closed, the error shows again, once";
    EXPECT_EQ(BoxTexts().last(), QStringLiteral("File \"alarms.ini\": Permission denied"));
}

// The real box: open without waiting, not modal, and it says when the user has closed it.
TEST(QtDialogsBox, OpensWithoutWaitingAndTellsWhenClosed)
{
    auto findBox = [] {
        QMessageBox* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
                found = box;
        }
        return found;
    };
    QPointer<QMessageBox> left;
    {
        QtDialogs dialogs;
        int closed = 0;
        dialogs.ShowMessage(QStringLiteral("Кварвел"), QStringLiteral("First"),
                            Dialogs::Icon::Error, [&] { ++closed; });
        QPointer<QMessageBox> box = findBox();
        ASSERT_NE(box, nullptr) << "shown before ShowMessage returned";
        EXPECT_EQ(box->windowModality(), Qt::NonModal);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Кварвел"));
        EXPECT_EQ(box->text(), QStringLiteral("First"));
        box->button(QMessageBox::Ok)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(box, nullptr) << "a closed box is deleted";

        // A caller that needs no notice gives none: the box closes without a report.
        const qsizetype reports = g_dialogs->shown.size();
        dialogs.ShowMessage(QStringLiteral("Кварвел"), QStringLiteral("Quiet"),
                            Dialogs::Icon::Information, {});
        box = findBox();
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Ok)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(box, nullptr);
        // A report would show from the event loop.
        EXPECT_FALSE(RunEventsUntil([&] { return g_dialogs->shown.size() != reports; }, 200))
            << BoxTexts().join(u'\n').toStdString();

        dialogs.ShowMessage(QStringLiteral("Кварвел"), QStringLiteral("Second"),
                            Dialogs::Icon::Error, [&] { ++closed; });
        left = findBox();
        ASSERT_NE(left, nullptr);
    }
    EXPECT_EQ(left, nullptr) << "boxes still open go with the dialogs service";
}

// The exit command ends the loop in every state, even while a window will not close.
TEST(Application, QuitEndsTheLoopEvenWhileAWindowRefusesToClose)
{
    class Stubborn final : public QWidget
    {
    protected:
        void closeEvent(QCloseEvent* event) override { event->ignore(); }
    };
    Stubborn window;
    window.show();
    QTimer::singleShot(10, [] { QCoreApplication::quit(); });
    QTimer::singleShot(3000, [] { QCoreApplication::exit(7); }); // the test's own way out
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_LT(elapsed.elapsed(), 2000);
    window.hide();
}

// A modal dialog runs a loop of its own; the exit command from inside it ends the main loop too.
TEST(Application, QuitFromANestedLoopEndsTheMainLoop)
{
    bool nestedReturned = false;
    QTimer::singleShot(0, [&] {
        QEventLoop nested;
        QTimer::singleShot(10, [] { QCoreApplication::quit(); });
        nested.exec();
        nestedReturned = true;
    });
    QTimer::singleShot(3000, [] { QCoreApplication::exit(7); }); // the test's own way out
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(nestedReturned);
}

// The end of the desktop session ends the program as the exit command does, settings saved: Qt
// hands the session manager's quit request to the application as a Quit event, and the main
// loop may end in other ways too.
TEST(Application, TheSessionsQuitRequestRunsTheExitCommandFirst)
{
    auto* app = qobject_cast<Application*>(qApp);
    ASSERT_NE(app, nullptr);
    const struct
    {
        const char* how;
        void (*end)();
    } cases[] = {
        {"the session's quit request",
         [] {
             QEvent quit(QEvent::Quit);
             QCoreApplication::sendEvent(qApp, &quit);
         }},
        {"an end of the loop from elsewhere", [] { QCoreApplication::exit(0); }},
    };
    for (const auto& c : cases) {
        int saves = 0;
        bool exiting = false;
        // As the program's: the exit command saves and closes for good, which quits again.
        const auto exitCommand = [&] {
            if (exiting)
                return;
            exiting = true;
            ++saves;
            QCoreApplication::quit();
        };
        app->SetSessionEnd([] {}, exitCommand);
        QTimer::singleShot(10, c.end);
        QTimer::singleShot(3000, [] { QCoreApplication::exit(7); }); // the test's own way out
        EXPECT_EQ(QCoreApplication::exec(), 0) << c.how;
        EXPECT_EQ(saves, 1) << c.how;
    }
    app->SetSessionEnd({}, {});
}

int main(int argc, char** argv)
{
    Application app(argc, argv);
    FakeDialogs dialogs;
    g_dialogs = &dialogs;
    ErrorReportBoxes report(dialogs);
    ::testing::InitGoogleTest(&argc, argv);
    return RunTests();
}
