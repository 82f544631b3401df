#include "platform/ShellWords.h"

#include "PrintTo.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

struct SplitCase
{
    const char* text;
    QStringList words;
};

class SplitShellWordsTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitShellWordsTest, SplitsLikeAShellWithoutExpanding)
{
    const auto words = SplitShellWords(QString::fromUtf8(GetParam().text));
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(*words, GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitShellWordsTest,
    ::testing::Values(
        SplitCase{"", {}},
        SplitCase{"  \t ", {}},
        SplitCase{"a  b\tc", {"a", "b", "c"}},
        SplitCase{R"("one two" three)", {"one two", "three"}},
        SplitCase{R"('a "b" $(c) \d')", {R"(a "b" $(c) \d)"}},
        SplitCase{R"("say \"hi\" \$x \\ \d `x`")", {R"(say "hi" $x \ \d `x`)"}},
        SplitCase{R"(x;y $(rm -rf /) `id` *)", {"x;y", "$(rm", "-rf", "/)", "`id`", "*"}},
        SplitCase{R"(a\ b c\"d)", {"a b", R"(c"d)"}},
        SplitCase{R"("a"'b'c)", {"abc"}},
        SplitCase{R"("" '')", {"", ""}},
        SplitCase{"Кварвел «будильник»", {"Кварвел", "«будильник»"}},
        // A backslash before a line break joins the lines and never makes a word of its own.
        SplitCase{"one \\\n two", {"one", "two"}},
        SplitCase{"one \\\r\n two", {"one", "two"}},
        SplitCase{"\\\n", {}},
        SplitCase{"al\\\nso", {"also"}},
        SplitCase{"\"al\\\nso\"", {"also"}},
        SplitCase{"'al\\\nso'", {"al\\\nso"}},
        SplitCase{"line\r\nbreak", {"line", "break"}}));

TEST(SplitShellWordsErrors, OpenQuoteOrTrailingBackslashGivesNoValue)
{
    for (const char* text : {R"("open)", "'open", R"(trail\)", R"(a "b' c)"})
        EXPECT_FALSE(SplitShellWords(QString::fromUtf8(text)).has_value()) << text;
}

} // namespace
} // namespace quarvel
