#pragma once

#include <QApplication>

namespace quarvel {

// The application object. Every entry point from Qt catches its own errors (`Guarded`); the
// catch here is only the last resort that keeps an error from unwinding through Qt.
class Application final : public QApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    // A request to quit ends the main loop even while a window refuses to close: the exit
    // command ends the program in every state.
    bool event(QEvent* event) override;
};

} // namespace quarvel
