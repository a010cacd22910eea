// The script reader: line kinds and comments, variables and their substitution, and the raw
// line reading (line ends, lengths, Latin-1, the byte-order mark, the end of the file).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "commands/FormatCmdLine.h"
#include "support/plots/PlotTestWorld.h"
#include "text/KorText.h"

namespace {

using KorTest::PlotTestWorld;

// ---- Kinds and comments ------------------------------------------------------------------

struct KindCase {
  std::string name;
  std::wstring line;
  int result;
  int kind;
  std::wstring processed;
};

class ProcessLineTest : public testing::TestWithParam<KindCase> {};

// Each case runs one line through ProcessLine on a fresh reader and world, so any error message
// checked below can only come from this one call.
TEST_P(ProcessLineTest, KindAndProcessedLine) {
  const KindCase& c = GetParam();
  // A fresh PlotTestWorld per case keeps one case's logged errors out of the next case's checks.
  PlotTestWorld world;
  FormatCmdLine reader(world.log);
  // ProcessLine takes the line by reference and may cut its comment off, so it works on a copy of
  // the parameter.
  std::wstring line = c.line;
  // Starts at -1, which no case expects, so a call that never sets the kind fails the check.
  int kind = -1;
  EXPECT_EQ(reader.ProcessLine(line, kind), c.result);
  EXPECT_EQ(kind, c.kind);
  // The line's content is checked only when the call succeeds; after a failure its content is left
  // unchecked.
  if (c.result == 0) {
    EXPECT_EQ(line, c.processed);
  }
  // Every failing case in the table is reported as kBlankLine, so each failure also checks that
  // the syntax error is the last message logged.
  if (c.result != 0 && c.kind == FormatCmdLine::kBlankLine) {
    EXPECT_EQ(world.ErrorMessages().back(),
              L"FormatCmdLine::ProcessLine() - Error, Invalid Syntax, unable to determine what "
              L"type of line to process.");
  }
}

// Short aliases keep each case of the table below on a single line.
constexpr int kCommand = FormatCmdLine::kCommandLine;
constexpr int kComment = FormatCmdLine::kCommentLine;
constexpr int kVariable = FormatCmdLine::kVariableLine;
constexpr int kBlank = FormatCmdLine::kBlankLine;

// Leading blanks and tabs neither change a line's kind nor are removed, but a form feed is not
// taken as a blank, so that line is refused. Outside double quotes, a # or // cuts the rest of a
// command line and the blank before it stays: "-A b # c" becomes "-A b ". A quote opens a quoted
// span only at the start of a word, so in -A x"#y" the hash still cuts, leaving -A x".
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessLineTest,
    testing::Values(KindCase{"Empty", L"", 0, kBlank, L""},
                    KindCase{"Blanks", L" \t  ", 0, kBlank, L" \t  "},
                    KindCase{"Command", L"-SetNumRows 2", 0, kCommand, L"-SetNumRows 2"},
                    KindCase{"IndentedCommandKeepsItsBlanks", L"\t -SetNumRows 2", 0, kCommand,
                             L"\t -SetNumRows 2"},
                    KindCase{"Hash", L"#Tessavue Setup", 0, kComment, L"#Tessavue Setup"},
                    KindCase{"IndentedHash", L"   # note", 0, kComment, L"   # note"},
                    KindCase{"Slashes", L"\t// note", 0, kComment, L"\t// note"},
                    KindCase{"Variable", L"%n = 4", 0, kVariable, L"%n = 4"},
                    KindCase{"SingleSlash", L" /x", -1, kBlank, L""},
                    KindCase{"Text", L"SetNumRows 2", -1, kBlank, L""},
                    KindCase{"FormFeedIsNoBlank", L"\f-SetNumRows 2", -1, kBlank, L""},
                    KindCase{"TrailingHash", L"-A b # c", 0, kCommand, L"-A b "},
                    KindCase{"TrailingSlashes", L"-A b// c # d", 0, kCommand, L"-A b"},
                    KindCase{"HashInQuotesStays", L"-A \"a # b\" c", 0, kCommand,
                             L"-A \"a # b\" c"},
                    KindCase{"SlashesInQuotesStay", L"-A \"//host/share\" # x", 0, kCommand,
                             L"-A \"//host/share\" "},
                    KindCase{"QuoteInsideAWordOpensNothing", L"-A x\"#y\"", 0, kCommand, L"-A x\""},
                    KindCase{"WholeCommandCut", L"-Break# stop", 0, kCommand, L"-Break"}),
    KorTest::CaseName());

// ---- Variables -----------------------------------------------------------------------------

struct VariableCase {
  std::string name;
  std::vector<std::wstring> lines;  // variable lines, run in order; the last may fail
  std::wstring error;               // empty: all succeed
  std::vector<std::pair<std::wstring, std::wstring>> variables;  // afterwards
};

class VariableLineTest : public testing::TestWithParam<VariableCase> {};

// Runs the lines in order and stops at the first failure, so no line after a failing one runs. It
// then checks the result, the last logged error and the whole variable list.
TEST_P(VariableLineTest, Operators) {
  const VariableCase& c = GetParam();
  PlotTestWorld world;
  FormatCmdLine reader(world.log);
  int result = 0;
  for (const std::wstring& line : c.lines) {
    // The expectations below read 0 as success and -1 as failure.
    result = reader.ProcessVariableLine(line);
    if (result != 0) break;
  }
  // An empty expected error means every line must succeed and nothing may be logged.
  if (c.error.empty()) {
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(world.ErrorMessages().empty());
  } else {
    EXPECT_EQ(result, -1);
    // ASSERT stops the test before back() could be called on an empty list.
    ASSERT_FALSE(world.ErrorMessages().empty());
    EXPECT_EQ(world.ErrorMessages().back(), c.error);
  }
  // GetVariables is compared as (name, value) pairs in the order the names were first set. Setting
  // %a again keeps it ahead of %b.
  EXPECT_EQ(reader.GetVariables(), c.variables);
}

// FCL is the shared prefix of most messages and is joined to each case's tail by literal
// concatenation. It is undefined right after the table.
#define FCL L"FormatCmdLine::ProcessVariableLine() - Error, Invalid Syntax"
// Arithmetic works in single precision and prints two decimals, except that whole numbers print
// without them: 5 += 2.5 gives "7.50", then *= 2 gives 15, printed "15". Text that is no number
// counts as 0, so "abc" += 2 gives "2". = copies a value or another variable, while := appends
// text. An unknown variable, an operator not matched exactly, an empty value or a missing value is
// refused and sets no variable.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariableLineTest,
    testing::Values(
        VariableCase{"Set", {L"%n = 40"}, L"", {{L"%n", L"40"}}},
        VariableCase{"SetAgainKeepsThePlace",
                     {L"%a = 1", L"%b = 2", L"%a = 3"},
                     L"",
                     {{L"%a", L"3"}, {L"%b", L"2"}}},
        VariableCase{"ExtraWordsIgnored", {L"%n = 4 5 # six"}, L"", {{L"%n", L"4"}}},
        VariableCase{"QuotedValue", {L"%p = \"a b\""}, L"", {{L"%p", L"a b"}}},
        VariableCase{"AddGivesTwoDecimals", {L"%n = 5", L"%n += 2.5"}, L"", {{L"%n", L"7.50"}}},
        VariableCase{"WholeNumbersLoseDotZeroZero",
                     {L"%n = 5", L"%n += 2.5", L"%n *= 2"},
                     L"",
                     {{L"%n", L"15"}}},
        VariableCase{"Subtract", {L"%n = 1", L"%n -= 3.25"}, L"", {{L"%n", L"-2.25"}}},
        VariableCase{"SinglePrecision", {L"%n = 0.1", L"%n *= 3"}, L"", {{L"%n", L"0.30"}}},
        VariableCase{"NotANumberIsZero", {L"%n = abc", L"%n += 2"}, L"", {{L"%n", L"2"}}},
        VariableCase{"DivideByZero", {L"%n = 3", L"%n /= 0"}, L"", {{L"%n", L"inf"}}},
        VariableCase{"ZeroByZero", {L"%n = 0", L"%n /= 0"}, L"", {{L"%n", L"-nan"}}},
        VariableCase{"BeyondSinglePrecision", {L"%n = 1e39", L"%n += 0"}, L"", {{L"%n", L"inf"}}},
        // The standard conversion: hexadecimal too, and single precision rounded to nearest.
        VariableCase{"HexadecimalValue", {L"%z = 5", L"%z *= 0x10"}, L"", {{L"%z", L"80"}}},
        VariableCase{"LargestFloatRoundsToItself",
                     {L"%m = 3.4028235e38", L"%m += 0"},
                     L"",
                     {{L"%m", L"340282346638528859811704183484516925440"}}},
        VariableCase{"InfinityOverTheLargestFloat",
                     {L"%b = 1e39", L"%b /= 3.4028235e38"},
                     L"",
                     {{L"%b", L"inf"}}},
        VariableCase{"Append", {L"%s = ab", L"%s := \"c d\""}, L"", {{L"%s", L"abc d"}}},
        VariableCase{"CopyAnother",
                     {L"%a = 7", L"%b = %a", L"%b += 1"},
                     L"",
                     {{L"%a", L"7"}, {L"%b", L"8"}}},
        VariableCase{"AppendAnother",
                     {L"%a = x", L"%b = y", L"%b := %a"},
                     L"",
                     {{L"%a", L"x"}, {L"%b", L"yx"}}},
        VariableCase{"CopyUnknown",
                     {L"%b = %zz"},
                     FCL L", Macro substitution value not found, value = %zz",
                     {}},
        VariableCase{"ModifyUnknown",
                     {L"%n += 2"},
                     FCL L", Attempting to modify a variable that does not exist.",
                     {}},
        VariableCase{"AppendUnknown",
                     {L"%n := 2"},
                     FCL L", Attempting to modify a variable that does not exist.",
                     {}},
        VariableCase{"UnknownOperator",
                     {L"%n ^= 2"},
                     FCL L" for variable operation, unknown operator (^=).",
                     {}},
        VariableCase{"OperatorsMatchExactly",
                     {L"%n == 2"},
                     FCL L" for variable operation, unknown operator (==).",
                     {}},
        VariableCase{"EmptyValue",
                     {L"%n = \"\""},
                     FCL L" for variable operation, not all parameters present.",
                     {}},
        VariableCase{"TwoWords",
                     {L"%n ="},
                     L"FormatCmdLine::ProcessVariableLine() - Error, Invalid number of arguments, "
                     L"unable to process variable substitution line.  A variable substitution "
                     L"line must contain a variable, operator and a value.  commandLine: %n =",
                     {}},
        VariableCase{"UnmatchedQuote",
                     {L"%n = \"abc"},
                     L"FormatCmdLine::ParseCommandString() - Error Processing command string, "
                     L"unable to find matching double quotes. command string: abc",
                     {}},
        VariableCase{"NamesAreCaseSensitive",
                     {L"%n = 1", L"%N += 1"},
                     FCL L", Attempting to modify a variable that does not exist.",
                     {{L"%n", L"1"}}}),
    KorTest::CaseName());
#undef FCL

// Each "%a := %a" doubles %a, starting from 16 characters. After 12 lines it holds 16 << 12 =
// 65536, exactly the bound. The 13th line would make 131072, so it fails.
TEST(VariableLine, AppendingToItselfStopsAtTheBound) {
  PlotTestWorld world;
  FormatCmdLine reader(world.log);
  ASSERT_EQ(reader.ProcessVariableLine(L"%a = 0123456789abcdef"), 0);
  int result = 0;
  int lines = 0;
  // The cap of 64 lines only ends the loop if the bound is never reached. The count checked below
  // shows when it was reached.
  while (result == 0 && lines < 64) {
    result = reader.ProcessVariableLine(L"%a := %a");
    ++lines;
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(lines, 13);  // 16 << 12 = 65536 characters fit, twice that does not
  // The refused append leaves %a as it was, exactly at the bound. Index 0 is %a, the only
  // variable.
  EXPECT_EQ(reader.GetVariables()[0].second.size(), FormatCmdLine::kMaxExpandedLength);
  EXPECT_EQ(world.ErrorMessages().back(),
            L"FormatCmdLine::ProcessVariableLine() - Error, the value of %a would be longer than "
            L"65536 characters.");
}

// ---- Substitution --------------------------------------------------------------------------

struct SubstituteCase {
  std::string name;
  std::vector<std::wstring> variables;  // variable lines, in order
  std::wstring line;
  // The line expected after a single call to SubstituteVariables.
  std::wstring substituted;
};

class SubstituteTest : public testing::TestWithParam<SubstituteCase> {};

// The variable lines must all succeed first; then one substitution runs on a copy of the line.
TEST_P(SubstituteTest, Substituted) {
  const SubstituteCase& c = GetParam();
  PlotTestWorld world;
  FormatCmdLine reader(world.log);
  for (const std::wstring& v : c.variables) ASSERT_EQ(reader.ProcessVariableLine(v), 0);
  std::wstring line = c.line;
  EXPECT_EQ(reader.SubstituteVariables(line), 0);
  EXPECT_EQ(line, c.substituted);
}

// A name is replaced only where the end of the line, a blank or a tab follows it. So "%n5", "%nx"
// and the quoted "%p" stay, while "x%n" is replaced. A value holding a blank is inserted inside
// double quotes. Variables are applied in the order they were defined, so "%a = x%b" then "%b = 7"
// gives x7, while the reverse order leaves x%b. In "-A %a%a %a" the first %a stays because a %
// follows it. The comment is cut before substituting, so an inserted # survives.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubstituteTest,
    testing::Values(
        SubstituteCase{"AtTheEnd", {L"%n = 40"}, L"-SetNumBins P %n", L"-SetNumBins P 40"},
        SubstituteCase{"BeforeABlankAndATab", {L"%n = 40"}, L"-V P %n\t%n 2", L"-V P 40\t40 2"},
        SubstituteCase{"FollowedByALetterOrDigit", {L"%n = 40"}, L"-V P %n5 %nx", L"-V P %n5 %nx"},
        SubstituteCase{"PrecededByAnything", {L"%n = 40"}, L"-V P x%n", L"-V P x40"},
        SubstituteCase{"ValueWithABlankIsQuoted",
                       {L"%p = \"my plot\""},
                       L"-CalculatePlotData %p",
                       L"-CalculatePlotData \"my plot\""},
        SubstituteCase{"NotBeforeAQuote", {L"%p = x"}, L"-A \"%p\"", L"-A \"%p\""},
        SubstituteCase{
            "InsertedTextIsNotSearchedAgain", {L"%a = \"y %a\""}, L"-A %a", L"-A \"y %a\""},
        SubstituteCase{"DefinitionOrder", {L"%a = x%b", L"%b = 7"}, L"-A %a", L"-A x7"},
        SubstituteCase{"DefinitionOrderReversed", {L"%b = 7", L"%a = x%b"}, L"-A %a", L"-A x%b"},
        SubstituteCase{"LongerNameFirst", {L"%ab = 1", L"%a = 2"}, L"-A %a %ab", L"-A 2 1"},
        SubstituteCase{"ResumesOneCharacterOn", {L"%a = 1"}, L"-A %a%a %a", L"-A %a1 1"},
        SubstituteCase{"CommentCutFirst", {L"%n = 40"}, L"-V %n # %n", L"-V 40 "},
        SubstituteCase{"ValueHoldingAHashIsInsertedAfterTheCut",
                       {L"%e = \"a#b\""},
                       L"-SetTriggerEventString P %e",
                       L"-SetTriggerEventString P a#b"}),
    KorTest::CaseName());

// Substitution follows definition order, so the text that %v0 inserts is searched again for %v1,
// which was defined later. Each of the 20 levels doubles the number of names, and the line passes
// 65536 characters long before the last level.
TEST(Substitute, ALineThatGrowsPastTheBoundFails) {
  PlotTestWorld world;
  FormatCmdLine reader(world.log);
  // Each variable names the next one twice: the line doubles with each.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(reader.ProcessVariableLine(L"%v" + std::to_wstring(i) + L" = \"x %v" +
                                         std::to_wstring(i + 1) + L" %v" + std::to_wstring(i + 1) +
                                         L" \""),
              0);
  }
  std::wstring line = L"-A %v0";
  EXPECT_EQ(reader.SubstituteVariables(line), -1);
  // Whatever partial text the failed call leaves, it does not exceed the bound.
  EXPECT_LE(line.size(), FormatCmdLine::kMaxExpandedLength);
  // Only the phrase naming the bound is matched, not the whole message.
  EXPECT_NE(world.ErrorMessages().back().find(L"longer than 65536 characters"), std::wstring::npos);
}

// ---- Reading lines ------------------------------------------------------------------------

// Writes `bytes` as a script in the world's directory and opens it in `reader`; its path.
std::wstring OpenScript(PlotTestWorld& world, FormatCmdLine& reader, const std::string& bytes) {
  // The script is written in binary, so its line ends, zero bytes and non-ASCII bytes reach the
  // file exactly as given.
  const std::filesystem::path path = world.dir.file("script.cfg");
  { std::ofstream(path, std::ios::binary) << bytes; }
  // The stream's braces above close and flush it before the reader opens the file. EXPECT is used
  // because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(reader.OpenFileCfg(path.wstring()), 0);
  return path.wstring();
}

struct ReadCase {
  std::string name;
  // The raw file content: any encoding, a byte-order mark, zero bytes, or a cut-off character.
  std::string bytes;
  std::vector<std::pair<int, std::wstring>> lines;  // every line handed out, in order
  bool fails;                                       // the last line handed out failed
};

class ReadLinesTest : public testing::TestWithParam<ReadCase> {};

// Reads until end of file, the first failure, or 100 calls. A failing call's number and line are
// still recorded, because GetNextLine hands out a marker line in place of a refused one.
TEST_P(ReadLinesTest, Lines) {
  const ReadCase& c = GetParam();
  PlotTestWorld world;
  FormatCmdLine reader(world.log);
  // Enables kind numbers 100 through 103, so these cases test the reading itself rather than the
  // kind filter.
  for (int kind = 100; kind <= 103; ++kind) reader.SetLineKindEnabled(kind, true);
  OpenScript(world, reader, c.bytes);
  // The rule the setup writer goes by is the one the reader reads by.
  EXPECT_EQ(reader.IsReadingUtf8(), FormatCmdLine::ReadsAsUtf8(c.bytes));
  std::vector<std::pair<int, std::wstring>> lines;
  bool failed = false;
  // The guard ends the loop after 100 calls if end of file is never reported.
  for (int guard = 0; guard < 100; ++guard) {
    std::wstring line;
    int number = -1;
    bool endOfFile = false;
    // A failure records the refused line's number and marker, and reading stops there.
    if (reader.GetNextLine(line, number, endOfFile) != 0) {
      lines.emplace_back(number, line);
      failed = true;
      break;
    }
    // The call that reports end of file adds no line. So "" yields no lines, while "\n" yields one
    // empty line numbered 1.
    if (endOfFile) break;
    lines.emplace_back(number, line);
  }
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(failed, c.fails);
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }
std::wstring WRepeat(wchar_t c, std::size_t n) { return std::wstring(n, c); }
// The bound counts a line's bytes without its line end: kLongest bytes pass, and kLongest + 1 are
// refused.
constexpr std::size_t kLongest = FormatCmdLine::kMaxLineLength;

// LF and CRLF both end a line, and only a single CR before the LF is dropped: "-A 1\r\r\n" keeps
// one CR. A last line without a line end is still handed out. A refused line comes out as a marker
// under its own number, and the call fails. A line of no known kind ("xyz") fails and keeps its
// text. A variable line is handed out unchanged, while the commands after it are substituted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLinesTest,
    testing::Values(
        ReadCase{"Empty", "", {}, false}, ReadCase{"OnlyALineEnd", "\n", {{1, L""}}, false},
        ReadCase{"Lf", "-A 1\n#c\n", {{1, L"-A 1"}, {2, L"#c"}}, false},
        ReadCase{"CrLf", "-A 1\r\n\r\n#c\r\n", {{1, L"-A 1"}, {2, L""}, {3, L"#c"}}, false},
        ReadCase{"OnlyOneCrIsDropped", "-A 1\r\r\n", {{1, L"-A 1\r"}}, false},
        ReadCase{"NoLineEndAtTheEnd", "-A 1\n-B 2", {{1, L"-A 1"}, {2, L"-B 2"}}, false},
        ReadCase{"CommentsOnly",
                 "# a\r\n// b\r\n  # c",
                 {{1, L"# a"}, {2, L"// b"}, {3, L"  # c"}},
                 false},
        ReadCase{"Latin1",
                 "-SetDataSource1 P \"/d/\xe9t\xe9\xff.qse\"\n",
                 {{1, L"-SetDataSource1 P \"/d/\u00e9t\u00e9\u00ff.qse\""}},
                 false},
        // A zero byte ends no line early: the command cut short there, or a line of zeros
        // taken for a blank one (a copy cut off by a crash), would run as if whole.
        ReadCase{"AZeroByteRefusesItsLine",
                 std::string("#a\n-A 1\0junk\n-B", 15),
                 {{1, L"#a"}, {2, FormatCmdLine::kZeroByteLineMarker}},
                 true},
        ReadCase{"ATailOfZeroBytes",
                 "-A 1\n" + Repeat('\0', 4096),
                 {{1, L"-A 1"}, {2, FormatCmdLine::kZeroByteLineMarker}},
                 true},
        ReadCase{"Longest",
                 "-" + Repeat('x', kLongest - 1) + "\n",
                 {{1, L"-" + WRepeat(L'x', kLongest - 1)}},
                 false},
        ReadCase{"LongestWithCrLf",
                 "-" + Repeat('x', kLongest - 1) + "\r\n#next\r\n",
                 {{1, L"-" + WRepeat(L'x', kLongest - 1)}, {2, L"#next"}},
                 false},
        ReadCase{"LongestWithoutLineEnd",
                 "#a\n-" + Repeat('x', kLongest - 1),
                 {{1, L"#a"}, {2, L"-" + WRepeat(L'x', kLongest - 1)}},
                 false},
        ReadCase{"ALongPath",
                 "-SetDataSource1 \"P\" \"/" + Repeat('d', 3599) + "\"\r\n",
                 {{1, L"-SetDataSource1 \"P\" \"/" + WRepeat(L'd', 3599) + L"\""}},
                 false},
        ReadCase{"OneTooLongNamesItsOwnLine",
                 "#a\n-" + Repeat('x', kLongest) + "\n#c\n",
                 {{1, L"#a"}, {2, FormatCmdLine::kLineTooLongMarker}},
                 true},
        ReadCase{"OneTooLongWithCr",
                 "-" + Repeat('x', kLongest) + "\r\n",
                 {{1, FormatCmdLine::kLineTooLongMarker}},
                 true},
        ReadCase{"FarTooLong",
                 "#a\n" + Repeat('-', 4 * kLongest),
                 {{1, L"#a"}, {2, FormatCmdLine::kLineTooLongMarker}},
                 true},
        // A UTF-8 byte-order mark (as an editor puts before the text) is skipped at the start of
        // the file only, and counts for no character of the line.
        ReadCase{"ByteOrderMarkIsSkipped",
                 "\xEF\xBB\xBF-A 1\r\n#c\r\n",
                 {{1, L"-A 1"}, {2, L"#c"}},
                 false},
        ReadCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF", {}, false},
        ReadCase{
            "ByteOrderMarkBeforeALineEnd", "\xEF\xBB\xBF\n-A\n", {{1, L""}, {2, L"-A"}}, false},
        ReadCase{"LongestAfterAByteOrderMark",
                 "\xEF\xBB\xBF-" + Repeat('x', kLongest - 1) + "\n",
                 {{1, L"-" + WRepeat(L'x', kLongest - 1)}},
                 false},
        // The rest is UTF-8: a mark elsewhere is the character U+FEFF, which begins no line.
        ReadCase{"ByteOrderMarkOnlyAtTheStart",
                 "-A 1\n\xEF\xBB\xBF-B\n",
                 {{1, L"-A 1"}, {2, L"\ufeff-B"}},
                 true},
        ReadCase{"OneByteOrderMarkOnly", "\xEF\xBB\xBF\xEF\xBB\xBF-A\n", {{1, L"\ufeff-A"}}, true},
        ReadCase{"ByteOrderMarkBeforeLatin1",
                 "\xEF\xBB\xBF\xEF\xBB-A\n",
                 {{1, L"\u00ef\u00bb-A"}},
                 true},
        // What an editor saves as UTF-8, with a mark or without one, reads as UTF-8; a file
        // with any byte that is not UTF-8 (Latin-1 with an accent) reads as Latin-1 throughout,
        // its lines that would be UTF-8 on their own too.
        ReadCase{"Utf8AfterAMark",
                 "\xEF\xBB\xBF-SetDataSource1 P \"/d/donn\xC3\xA9"
                 "es.qse\"\r\n#\xE4\xB8\xAD\r\n",
                 {{1, L"-SetDataSource1 P \"/d/donn\u00e9es.qse\""}, {2, L"#\u4e2d"}},
                 false},
        ReadCase{"Utf8WithoutAMark",
                 "-SetDataSource1 P \"/d/donn\xC3\xA9"
                 "es.qse\"\n",
                 {{1, L"-SetDataSource1 P \"/d/donn\u00e9es.qse\""}},
                 false},
        ReadCase{"Latin1AfterAMark",
                 "\xEF\xBB\xBF-SetDataSource1 P \"/d/donn\xE9"
                 "es.qse\"\n",
                 {{1, L"-SetDataSource1 P \"/d/donn\u00e9es.qse\""}},
                 false},
        ReadCase{"Latin1ThroughoutWhenALineIsNotUtf8",
                 "-A \xC3\xA9\n-B \xE9\n",
                 {{1, L"-A \u00c3\u00a9"}, {2, L"-B \u00e9"}},
                 false},
        // A UTF-8 file cut off in its last character (a save or a copy cut short) is still
        // UTF-8: its lines read as UTF-8 up to the cut, and the line that holds the cut is
        // refused, not read with its characters changed (all of them, as Latin-1) or one lost.
        ReadCase{"Utf8CutShortAtTheEndRefusesItsLine",
                 "-A \xC3\xA9\n-B \xC3",
                 {{1, L"-A \u00e9"}, {2, FormatCmdLine::kCutCharacterLineMarker}},
                 true},
        ReadCase{"Utf8AfterAMarkCutShortAtTheEnd",
                 "\xEF\xBB\xBF-A \xCE\xB4\n-B \xE4\xB8",
                 {{1, L"-A \u03b4"}, {2, FormatCmdLine::kCutCharacterLineMarker}},
                 true},
        ReadCase{"AMarkAndACharacterCutShort",
                 "\xEF\xBB\xBF-B \xF0\x9F\xA7",
                 {{1, FormatCmdLine::kCutCharacterLineMarker}},
                 true},
        // Latin-1 with an accent last and no line end stays Latin-1: before it, nothing was
        // UTF-8 beyond ASCII.
        ReadCase{"Latin1WithAnAccentLast",
                 "-A 1\n-B caf\xE9",
                 {{1, L"-A 1"}, {2, L"-B caf\u00e9"}},
                 false},
        ReadCase{"Latin1WhenACutShortCharacterEndsALine",
                 "-A \xC3\xA9\n-B \xC3\n",
                 {{1, L"-A \u00c3\u00a9"}, {2, L"-B \u00c3"}},
                 false},
        // The bound is in the file's bytes, a character of several bytes counting for each.
        ReadCase{"LongestInUtf8",
                 "-" + Repeat('x', kLongest - 3) + "\xC3\xA9\n",
                 {{1, L"-" + WRepeat(L'x', kLongest - 3) + L"\u00e9"}},
                 false},
        ReadCase{"OneByteTooLongInUtf8",
                 "-" + Repeat('x', kLongest - 2) + "\xC3\xA9\n",
                 {{1, FormatCmdLine::kLineTooLongMarker}},
                 true},
        ReadCase{"APartOfTheMarkStays", "\xEF\xBB-A\n", {{1, L"\u00ef\u00bb-A"}}, true},
        ReadCase{"ALoneFirstByteOfTheMark", "\xEF", {{1, L"\u00ef"}}, true},
        ReadCase{"SyntaxError", "-A\nxyz\n-B\n", {{1, L"-A"}, {2, L"xyz"}}, true},
        ReadCase{"VariablesAreSubstituted",
                 "%n = 4\r\n-N %n\r\n",
                 {{1, L"%n = 4"}, {2, L"-N 4"}},
                 false}),
    KorTest::CaseName());

// A line too long is refused with its own number and the bound, in the log and in the marker
// the script box shows in its place.
TEST(ReadLines, ALineTooLongNamesItsNumberAndTheBound) {
  PlotTestWorld world;
  FormatCmdLine reader(world.log);
  // Only comment lines are enabled, and both lines of this script are comments.
  reader.SetLineKindEnabled(FormatCmdLine::kCommentLine, true);
  OpenScript(world, reader, "#a\n#" + Repeat('x', kLongest) + "\n");
  std::wstring line;
  int number = 0;
  bool endOfFile = false;
  // The first line, short enough, passes.
  ASSERT_EQ(reader.GetNextLine(line, number, endOfFile), 0);
  // The second line is refused: the call fails and reports that line's own number, 2.
  EXPECT_EQ(reader.GetNextLine(line, number, endOfFile), -1);
  EXPECT_EQ(number, 2);
  // The marker is built with the same bound, so it tracks kMaxLineLength if that value changes.
  EXPECT_EQ(line, fmt::format(L"(line longer than {} bytes)", kLongest));
  EXPECT_EQ(world.ErrorMessages().back(),
            fmt::format(L"FormatCmdLine::GetLineFromFile() - Error, unable to get next line from "
                        L"file.  Line Number: 2 is longer than {} bytes.",
                        kLongest));
}

// A file told UTF-8 when it was opened and written over in place before its lines are read (by
// another program) is not read half as UTF-8: a line that is no UTF-8 is refused, its
// characters neither lost nor changed.
TEST(ReadLines, ALineThatIsNoUtf8InAFileReadAsUtf8IsRefused) {
  PlotTestWorld world;
  FormatCmdLine reader(world.log);
  reader.SetLineKindEnabled(FormatCmdLine::kCommandLine, true);
  // Both lines are valid UTF-8, so the file is opened as UTF-8, which the assertion below
  // requires.
  const std::wstring path = OpenScript(world, reader, "-A \xC3\xA9\n-B \xC3\xA9\n");
  ASSERT_TRUE(reader.IsReadingUtf8());
  {
    // Opening with in and out writes without truncating, which out alone would do. The new first
    // line has the same length, six bytes, so the second line keeps its place.
    std::fstream file(Korvantis::Text::PathToNative(path),
                      std::ios::in | std::ios::out | std::ios::binary);
    file << "-A \xE9\xE9\n";  // as long as the line it replaces
  }
  std::wstring line;
  int number = 0;
  bool endOfFile = false;
  // The choice of UTF-8 made at open is not redone, so the rewritten first line is refused rather
  // than read as Latin-1.
  EXPECT_EQ(reader.GetNextLine(line, number, endOfFile), -1);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(line, FormatCmdLine::kCutCharacterLineMarker);
  ASSERT_FALSE(world.ErrorMessages().empty());
  EXPECT_EQ(world.ErrorMessages().back(),
            L"FormatCmdLine::GetNextLine() - Error, Line Number: 1 holds a character cut short or "
            L"bytes that are no UTF-8, in a file read as UTF-8: the file was cut off there (as a "
            L"save or a copy cut short leaves it) or changed while it was read.");
}

TEST(ReadLines, TheFilterSkipsKindsButRunsVariables) {
  PlotTestWorld world;
  FormatCmdLine reader(world.log);
  // Only command lines are enabled. The comment and the blank line are skipped, while the variable
  // line still runs so that the command can use %n.
  reader.SetLineKindEnabled(FormatCmdLine::kCommandLine, true);
  const std::wstring path = OpenScript(world, reader, "# c\n%n = 2\n\n-A %n\n");
  std::wstring line;
  int number = 0;
  bool endOfFile = false;
  ASSERT_EQ(reader.GetNextLine(line, number, endOfFile), 0);
  EXPECT_EQ(number, 4);
  EXPECT_EQ(line, L"-A 2");
  ASSERT_EQ(reader.GetNextLine(line, number, endOfFile), 0);
  // The next call succeeds and reports end of file rather than failing.
  EXPECT_TRUE(endOfFile);
  // Reopening starts over: line numbers and variables.
  ASSERT_EQ(reader.OpenFileCfg(path), 0);
  EXPECT_TRUE(reader.GetVariables().empty());
  EXPECT_EQ(reader.GetLineNumber(), 0);
}

TEST(ReadLines, EveryLineIsLoggedAndTheEndToo) {
  PlotTestWorld world;
  FormatCmdLine reader(world.log);
  reader.SetLineKindEnabled(FormatCmdLine::kCommandLine, true);
  OpenScript(world, reader, "-A 1\n");
  std::wstring line;
  int number = 0;
  bool endOfFile = false;
  // The first call logs the line's number and then its text; the second reaches the end and logs a
  // notice.
  reader.GetNextLine(line, number, endOfFile);
  reader.GetNextLine(line, number, endOfFile);
  const auto lines = world.LogLines();
  ASSERT_EQ(lines.size(), 3u);
  // Each log line carries a 30-character prefix, which substr(30) drops before comparing the
  // message.
  EXPECT_EQ(lines[0].substr(30), L"FormatCmdLine::GetNextLine() - Processing line number: 1");
  EXPECT_EQ(lines[1].substr(30), L"FormatCmdLine::GetNextLine() - Processing line: -A 1");
  EXPECT_EQ(lines[2].substr(30),
            L"FormatCmdLine::GetLineFromFile() - The end of the file has been reached.");
  // The first 14 characters of that prefix carry the notice level.
  EXPECT_EQ(lines[2].substr(0, 14), L"-* NOTICE  *- ");
}

TEST(ReadLines, OpenFailures) {
  PlotTestWorld world;
  FormatCmdLine reader(world.log);
  std::wstring line;
  int number = 0;
  bool endOfFile = false;
  // Before any file is opened, GetNextLine fails and logs that no file is open.
  EXPECT_EQ(reader.GetNextLine(line, number, endOfFile), -1);
  EXPECT_EQ(world.ErrorMessages().back(),
            L"FormatCmdLine::GetNextLine() - Error, a file in not currently opened.");
  // missing.cfg is never written, so the open fails with the not-found message.
  const std::wstring missing = world.dir.wfile("missing.cfg");
  EXPECT_EQ(reader.OpenFileCfg(missing), -1);
  EXPECT_EQ(world.ErrorMessages().back(),
            L"FormatCmdLine::OpenFileCfg() - Could not find the file " + missing + L".");
  // The directory exists but cannot be opened as a file, which gives a different message from the
  // missing case.
  const std::wstring directory = world.dir.path().wstring();
  EXPECT_EQ(reader.OpenFileCfg(directory), -1);
  EXPECT_EQ(world.ErrorMessages().back(),
            L"FormatCmdLine::OpenFileCfg() - Error, attempt to open filename failed.  filename: " +
                directory);
}

}  // namespace
