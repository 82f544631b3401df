#include "core/Application.h"

#include "base/ErrorReport.h"
#include "platform/Dialogs.h"

namespace quarvel {

void InstallErrorReport(Dialogs& dialogs)
{
    SetErrorSink([&dialogs](const QString& text) {
        dialogs.Message(nullptr, QStringLiteral("Кварвел"), text, Dialogs::Icon::Error,
                        Dialogs::Buttons::Ok);
    });
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    Guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace quarvel
