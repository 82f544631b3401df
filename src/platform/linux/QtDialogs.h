#pragma once

#include "platform/Dialogs.h"

namespace quarvel {

// The desktop's own modal dialogs through Qt Widgets.
class QtDialogs final : public Dialogs
{
public:
    Answer Message(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                   Buttons buttons) override;
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                         const QString& filter) override;
    QString FolderName(QWidget* parent, const QString& caption, const QString& folder) override;
    QColor Color(QWidget* parent, const QColor& initial) override;
};

} // namespace quarvel
