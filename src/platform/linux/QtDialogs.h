// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QPointer>

// Declared here rather than included, so files that include this header do not pull in the message
// box header.
class QMessageBox;

namespace quarvel {

// The desktop's own dialogs through Qt Widgets.
class QtDialogs final : public Dialogs
{
public:
    QtDialogs() = default;
    // Closes the message boxes that are still open.
    ~QtDialogs() override;
    // Copying is deleted: two copies would each track, and on destruction close, the same open
    // boxes.
    QtDialogs(const QtDialogs&) = delete;
    QtDialogs& operator=(const QtDialogs&) = delete;

    Answer Message(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                   Buttons buttons) override;
    // Unlike Message, this takes no parent and returns nothing; `closed` is the only notice that
    // the box has gone away.
    void ShowMessage(const QString& caption, const QString& text, Icon icon,
                     std::function<void()> closed) override;
    void Report(QWidget* parent, const QString& caption, const QString& text, Icon icon) override;
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                         const QString& filter) override;
    QString FolderName(QWidget* parent, const QString& caption, const QString& folder) override;
    QColor Color(QWidget* parent, const QColor& initial) override;

private:
    // Message boxes shown and perhaps still open. A QPointer turns null once its box is deleted,
    // so an entry here may be null.
    QList<QPointer<QMessageBox>> m_open;
};

} // namespace quarvel
