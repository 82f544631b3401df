// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ShellWords.h"

#include <utility>

namespace quarvel {

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool IsQuote(QChar c)
{
    return c == u'\'' || c == u'"';
}

} // namespace

QStringList SplitShellWords(const QString& text)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote; // the quote that is open; null outside quotes
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (IsBlank(c)) {
            if (inWord)
                words.append(std::exchange(word, QString()));
            inWord = false;
        } else {
            inWord = true;
            if (IsQuote(c))
                quote = c;
            else
                word += c;
        }
    }
    // Parameters written for another system rarely balance their quotes ("don't stop"): the
    // program gets the text whole rather than not being started at all.
    if (!quote.isNull())
        return {text};
    if (inWord)
        words.append(word);
    return words;
}

} // namespace quarvel
