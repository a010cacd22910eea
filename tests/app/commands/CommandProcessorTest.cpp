// The interpreter: every command's word count and message, the argument conversions, the
// boolean and kind keywords, the refusals that keep a setup writable, the grid bound and the
// connection through the streaming-client double.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "CommandTestWorld.h"
#include "commands/CommandWords.h"
#include "text/KorText.h"

namespace {

using KorTest::CommandTestWorld;

// Fills the first "%s" with the command word as typed and the first "%d" with the argument count.
// Each message must hold both marks, because find returns npos otherwise and replace then throws
// std::out_of_range. For example, Expand(L"The %s command expects 1 arguments.  There were %d
// specifed.", L"-SetNumRows", 2) gives "The -SetNumRows command expects 1 arguments.  There were 2
// specifed.".
std::wstring Expand(std::wstring text, const std::wstring& word, std::size_t count) {
  text.replace(text.find(L"%s"), 2, word);
  text.replace(text.find(L"%d"), 2, std::to_wstring(count));
  return text;
}

// Joins the word and its arguments with single blanks and adds no quotes, so an argument that
// holds a blank would split into more words. For example, Line(L"-SetRowHeight", {L"1", L"200",
// L"9"}) gives "-SetRowHeight 1 200 9".
std::wstring Line(const std::wstring& word, const std::vector<std::wstring>& args) {
  std::wstring line = word;
  for (const std::wstring& a : args) line += L" " + a;
  return line;
}

// A world with one live probe plot "P" at (1, 1) and the log open.
struct ProbeFixture {
  // EXPECT rather than ASSERT, because a constructor cannot stop the test. A failure is still
  // reported, and later checks then fail against a world that has no plot "P". The plot is of kind
  // Peth, in row 1, column 1.
  ProbeFixture() { EXPECT_EQ(w.Run(L"-AddPlot \"P\" Peth 1 1"), 0); }

  // Everything a command could change: the grid and plots, the probes' calls, the trigger
  // filters, the connection calls and the log's path.
  std::wstring Snapshot() {
    // Builds one text out of all the state a command could touch, so that comparing it with an
    // earlier Snapshot shows whether a refused line changed anything. The "|" marks keep
    // neighbouring entries from running together.
    std::wstring s = w.container.GetSetupCommands();
    // The plot count is appended as well as the setup text, so a plot that was added shows up even
    // if the setup text did not change.
    s += std::to_wstring(w.container.GetNumPlots()) + L"|";
    // Every call the probe plot recorded so far, in order. A single extra forwarded call makes the
    // snapshots differ.
    for (const auto& c : w.calls) s += c + L"|";
    // The streaming double's recorded calls (connect, open and the like), so a line that reached
    // the server side is caught too.
    for (const auto& c : w.world.streams.Calls()) s += c + L"|";
    // The getters' results are not checked. These starting values end up in the text whenever a
    // getter leaves its output as it is.
    int cell = -1;
    bool useEvent = false;
    bool useTtl = false;
    std::wstring eventText;
    uint16_t ttl = 0;
    // Each trigger filter is read through the container, so a change that reached the plot but not
    // the setup text is still seen.
    w.container.GetTriggerCellNumber(L"P", cell);
    w.container.GetTriggerUseEventString(L"P", useEvent);
    w.container.GetTriggerEventString(L"P", eventText);
    w.container.GetTriggerUseTTLValue(L"P", useTtl);
    w.container.GetTriggerTTLValue(L"P", ttl);
    // The five filter values and the log path are joined with no separator. That is enough here,
    // because two snapshots are only compared for equality.
    s += std::to_wstring(cell) + std::to_wstring(useEvent) + eventText + std::to_wstring(useTtl) +
         std::to_wstring(ttl) + w.world.log.GetFilePath();
    return s;
  }

  // Built before the constructor body runs, so ProbeFixture() can already run commands in it.
  CommandTestWorld w;
};

// ---- Word counts -----------------------------------------------------------------------

struct CountCase {
  // The suffix KorTest::CaseName() gives this instance; it must be unique within the suite.
  std::string name;
  std::wstring word;
  // A list the command accepts. The test adds one word to it and drops one word from it to get a
  // wrong count on each side.
  std::vector<std::wstring> args;  // a valid argument list
  // The expected error line, with "%s" and "%d" in place of the word and the count, which Expand
  // fills in.
  std::wstring message;            // %s the word as typed, %d the number of arguments
};

// Parameterized over CountCase. Each instance builds its own ProbeFixture, so the cases share no
// state.
class WordCountTest : public testing::TestWithParam<CountCase> {};

// One word too many and one too few: the command's own message, -1, nothing changed.
TEST_P(WordCountTest, WrongCountIsRefusedWithItsMessage) {
  // The case for this instance of EveryFixedCommand below.
  const CountCase& c = GetParam();
  ProbeFixture f;
  // Taken before either wrong line runs. Both later snapshots must equal it.
  const std::wstring before = f.Snapshot();
  // Errors already logged, such as any from the fixture's AddPlot. The counts below are taken
  // relative to this number.
  const std::size_t errors = f.w.Errors().size();

  // The valid list plus "9". A digit fits every argument kind used here, so the count is the only
  // thing wrong. For SetRowHeight {1, 200} this becomes {1, 200, 9}, and the message must say
  // "There were 3 specifed.".
  std::vector<std::wstring> more = c.args;
  more.push_back(L"9");
  // A refused line answers -1.
  EXPECT_EQ(f.w.Run(Line(c.word, more)), -1);
  // ASSERT, because without exactly one new error line, back() below would compare some other
  // message.
  ASSERT_EQ(f.w.Errors().size(), errors + 1);
  // The message quotes the word exactly as it was passed to Run, and counts only the arguments,
  // not the word itself.
  EXPECT_EQ(f.w.Errors().back(), Expand(c.message, c.word, more.size()));
  // A count error must leave the plots, the calls, the filters and the log path as they were.
  EXPECT_EQ(f.Snapshot(), before);

  // A command that takes no arguments, such as -Break, has no list to shorten, so only the "too
  // many" side is checked.
  if (c.args.empty()) return;
  // The command word matches in any case and is quoted as typed.
  const std::wstring lower = Korvantis::Text::FoldAscii(c.word);
  // Drops the last argument. SetRowHeight {1, 200} becomes {1}, and the message must say "There
  // were 1 specifed.".
  std::vector<std::wstring> fewer(c.args.begin(), c.args.end() - 1);
  // The folded word must still be recognised, so the refusal comes from the count and not from an
  // unknown command.
  EXPECT_EQ(f.w.Run(Line(lower, fewer)), -1);
  // One error line per refused line: the first refusal made it errors + 1, and this one makes it
  // errors + 2.
  ASSERT_EQ(f.w.Errors().size(), errors + 2);
  // The quoted word is the folded one, as typed, not the form in the command table.
  EXPECT_EQ(f.w.Errors().back(), Expand(c.message, lower, fewer.size()));
  // The short line changes nothing either.
  EXPECT_EQ(f.Snapshot(), before);
  // The log's box shows the same text.
  EXPECT_EQ(f.w.world.ui.MessageTexts().back(), f.w.Errors().back());
}

// Literal prefix that adjacent-string concatenation joins to each message below.
#define CP L"CommandProcessor::"
// Common ending of most count messages, with its "%d" for Expand. It must match the interpreter's
// text character for character, including the two blanks before "There".
#define TAIL L"  There were %d specifed."
// One case per command with a fixed argument count. The first two messages differ from the rest:
// ProcessConfigurationFile says "1 argument." in the singular, and both it and SetLogFile add a
// pointer to the command document after the count.
INSTANTIATE_TEST_SUITE_P(
    EveryFixedCommand, WordCountTest,
    testing::Values(
        CountCase{"ProcessConfigurationFile",
                  L"-ProcessConfigurationFile",
                  {L"a.cfg"},
                  CP L"ProcessConfigurationFile() - The %s command expects 1 argument.  There were "
                     L"%d specifed.  See the Falcora command document for more information."},
        CountCase{"SetLogFile",
                  L"-SetLogFile",
                  {L"/tmp/x.txt"},
                  CP L"SetLogFile() - The %s command expects 1 arguments.  There were %d "
                     L"specifed.  See the Falcora command document for more information."},
        CountCase{"Break", L"-Break", {}, CP L"Break() - The %s command expects 0 arguments." TAIL},
        CountCase{"ConnectToServer",
                  L"-ConnectToServer",
                  {L"host"},
                  CP L"ConnectToServer() - The %s command expects 1 arguments." TAIL},
        CountCase{"SetNumRows",
                  L"-SetNumRows",
                  {L"2"},
                  CP L"SetNumRows() - The %s command expects 1 arguments." TAIL},
        CountCase{"SetRowHeight",
                  L"-SetRowHeight",
                  {L"1", L"200"},
                  CP L"SetRowHeight() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetNumColumns",
                  L"-SetNumColumns",
                  {L"2"},
                  CP L"SetNumColumns() - The %s command expects 1 arguments." TAIL},
        CountCase{"SetColumnWidth",
                  L"-SetColumnWidth",
                  {L"1", L"200"},
                  CP L"SetColumnWidth() - The %s command expects 2 arguments." TAIL},
        CountCase{"AddPlot",
                  L"-AddPlot",
                  {L"Q", L"Peth", L"1", L"1"},
                  CP L"AddPlot() - The %s command expects 4 arguments." TAIL},
        CountCase{"SetDataSource1",
                  L"-SetDataSource1",
                  {L"P", L"SE1"},
                  CP L"SetDataSource1() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetDataSource2",
                  L"-SetDataSource2",
                  {L"P", L"SE1"},
                  CP L"SetDataSource2() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetTriggerSource",
                  L"-SetTriggerSource",
                  {L"P", L"Events"},
                  CP L"SetTriggerSource() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetTriggerCellNumber",
                  L"-SetTriggerCellNumber",
                  {L"P", L"3"},
                  CP L"SetTriggerCellNumber() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetTriggerUseEventString",
                  L"-SetTriggerUseEventString",
                  {L"P", L"true"},
                  CP L"SetTriggerUseEventString() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetTriggerEventString",
                  L"-SetTriggerEventString",
                  {L"P", L"go"},
                  CP L"SetTriggerEventString() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetTriggerUseTTLValue",
                  L"-SetTriggerUseTTLValue",
                  {L"P", L"true"},
                  CP L"SetTriggerUseTTLValue() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetTriggerTTLValue",
                  L"-SetTriggerTTLValue",
                  {L"P", L"5"},
                  CP L"SetTriggerTTLValue() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetClearPlotBeforeTrigger",
                  L"-SetClearPlotBeforeTrigger",
                  {L"P", L"true"},
                  CP L"SetClearPlotBeforeTrigger() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetNumBins",
                  L"-SetNumBins",
                  {L"P", L"20"},
                  CP L"SetNumBins() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetPreTriggerTime",
                  L"-SetPreTriggerTime",
                  {L"P", L"100"},
                  CP L"SetPreTriggerTime() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetPostTriggerTime",
                  L"-SetPostTriggerTime",
                  {L"P", L"100"},
                  CP L"SetPostTriggerTime() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetArtifactTime",
                  L"-SetArtifactTime",
                  {L"P", L"100"},
                  CP L"SetArtifactTime() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetBinTime",
                  L"-SetBinTime",
                  {L"P", L"100"},
                  CP L"SetBinTime() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetMaxTrials",
                  L"-SetMaxTrials",
                  {L"P", L"10"},
                  CP L"SetMaxTrials() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetVerticalZoom",
                  L"-SetVerticalZoom",
                  {L"P", L"0", L"10"},
                  CP L"SetVerticalZoom() - The %s command expects 3 arguments." TAIL},
        CountCase{"SetLogBinning",
                  L"-SetLogBinning",
                  {L"P", L"true"},
                  CP L"SetLogBinning() - The %s command expects 2 arguments." TAIL},
        CountCase{"SetAutoScaleYAxis",
                  L"-SetAutoScaleYAxis",
                  {L"P", L"true"},
                  CP L"SetAutoScaleYAxis() - The %s command expects 2 arguments." TAIL},
        CountCase{"CalculatePlotData",
                  L"-CalculatePlotData",
                  {L"P"},
                  CP L"CalculatePlotData() - The %s command expects 1 arguments." TAIL}),
    KorTest::CaseName());

// The cell-list commands count arguments differently: the plot name is required, and any number of
// cells may follow it.
TEST(CommandProcessor, CellListsNeedAPlotNameAndTakeAnyNumberOfCells) {
  // Each wide literal builds a std::wstring, so substr and + can be used on it below.
  for (const std::wstring word : {L"-SetDataSource1CellNumbers", L"-SetDataSource2CellNumbers"}) {
    SCOPED_TRACE(Korvantis::Text::WideToUtf8(word));
    ProbeFixture f;
    const std::wstring before = f.Snapshot();
    // The word alone has no plot name, so it is refused.
    EXPECT_EQ(f.w.Run(word), -1);
    // word.substr(1) drops the leading '-' to form the method name. For
    // "-SetDataSource2CellNumbers" the line is "CommandProcessor::SetDataSource2CellNumbers() -
    // The -SetDataSource2CellNumbers command expects at least 1 arguments.  There were 0
    // specifed.".
    EXPECT_EQ(f.w.Errors().back(),
              CP + word.substr(1) + L"() - The " + word +
                  L" command expects at least 1 arguments.  There were 0 specifed.");
    // The refused line changes nothing.
    EXPECT_EQ(f.Snapshot(), before);
    // A plot name with no cells is accepted and forwarded as an empty list.
    EXPECT_EQ(f.w.Run(word + L" P"), 0);
    // The cells must reach the plot in the order typed; a 0 is forwarded and not dropped.
    EXPECT_EQ(f.w.Run(word + L" P 1 4 7 12 0"), 0);
    // The probe records "<plot> <method> <arguments>".
    EXPECT_EQ(f.w.calls.back(), L"P " + word.substr(1) + L" 1 4 7 12 0");
    // The call before it is the empty list from the bare "P" line. Each accepted line makes
    // exactly one call.
    EXPECT_EQ(f.w.calls[f.w.calls.size() - 2], L"P " + word.substr(1));  // the empty list
  }
}
#undef CP
#undef TAIL

// The command table's size and a few fixed positions. Adding, removing or moving a command shows
// up here.
TEST(CommandProcessor, EveryCommandIsInTheTableInOrder) {
  const auto words = CommandProcessor::CommandWords();
  // Thirty-one words, which is more than the fixed-count list above, because the table also holds
  // commands such as the cell lists and -SetLogDebugMessages.
  ASSERT_EQ(words.size(), 31u);
  EXPECT_STREQ(words[0], L"-ProcessConfigurationFile");
  EXPECT_STREQ(words[4], L"-ConnectToServer");
  EXPECT_STREQ(words[9], L"-AddPlot");
  EXPECT_STREQ(words[19], L"-SetTriggerTTLValue");
  EXPECT_STREQ(words[30], L"-CalculatePlotData");
}

// ---- Lines that are not commands -------------------------------------------------------

TEST(CommandProcessor, EmptyBlankUnknownAndUnmatchedLines) {
  // A fresh world with no plot and no log activity, so an empty line's silence can be checked.
  CommandTestWorld w;
  // An empty line is refused, but it is the only case here that logs no error.
  EXPECT_EQ(w.Run(L""), -1);
  EXPECT_TRUE(w.Errors().empty());  // an empty line logs nothing

  // A line of blanks and a tab is refused as an unrecognised command with an empty word after the
  // colon.
  EXPECT_EQ(w.Run(L"   \t"), -1);
  EXPECT_EQ(w.Errors().back(),
            L"CommandProcessor::ProcessCommandString() - Invalid Command Line Syntax, "
            L"Unrecognized Command: ");
  // An unknown word is named in the message. Its arguments are not looked at.
  EXPECT_EQ(w.Run(L"-NoSuchCommand 1 2"), -1);
  EXPECT_EQ(w.Errors().back(),
            L"CommandProcessor::ProcessCommandString() - Invalid Command Line Syntax, "
            L"Unrecognized Command: -NoSuchCommand");
  // The opening quote never closes. The message quotes the text after that quote, "P 1 1".
  EXPECT_EQ(w.Run(L"-AddPlot \"P 1 1"), -1);
  EXPECT_EQ(w.Errors().back(),
            L"CommandProcessor::ParseCommandString() - Error Processing command string, unable "
            L"to find matching double quotes. command string: P 1 1");
  // Parsing stopped at the unmatched quote, so only the command word was split off.
  EXPECT_EQ(w.commands.GetArguments(), std::vector<std::wstring>{L"-AddPlot"});
  // Nothing was created, because the line never reached AddPlot.
  EXPECT_EQ(w.container.GetNumPlots(), 0);
}

// Commands accepted only so that scripts keep running; they touch nothing.
TEST(CommandProcessor, NoOpCommandsSucceedAndLeaveTheReplyEmpty) {
  ProbeFixture f;
  const std::wstring before = f.Snapshot();
  // Preset to a non-empty value, so the check below shows that ProcessCommandString clears the
  // reply.
  std::wstring reply = L"stale";
  // Called directly rather than through Run, so that the reply out-parameter can be seen.
  EXPECT_EQ(f.w.commands.ProcessCommandString(L"-SetLogDebugMessages", reply), 0);
  EXPECT_EQ(reply, L"");
  // Upper case and four stray arguments are still accepted, so this word takes any count.
  EXPECT_EQ(f.w.Run(L"-SETLOGDEBUGMESSAGES true 1 2 3"), 0);
  // -Break in lower case, with no arguments.
  EXPECT_EQ(f.w.Run(L"-break"), 0);
  // Neither command changed the plots, the calls, the filters or the log path.
  EXPECT_EQ(f.Snapshot(), before);
}

// ---- Arguments reaching the plot --------------------------------------------------------

struct ForwardCase {
  // The case name used in the instantiation.
  std::string name;
  // The command line as typed.
  std::wstring line;
  // The probe's record for the call, "<plot> <method> <converted arguments>".
  std::wstring call;  // what the probe plot was asked
};

// Parameterized over ForwardCase, each with its own ProbeFixture.
class ForwardTest : public testing::TestWithParam<ForwardCase> {};

// The last recorded call is the line's own, because a successful line makes exactly one call.
TEST_P(ForwardTest, ArgumentsAreConvertedAndForwarded) {
  ProbeFixture f;
  EXPECT_EQ(f.w.Run(GetParam().line), 0);
  EXPECT_EQ(f.w.calls.back(), GetParam().call);
}

// How arguments reach the plot. Quotes group blanks and '#' into one word. The plot name matches
// in any case and is forwarded as stored ("p" reaches "P"). Numbers lose their '+' sign, leading
// zeros and blanks inside quotes. Int arguments span the full 32-bit range and times the full
// 64-bit range. Boolean keywords in any case arrive as "true" or "false".
INSTANTIATE_TEST_SUITE_P(
    Cases, ForwardTest,
    testing::Values(
        ForwardCase{"Text", L"-SetDataSource1 P SE1", L"P SetDataSource1 SE1"},
        ForwardCase{"QuotedTextWithBlanks", L"-SetDataSource2 \"P\" \"/data/a b#1.qse\"",
                    L"P SetDataSource2 /data/a b#1.qse"},
        ForwardCase{"TriggerSource", L"-SetTriggerSource P Events", L"P SetTriggerSource Events"},
        ForwardCase{"NameInAnotherCase", L"-setnumbins p 12", L"P SetNumBins 12"},
        ForwardCase{"Signed", L"-SetMaxTrials P -7", L"P SetMaxTrials -7"},
        ForwardCase{"PlusSign", L"-SetMaxTrials P +7", L"P SetMaxTrials 7"},
        ForwardCase{"LeadingZeros", L"-SetNumBins P 0012", L"P SetNumBins 12"},
        ForwardCase{"BlanksInsideTheQuotes", L"-SetNumBins P \" 12 \"", L"P SetNumBins 12"},
        ForwardCase{"Zoom", L"-SetVerticalZoom P -10 20", L"P SetVerticalZoom -10 20"},
        ForwardCase{"Cells", L"-SetDataSource1CellNumbers P 1 +4 07",
                    L"P SetDataSource1CellNumbers 1 4 7"},
        ForwardCase{"LargestInt", L"-SetNumBins P 2147483647", L"P SetNumBins 2147483647"},
        ForwardCase{"SmallestInt", L"-SetNumBins P -2147483648", L"P SetNumBins -2147483648"},
        ForwardCase{"ManyLeadingZeros", L"-SetMaxTrials P -000000000000000000000000000012",
                    L"P SetMaxTrials -12"},
        ForwardCase{"TimeIs64Bits", L"-SetPreTriggerTime P 5000000000",
                    L"P SetPreTriggerTime 5000000000"},
        ForwardCase{"NegativeTime", L"-SetPostTriggerTime P -20", L"P SetPostTriggerTime -20"},
        ForwardCase{"LargestTime", L"-SetArtifactTime P 9223372036854775807",
                    L"P SetArtifactTime 9223372036854775807"},
        ForwardCase{"SmallestTime", L"-SetBinTime P -9223372036854775808",
                    L"P SetBinTime -9223372036854775808"},
        ForwardCase{"BoolUpper", L"-SetLogBinning P TRUE", L"P SetLogBinning true"},
        ForwardCase{"BoolMixed", L"-SetAutoScaleYAxis P fAlSe", L"P SetAutoScaleYAxis false"},
        ForwardCase{"BoolQuoted", L"-SetClearPlotBeforeTrigger P \"True\"",
                    L"P SetClearPlotBeforeTrigger true"}),
    KorTest::CaseName());

// ---- Numbers ----------------------------------------------------------------------------

struct NumberCase {
  // The case name used in the instantiation.
  std::string name;
  // A line that must be refused.
  std::wstring line;
  // The expected error text without its "CommandProcessor::" prefix, which
  // ExpectRefusedNamingTheWord adds.
  std::wstring message;  // after "CommandProcessor::"
};

// The line is refused with the command's message, in the log and its box, and changes nothing.
void ExpectRefusedNamingTheWord(const NumberCase& c) {
  // Each call builds a new world, so the cases cannot affect each other.
  ProbeFixture f;
  const std::wstring before = f.Snapshot();
  const std::size_t errors = f.w.Errors().size();
  // Any refusal answers -1, whatever the cause.
  EXPECT_EQ(f.w.Run(c.line), -1);
  // Exactly one error line for the refused line.
  ASSERT_EQ(f.w.Errors().size(), errors + 1);
  // The whole message must match, including the argument's number, its role in parentheses and the
  // word as typed.
  EXPECT_EQ(f.w.Errors().back(), L"CommandProcessor::" + c.message);
  // Checked first, because back() on an empty vector would be undefined.
  ASSERT_FALSE(f.w.world.ui.MessageTexts().empty());
  // The message box shows the same text as the log line.
  EXPECT_EQ(f.w.world.ui.MessageTexts().back(), f.w.Errors().back());
  // A refused number leaves everything as it was.
  EXPECT_EQ(f.Snapshot(), before);
}

// Words that are not whole decimal numbers, checked through ExpectRefusedNamingTheWord.
class NotANumberTest : public testing::TestWithParam<NumberCase> {};

// A word that is not a whole decimal number is refused with the command's message naming the
// argument and the word, in the log and its box; the line changes nothing. Once such words ran
// as their leading digits or as 0 without a word: "long" a pre-trigger time of 0, "1e5" 1 µs,
// "0.5" 0, a zoom "low high" 0 0, a row "two" row 0, refused as "Row: 0".
TEST_P(NotANumberTest, IsRefusedNamingTheWord) { ExpectRefusedNamingTheWord(GetParam()); }

// Whole numbers outside the range of the command's argument type.
class OutOfRangeTest : public testing::TestWithParam<NumberCase> {};

// A whole number that the type the command takes does not hold is refused as a word that is
// no number is, with the range: once it was clamped to the type, so a height of 99999999999
// was taken silently as 2147483647, a count of -99999999999 columns as nothing to do, and a
// plot or the container refused a number that nobody had typed ("the row number(2147483647)").
TEST_P(OutOfRangeTest, IsRefusedNamingTheWordAndTheRange) {
  // The same check as the not-a-number cases; only the middle of the message differs.
  ExpectRefusedNamingTheWord(GetParam());
}

// The middle of the not-a-number message. Arguments are counted from 1 with the plot name
// included, so a plot command's value is argument 2. For example: "SetBinTime() - Error, invalid
// argument. Argument 2 (value) must be a whole decimal number.  Argument 2: 1e5".
#define NOT_A_NUMBER L" must be a whole decimal number.  Argument "
// Covers every numeric argument of every command, and each way a word can fail to be a number:
// letters, an exponent, decimals, hex, an empty word, a lone sign, two signs, and a blank after
// the sign.
INSTANTIATE_TEST_SUITE_P(
    EveryNumberArgument, NotANumberTest,
    testing::Values(
        NumberCase{"TimeWord", L"-SetPreTriggerTime \"P\" long",
                   L"SetPreTriggerTime() - Error, invalid argument. Argument 2 "
                   L"(value)" NOT_A_NUMBER L"2: long"},
        NumberCase{
            "TimeWithExponent", L"-SetBinTime P 1e5",
            L"SetBinTime() - Error, invalid argument. Argument 2 (value)" NOT_A_NUMBER L"2: 1e5"},
        NumberCase{"TimeWithDecimals", L"-SetPostTriggerTime P 0.5",
                   L"SetPostTriggerTime() - Error, invalid argument. Argument 2 "
                   L"(value)" NOT_A_NUMBER L"2: 0.5"},
        NumberCase{
            "TrailingLetters", L"-SetNumBins P 12abc",
            L"SetNumBins() - Error, invalid argument. Argument 2 (value)" NOT_A_NUMBER L"2: 12abc"},
        NumberCase{
            "Empty", L"-SetMaxTrials P \"\"",
            L"SetMaxTrials() - Error, invalid argument. Argument 2 (value)" NOT_A_NUMBER L"2: "},
        NumberCase{"SignAlone", L"-SetArtifactTime P -",
                   L"SetArtifactTime() - Error, invalid argument. Argument 2 "
                   L"(value)" NOT_A_NUMBER L"2: -"},
        NumberCase{"TwoSigns", L"-SetArtifactTime P +-5",
                   L"SetArtifactTime() - Error, invalid argument. Argument 2 "
                   L"(value)" NOT_A_NUMBER L"2: +-5"},
        NumberCase{"BlankAfterTheSign", L"-SetArtifactTime P \"- 5\"",
                   L"SetArtifactTime() - Error, invalid argument. Argument 2 "
                   L"(value)" NOT_A_NUMBER L"2: - 5"},
        NumberCase{"TriggerCell", L"-SetTriggerCellNumber P one",
                   L"SetTriggerCellNumber() - Error, invalid argument. Argument 2 "
                   L"(value)" NOT_A_NUMBER L"2: one"},
        NumberCase{"TtlValue", L"-SetTriggerTTLValue P 0x10",
                   L"SetTriggerTTLValue() - Error, invalid argument. Argument 2 "
                   L"(value)" NOT_A_NUMBER L"2: 0x10"},
        NumberCase{"ZoomLow", L"-SetVerticalZoom P low 20",
                   L"SetVerticalZoom() - Error, invalid argument. Argument 2 "
                   L"(low)" NOT_A_NUMBER L"2: low"},
        NumberCase{"ZoomHigh", L"-SetVerticalZoom P -10 20x",
                   L"SetVerticalZoom() - Error, invalid argument. Argument 3 "
                   L"(high)" NOT_A_NUMBER L"3: 20x"},
        NumberCase{"Cell", L"-SetDataSource1CellNumbers P one",
                   L"SetDataSource1CellNumbers() - Error, invalid argument. Argument 2 (cell "
                   L"number)" NOT_A_NUMBER L"2: one"},
        NumberCase{"ThirdCell", L"-SetDataSource2CellNumbers P 1 2 3.5",
                   L"SetDataSource2CellNumbers() - Error, invalid argument. Argument 4 (cell "
                   L"number)" NOT_A_NUMBER L"4: 3.5"},
        NumberCase{
            "Rows", L"-SetNumRows three",
            L"SetNumRows() - Error, invalid argument. Argument 1 (count)" NOT_A_NUMBER L"1: three"},
        NumberCase{"Columns", L"-SetNumColumns 2.0",
                   L"SetNumColumns() - Error, invalid argument. Argument 1 "
                   L"(count)" NOT_A_NUMBER L"1: 2.0"},
        NumberCase{
            "RowOfAHeight", L"-SetRowHeight first 200",
            L"SetRowHeight() - Error, invalid argument. Argument 1 (row)" NOT_A_NUMBER L"1: first"},
        NumberCase{"Height", L"-SetRowHeight 1 tall",
                   L"SetRowHeight() - Error, invalid argument. Argument 2 "
                   L"(height)" NOT_A_NUMBER L"2: tall"},
        NumberCase{"ColumnOfAWidth", L"-SetColumnWidth x 200",
                   L"SetColumnWidth() - Error, invalid argument. Argument 1 "
                   L"(column)" NOT_A_NUMBER L"1: x"},
        NumberCase{"Width", L"-SetColumnWidth 1 200px",
                   L"SetColumnWidth() - Error, invalid argument. Argument 2 "
                   L"(width)" NOT_A_NUMBER L"2: 200px"},
        NumberCase{"PlotRow", L"-AddPlot \"Q\" Peth \"two\" 1",
                   L"AddPlot() - Error, invalid argument. Argument 3 (row)" NOT_A_NUMBER L"3: two"},
        NumberCase{
            "PlotColumn", L"-AddPlot Q Peth 1 1st",
            L"AddPlot() - Error, invalid argument. Argument 4 (column)" NOT_A_NUMBER L"4: 1st"}),
    KorTest::CaseName());
#undef NOT_A_NUMBER

// Range messages. Int arguments name the 32-bit bounds and time arguments the 64-bit bounds.
// Values such as 4294967297 (2^32 + 1) and 4294967296 (2^32) are ones a 32-bit truncation would
// read as 1 and 0, so they must be refused and not wrap.
#define INT_RANGE L" must be in the range (-2147483648..2147483647).  Argument "
// The bounds of the signed 64-bit times.
#define TIME_RANGE L" must be in the range (-9223372036854775808..9223372036854775807).  Argument "
// In the BinTime case the quoted word keeps its blanks in the message, so "Argument 2:" is
// followed by the blank of the message and then the word's own leading blank. The TTL value has
// its own range, -32768..65535, which holds both the signed and the unsigned 16-bit forms.
INSTANTIATE_TEST_SUITE_P(
    EveryNumberArgument, OutOfRangeTest,
    testing::Values(
        NumberCase{"Rows", L"-SetNumRows 2147483648",
                   L"SetNumRows() - Error, invalid argument. Argument 1 "
                   L"(count)" INT_RANGE L"1: 2147483648"},
        NumberCase{"Columns", L"-SetNumColumns -99999999999",
                   L"SetNumColumns() - Error, invalid argument. Argument 1 "
                   L"(count)" INT_RANGE L"1: -99999999999"},
        NumberCase{"RowOfAHeight", L"-SetRowHeight 4294967297 200",
                   L"SetRowHeight() - Error, invalid argument. Argument 1 "
                   L"(row)" INT_RANGE L"1: 4294967297"},
        NumberCase{"Height", L"-SetRowHeight 1 99999999999",
                   L"SetRowHeight() - Error, invalid argument. Argument 2 "
                   L"(height)" INT_RANGE L"2: 99999999999"},
        NumberCase{"ColumnOfAWidth", L"-SetColumnWidth -2147483649 200",
                   L"SetColumnWidth() - Error, invalid argument. Argument 1 "
                   L"(column)" INT_RANGE L"1: -2147483649"},
        NumberCase{"Width", L"-SetColumnWidth 1 2147483648",
                   L"SetColumnWidth() - Error, invalid argument. Argument 2 "
                   L"(width)" INT_RANGE L"2: 2147483648"},
        NumberCase{
            "PlotRow", L"-AddPlot Q Peth 4294967297 1",
            L"AddPlot() - Error, invalid argument. Argument 3 (row)" INT_RANGE L"3: 4294967297"},
        NumberCase{"PlotColumn", L"-AddPlot Q Peth 1 -4294967295",
                   L"AddPlot() - Error, invalid argument. Argument 4 "
                   L"(column)" INT_RANGE L"4: -4294967295"},
        NumberCase{"TriggerCell", L"-SetTriggerCellNumber P 4294967296",
                   L"SetTriggerCellNumber() - Error, invalid argument. Argument 2 "
                   L"(value)" INT_RANGE L"2: 4294967296"},
        NumberCase{"Bins", L"-SetNumBins P 99999999999",
                   L"SetNumBins() - Error, invalid argument. Argument 2 "
                   L"(value)" INT_RANGE L"2: 99999999999"},
        NumberCase{"Trials", L"-SetMaxTrials P -99999999999",
                   L"SetMaxTrials() - Error, invalid argument. Argument 2 "
                   L"(value)" INT_RANGE L"2: -99999999999"},
        NumberCase{"ZoomLow", L"-SetVerticalZoom P -2147483649 0",
                   L"SetVerticalZoom() - Error, invalid argument. Argument 2 "
                   L"(low)" INT_RANGE L"2: -2147483649"},
        NumberCase{"ZoomHigh", L"-SetVerticalZoom P 0 2147483648",
                   L"SetVerticalZoom() - Error, invalid argument. Argument 3 "
                   L"(high)" INT_RANGE L"3: 2147483648"},
        NumberCase{"SecondCell", L"-SetDataSource1CellNumbers P 1 2147483648",
                   L"SetDataSource1CellNumbers() - Error, invalid argument. Argument 3 (cell "
                   L"number)" INT_RANGE L"3: 2147483648"},
        NumberCase{"Cell", L"-SetDataSource2CellNumbers P -2147483649",
                   L"SetDataSource2CellNumbers() - Error, invalid argument. Argument 2 (cell "
                   L"number)" INT_RANGE L"2: -2147483649"},
        NumberCase{"PreTime", L"-SetPreTriggerTime P 9223372036854775808",
                   L"SetPreTriggerTime() - Error, invalid argument. Argument 2 "
                   L"(value)" TIME_RANGE L"2: 9223372036854775808"},
        NumberCase{"PostTime", L"-SetPostTriggerTime P -9223372036854775809",
                   L"SetPostTriggerTime() - Error, invalid argument. Argument 2 "
                   L"(value)" TIME_RANGE L"2: -9223372036854775809"},
        NumberCase{"ArtifactTime", L"-SetArtifactTime P 99999999999999999999",
                   L"SetArtifactTime() - Error, invalid argument. Argument 2 "
                   L"(value)" TIME_RANGE L"2: 99999999999999999999"},
        NumberCase{"BinTime", L"-SetBinTime P \" -184467440737095516160 \"",
                   L"SetBinTime() - Error, invalid argument. Argument 2 "
                   L"(value)" TIME_RANGE L"2:  -184467440737095516160 "},
        NumberCase{"TtlValue", L"-SetTriggerTTLValue P 65536",
                   L"SetTriggerTTLValue() - Error, invalid argument. Argument 2 (value) must be "
                   L"in the range (-32768..65535).  Argument 2: 65536"},
        NumberCase{"NegativeTtlValue", L"-SetTriggerTTLValue P -99999999999999999999999",
                   L"SetTriggerTTLValue() - Error, invalid argument. Argument 2 (value) must be "
                   L"in the range (-32768..65535).  Argument 2: -99999999999999999999999"}),
    KorTest::CaseName());
#undef INT_RANGE
#undef TIME_RANGE

// One ReadNumberWord call and the result it must give.
struct ReadCase {
  std::string name;
  std::wstring word;
  // The inclusive range the word is judged against.
  int64_t min;
  int64_t max;
  // The expected outcome: Read, OutOfRange or NotANumber.
  NumberWord read;
  // The expected value for Read. The other outcomes must leave the output as it was, so this field
  // is ignored for them.
  int64_t value;  // when read
};

// Checks the number reader on its own, apart from any command.
class ReadNumberWordTest : public testing::TestWithParam<ReadCase> {};

// Whole decimal numbers only, read exactly however many digits they have and judged against
// the range asked for; the value is written only for a number in it.
TEST_P(ReadNumberWordTest, ReadsWholeDecimalNumbersInTheRange) {
  const ReadCase& c = GetParam();
  // A sentinel. It must survive every outcome other than Read, which shows that a failed read
  // writes nothing.
  int64_t value = 4242;
  // The outcome is compared first, then the value.
  EXPECT_EQ(ReadNumberWord(c.word, c.min, c.max, value), c.read);
  // For NotANumber and OutOfRange the sentinel 4242 must still be there.
  EXPECT_EQ(value, c.read == NumberWord::Read ? c.value : 4242);
}

// The 64-bit bounds the time arguments use.
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
// The int bounds, widened to int64_t to match ReadNumberWord's range parameters.
constexpr int64_t kMinInt = std::numeric_limits<int>::min();
constexpr int64_t kMaxInt = std::numeric_limits<int>::max();
// Blanks around the word and leading zeros are allowed ("  -0012 " reads -12), as are any number
// of digits (thirty zeros read 0). The whole word is judged as a number before its range: 23
// digits give OutOfRange, but the same digits followed by "x" give NotANumber. Only ASCII digits
// count, so an Arabic-Indic digit is refused.
INSTANTIATE_TEST_SUITE_P(
    Words, ReadNumberWordTest,
    testing::Values(
        ReadCase{"Plain", L"42", kMin64, kMax64, NumberWord::Read, 42},
        ReadCase{"BlanksAndLeadingZeros", L"  -0012 ", kMin64, kMax64, NumberWord::Read, -12},
        ReadCase{"PlusSign", L"+7", kMin64, kMax64, NumberWord::Read, 7},
        ReadCase{"MinusZero", L"-0", 0, 0, NumberWord::Read, 0},
        ReadCase{"ThirtyZeros", L"000000000000000000000000000000", 0, 0, NumberWord::Read, 0},
        ReadCase{"Largest64", L"9223372036854775807", kMin64, kMax64, NumberWord::Read, kMax64},
        ReadCase{"Smallest64", L"-9223372036854775808", kMin64, kMax64, NumberWord::Read, kMin64},
        ReadCase{"Beyond64", L"9223372036854775808", kMin64, kMax64, NumberWord::OutOfRange, 0},
        ReadCase{"Below64", L"-9223372036854775809", kMin64, kMax64, NumberWord::OutOfRange, 0},
        ReadCase{"BeyondUnsigned64", L"18446744073709551616", kMin64, kMax64,
                 NumberWord::OutOfRange, 0},
        ReadCase{"TwentyThreeDigits", L"-99999999999999999999999", kMin64, kMax64,
                 NumberWord::OutOfRange, 0},
        ReadCase{"LargestInt", L"2147483647", kMinInt, kMaxInt, NumberWord::Read, kMaxInt},
        ReadCase{"SmallestInt", L"-2147483648", kMinInt, kMaxInt, NumberWord::Read, kMinInt},
        ReadCase{"BeyondInt", L"2147483648", kMinInt, kMaxInt, NumberWord::OutOfRange, 0},
        ReadCase{"BelowInt", L"-2147483649", kMinInt, kMaxInt, NumberWord::OutOfRange, 0},
        ReadCase{"WrapsToZeroIn32Bits", L"4294967296", kMinInt, kMaxInt, NumberWord::OutOfRange, 0},
        ReadCase{"LongWithTrailingText", L"99999999999999999999999x", kMin64, kMax64,
                 NumberWord::NotANumber, 0},
        ReadCase{"Empty", L"", kMin64, kMax64, NumberWord::NotANumber, 0},
        ReadCase{"Blank", L" ", kMin64, kMax64, NumberWord::NotANumber, 0},
        ReadCase{"Minus", L"-", kMin64, kMax64, NumberWord::NotANumber, 0},
        ReadCase{"Plus", L"+", kMin64, kMax64, NumberWord::NotANumber, 0},
        ReadCase{"BlankAfterSign", L"- 5", kMin64, kMax64, NumberWord::NotANumber, 0},
        ReadCase{"TwoSigns", L"+-5", kMin64, kMax64, NumberWord::NotANumber, 0},
        ReadCase{"TrailingLetters", L"12abc", kMin64, kMax64, NumberWord::NotANumber, 0},
        ReadCase{"Exponent", L"1e5", kMin64, kMax64, NumberWord::NotANumber, 0},
        ReadCase{"Decimals", L"0.5", kMin64, kMax64, NumberWord::NotANumber, 0},
        ReadCase{"Hexadecimal", L"0x10", kMin64, kMax64, NumberWord::NotANumber, 0},
        ReadCase{"TwoNumbers", L"1 2", kMin64, kMax64, NumberWord::NotANumber, 0},
        ReadCase{"ArabicIndicDigit", L"\u0663", kMin64, kMax64, NumberWord::NotANumber, 0},
        ReadCase{"Word", L"long", kMin64, kMax64, NumberWord::NotANumber, 0}),
    KorTest::CaseName());

// The five trigger filters set by commands, then read back through the container.
TEST(CommandProcessor, TriggerFilterCommandsReachThePlot) {
  ProbeFixture f;
  EXPECT_EQ(f.w.Run(L"-SetTriggerCellNumber P 5"), 0);
  EXPECT_EQ(f.w.Run(L"-SetTriggerUseEventString P True"), 0);
  // The quotes keep the blanks, '#' and "//" as part of the event text.
  EXPECT_EQ(f.w.Run(L"-SetTriggerEventString P \"Stim # 2 // on\""), 0);
  EXPECT_EQ(f.w.Run(L"-SetTriggerUseTTLValue P true"), 0);
  // 65535 is the top of the unsigned 16-bit range and is stored as is.
  EXPECT_EQ(f.w.Run(L"-SetTriggerTTLValue P 65535"), 0);
  // Each output starts at a value different from the one expected, so a getter that writes nothing
  // fails the checks.
  int cell = 0;
  bool useEvent = false;
  bool useTtl = false;
  std::wstring text;
  uint16_t ttl = 0;
  f.w.container.GetTriggerCellNumber(L"P", cell);
  f.w.container.GetTriggerUseEventString(L"P", useEvent);
  f.w.container.GetTriggerEventString(L"P", text);
  f.w.container.GetTriggerUseTTLValue(L"P", useTtl);
  f.w.container.GetTriggerTTLValue(L"P", ttl);
  // The values stored are the converted arguments: "True" became true and the text lost its
  // quotes.
  EXPECT_EQ(cell, 5);
  EXPECT_TRUE(useEvent);
  EXPECT_EQ(text, L"Stim # 2 // on");
  EXPECT_TRUE(useTtl);
  EXPECT_EQ(ttl, 65535);
}

// A refusal by the container or the plot comes back as -1 with that callee's own message.
TEST(CommandProcessor, ACalleeFailureIsPassedThrough) {
  ProbeFixture f;
  // No plot "Nobody" exists. The argument conversion succeeds and the container refuses.
  EXPECT_EQ(f.w.Run(L"-SetNumBins Nobody 5"), -1);
  // The message comes from PlotContainer and not from CommandProcessor.
  EXPECT_EQ(f.w.Errors().back(),
            L"PlotContainer::SetNumBins() - Error, invalid parameter, the plot name(Nobody) was "
            L"not found in our list.");
  // 33 is a valid int, so the refusal comes from the plot's own check.
  EXPECT_EQ(f.w.Run(L"-SetTriggerCellNumber P 33"), -1);  // the plot's own range
}

// ---- Booleans, kinds, refusals ---------------------------------------------------------

TEST(CommandProcessor, BooleanWordsOtherThanTrueOrFalseAreRefused) {
  // Every command that takes a boolean.
  const std::vector<std::wstring> commands{L"SetTriggerUseEventString", L"SetTriggerUseTTLValue",
                                           L"SetClearPlotBeforeTrigger", L"SetLogBinning",
                                           L"SetAutoScaleYAxis"};
  for (const std::wstring& command : commands) {
    // Near misses of "true": a synonym, a digit, a prefix, a longer word, and a quoted empty word.
    for (const std::wstring word : {L"yes", L"1", L"tru", L"truex", L"\"\""}) {
      // A new world per word, so one refusal cannot affect the next.
      ProbeFixture f;
      SCOPED_TRACE(Korvantis::Text::WideToUtf8(command + L" " + word));
      const std::wstring before = f.Snapshot();
      // The line is "-<command> P <word>", for example "-SetLogBinning P tru".
      EXPECT_EQ(f.w.Run(L"-" + command + L" P " + word), -1);
      // The quoted empty word reaches the message as an empty argument, without its quotes.
      const std::wstring shown = std::wstring(word) == L"\"\"" ? L"" : word;
      // Only "true" and "false" are offered, named with the argument number and the word.
      EXPECT_EQ(f.w.Errors().back(),
                L"CommandProcessor::" + command +
                    L"() - Error, invalid argument. Argument 2 (value) must be equal to one of "
                    L"the following (true,false).  Argument 2: " +
                    shown);
      // A refused boolean leaves everything as it was.
      EXPECT_EQ(f.Snapshot(), before);
    }
  }
}

// Each kind keyword matches in any ASCII case, and its index in this list is the kind number
// GetPlotType gives.
TEST(CommandProcessor, KindKeywordsInAnyCase) {
  // The kind keywords in the order of their kind numbers, 0 to 13.
  const std::vector<std::wstring> keywords{
      L"Peth",           L"Isi",           L"Xcr",     L"Raster",  L"Fft",        L"CscAverage",
      L"CscOverlay",     L"PethFile",      L"IsiFile", L"XcrFile", L"RasterFile", L"FftFile",
      L"CscAverageFile", L"CscOverlayFile"};
  // A world without the probe plot, so each plot here is one of the fourteen added below.
  CommandTestWorld w;
  // Fourteen rows give each kind its own cell, row type + 1, column 1.
  ASSERT_EQ(w.Run(L"-SetNumRows 14"), 0);
  for (int type = 0; type < 14; ++type) {
    std::wstring word = keywords[static_cast<std::size_t>(type)];
    // Even kinds use the folded keyword, odd kinds use it as written.
    word = type % 2 == 0 ? Korvantis::Text::FoldAscii(word) : word;
    for (wchar_t& c : word) {
      // Kinds 0, 3, 6, 9 and 12 then have their lower-case ASCII letters raised. So "Peth" is
      // folded and then upper-cased, while "Isi" (kind 1) stays as written.
      if (type % 3 == 0 && c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    // -1 is not a valid kind, so a lookup that writes nothing is caught.
    int found = -1;
    // The lookup on its own, before the same word is used in a command.
    EXPECT_EQ(w.commands.GetPlotType(word, found), 0);
    EXPECT_EQ(found, type);
    // Cleared so that front() below is this plot's creation call.
    w.calls.clear();
    // The command word is in lower case too, and the plot name is "K" plus the kind number.
    EXPECT_EQ(w.Run(L"-addplot K" + std::to_wstring(type) + L" " + word + L" " +
                    std::to_wstring(type + 1) + L" 1"),
              0);
    // The probe records a creation as "create <kind number>".
    EXPECT_EQ(w.calls.front(), L"create " + std::to_wstring(type));
  }
  // "Pet" is a prefix of "Peth" and does not match.
  EXPECT_EQ(w.Run(L"-AddPlot X Pet 1 2"), -1);
  // The message names the unrecognised word.
  EXPECT_EQ(w.Errors().back(),
            L"CommandProcessor::GetPlotType() - Error, Invalid Syntax, Histogram type to be "
            L"created was unrecognizable.  Type: Pet");
  // A keyword with extra text after it does not match either.
  EXPECT_EQ(w.Run(L"-AddPlot X PethFile2 1 2"), -1);
  // The two refused lines added no plot.
  EXPECT_EQ(w.container.GetNumPlots(), 14);
}

// A plot name or text value holding '"' is refused.
TEST(CommandProcessor, ValuesHoldingADoubleQuoteAreRefused) {
  struct Case {
    std::wstring line;
    std::wstring message;
  };
  // The first two cases and the last check the full message. The cases with an empty message check
  // only the -1 and that nothing changed.
  const std::vector<Case> cases{
      {L"-AddPlot a\"b Peth 1 2",
       L"CommandProcessor::AddPlot() - Error, invalid argument. Argument 1 (plot name) must not "
       L"contain a double quote, which no configuration file can hold.  Argument 1: a\"b"},
      {L"-SetDataSource1 P x\"y",
       L"CommandProcessor::SetDataSource1() - Error, invalid argument. Argument 2 (value) must "
       L"not contain a double quote, which no configuration file can hold.  Argument 2: x\"y"},
      {L"-SetDataSource2 P x\"", L""},
      {L"-SetTriggerSource P a\"b", L""},
      {L"-SetTriggerEventString P say\"hi\"",
       L"CommandProcessor::SetTriggerEventString() - Error, invalid argument. Argument 2 (value) "
       L"must not contain a double quote, which no configuration file can hold.  Argument 2: "
       L"say\"hi\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Korvantis::Text::WideToUtf8(c.line));
    ProbeFixture f;
    const std::wstring before = f.Snapshot();
    // The line is refused whether the quote is in the middle of a word or at its end.
    EXPECT_EQ(f.w.Run(c.line), -1);
    // An empty message means only the refusal and the snapshot are checked.
    if (!c.message.empty()) {
      EXPECT_EQ(f.w.Errors().back(), c.message);
    }
    // A refused value leaves everything as it was.
    EXPECT_EQ(f.Snapshot(), before);
  }
}

// A name, value or server longer than a setup line holds for it is refused, and so is a list
// of cells that long as the setup writes it ("<n> " each): whatever a command takes, the setup
// written at close reads back. Up to the bound, each is taken.
TEST(CommandProcessor, ValuesTooLongForASetupLineAreRefused) {
  // The message tail below spells out 65537 and 65536, so this test assumes kMaxScriptWordLength
  // is 65536.
  constexpr std::size_t kBound = kMaxScriptWordLength;
  // The cells as the line gives them, " 1" each. The setup writes each cell as "<n> ", so count
  // cells take 2 * count characters there.
  const auto cells = [](std::size_t count) {
    std::wstring words;
    for (std::size_t i = 0; i < count; ++i) words += L" 1";
    return words;
  };
  // Ends every refusal for a single word of kBound + 1 characters.
  const std::wstring tail =
      L" is 65537 characters long, more than the 65536 a line of a "
      L"configuration file holds for it.";
  // The line, the answer expected, and for a refusal the message expected.
  struct Case {
    std::wstring line;
    int result;
    std::wstring message;
  };
  // The first five lines are one character or one cell over the bound and must be refused. The
  // last three are exactly at it and must be accepted.
  const std::vector<Case> cases{
      {L"-AddPlot " + std::wstring(kBound + 1, L'n') + L" Peth 1 1", -1,
       L"CommandProcessor::AddPlot() - Error, invalid argument. Argument 1 (plot name)" + tail},
      {L"-SetDataSource1 P " + std::wstring(kBound + 1, L's'), -1,
       L"CommandProcessor::SetDataSource1() - Error, invalid argument. Argument 2 (value)" + tail},
      {L"-SetTriggerEventString P \"" + std::wstring(kBound + 1, L' ') + L"\"", -1,
       L"CommandProcessor::SetTriggerEventString() - Error, invalid argument. Argument 2 (value)" +
           tail},
      {L"-ConnectToServer " + std::wstring(kBound + 1, L'h'), -1,
       L"CommandProcessor::ConnectToServer() - Error, invalid argument. Argument 1 (server)" +
           tail},
      {L"-SetDataSource1CellNumbers P" + cells(kBound / 2 + 1), -1,
       L"CommandProcessor::SetDataSource1CellNumbers() - Error, invalid argument. The list of "
       L"cell numbers is 65538 characters long, more than the 65536 a line of a configuration "
       L"file holds for it."},
      {L"-SetDataSource1 P " + std::wstring(kBound, L's'), 0, L""},
      {L"-SetTriggerEventString P " + std::wstring(kBound, L'e'), 0, L""},
      {L"-SetDataSource2CellNumbers P" + cells(kBound / 2), 0, L""}};
  // Each case gets a new world.
  for (const Case& c : cases) {
    // Only the first 40 characters go into the trace, so a failure does not print a 64K line.
    SCOPED_TRACE(Korvantis::Text::WideToUtf8(c.line.substr(0, 40)));
    ProbeFixture f;
    const std::wstring before = f.Snapshot();
    // Only refusals are checked further. An accepted line only has to answer 0.
    EXPECT_EQ(f.w.Run(c.line), c.result);
    if (c.result != 0) {
      ASSERT_FALSE(f.w.Errors().empty());
      EXPECT_EQ(f.w.Errors().back(), c.message);
      // A refused line changes nothing.
      EXPECT_EQ(f.Snapshot(), before);
      // A refused -ConnectToServer does not record a server in the setup.
      EXPECT_EQ(f.w.setupServer.name, L"");
    }
  }
}

// The TTL value is accepted from -32768 to 65535 and stored in 16 bits. Negative words are stored
// in their two's complement form, so -1 becomes 65535 and -32768 becomes 32768.
TEST(CommandProcessor, TtlValuesOutsideSixteenBitsAreRefused) {
  struct Case {
    std::wstring word;
    int result;
    // The value read back after the line. 7 means the earlier value was kept.
    uint16_t stored;
  };
  for (const Case& c : std::vector<Case>{{L"0", 0, 0},
                                         {L"65535", 0, 65535},
                                         {L"65536", -1, 7},
                                         {L"65537", -1, 7},
                                         // The signed 16-bit form the cross-correlation
                                         // kinds save.
                                         {L"-1", 0, 65535},
                                         {L"-32768", 0, 32768},
                                         {L"-32769", -1, 7},
                                         {L"99999999999999999999", -1, 7}}) {
    SCOPED_TRACE(Korvantis::Text::WideToUtf8(c.word));
    ProbeFixture f;
    // Sets 7 first, so a refusal shows up as the value that stayed.
    ASSERT_EQ(f.w.Run(L"-SetTriggerTTLValue P 7"), 0);
    // The value under test.
    EXPECT_EQ(f.w.Run(L"-SetTriggerTTLValue P " + c.word), c.result);
    // Preset to 1, which no case expects, so a getter that writes nothing is caught.
    uint16_t ttl = 1;
    f.w.container.GetTriggerTTLValue(L"P", ttl);
    EXPECT_EQ(ttl, c.stored);
    // Every refusal names the same range and the word as typed.
    if (c.result != 0) {
      EXPECT_EQ(f.w.Errors().back(),
                L"CommandProcessor::SetTriggerTTLValue() - Error, invalid argument. Argument 2 "
                L"(value) must be in the range (-32768..65535).  Argument 2: " +
                    c.word);
    }
  }
}

// ---- Grid -------------------------------------------------------------------------------

TEST(CommandProcessor, GridGrowsOnlyAndIsBounded) {
  // The number of rows and columns only grows. Smaller or negative counts succeed and change
  // nothing, and counts above 1000 are refused.
  CommandTestWorld w;
  EXPECT_EQ(w.Run(L"-SetNumRows 3"), 0);
  EXPECT_EQ(w.container.GetNumRows(), 3);
  // A row added by SetNumRows starts at the container's default height.
  EXPECT_EQ(w.container.GetRowHeight(3), PlotContainer::kDefaultRowHeight);
  // A smaller count succeeds and keeps 3 rows.
  EXPECT_EQ(w.Run(L"-SetNumRows 2"), 0);
  // So does a negative count.
  EXPECT_EQ(w.Run(L"-SetNumRows -4"), 0);
  EXPECT_EQ(w.container.GetNumRows(), 3);
  EXPECT_EQ(w.Run(L"-SetNumColumns 4"), 0);
  EXPECT_EQ(w.container.GetNumColumns(), 4);
  // The columns do not shrink either.
  EXPECT_EQ(w.Run(L"-SetNumColumns 1"), 0);
  EXPECT_EQ(w.container.GetNumColumns(), 4);
  // Rows and columns are numbered from 1, so 2 is the second of the three rows.
  EXPECT_EQ(w.Run(L"-SetRowHeight 2 251"), 0);
  EXPECT_EQ(w.container.GetRowHeight(2), 251);
  EXPECT_EQ(w.Run(L"-SetColumnWidth 4 333"), 0);
  EXPECT_EQ(w.container.GetColumnWidth(4), 333);
  // There are only 4 columns, so the container refuses column 5.
  EXPECT_EQ(w.Run(L"-SetColumnWidth 5 333"), -1);  // the container's range

  // Far beyond any grid: refused at once, nothing added, no overflow.
  for (const std::wstring n : {L"1001", L"2000000000", L"99999999999"}) {
    // Built as a std::wstring first, so + joins the word with the count.
    EXPECT_EQ(w.Run(std::wstring(L"-SetNumRows ") + n), -1);
    EXPECT_EQ(w.Run(std::wstring(L"-SetNumColumns ") + n), -1);
  }
  // The refused counts left the grid at 3 by 4.
  EXPECT_EQ(w.container.GetNumRows(), 3);
  EXPECT_EQ(w.container.GetNumColumns(), 4);
  // 1000 is the largest count accepted.
  EXPECT_EQ(w.Run(L"-SetNumRows 1000"), 0);
  EXPECT_EQ(w.container.GetNumRows(), 1000);
}

// ---- Log file ---------------------------------------------------------------------------

TEST(CommandProcessor, SetLogFileMovesTheLog) {
  // A new world whose log lives in its own temporary directory.
  CommandTestWorld w;
  const std::wstring path = w.world.dir.wfile("moved.log");
  // The path is quoted, so it passes as a single word even if it holds blanks.
  EXPECT_EQ(w.Run(L"-SetLogFile \"" + path + L"\""), 0);
  // The log takes the name given but with ".txt" in place of ".log".
  EXPECT_EQ(w.world.log.GetFilePath(), w.world.dir.wfile("moved.txt"));
}

// ---- Connection -------------------------------------------------------------------------

TEST(CommandProcessor, ConnectFetchesTheObjectsNamesTheProgramAndConnectsThePlots) {
  // Real plots rather than the probe, so a successful connection opens their live sources through
  // the streaming double.
  CommandTestWorld w(CommandTestWorld::Plots::Real);
  // A stale object list, which the connection must replace.
  w.world.serverObjects.Replace({L"Old"}, {L"SEScAcqEnt"});
  ASSERT_EQ(w.Run(L"-AddPlot P Peth 1 1"), 0);
  // SE1 is not in the list yet, so setting it opens no stream.
  ASSERT_EQ(w.Run(L"-SetDataSource1 P SE1"), 0);  // not listed yet: no stream
  // The streaming double will report a successful connection and this object list.
  w.world.streams.SetConnectResult(true);
  w.world.streams.SetServerObjects({L"SE1", L"Events"}, {L"SEScAcqEnt", L"EventAcqEnt"});
  // Only the calls made by -ConnectToServer remain to be checked.
  w.world.streams.ClearCalls();

  EXPECT_EQ(w.Run(L"-ConnectToServer 10.1.2.3:4000"), 0);
  // The order is: connect, fetch the objects, send the program's name, then open the sources the
  // plots want. SE1 is opened because the fetched list now holds it.
  EXPECT_EQ(w.world.streams.Calls(),
            (std::vector<std::wstring>{L"connect 10.1.2.3:4000", L"objects and types",
                                       L"application name Korvantis Tessavue", L"open SE1"}));
  // The fetched list replaced the stale one.
  EXPECT_EQ(w.world.serverObjects.ServerObjectNames,
            (std::vector<std::wstring>{L"SE1", L"Events"}));
  EXPECT_EQ(w.world.serverObjects.ServerObjectTypes[1], L"EventAcqEnt");
  // A successful connection shows no message box.
  EXPECT_TRUE(w.world.ui.Messages().empty());
  // The address is kept exactly as typed, port included.
  EXPECT_EQ(w.world.streams.GetServerIPAddress(), L"10.1.2.3:4000");
}

// A connection whose object fetch fails still counts as made.
TEST(CommandProcessor, ConnectGoesOnWhenTheObjectsCannotBeFetched) {
  CommandTestWorld w;
  w.world.serverObjects.Replace({L"Old"}, {L"SEScAcqEnt"});
  w.world.streams.SetConnectResult(true);
  // The third argument makes the fetch report failure.
  w.world.streams.SetServerObjects({}, {}, false);
  // The line still answers 0.
  EXPECT_EQ(w.Run(L"-ConnectToServer host"), 0);
  // One box, which says the fetch failed.
  ASSERT_EQ(w.world.ui.Messages().size(), 1u);
  EXPECT_EQ(w.world.ui.Messages()[0].text, L"Call to get Falcora objects and types failed.");
  EXPECT_EQ(w.world.ui.Messages()[0].title, L"Tessavue");
  // The stale list is cleared, not kept.
  EXPECT_TRUE(w.world.serverObjects.ServerObjectNames.empty());
  // The program's name is still sent after the failed fetch.
  EXPECT_EQ(w.world.streams.Calls().back(), L"application name Korvantis Tessavue");
}

// A server that cannot be reached: the box and a WARNING line say why, the setup keeps the
// server (it is saved with it), and the answer lets a script go on; nothing else changes.
TEST(CommandProcessor, AFailedConnectSaysWhyAndKeepsTheServerForTheSetup) {
  // The probe plot is there, so the check below shows the plots were not asked to connect.
  ProbeFixture f;
  // A stale list that must survive the failed connection.
  f.w.world.serverObjects.Replace({L"Old"}, {L"SEScAcqEnt"});
  // The double refuses the connection and gives the reason, which the messages quote.
  f.w.world.streams.SetConnectResult(false, L"no reply in time");
  // The answer is kServerNotReached, not -1.
  EXPECT_EQ(f.w.Run(L"-ConnectToServer nowhere:26090"), CommandLineRunner::kServerNotReached);
  // After the failed connect, nothing else is asked of the server.
  EXPECT_EQ(f.w.world.streams.Calls(), std::vector<std::wstring>{L"connect nowhere:26090"});
  ASSERT_EQ(f.w.world.ui.Messages().size(), 1u);
  // The box names the server and the reason, and says the setup goes on.
  EXPECT_EQ(f.w.world.ui.Messages()[0].text,
            L"Connection Failed\r\n\r\nThe server nowhere:26090 could not be reached: no reply in "
            L"time.\r\n\r\nThe setup goes on without it: its live plots start once you connect "
            L"(Networking, Connect To Server).");
  EXPECT_EQ(f.w.world.ui.Messages()[0].title, L"Tessavue");
  // The log line starts with the 14-character WARNING mark.
  EXPECT_EQ(f.w.world.LogLines().back().substr(0, 14), L"-* WARNING *- ");
  // From character 30 on, past the line's fixed-width prefix, is the message.
  EXPECT_EQ(f.w.world.LogLines().back().substr(30),
            L"CommandProcessor::ConnectToServer() - Connection Failed, the server nowhere:26090 "
            L"could not be reached: no reply in time.  The setup goes on without it.");
  // The server is kept for the setup even though it was not reached.
  EXPECT_EQ(f.w.setupServer.name, L"nowhere:26090");
  // The object list is not touched.
  EXPECT_EQ(f.w.world.serverObjects.ServerObjectNames, std::vector<std::wstring>{L"Old"});
  // The last call is still the fixture's own creation call.
  EXPECT_EQ(f.w.calls.back(), L"create 0");  // the plots were not asked to connect
}

// A live source the connected server does not list is kept (the plot waits for it, the
// command succeeds) and one NOTICE line names the plot, the object and the server; a listed
// source, or one set while no server is connected, says nothing until a connection does not
// list it.
struct UnlistedCase {
  // The case name used in the instantiation.
  std::string name;
  // Whether -ConnectToServer runs before the lines.
  bool connected;  ///< to 127.0.0.1:26090 (listing SE1, SE2 and Events) before the lines run
  // Lines run in order. Each must answer 0.
  std::vector<std::wstring> lines;
  // The NOTICE messages the log must hold, in order, and no others.
  std::vector<std::wstring> notices;  ///< the NOTICE lines' messages, in order
};

// Parameterized over UnlistedCase.
class UnlistedLiveSource : public testing::TestWithParam<UnlistedCase> {};

// Every case leaves plot L with data source 1 "SE9". The log must hold exactly the listed notices,
// with no error line and no message box.
TEST_P(UnlistedLiveSource, IsKeptAndNamedOnceInTheLog) {
  const UnlistedCase& c = GetParam();
  // Real plots, because the notices come from the plots when a source is set or connected.
  CommandTestWorld w(CommandTestWorld::Plots::Real);
  w.world.streams.SetConnectResult(true);
  // The three objects the double lists once connected. SE9, SE8 and EV9 are not among them.
  w.world.streams.SetServerObjects({L"SE1", L"SE2", L"Events"},
                                   {L"SEScAcqEnt", L"SEScAcqEnt", L"EventAcqEnt"});
  // A case without a connection sets its sources first and connects in its own lines.
  if (c.connected) {
    ASSERT_EQ(w.Run(L"-ConnectToServer 127.0.0.1:26090"), 0);
  }
  for (const std::wstring& line : c.lines) {
    EXPECT_EQ(w.Run(line), 0) << Korvantis::Text::WideToUtf8(line);
  }
  std::vector<std::wstring> notices;
  // Collects each NOTICE line's message, from character 30 on, past the line's fixed-width prefix.
  for (const std::wstring& line : w.world.LogLines()) {
    if (line.substr(0, 14) == L"-* NOTICE  *- ") notices.push_back(line.substr(30));
  }
  // The notices must be exactly these, in this order.
  EXPECT_EQ(notices, c.notices);
  EXPECT_TRUE(w.Errors().empty());
  EXPECT_TRUE(w.world.ui.Messages().empty());
  std::wstring source;
  // The unlisted source is kept as data source 1.
  ASSERT_EQ(w.container.GetDataSource1(L"L", source), 0);
  EXPECT_EQ(source, L"SE9");
}

// The common end of each notice.
const std::wstring kWaits = L" and waits for a server that offers it.";

// Setting SE9 twice gives one notice. Listed sources such as Events and SE2 give none. A source
// set before any connection gives its notice from ConnectDataSources when the connection is made.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnlistedLiveSource,
    testing::Values(
        UnlistedCase{"DataSource1",
                     true,
                     {L"-AddPlot \"L\" Peth 1 1", L"-SetDataSource1 \"L\" \"SE9\"",
                      L"-SetDataSource1 \"L\" \"SE9\"", L"-SetTriggerSource \"L\" \"Events\""},
                     {L"DisplayPlot::SetStrevaDataSource1() - The server 127.0.0.1:26090 does not "
                      L"list the object SE9; the plot L keeps it as its data source 1" +
                      kWaits}},
        UnlistedCase{
            "TriggerSourceAndDataSource2",
            true,
            {L"-AddPlot \"L\" Xcr 1 1", L"-SetDataSource1 \"L\" \"SE9\"",
             L"-SetDataSource2 \"L\" \"SE8\"", L"-SetTriggerSource \"L\" \"EV9\"",
             L"-SetDataSource2 \"L\" \"SE2\""},
            {L"DisplayPlot::SetStrevaDataSource1() - The server 127.0.0.1:26090 does not "
             L"list the object SE9; the plot L keeps it as its data source 1" +
                 kWaits,
             L"DisplayPlotXcr::SetDataSource2() - The server 127.0.0.1:26090 does not list "
             L"the object SE8; the plot L keeps it as its data source 2" +
                 kWaits,
             L"DisplayPlot::SetStrevaTriggerSource() - The server 127.0.0.1:26090 does "
             L"not list the object EV9; the plot L keeps it as its trigger source" +
                 kWaits}},
        // No server yet: nothing is known of its objects; the connection made later tells.
        UnlistedCase{"SetWhileNoServerThenConnected",
                     false,
                     {L"-AddPlot \"L\" Isi 1 1", L"-SetDataSource1 \"L\" \"SE9\"",
                      L"-ConnectToServer 127.0.0.1:26090"},
                     {L"DisplayPlot::ConnectDataSources() - The server 127.0.0.1:26090 does not "
                      L"list the object SE9; the plot L keeps it as its data source 1" +
                      kWaits}}),
    KorTest::CaseName());

// The interpreter on its own: "-ProcessConfigurationFile" hands the file to whatever runs
// scripts and passes its result through.
TEST(CommandProcessor, AScriptRunsThroughTheScriptRunnerItWasGiven) {
  // A script runner that records each file it is given and answers the preset result.
  struct NotedScripts : ScriptRunner {
    int ProcessFile(const std::wstring& fileName) override {
      files.push_back(fileName);
      // The answer -ProcessConfigurationFile passes back.
      return result;
    }
    std::vector<std::wstring> files;
    int result = 0;
  } scripts;
  // An interpreter built by hand, so it gets this runner and not the one a CommandTestWorld
  // supplies.
  KorTest::PlotTestWorld world;
  PlotContainer container(world.Services());
  SetupServer setupServer;
  CommandProcessor commands(world.log, world.ui, container, world.streams, world.serverObjects,
                            scripts, setupServer);
  std::wstring reply;
  // The quoted name with a blank reaches the runner as one word.
  EXPECT_EQ(commands.ProcessCommandString(L"-ProcessConfigurationFile \"a b.cfg\"", reply), 0);
  // The next script fails.
  scripts.result = -1;
  // The word in lower case is recognised, and the runner's -1 is passed back.
  EXPECT_EQ(commands.ProcessCommandString(L"-processconfigurationfile c.cfg", reply), -1);
  // Both files reached the runner, in order and without quotes.
  EXPECT_EQ(scripts.files, (std::vector<std::wstring>{L"a b.cfg", L"c.cfg"}));
}

// ---- Calculation ------------------------------------------------------------------------

TEST(CommandProcessor, CalculateRunsOnlyWhenThePlotHasItsSources) {
  // A file-based plot calculates only when every file its kind needs is set.
  CommandTestWorld w;
  // Kind 7 is PethFile in the order GetPlotType uses.
  ASSERT_EQ(w.Run(L"-AddPlot F PethFile 1 1"), 0);
  // With no files set there is nothing to calculate. The line still answers 0 and makes no call.
  EXPECT_EQ(w.Run(L"-CalculatePlotData F"), 0);  // nothing chosen yet: nothing to do
  // The last call is still the creation, so the plot was not asked to calculate.
  EXPECT_EQ(w.calls.back(), L"create 7");
  EXPECT_TRUE(w.Errors().empty());
  // A data file but no trigger file is still not enough for PethFile.
  ASSERT_EQ(w.Run(L"-SetDataSource1 F /d/a.qse"), 0);
  EXPECT_EQ(w.Run(L"-CalculatePlotData F"), 0);
  // The last call is the file setting, not a calculation.
  EXPECT_EQ(w.calls.back(), L"F SetDataSource1 /d/a.qse");
  ASSERT_EQ(w.Run(L"-SetTriggerSource F /d/e.qev"), 0);
  // Once the trigger file is set the plot calculates. The plot name also matches in lower case.
  EXPECT_EQ(w.Run(L"-CalculatePlotData f"), 0);
  EXPECT_EQ(w.calls.back(), L"F CalculateFileData");
  // An unknown plot is refused with the container's message.
  EXPECT_EQ(w.Run(L"-CalculatePlotData Nobody"), -1);
  EXPECT_EQ(w.Errors().back(),
            L"PlotContainer::CalculateData() - Error, invalid parameter, the plot name(Nobody) "
            L"was not found in our list.");
}

// Which files a File kind needs before it calculates: none of the inter-spike-interval kind's
// is a trigger file, the cross-correlation also reads a second data file. A missing one is a
// NOTICE that names it, and the script goes on.
struct CalculateCase {
  // The case name, which PrintTo below prints.
  std::string name;
  // The kind keyword passed to -AddPlot.
  const wchar_t* kind;
  std::vector<std::wstring> sources;  ///< the lines that set the plot's files
  // Names the missing file as the NOTICE words it, in the form "the plot F has no <missing>.".
  const wchar_t* missing;             ///< the NOTICE's file, or null: the plot calculates
};
// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const CalculateCase& c, std::ostream* os) { *os << c.name; }

// Parameterized over CalculateCase.
class CalculateNeeds : public testing::TestWithParam<CalculateCase> {};

TEST_P(CalculateNeeds, TheFilesOfItsKind) {
  const CalculateCase& c = GetParam();
  CommandTestWorld w;
  // Plot F is put in row 1, column 1 of a world without the probe plot.
  ASSERT_EQ(w.Run(std::wstring(L"-AddPlot F ") + c.kind + L" 1 1"), 0);
  // Every file-setting line must be accepted. ASSERT stops the case early otherwise.
  for (const std::wstring& line : c.sources) ASSERT_EQ(w.Run(line), 0);
  // A missing file is not an error: the line answers 0 and logs no error line.
  EXPECT_EQ(w.Run(L"-CalculatePlotData F"), 0);
  EXPECT_TRUE(w.Errors().empty());
  // With every needed file set, the last call is the calculation.
  if (c.missing == nullptr) {
    EXPECT_EQ(w.calls.back(), L"F CalculateFileData");
    return;
  }
  // A missing file means the plot was not asked to calculate.
  EXPECT_NE(w.calls.back(), L"F CalculateFileData");
  const auto lines = w.world.LogLines();
  ASSERT_FALSE(lines.empty());
  // rfind at position 0 is a prefix check on the last log line.
  EXPECT_EQ(lines.back().rfind(L"-* NOTICE  *- ", 0), 0u);
  // The NOTICE names the plot and the missing file.
  EXPECT_NE(lines.back().find(std::wstring(L"CommandProcessor::CalculatePlotData() - Nothing to "
                                           L"calculate, the plot F has no ") +
                              c.missing + L"."),
            std::wstring::npos)
      << Korvantis::Text::WideToUtf8(lines.back());
}

// Inter-spike-interval kinds need no trigger file. Peri-event and FFT kinds need their data file
// or trigger file. Cross-correlation kinds also need a second data file.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CalculateNeeds,
    testing::Values(
        CalculateCase{
            "IsiFileNeedsNoTrigger", L"IsiFile", {L"-SetDataSource1 F /d/a.qse"}, nullptr},
        CalculateCase{"IsiFileWithoutItsDataFile", L"IsiFile", {}, L"data file (data source 1)"},
        CalculateCase{"PethFileWithoutItsTriggerFile",
                      L"PethFile",
                      {L"-SetDataSource1 F /d/a.qse"},
                      L"trigger file"},
        CalculateCase{"FftFileWithoutItsDataFile",
                      L"FftFile",
                      {L"-SetTriggerSource F /d/e.qev"},
                      L"data file (data source 1)"},
        CalculateCase{"XcrFileWithoutItsSecondDataFile",
                      L"XcrFile",
                      {L"-SetDataSource1 F /d/a.qse", L"-SetTriggerSource F /d/e.qev"},
                      L"second data file (data source 2)"},
        CalculateCase{"XcrFileWithEveryFile",
                      L"XcrFile",
                      {L"-SetDataSource1 F /d/a.qse", L"-SetDataSource2 F /d/b.qse",
                       L"-SetTriggerSource F /d/e.qev"},
                      nullptr}),
    KorTest::CaseName());

// ---- Every refusal says why --------------------------------------------------------------

// Over the program's own plot kinds, every setting command with values at and beyond the edges
// of what a plot takes: a line that fails has logged at least one ERROR line saying why (the
// script's box then points to the log). "-SetTriggerCellNumber" once failed without one.
TEST(CommandProcessor, EveryRefusalOfARealPlotIsLogged) {
  // Real plots, so each refusal comes from the plot's own checks and not from the probe.
  CommandTestWorld w(CommandTestWorld::Plots::Real);
  // One plot per kind, named after its keyword.
  const std::vector<std::wstring> keywords{
      L"Peth",           L"Isi",           L"Xcr",     L"Raster",  L"Fft",        L"CscAverage",
      L"CscOverlay",     L"PethFile",      L"IsiFile", L"XcrFile", L"RasterFile", L"FftFile",
      L"CscAverageFile", L"CscOverlayFile"};
  ASSERT_EQ(w.Run(L"-SetNumRows 2"), 0);
  // Two rows of seven columns hold all fourteen plots.
  ASSERT_EQ(w.Run(L"-SetNumColumns 7"), 0);
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    // Plot i goes to row i / 7 + 1, column i % 7 + 1. For example, i = 9 (XcrFile) goes to row 2,
    // column 3.
    ASSERT_EQ(
        w.Run(fmt::format(L"-AddPlot \"{0}\" {0} {1} {2}", keywords[i], i / 7 + 1, i % 7 + 1)), 0);
  }
  // For each setting command, values at and past the edges of what a plot may take. Lines that
  // succeed are not checked. A line that fails must have logged at least one error.
  const std::vector<std::pair<std::wstring, std::vector<std::wstring>>> settings{
      {L"-SetTriggerCellNumber", {L"-7", L"-1", L"0", L"32", L"33", L"2147483647"}},
      {L"-SetNumBins", {L"-1", L"0", L"1", L"100000000", L"2147483647"}},
      {L"-SetMaxTrials", {L"-1", L"0", L"1", L"100000000", L"2147483647"}},
      {L"-SetPreTriggerTime", {L"-1", L"0", L"9223372036854775807", L"-9223372036854775808"}},
      {L"-SetPostTriggerTime", {L"-1", L"0", L"9223372036854775807", L"-9223372036854775808"}},
      {L"-SetArtifactTime", {L"-1", L"0", L"9223372036854775807", L"-9223372036854775808"}},
      {L"-SetBinTime", {L"-1", L"0", L"1", L"9223372036854775807", L"-9223372036854775808"}},
      {L"-SetVerticalZoom", {L"10 5", L"0 0", L"-5 -5", L"2147483647 -2147483648", L"-1 1"}},
      {L"-SetDataSource1CellNumbers", {L"-1", L"33", L"2147483647", L"1 1 1"}},
      {L"-SetDataSource2CellNumbers", {L"-1", L"33", L"2147483647"}},
      {L"-SetDataSource1", {L"\"\"", L"/no/such/Spikes.qse", L"NotThere.qse", L"SE1"}},
      {L"-SetDataSource2", {L"\"\"", L"/no/such/Spikes.qse", L"SE1"}},
      {L"-SetTriggerSource", {L"\"\"", L"/no/such/Events.qev", L"Events"}},
      {L"-SetTriggerTTLValue", {L"-32768", L"65535"}},
      {L"-SetLogBinning", {L"true"}},
      {L"-SetAutoScaleYAxis", {L"false"}},
      {L"-SetClearPlotBeforeTrigger", {L"true"}},
      {L"-CalculatePlotData", {L""}},
  };
  // Counts the lines that failed, so the total can be checked at the end.
  int refused = 0;
  // Runs one line. If it fails, the error count must have grown.
  const auto expectLoggedWhenRefused = [&](const std::wstring& line) {
    SCOPED_TRACE(Korvantis::Text::WideToUtf8(line));
    const std::size_t errors = w.Errors().size();
    if (w.Run(line) != 0) {
      ++refused;
      EXPECT_GT(w.Errors().size(), errors);
    }
  };
  for (const std::wstring& plot : keywords) {
    for (const auto& [command, values] : settings) {
      for (const std::wstring& value : values) {
        // The plot name is quoted, so a line is "-SetNumBins \"Peth\" -1". For -CalculatePlotData
        // the value is empty, and the line ends with a blank.
        expectLoggedWhenRefused(command + L" \"" + plot + L"\" " + value);
      }
    }
  }
  // Grid and plot lines expected to fail: cells at 0, negative or past the 2 by 7 grid, cells
  // already taken, a name that differs from one only in case, an empty name, and an unknown plot.
  for (const wchar_t* line :
       {L"-SetRowHeight 0 200", L"-SetRowHeight 1 -5", L"-SetRowHeight 1 0", L"-SetRowHeight 9 200",
        L"-SetColumnWidth 0 200", L"-SetColumnWidth 1 -5", L"-SetColumnWidth 99 200",
        L"-SetNumRows 2147483647", L"-SetNumColumns -2147483648", L"-AddPlot \"N\" Peth 0 0",
        L"-AddPlot \"N\" Peth -1 -1", L"-AddPlot \"N\" Peth 3 1", L"-AddPlot \"N\" Peth 1 8",
        L"-AddPlot \"N\" Peth 1 1", L"-AddPlot \"peth\" Isi 2 7", L"-AddPlot \"\" Peth 2 7",
        L"-CalculatePlotData \"Nobody\""}) {
    // Uses the same check as the settings.
    expectLoggedWhenRefused(line);
  }
  // More than 100 lines were refused, so the values above actually reach the refusals this test is
  // meant to check.
  EXPECT_GT(refused, 100);  // the table reaches the refusals it is meant for
}

}  // namespace
