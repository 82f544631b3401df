#pragma once

#include <QApplication>

namespace quarvel {

class Dialogs;

// Sends the general error report to a message box titled with the program's name.
void InstallErrorReport(Dialogs& dialogs);

// The application object: the one place around every event handler and timer tick where an
// error the program does not handle itself is reported, after which the program goes on.
class Application final : public QApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace quarvel
