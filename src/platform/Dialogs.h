// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace quarvel {

// Every dialog and message box of the program goes through this service, so no test ever blocks
// on one.
class Dialogs
{
public:
    enum class Icon
    {
        None,
        Information,
        Warning,
        Error,
        Question
    };
    enum class Buttons
    {
        Ok,
        OkCancel,
        YesNo
    };
    enum class Answer
    {
        Ok,
        Cancel,
        Yes,
        No
    };

    virtual ~Dialogs() = default;

    // A message box with the given caption, text, icon and buttons; returns the button pressed
    // (Cancel or No when the box is closed otherwise).
    virtual Answer Message(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                           Buttons buttons) = 0;
    // A message box with an OK button that does not wait: it returns at once and the event loop
    // runs on while the box is open. `closed` runs, from the event loop, once the user has closed
    // it; not when the box goes with the program.
    virtual void ShowMessage(const QString& caption, const QString& text, Icon icon,
                             std::function<void()> closed) = 0;
    // A report that may run to thousands of lines, with an OK button, waiting as Message does:
    // its text scrolls in a box no larger than the screen, so OK is always in reach.
    virtual void Report(QWidget* parent, const QString& caption, const QString& text,
                        Icon icon) = 0;
    // Asks for an existing file to open; empty when cancelled. `filter` is "Label (*.a *.b)".
    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    // Asks for a file name to save to; empty when cancelled.
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                 const QString& filter) = 0;
    // Asks for an existing folder; empty when cancelled.
    virtual QString FolderName(QWidget* parent, const QString& caption, const QString& folder) = 0;
    // Asks for a colour starting from `initial`; an invalid colour when cancelled.
    virtual QColor Color(QWidget* parent, const QColor& initial) = 0;
};

} // namespace quarvel
