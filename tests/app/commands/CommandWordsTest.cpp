// The word splitter the interpreter and the script reader share, and where a command line's
// comment begins.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/CommandWords.h"
#include "support/plots/PlotTestWorld.h"

namespace {

// One splitter case: ok is the expected success flag, words the expected output, and unmatched the
// text reported after a quote left open, e.g. "c d" for the line -A b "c d.
struct SplitCase {
  std::string name;
  std::wstring line;
  bool ok;
  std::vector<std::wstring> words;
  std::wstring unmatched;
};

class SplitCommandWordsTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandWordsTest, Words) {
  const SplitCase& c = GetParam();
  // Seeded with a stale entry so every case also proves the splitter replaces the list instead of
  // appending to it; the Empty case expects no words at all.
  std::vector<std::wstring> words{L"stale"};
  const CommandSplit split = SplitCommandWords(c.line, words);
  EXPECT_EQ(split.ok, c.ok);
  EXPECT_EQ(words, c.words);
  EXPECT_EQ(split.unmatchedText, c.unmatched);
}

// Note the edges: a blank-only line gives one empty word while an empty line gives none, a quote
// opens a word only at its start, and an unmatched quote keeps the words before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandWordsTest,
    testing::Values(
        SplitCase{"Empty", L"", true, {}, L""},
        SplitCase{"BlanksOnlyGiveOneEmptyWord", L"  \t \v", true, {L""}, L""},
        SplitCase{"Plain", L"-SetNumBins P 12", true, {L"-SetNumBins", L"P", L"12"}, L""},
        SplitCase{"RunsOfBlanksAndTabs", L"  -A \t\t b   c  ", true, {L"-A", L"b", L"c"}, L""},
        SplitCase{"CrLfAreBlanks", L"-A b\r\n", true, {L"-A", L"b"}, L""},
        SplitCase{"CrInsideIsABlank", L"-A\rb", true, {L"-A", L"b"}, L""},
        SplitCase{"QuotedWordKeepsBlanks", L"-A \"x  y\" z", true, {L"-A", L"x  y", L"z"}, L""},
        SplitCase{"QuotedTabBecomesABlank", L"-A \"x\ty\"", true, {L"-A", L"x y"}, L""},
        SplitCase{"EmptyQuotedWord", L"-A \"\" b", true, {L"-A", L"", L"b"}, L""},
        SplitCase{"OnlyEmptyQuotes", L"\"\"", true, {L""}, L""},
        SplitCase{"QuoteThenWordWithoutBlank", L"\"a\"b", true, {L"a", L"b"}, L""},
        SplitCase{"TwoQuotedWordsTouching", L"\"a\"\"b\"", true, {L"a", L"b"}, L""},
        SplitCase{"QuoteInsideAWordIsPlain", L"-A x\"y z", true, {L"-A", L"x\"y", L"z"}, L""},
        SplitCase{"VerticalTabInsideAWordStays", L"-A x\vy", true, {L"-A", L"x\vy"}, L""},
        SplitCase{"VerticalTabBeforeAQuote", L"-A \v\"q r\"", true, {L"-A", L"q r"}, L""},
        SplitCase{"HashIsJustText", L"-A \"x#y\"", true, {L"-A", L"x#y"}, L""},
        SplitCase{"UnmatchedQuoteKeepsEarlierWords", L"-A b \"c d", false, {L"-A", L"b"}, L"c d"},
        SplitCase{"UnmatchedQuoteAtTheEnd", L"-A \"", false, {L"-A"}, L""},
        SplitCase{"Latin1AndWide",
                  L"-A \u00e9t\u00e9 \u4e2d",
                  true,
                  {L"-A", L"\u00e9t\u00e9", L"\u4e2d"},
                  L""}),
    KorTest::CaseName());

// start is the index of the comment's first character, the hash or the first of the two slashes.
struct CommentCase {
  std::string name;
  std::wstring line;
  std::size_t start;  // npos: no comment
};

class FindCommentStartTest : public testing::TestWithParam<CommentCase> {};

TEST_P(FindCommentStartTest, Start) {
  EXPECT_EQ(FindCommentStart(GetParam().line), GetParam().start);
}

constexpr std::size_t kNone = std::wstring::npos;

// Worked indices: in -A x"#y" the quote sits inside the word x, so it opens nothing and the hash
// at index 5 starts the comment; in -A /data//x the first slash of the pair is at 8, while a
// single slash never starts one.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindCommentStartTest,
    testing::Values(CommentCase{"None", L"-A b c", kNone}, CommentCase{"Hash", L"-A b # c", 5},
                    CommentCase{"HashInsideAWord", L"-A b#c", 4},
                    CommentCase{"Slashes", L"-A b // c", 5},
                    CommentCase{"SingleSlashIsText", L"-A /data/x", kNone},
                    CommentCase{"DoubleSlashInsideAPath", L"-A /data//x", 8},
                    CommentCase{"FirstOfTheTwoKinds", L"-A // x # y", 3},
                    CommentCase{"HashInQuotes", L"-A \"a#b\"", kNone},
                    CommentCase{"SlashesInQuotes", L"-A \"//srv/a\" x", kNone},
                    CommentCase{"AfterAQuotedWord", L"-A \"a#b\" # c", 9},
                    CommentCase{"RightAfterTheClosingQuote", L"-A \"a\"#c", 6},
                    CommentCase{"QuoteInsideAWordOpensNothing", L"-A x\"#y\"", 5},
                    CommentCase{"UnmatchedQuoteRunsToTheEnd", L"-A \"a # b", kNone},
                    CommentCase{"TabSeparates", L"-A\t#c", 3}),
    KorTest::CaseName());

// Blanks, hashes, double slashes and the empty string may all be quoted; only a double quote
// inside the text is refused.
TEST(CanBeQuotedInScript, OnlyADoubleQuoteIsRefused) {
  EXPECT_TRUE(CanBeQuotedInScript(L"C:/data/a b#1//x.qse"));
  EXPECT_TRUE(CanBeQuotedInScript(L""));
  EXPECT_FALSE(CanBeQuotedInScript(L"say \"hi\""));
}

}  // namespace
