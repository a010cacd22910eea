// The tokenizer of the server's replies: blanks, quotes, the two failures and their texts.

#include "plots/CommandParsing.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/plots/PlotTestWorld.h"

namespace {

// Keeps each logged line as the level, a space and the text, so a test can compare exact lines.
// Log reports success.
class RecordingLog : public KorLogging::ILogFile {
 public:
  int Log(int level, const std::wstring& text) override {
    entries.push_back(std::to_wstring(level) + L" " + text);
    return 0;
  }
  std::vector<std::wstring> entries;
};

struct ParseCase {
  std::string name;
  std::wstring command;
  std::vector<std::wstring> tokens;
  std::wstring logged;  ///< the reason in the logged line; empty: nothing logged
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseCommandLine : public ::testing::TestWithParam<ParseCase> {};

// Each case runs twice, with a log and with nullptr, and must give the same tokens both ways.
TEST_P(ParseCommandLine, TokensAndReports) {
  const ParseCase& c = GetParam();
  RecordingLog log;
  EXPECT_EQ(CommandParsing::ParseCommandLine(c.command, &log), c.tokens);
  if (c.logged.empty()) {
    EXPECT_TRUE(log.entries.empty());
  } else {
    // A failure writes one line at level 1: a fixed prefix, the reason, then the whole command.
    EXPECT_EQ(log.entries,
              std::vector<std::wstring>{
                  L"1 CommandParsing::ParseCommandLine() - Error Processing command string, " +
                  c.logged + L" command string: " + c.command});
  }
  // Without a log the tokens are the same.
  EXPECT_EQ(CommandParsing::ParseCommandLine(c.command, nullptr), c.tokens);
}

const std::wstring kMismatched = L"found mismatched quotes.";
const std::wstring kUnmatched = L"unable to find matching  double quotes.";

// The rows show that C-locale blanks split tokens and other spaces do not. A closing quote ends a
// token, and a quote inside a word stays in it. Blanks alone give one empty token, and either
// failure returns no tokens.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLine,
    ::testing::Values(
        ParseCase{"AnADRangeReply", L"CSC1 -2048 2047", {L"CSC1", L"-2048", L"2047"}, L""},
        ParseCase{"BlanksAroundAndBetween", L"  a   b  ", {L"a", L"b"}, L""},
        ParseCase{"EveryCLocaleBlank", L"a\tb\r\nc\vd\fe", {L"a", L"b", L"c", L"d", L"e"}, L""},
        ParseCase{"AQuotedTokenKeepsItsBlanks", L"\"CSC 1\" -5 5", {L"CSC 1", L"-5", L"5"}, L""},
        ParseCase{"ATabInQuotesBecomesASpace", L"\"a\tb\"", {L"a b"}, L""},
        ParseCase{"AnEmptyQuotedToken", L"x \"\" y", {L"x", L"", L"y"}, L""},
        ParseCase{"ATokenRightAfterAClosingQuote", L"\"a\"b", {L"a", L"b"}, L""},
        ParseCase{"AQuoteInsideAWord", L"a\"b\" c", {L"a\"b\"", L"c"}, L""},
        ParseCase{"OtherSpacesAreNoBlanks", L"a\u00A0b c", {L"a\u00A0b", L"c"}, L""},
        ParseCase{"Empty", L"", {}, L""},
        ParseCase{"BlanksOnlyGiveOneEmptyToken", L" \t ", {L""}, L""},
        ParseCase{"AnOddNumberOfQuotes", L"CSC1 \"-1 1", {}, kMismatched},
        ParseCase{"OneQuoteAlone", L"\"", {}, kMismatched},
        ParseCase{"AnOpeningQuoteWithoutItsClose", L"a\"b \"c", {}, kUnmatched}),
    KorTest::CaseName());

// Each repeat of a quoted pair and a word adds two tokens, so 200000 repeats give 400000. The
// first token is the pair with its blank kept, and the last is the word.
TEST(ParseCommandLineLength, ALongReplyIsOnePass) {
  std::wstring command;
  for (int i = 0; i < 200000; ++i) command += L"\"x y\" z ";
  const auto tokens = CommandParsing::ParseCommandLine(command, nullptr);
  ASSERT_EQ(tokens.size(), 400000u);
  EXPECT_EQ(tokens[0], L"x y");
  EXPECT_EQ(tokens.back(), L"z");
}

}  // namespace
