// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ShellWords.h"

#include "PrintTo.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

// One row of the table: the UTF-8 text handed to SplitShellWords and the exact words it must give
// back, where an empty list means the text holds no word.
struct SplitCase
{
    const char* text;
    QStringList words;
};

// Carries no state of its own; each row of the Cases table becomes a separate test.
class SplitShellWordsTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitShellWordsTest, SplitsLikeAShellWithoutExpanding)
{
    // The text is decoded as UTF-8, so the Cyrillic and guillemet row reaches the splitter as
    // characters rather than Latin-1 bytes.
    EXPECT_EQ(SplitShellWords(QString::fromUtf8(GetParam().text)), GetParam().words);
}

// Quotes join pieces into one word, so "a"'b'c gives abc. An empty pair of quotes still makes an
// empty word. $(, backticks and * stay literal, and CR LF separates words.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitShellWordsTest,
    ::testing::Values(
        SplitCase{"", {}}, SplitCase{"  \t ", {}}, SplitCase{"a  b\tc", {"a", "b", "c"}},
        SplitCase{R"("one two" three)", {"one two", "three"}},
        SplitCase{R"('a "b" $(c) \d')", {R"(a "b" $(c) \d)"}},
        SplitCase{R"(x;y $(rm -rf /) `id` *)", {"x;y", "$(rm", "-rf", "/)", "`id`", "*"}},
        SplitCase{R"("a"'b'c)", {"abc"}}, SplitCase{R"("" '')", {"", ""}},
        SplitCase{"Кварвел «будильник»", {"Кварвел", "«будильник»"}},
        SplitCase{"line\r\nbreak", {"line", "break"}},
        // A backslash is kept wherever it stands: paths come as written.
        SplitCase{R"(C:\temp\a.txt)", {R"(C:\temp\a.txt)"}},
        SplitCase{R"("C:\Program Files\x\" \\server\share)",
                  {R"(C:\Program Files\x\)", R"(\\server\share)"}},
        SplitCase{R"(a\ b c\"d e" trail\)", {R"(a\)", "b", R"(c\d e)", R"(trail\)"}},
        SplitCase{"one \\\n two", {"one", "\\", "two"}},
        // A quote left open: the text goes whole, as one word.
        SplitCase{"don't stop", {"don't stop"}}, SplitCase{R"( "open)", {R"( "open)"}},
        SplitCase{R"(a "b' c)", {R"(a "b' c)"}}));

} // namespace
} // namespace quarvel
