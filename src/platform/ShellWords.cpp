#include "platform/ShellWords.h"

#include <utility>

namespace quarvel {

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The length of the line break (LF or CR LF) that starts at `i`, or 0 when there is none.
qsizetype LineBreakAt(const QString& text, qsizetype i)
{
    if (i < text.size() && text.at(i) == u'\n')
        return 1;
    if (i + 1 < text.size() && text.at(i) == u'\r' && text.at(i + 1) == u'\n')
        return 2;
    return 0;
}

// Inside double quotes a backslash only escapes these; before anything else it stays.
bool EscapableInDoubleQuotes(QChar c)
{
    return c == u'"' || c == u'\\' || c == u'$' || c == u'`';
}

} // namespace

std::optional<QStringList> SplitShellWords(const QString& text)
{
    enum class State { Blank, Bare, Single, Double };
    State state = State::Blank;
    QStringList words;
    QString word;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash before a line break joins the two lines: both vanish, wherever they stand
        // outside single quotes, and leave the state (even between words) as it was.
        if (c == u'\\' && state != State::Single) {
            if (const qsizetype joined = LineBreakAt(text, i + 1)) {
                i += joined;
                continue;
            }
        }
        switch (state) {
        case State::Blank:
        case State::Bare:
            if (IsBlank(c)) {
                if (state == State::Bare)
                    words.append(std::exchange(word, QString()));
                state = State::Blank;
                continue;
            }
            state = State::Bare;
            if (c == u'\'') {
                state = State::Single;
            } else if (c == u'"') {
                state = State::Double;
            } else if (c == u'\\') {
                if (++i == text.size())
                    return std::nullopt;
                word += text.at(i);
            } else {
                word += c;
            }
            break;
        case State::Single:
            if (c == u'\'')
                state = State::Bare;
            else
                word += c;
            break;
        case State::Double:
            if (c == u'"') {
                state = State::Bare;
            } else if (c == u'\\' && i + 1 < text.size() && EscapableInDoubleQuotes(text.at(i + 1))) {
                word += text.at(++i);
            } else {
                word += c;
            }
            break;
        }
    }
    if (state == State::Single || state == State::Double)
        return std::nullopt;
    if (state == State::Bare)
        words.append(word);
    return words;
}

} // namespace quarvel
