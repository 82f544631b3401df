#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QStringList>

#include <deque>

namespace quarvel {

// Records every dialog the code under test opens and answers from a queue the test fills
// (Ok / empty / invalid colour when the queue is empty).
class FakeDialogs final : public Dialogs
{
public:
    struct Shown
    {
        QString kind; // "message", "open", "save", "folder", "color"
        QString caption;
        QString text;
    };

    QList<Shown> shown;
    std::deque<Answer> answers;
    std::deque<QString> fileNames;
    std::deque<QColor> colors;

    Answer Message(QWidget*, const QString& caption, const QString& text, Icon, Buttons) override
    {
        shown.append({QStringLiteral("message"), caption, text});
        return Pop(answers, Answer::Ok);
    }
    QString OpenFileName(QWidget*, const QString& caption, const QString& folder,
                         const QString&) override
    {
        shown.append({QStringLiteral("open"), caption, folder});
        return Pop(fileNames, QString());
    }
    QString SaveFileName(QWidget*, const QString& caption, const QString& proposed,
                         const QString&) override
    {
        shown.append({QStringLiteral("save"), caption, proposed});
        return Pop(fileNames, QString());
    }
    QString FolderName(QWidget*, const QString& caption, const QString& folder) override
    {
        shown.append({QStringLiteral("folder"), caption, folder});
        return Pop(fileNames, QString());
    }
    QColor Color(QWidget*, const QColor& initial) override
    {
        shown.append({QStringLiteral("color"), QString(), initial.name()});
        return Pop(colors, QColor());
    }

private:
    template <typename T>
    static T Pop(std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

} // namespace quarvel
