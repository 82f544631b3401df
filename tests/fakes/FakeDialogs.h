// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace quarvel {

// Records every dialog the code under test opens and answers from a queue the test fills
// (Ok / empty / invalid colour when the queue is empty). Message boxes that do not wait stay
// open until the test closes them.
class FakeDialogs final : public Dialogs
{
public:
    struct Shown
    {
        // "message", "box" (one that does not wait), "report", "open", "save", "folder", "color"
        QString kind;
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
    void ShowMessage(const QString& caption, const QString& text, Icon,
                     std::function<void()> closed) override
    {
        shown.append({QStringLiteral("box"), caption, text});
        m_openBoxes.push_back(std::move(closed));
    }
    // How many boxes that do not wait are open.
    int OpenBoxes() const { return static_cast<int>(m_openBoxes.size()); }
    // The user closes every open box, the oldest first.
    void CloseBoxes()
    {
        std::vector<std::function<void()>> closing;
        closing.swap(m_openBoxes);
        for (const auto& closed : closing)
            closed();
    }

    void Report(QWidget*, const QString& caption, const QString& text, Icon) override
    {
        shown.append({QStringLiteral("report"), caption, text});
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
    std::vector<std::function<void()>> m_openBoxes;

    template <typename T> static T Pop(std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

} // namespace quarvel
