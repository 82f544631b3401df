// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/QtDialogs.h"

#include "base/ErrorReport.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include <utility>

namespace quarvel {
namespace {

// Icon::None, and any value the switch does not list, falls through to NoIcon.
QMessageBox::Icon ToQt(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Error:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Buttons::Ok, and any value the switch does not list, gives a box with a single Ok button.
QMessageBox::StandardButtons ToQt(Dialogs::Buttons buttons)
{
    switch (buttons) {
    case Dialogs::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Dialogs::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Dialogs::Buttons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

// Any button that is not Ok, Yes or No is reported as Cancel.
Dialogs::Answer FromQt(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return Dialogs::Answer::Ok;
    case QMessageBox::Yes:
        return Dialogs::Answer::Yes;
    case QMessageBox::No:
        return Dialogs::Answer::No;
    default:
        return Dialogs::Answer::Cancel;
    }
}

// A dialog of a window blocks that window alone: a ringing alarm's window, among others, must
// stay usable while the user answers it. A dialog of no window blocks them all.
void BlockOnlyItsWindow(QDialog& dialog, QWidget* parent)
{
    // Without a parent the modality is left as it is, so exec() blocks the whole application.
    if (parent != nullptr)
        dialog.setWindowModality(Qt::WindowModal);
}

QString ChosenFile(QFileDialog& dialog, QWidget* parent)
{
    BlockOnlyItsWindow(dialog, parent);
    // exec() runs a nested event loop until the dialog closes; cancelling returns an empty string,
    // and value(0) also gives an empty string when nothing was selected.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

} // namespace

Dialogs::Answer QtDialogs::Message(QWidget* parent, const QString& caption, const QString& text,
                                   Icon icon, Buttons buttons)
{
    QMessageBox box(ToQt(icon), caption, text, ToQt(buttons), parent);
    BlockOnlyItsWindow(box, parent);
    const int pressed = box.exec();
    // A Yes/No box that was closed without pressing Yes, for instance by Escape, counts as No, so
    // callers of YesNo only ever get Yes or No.
    if (buttons == Buttons::YesNo && pressed != QMessageBox::Yes)
        return Answer::No;
    return FromQt(pressed);
}

QtDialogs::~QtDialogs()
{
    // Boxes that have already closed deleted themselves and their QPointer reads null, and
    // deleting null does nothing, so only boxes still open are destroyed here.
    for (const QPointer<QMessageBox>& box : std::as_const(m_open))
        delete box.data();
}

void QtDialogs::ShowMessage(const QString& caption, const QString& text, Icon icon,
                            std::function<void()> closed)
{
    // Drops pointers to boxes that closed since the last call, so m_open does not grow with every
    // message.
    m_open.removeAll(nullptr);
    auto* box = new QMessageBox(ToQt(icon), caption, text, QMessageBox::Ok);
    // The box has no parent: it is owned by nobody but itself and is deleted when it closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // It is shown non-modal with show(), so this call returns at once and nothing else is blocked.
    box->setWindowModality(Qt::NonModal);
    // The callback is moved into the lambda, which runs once, when the box closes.
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] {
        if (closed) // a caller that needs no notice passes none
            Guarded(closed);
    });
    m_open.append(box);
    box->show();
}

void QtDialogs::Report(QWidget* parent, const QString& caption, const QString& text, Icon icon)
{
    QDialog box(parent);
    box.setObjectName(QStringLiteral("reportBox"));
    box.setWindowTitle(caption);
    BlockOnlyItsWindow(box, parent);
    auto* view = new QPlainTextEdit(&box);
    view->setObjectName(QStringLiteral("reportText"));
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setPlainText(text);
    view->setAccessibleName(caption);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto* row = new QHBoxLayout;
    // Information, and any icon not named here, takes the information picture; Icon::None shows no
    // picture.
    if (icon != Icon::None) {
        const QStyle::StandardPixmap kind = icon == Icon::Warning ? QStyle::SP_MessageBoxWarning
                                            : icon == Icon::Error ? QStyle::SP_MessageBoxCritical
                                            : icon == Icon::Question
                                                ? QStyle::SP_MessageBoxQuestion
                                                : QStyle::SP_MessageBoxInformation;
        auto* picture = new QLabel(&box);
        // The picture is sized by the style's message-box icon metric, so it matches QMessageBox.
        const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        picture->setPixmap(box.style()->standardIcon(kind, nullptr, &box).pixmap(side, side));
        picture->setAlignment(Qt::AlignTop);
        row->addWidget(picture);
    }
    // Stretch factor 1 gives the text all the spare width in the row.
    row->addWidget(view, 1);
    auto* column = new QVBoxLayout(&box);
    column->addLayout(row, 1);
    column->addWidget(buttons);
    // As large as the text asks, up to two thirds of the screen's free area; the rest scrolls.
    const QScreen* screen = parent != nullptr ? parent->screen() : QApplication::primaryScreen();
    // With no screen known, an 800 by 600 area is assumed.
    const QRect free = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const QFontMetrics metrics = view->fontMetrics();
    int widest = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Only the first 200 lines are measured for width, which bounds the cost of a very long
    // report; the height still counts every line.
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 200); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(lines[i]));
    // For example, a widest line of 400 px and 10 lines at 16 px spacing give 520 by 280; on a
    // 1920 by 1080 free area the upper limits are 1280 by 720, so 520 by 280 is kept.
    const QSize wanted(widest + 120, static_cast<int>(lines.size()) * metrics.lineSpacing() + 120);
    box.resize(std::clamp(wanted.width(), 360, free.width() * 2 / 3),
               std::clamp(wanted.height(), 160, free.height() * 2 / 3));
    box.move(free.center() - box.rect().center());
    // Focus on Ok lets Enter close the report at once.
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    box.exec();
}

QString QtDialogs::OpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                const QString& filter)
{
    QFileDialog dialog(parent, caption, folder, filter);
    // Only a file that already exists can be chosen.
    dialog.setFileMode(QFileDialog::ExistingFile);
    return ChosenFile(dialog, parent);
}

QString QtDialogs::SaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                const QString& filter)
{
    QFileDialog dialog(parent, caption, proposed, filter);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Save mode lets the user name a file that does not exist yet.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return ChosenFile(dialog, parent);
}

QString QtDialogs::FolderName(QWidget* parent, const QString& caption, const QString& folder)
{
    QFileDialog dialog(parent, caption, folder);
    dialog.setFileMode(QFileDialog::Directory);
    // Files are hidden, so only folders can be picked.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return ChosenFile(dialog, parent);
}

QColor QtDialogs::Color(QWidget* parent, const QColor& initial)
{
    QColorDialog dialog(initial, parent);
    BlockOnlyItsWindow(dialog, parent);
    // Cancelling returns a default-constructed, invalid QColor.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : QColor();
}

} // namespace quarvel
