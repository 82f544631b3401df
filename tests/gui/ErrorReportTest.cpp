// The general error report: an error raised in any event handler or timer tick is shown in a
// message box, and the program goes on with the next event.
#include "base/Errors.h"
#include "base/ValueText.h"
#include "core/Application.h"
#include "fakes/FakeDialogs.h"

#include "PrintTo.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

FakeDialogs* g_dialogs = nullptr;

// Throws from its event handler, as any window's handler might.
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

} // namespace

TEST(ErrorReport, HandlerErrorsAreShownAndTheLoopGoesOn)
{
    g_dialogs->shown.clear();
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    QTimer::singleShot(0, [] { ParseDateTime(QStringLiteral("noon")); });
    QTimer::singleShot(50, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();

    EXPECT_EQ(thrower.handled, 2);
    EXPECT_TRUE(later) << "events after the error still run";
    ASSERT_EQ(g_dialogs->shown.size(), 3);
    for (const auto& box : g_dialogs->shown) {
        EXPECT_EQ(box.kind, QStringLiteral("message"));
        EXPECT_EQ(box.caption, QStringLiteral("Кварвел"));
    }
    EXPECT_EQ(g_dialogs->shown[0].text, QStringLiteral("Cannot write \"alarms.ini\""));
    EXPECT_TRUE(g_dialogs->shown[2].text.contains(QStringLiteral("noon"))) << "names the value";
}

int main(int argc, char** argv)
{
    Application app(argc, argv);
    FakeDialogs dialogs;
    g_dialogs = &dialogs;
    InstallErrorReport(dialogs);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
