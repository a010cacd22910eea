/*
 * Interprets command lines. ProcessCommandString splits a line into mArguments, finds its first
 * word in the kCommands table without regard to case, and calls that row's handler. Each handler
 * checks the word count, converts its arguments through ReadNumber, the boolean test or the
 * quotability checks, then calls the log, the streaming client, the script runner or a
 * PlotContainer member pointer given as the template argument. Every refusal goes through Fail,
 * which keeps the message, logs it at ERROR and yields -1. mArguments is replaced by every line,
 * including each line of a nested script, so a handler must read its words before any call that
 * can run another line.
 */
#include "commands/CommandProcessor.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <limits>
#include <utility>

#include "commands/CommandWords.h"
#include "commands/SetupServer.h"
#include "container/PlotContainer.h"
#include "log/LogFile.h"
#include "log/LogLevel.h"
#include "platform/ServerObjectLists.h"
#include "platform/StreamingClient.h"
#include "platform/UiServices.h"
#include "plots/PlotKinds.h"
#include "text/KorText.h"

namespace {

// The reference the first two commands' count messages point to.
constexpr wchar_t kDocumentTail[] = L"  See the Falcora command document for more information.";

// The six characters the C locale's isspace accepts, tested directly, so trimming never depends on
// the current locale or on wide-character classification.
constexpr bool IsCSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

}  // namespace

// An empty reason is shown as "no reason given": server "host" with reason "" gives "...The server
// host could not be reached: no reason given."
std::wstring ConnectionFailedText(const std::wstring& server, const std::wstring& reason) {
  return fmt::format(L"Connection Failed\r\n\r\nThe server {} could not be reached: {}.", server,
                     reason.empty() ? L"no reason given" : reason);
}

// Trims blanks, takes one optional sign, then requires at least one ASCII digit and nothing else.
// For example, "  -9223372036854775808 " trims, reads negative with magnitude 2^63 and becomes
// INT64_MIN. A lone "-" and an empty word are NotANumber.
NumberWord ReadNumberWord(std::wstring_view word, int64_t min, int64_t max, int64_t& value) {
  std::size_t i = 0;
  std::size_t last = word.size();
  while (i < last && IsCSpace(word[i])) ++i;
  while (last > i && IsCSpace(word[last - 1])) --last;
  bool negative = false;
  // The sign is consumed before the empty check, so "+" or "-" alone is NotANumber rather than
  // zero.
  if (i < last && (word[i] == L'+' || word[i] == L'-')) negative = word[i++] == L'-';
  if (i == last) return NumberWord::NotANumber;
  // The magnitude, as long as it fits in 64 bits unsigned; every digit is looked at, so that
  // a long number with trailing text is no number rather than out of range.
  constexpr uint64_t kMaxMagnitude = std::numeric_limits<uint64_t>::max();
  uint64_t magnitude = 0;
  bool beyond = false;
  for (; i < last; ++i) {
    if (word[i] < L'0' || word[i] > L'9') return NumberWord::NotANumber;
    const auto digit = static_cast<uint64_t>(word[i] - L'0');
    // magnitude * 10 + digit exceeds the maximum exactly when magnitude > (max - digit) / 10. With
    // magnitude 1844674407370955161, digit 5 still fits (18446744073709551615), while digit 6 sets
    // beyond.
    if (magnitude > (kMaxMagnitude - digit) / 10) beyond = true;
    // Once beyond, the magnitude stops growing, but the loop still checks the remaining
    // characters, so "99999999999999999999x" is NotANumber.
    if (!beyond) magnitude = magnitude * 10 + digit;
  }
  // int64_t holds magnitudes up to 2^63 - 1, and 2^63 when negative.
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // "9223372036854775808" is OutOfRange, but with a minus sign it passes, because the negative
  // limit is one larger.
  if (beyond || magnitude > kMaxPositive + (negative ? 1 : 0)) return NumberWord::OutOfRange;
  int64_t read = 0;
  if (!negative) {
    read = static_cast<int64_t>(magnitude);
  } else if (magnitude == kMaxPositive + 1) {
    read = std::numeric_limits<int64_t>::min();
  } else {
    read = -static_cast<int64_t>(magnitude);
  }
  // The caller's range is checked only after an exact read, and `value` is left untouched on every
  // failure.
  if (read < min || read > max) return NumberWord::OutOfRange;
  value = read;
  return NumberWord::Read;
}

namespace {
using CP = CommandProcessor;
using PC = PlotContainer;
}  // namespace

// Each word appears once, so row order only decides the order of CommandWords and of the lookup,
// never which handler runs. The template rows bind one argument-kind handler to the container
// operation that row calls.
const std::array<CommandProcessor::Command, CommandProcessor::kNumCommands>
    CommandProcessor::kCommands{{
        {L"-ProcessConfigurationFile", &CP::ProcessConfigurationFile},
        {L"-SetLogFile", &CP::SetLogFile},
        {L"-SetLogDebugMessages", &CP::SetLogDebugMessages},
        {L"-Break", &CP::Break},
        {L"-ConnectToServer", &CP::ConnectToServer},
        {L"-SetNumRows", &CP::SetGridCount<&PC::SetNumRows>},
        {L"-SetRowHeight", &CP::SetGridSize<&PC::SetRowHeight>},
        {L"-SetNumColumns", &CP::SetGridCount<&PC::SetNumColumns>},
        {L"-SetColumnWidth", &CP::SetGridSize<&PC::SetColumnWidth>},
        {L"-AddPlot", &CP::AddPlot},
        {L"-SetDataSource1", &CP::SetPlotText<&PC::SetDataSource1>},
        {L"-SetDataSource1CellNumbers", &CP::SetPlotCells<&PC::SetDataSource1CellNumbers>},
        {L"-SetDataSource2", &CP::SetPlotText<&PC::SetDataSource2>},
        {L"-SetDataSource2CellNumbers", &CP::SetPlotCells<&PC::SetDataSource2CellNumbers>},
        {L"-SetTriggerSource", &CP::SetPlotText<&PC::SetTriggerSource>},
        {L"-SetTriggerCellNumber", &CP::SetPlotInt<&PC::SetTriggerCellNumber>},
        {L"-SetTriggerUseEventString", &CP::SetPlotBool<&PC::SetTriggerUseEventString>},
        {L"-SetTriggerEventString", &CP::SetPlotText<&PC::SetTriggerEventString>},
        {L"-SetTriggerUseTTLValue", &CP::SetPlotBool<&PC::SetTriggerUseTTLValue>},
        {L"-SetTriggerTTLValue", &CP::SetPlotTtl<&PC::SetTriggerTTLValue>},
        {L"-SetClearPlotBeforeTrigger", &CP::SetPlotBool<&PC::SetClearPlotBeforeTrigger>},
        {L"-SetNumBins", &CP::SetPlotInt<&PC::SetNumBins>},
        {L"-SetPreTriggerTime", &CP::SetPlotTime<&PC::SetPreTriggerTime>},
        {L"-SetPostTriggerTime", &CP::SetPlotTime<&PC::SetPostTriggerTime>},
        {L"-SetArtifactTime", &CP::SetPlotTime<&PC::SetArtifactTime>},
        {L"-SetBinTime", &CP::SetPlotTime<&PC::SetBinTime>},
        {L"-SetMaxTrials", &CP::SetPlotInt<&PC::SetMaxTrials>},
        {L"-SetVerticalZoom", &CP::SetPlotRange<&PC::SetVerticalZoom>},
        {L"-SetLogBinning", &CP::SetPlotBool<&PC::SetLogBinning>},
        {L"-SetAutoScaleYAxis", &CP::SetPlotBool<&PC::SetAutoScaleYAxis>},
        {L"-CalculatePlotData", &CP::CalculatePlotData},
    }};

// Stores references only. Nothing is called here, so the referenced objects need not be ready
// until a line runs.
CommandProcessor::CommandProcessor(LogFile& log, UiServices& ui, PlotContainer& container,
                                   StreamingClient& streams, ServerObjectLists& serverObjects,
                                   ScriptRunner& scripts, SetupServer& setupServer)
    : mLog(log),
      mUi(ui),
      mContainer(container),
      mStreams(streams),
      mServerObjects(serverObjects),
      mScripts(scripts),
      mSetupServer(setupServer) {}

CommandProcessor::~CommandProcessor() = default;

// The pointers refer to the table's string literals, so they stay valid for the whole program.
std::array<const wchar_t*, CommandProcessor::kNumCommands> CommandProcessor::CommandWords() {
  std::array<const wchar_t*, kNumCommands> words{};
  for (std::size_t i = 0; i < kNumCommands; ++i) words[i] = kCommands[i].word;
  return words;
}

// The message is kept in mMessage before logging, so GetMessageText returns the text of the last
// failure.
int CommandProcessor::Fail(std::wstring message) {
  mMessage = std::move(message);
  mLog.Log(LogLevel::ERROR, mMessage);
  return -1;
}

// An exactly empty line returns -1 without logging. A line of blanks splits into one empty word,
// which matches no command and is logged as unrecognized.
int CommandProcessor::ProcessCommandString(const std::wstring& commandLine, std::wstring& reply) {
  if (commandLine.empty()) return -1;
  if (ParseCommandString(commandLine) != 0) return -1;
  if (mArguments.empty()) {
    return Fail(
        L"CommandProcessor::ProcessCommandString() - Error processing command string, parsed "
        L"argument list came back empty");
  }
  for (const Command& command : kCommands) {
    if (Korvantis::Text::EqualsNoCase(command.word, mArguments[0])) {
      // The handler's name is the word without its dash.
      const int result = (this->*command.handler)(command.word + 1);
      reply = mReply;
      return result;
    }
  }
  return Fail(
      L"CommandProcessor::ProcessCommandString() - Invalid Command Line Syntax, Unrecognized "
      L"Command: " +
      mArguments[0]);
}

// mArguments is replaced here. On an unmatched quote, the words before it remain, and GetArguments
// shows them.
int CommandProcessor::ParseCommandString(const std::wstring& commandLine) {
  const CommandSplit split = SplitCommandWords(commandLine, mArguments);
  if (!split.ok) {
    return Fail(
        L"CommandProcessor::ParseCommandString() - Error Processing command string, unable to "
        L"find matching double quotes. command string: " +
        split.unmatchedText);
  }
  return 0;
}

// A negative result from FindPlotTypeByKeyword means the keyword names no kind, and `type` is left
// unchanged.
int CommandProcessor::GetPlotType(const std::wstring& typeWord, int& type) {
  const int found = FindPlotTypeByKeyword(typeWord);
  if (found < 0) {
    return Fail(
        L"CommandProcessor::GetPlotType() - Error, Invalid Syntax, Histogram type to be created "
        L"was unrecognizable.  Type: " +
        typeWord);
  }
  type = found;
  return 0;
}

// mArguments[0] appears as typed, in its original case, and the count excludes the command word.
// The caller must have at least one word, which ProcessCommandString ensures before any handler
// runs.
bool CommandProcessor::HasWordCount(std::size_t words, const wchar_t* handler,
                                    const wchar_t* expected, const wchar_t* tail) {
  if (mArguments.size() == words) return true;
  Fail(
      fmt::format(L"CommandProcessor::{}() - The {} command expects {}.  There were {} specifed.{}",
                  handler, mArguments[0], expected, mArguments.size() - 1, tail));
  return false;
}

// A length of exactly kMaxScriptWordLength passes; one more is refused.
bool CommandProcessor::FitsInScript(std::size_t length, const wchar_t* handler,
                                    const std::wstring& argument) {
  if (length <= kMaxScriptWordLength) return true;
  Fail(fmt::format(
      L"CommandProcessor::{}() - Error, invalid argument. {} is {} characters long, more than the "
      L"{} a line of a configuration file holds for it.",
      handler, argument, length, kMaxScriptWordLength));
  return false;
}

// Length is checked before quotes, so an overlong word that also holds a quote is reported for its
// length.
bool CommandProcessor::IsQuotable(std::size_t index, const wchar_t* handler, const wchar_t* what) {
  if (!FitsInScript(mArguments[index].size(), handler,
                    fmt::format(L"Argument {} ({})", index, what))) {
    return false;
  }
  if (CanBeQuotedInScript(mArguments[index])) return true;
  Fail(fmt::format(
      L"CommandProcessor::{0}() - Error, invalid argument. Argument {1} ({2}) must not contain a "
      L"double quote, which no configuration file can hold.  Argument {1}: {3}",
      handler, index, what, mArguments[index]));
  return false;
}

// Three outcomes: a number in min..max; no number; or a number beyond min..max or beyond 64 bits.
// Each refusal names the argument's index, its role and the word as given.
bool CommandProcessor::ReadNumber(std::size_t index, const wchar_t* handler, const wchar_t* what,
                                  int64_t min, int64_t max, int64_t& value) {
  const std::wstring& word = mArguments[index];
  switch (ReadNumberWord(word, min, max, value)) {
    case NumberWord::Read: return true;
    case NumberWord::NotANumber:
      Fail(fmt::format(
          L"CommandProcessor::{0}() - Error, invalid argument. Argument {1} ({2}) must be a whole "
          L"decimal number.  Argument {1}: {3}",
          handler, index, what, word));
      return false;
    case NumberWord::OutOfRange:
      Fail(fmt::format(
          L"CommandProcessor::{0}() - Error, invalid argument. Argument {1} ({2}) must be in the "
          L"range ({3}..{4}).  Argument {1}: {5}",
          handler, index, what, min, max, word));
      return false;
  }
  return false;
}

bool CommandProcessor::ReadNumber(std::size_t index, const wchar_t* handler, const wchar_t* what,
                                  int& value) {
  int64_t wide = 0;
  // Passing int's own limits guarantees the later static_cast cannot truncate.
  if (!ReadNumber(index, handler, what, std::numeric_limits<int>::min(),
                  std::numeric_limits<int>::max(), wide)) {
    return false;
  }
  value = static_cast<int>(wide);
  return true;
}

// ---- Scripts, log and connection ----------------------------------------------------------

int CommandProcessor::ProcessConfigurationFile(const wchar_t* name) {
  // The script runner's result is passed through, so a failure inside the nested file ends this
  // command with that result.
  if (!HasWordCount(2, name, L"1 argument", kDocumentTail)) return -1;
  // The nested script's lines come back through here and replace mArguments: take the name.
  const std::wstring fileName = mArguments[1];
  return mScripts.ProcessFile(fileName);
}

int CommandProcessor::SetLogFile(const wchar_t* name) {
  if (!HasWordCount(2, name, L"1 arguments", kDocumentTail)) return -1;
  // The log's own result is returned, so it alone decides whether the new file name is accepted.
  return mLog.SetLogFilename(mArguments[1]);
}

// Accepts any number of words, changes nothing and succeeds.
int CommandProcessor::SetLogDebugMessages(const wchar_t*) { return 0; }

int CommandProcessor::Break(const wchar_t* name) {
  // Checks only that no arguments follow. It succeeds without doing anything else.
  if (!HasWordCount(1, name, L"0 arguments")) return -1;
  return 0;
}

int CommandProcessor::ConnectToServer(const wchar_t* name) {
  if (!HasWordCount(2, name, L"1 arguments")) return -1;
  const std::wstring& server = mArguments[1];
  if (!FitsInScript(server.size(), name, L"Argument 1 (server)")) return -1;
  // The setup names this server whether it answers now or not: it is saved with the setup.
  mSetupServer.name = server;
  // On failure the message is set and logged at WARNING rather than through Fail, so the line
  // answers kServerNotReached instead of -1 and a script can go on.
  if (!mStreams.ConnectToServer(server)) {
    const std::wstring reason = mStreams.GetLastConnectError();
    mMessage = fmt::format(
        L"CommandProcessor::ConnectToServer() - Connection Failed, the server {} could not be "
        L"reached: {}.  The setup goes on without it.",
        server, reason.empty() ? L"no reason given" : reason);
    mLog.Log(LogLevel::WARNING, mMessage);
    mUi.ShowMessage(ConnectionFailedText(server, reason) +
                    L"\r\n\r\nThe setup goes on without it: its live plots start once you "
                    L"connect (Networking, Connect To Server).");
    return kServerNotReached;
  }
  std::vector<std::wstring> names;
  std::vector<std::wstring> types;
  // The object lists are replaced only from a successful query. Otherwise they are cleared, so
  // they never describe a different server.
  if (mStreams.GetDASObjectsAndTypes(names, types)) {
    mServerObjects.Replace(names, types);
  } else {
    // The lists described another server (or none): this one's objects are unknown.
    mServerObjects.Clear();
    mUi.ShowMessage(L"Call to get Falcora objects and types failed.");
  }
  // The application name and the container's data-source connections are set only after a
  // connection succeeded.
  mStreams.SetApplicationName(kApplicationName);
  mContainer.ConnectDataSources();
  return 0;
}

// ---- Grid ---------------------------------------------------------------------------------

template <CommandProcessor::GridCountSetter Set>
int CommandProcessor::SetGridCount(const wchar_t* name) {
  if (!HasWordCount(2, name, L"1 arguments")) return -1;
  int count = 0;
  // The count is read with int's range only; the container judges whether it is acceptable, so
  // "-SetNumRows 3" calls SetNumRows(3).
  if (!ReadNumber(1, name, L"count", count)) return -1;
  return (mContainer.*Set)(count);
}

template <CommandProcessor::GridSizeSetter Set>
int CommandProcessor::SetGridSize(const wchar_t* name) {
  if (!HasWordCount(3, name, L"2 arguments")) return -1;
  // The two rows of this kind: a row and its height, a column and its width.
  // (Compared at run time: a sanitized build does not take member pointers as constants.)
  const bool isRow = Set == &PlotContainer::SetRowHeight;
  int index = 0;
  int size = 0;
  // The || short-circuits: a bad index is reported and the size word is not read, so each refused
  // line logs one message.
  if (!ReadNumber(1, name, isRow ? L"row" : L"column", index) ||
      !ReadNumber(2, name, isRow ? L"height" : L"width", size)) {
    return -1;
  }
  return (mContainer.*Set)(index, size);
}

// ---- Plots --------------------------------------------------------------------------------

int CommandProcessor::AddPlot(const wchar_t* name) {
  // Words are command, plot name, kind keyword, row and column. They are checked in that order,
  // and the first failure is the only one logged.
  if (!HasWordCount(5, name, L"4 arguments")) return -1;
  if (!IsQuotable(1, name, L"plot name")) return -1;
  int type = -1;
  if (GetPlotType(mArguments[2], type) != 0) return -1;
  int row = 0;
  int column = 0;
  if (!ReadNumber(3, name, L"row", row) || !ReadNumber(4, name, L"column", column)) return -1;
  return mContainer.AddPlot(mArguments[1], type, row, column);
}

// ---- Plot settings, one handler per argument kind --------------------------------------------

template <CommandProcessor::TextSetter Set>
int CommandProcessor::SetPlotText(const wchar_t* name) {
  if (!HasWordCount(3, name, L"2 arguments")) return -1;
  // Only the value is checked for quotes. The plot name goes to the container as given, which
  // looks the plot up by it.
  if (!IsQuotable(2, name, L"value")) return -1;
  return (mContainer.*Set)(mArguments[1], mArguments[2]);
}

template <CommandProcessor::IntSetter Set>
int CommandProcessor::SetPlotInt(const wchar_t* name) {
  if (!HasWordCount(3, name, L"2 arguments")) return -1;
  int value = 0;
  if (!ReadNumber(2, name, L"value", value)) return -1;
  return (mContainer.*Set)(mArguments[1], value);
}

template <CommandProcessor::TimeSetter Set>
int CommandProcessor::SetPlotTime(const wchar_t* name) {
  if (!HasWordCount(3, name, L"2 arguments")) return -1;
  int64_t time = 0;
  // Times take the full signed 64-bit range, so only words beyond 64 bits or non-numbers are
  // refused here.
  if (!ReadNumber(2, name, L"value", std::numeric_limits<int64_t>::min(),
                  std::numeric_limits<int64_t>::max(), time)) {
    return -1;
  }
  return (mContainer.*Set)(mArguments[1], time);
}

template <CommandProcessor::BoolSetter Set>
int CommandProcessor::SetPlotBool(const wchar_t* name) {
  if (!HasWordCount(3, name, L"2 arguments")) return -1;
  const std::wstring& word = mArguments[2];
  bool value;
  // "TRUE" and "False" are accepted, while "1", "yes" or "on" are refused with the value named.
  if (Korvantis::Text::EqualsNoCase(word, L"true")) {
    value = true;
  } else if (Korvantis::Text::EqualsNoCase(word, L"false")) {
    value = false;
  } else {
    return Fail(fmt::format(
        L"CommandProcessor::{}() - Error, invalid argument. Argument 2 (value) must be equal to "
        L"one of the following (true,false).  Argument 2: {}",
        name, word));
  }
  return (mContainer.*Set)(mArguments[1], value);
}

template <CommandProcessor::CellsSetter Set>
int CommandProcessor::SetPlotCells(const wchar_t* name) {
  // With fewer than two words, HasWordCount is called only for its message, since it fails for any
  // count but two. Exactly two words passes an empty cell list.
  if (mArguments.size() < 2) {
    HasWordCount(2, name, L"at least 1 arguments");
    return -1;
  }
  std::vector<int> cells;
  cells.reserve(mArguments.size() - 2);
  std::size_t written = 0;  // as the setup writes them: "<n> " each
  for (std::size_t i = 2; i < mArguments.size(); ++i) {
    int cell = 0;
    if (!ReadNumber(i, name, L"cell number", cell)) return -1;
    cells.push_back(cell);
    // Each cell adds its decimal text plus one space, so cells 12 and -3 add 3 and 3, making 6.
    written += Korvantis::Text::FormatInt(cells.back()).size() + 1;
  }
  // The length is judged only after every cell is read, so a bad number is reported before an
  // overlong list.
  if (!FitsInScript(written, name, L"The list of cell numbers")) return -1;
  return (mContainer.*Set)(mArguments[1], std::move(cells));
}

template <CommandProcessor::TtlSetter Set>
int CommandProcessor::SetPlotTtl(const wchar_t* name) {
  if (!HasWordCount(3, name, L"2 arguments")) return -1;
  // The cross-correlation kinds save the value as a signed 16-bit number: -32768..-1 are
  // 32768..65535 read back.
  int64_t value = 0;
  if (!ReadNumber(2, name, L"value", std::numeric_limits<int16_t>::min(),
                  std::numeric_limits<uint16_t>::max(), value)) {
    return -1;
  }
  // The cast wraps modulo 65536: -1 becomes 65535, -32768 becomes 32768, and 0..65535 stay as they
  // are.
  return (mContainer.*Set)(mArguments[1], static_cast<uint16_t>(value));
}

template <CommandProcessor::RangeSetter Set>
int CommandProcessor::SetPlotRange(const wchar_t* name) {
  if (!HasWordCount(4, name, L"3 arguments")) return -1;
  int low = 0;
  int high = 0;
  // Low and high are not compared with each other here; the container judges the pair.
  if (!ReadNumber(2, name, L"low", low) || !ReadNumber(3, name, L"high", high)) return -1;
  return (mContainer.*Set)(mArguments[1], low, high);
}

int CommandProcessor::CalculatePlotData(const wchar_t* handler) {
  if (!HasWordCount(2, handler, L"1 arguments")) return -1;
  const std::wstring& name = mArguments[1];
  // A saved File plot whose files were never chosen carries this line too: without the files
  // its kind reads there is nothing to calculate, and failing here would stop the script and
  // lose every plot after it.
  int index = -1;
  int type = -1;
  // The missing-file check applies only to a plot that exists, whose kind could be read, and that
  // is a File kind. Every other case goes straight to the container.
  if (mContainer.FindPlotIndexByName(name, index) && mContainer.GetPlotType(name, type) == 0 &&
      IsFilePlotType(type)) {
    std::wstring source;
    std::wstring source2;
    std::wstring trigger;
    std::wstring triggerType;
    mContainer.GetDataSource1(name, source);
    // The second source and the trigger are fetched only for kinds that have them. Their strings
    // are otherwise not read from the container.
    if (HasDataSource2PlotType(type)) mContainer.GetDataSource2(name, source2);
    if (HasTriggerPlotType(type)) mContainer.GetTriggerSource(name, trigger, triggerType);
    const wchar_t* missing = nullptr;
    // Checked in order data file, second data file, trigger file; only the first one missing is
    // named.
    if (source == kNoSelection) {
      missing = L"data file (data source 1)";
    } else if (source2 == kNoSelection) {
      missing = L"second data file (data source 2)";
    } else if (trigger == kNoSelection) {
      missing = L"trigger file";
    }
    if (missing != nullptr) {
      mMessage = fmt::format(
          L"CommandProcessor::CalculatePlotData() - Nothing to calculate, the plot {} has no {}.",
          name, missing);
      // Logged as a NOTICE and answered with 0, so the script continues and no calculation is
      // attempted.
      mLog.Log(LogLevel::NOTICE, mMessage);
      return 0;
    }
  }
  // The container's result is passed through, including for plots it cannot find.
  return mContainer.CalculateData(name);
}
