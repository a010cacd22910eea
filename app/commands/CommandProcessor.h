#pragma once
// CommandProcessor: the interpreter of the command language. Each line is split into words
// (CommandWords.h), the first word names one of the 31 commands (without regard to ASCII
// case), the number of words is checked exactly (the cell lists take any number of cells,
// "-SetLogDebugMessages" any words at all), the arguments are converted and the command runs:
// the plot commands through the plot container's forwarders by plot name, "-ConnectToServer"
// through the streaming client, "-SetLogFile" on the log and "-ProcessConfigurationFile"
// through a ScriptRunner (the script processor, which comes back here for each line of that
// script).
//
// The table: each row is a command word and its handler, either a command with logic of its
// own or the handler of the row's argument kind (grid count or size, text, integer, time,
// boolean, cells, TTL value, range) instantiated with the container operation it calls. A
// new plot setting is one row; its messages name the word without the dash.
//
// Arguments: a number is a whole decimal number, an optional sign and digits (ReadNumberWord);
// any other word ("long", "1e5", "0.5", "12abc") is refused with the command's message naming
// the argument and the word. So is a number that the type the command takes does not hold
// (int; signed 64 bits for the times), with the range in the message: it is never clamped or
// wrapped. Within it the plot or the container judges the value. Booleans are "true" or
// "false" in any case. Text is the word as it stands, quotes removed. A name, a source or an
// event string holding a double quote is refused: no script could write it back. A TTL value
// outside -32768..65535 is refused rather than narrowed; -32768..-1 are the signed 16-bit
// form of 32768..65535, which the cross-correlation kinds save. "-CalculatePlotData" of a
// File plot without one of the files its kind reads (data file, the cross-correlation's
// second data file, the trigger file of every kind but the inter-spike-interval one) has
// nothing to do and succeeds, with a NOTICE naming the file missing, so that a saved setup
// with a File plot not yet pointed at its files reads back whole.
//
// Errors: every failure formats one line ("CommandProcessor::<Op>() - ..."), logs it at
// ERROR (the log shows it in a box that never waits) and returns -1; the callee's failures
// are reported by the callee and its result is passed through. A refused line changes
// nothing. The connection command reports in boxes titled "Tessavue". A server that cannot be
// reached is no reason to stop a setup: "-ConnectToServer" then says so (the client's reason
// in the box and a WARNING line), keeps the server as the setup's and answers
// kServerNotReached, on which a script goes on; the live plots take their streams when a
// connection is made later (the Networking menu).
//
// UI thread only; no lock of its own (the container and the plots lock for themselves).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/ScriptRunner.h"

class LogFile;
class PlotContainer;
class StreamingClient;
class UiServices;
struct ServerObjectLists;
struct SetupServer;

class CommandProcessor : public CommandLineRunner {
 public:
  /// The number of commands in the table.
  static constexpr std::size_t kNumCommands = 31;
  /// The name given to the server after a connection.
  static constexpr wchar_t kApplicationName[] = L"Korvantis Tessavue";

  /// None owned; each must outlive the interpreter. `scripts` is only used once a line runs,
  /// so it may still be under construction. "-ConnectToServer" names `setupServer`.
  CommandProcessor(LogFile& log, UiServices& ui, PlotContainer& container, StreamingClient& streams,
                   ServerObjectLists& serverObjects, ScriptRunner& scripts,
                   SetupServer& setupServer);
  ~CommandProcessor() override;
  CommandProcessor(const CommandProcessor&) = delete;
  CommandProcessor& operator=(const CommandProcessor&) = delete;

  /// Runs one command line. The command's result (0 for success, kServerNotReached for a
  /// server that could not be reached); -1 for an exactly empty line (nothing logged), a line
  /// that cannot be split, or an unknown command. `reply` receives the reply text, which no
  /// command of this set writes (it stays empty).
  int ProcessCommandString(const std::wstring& commandLine, std::wstring& reply) override;
  /// Splits `commandLine` into the argument list (word 0 is the command word); 0, or -1 on an
  /// unmatched double quote (the words before it stay in the list).
  int ParseCommandString(const std::wstring& commandLine);
  /// The plot kind number (0..13) of a kind keyword in any case; 0, or -1 (logged).
  int GetPlotType(const std::wstring& typeWord, int& type);

  /// The words of the line processed last.
  const std::vector<std::wstring>& GetArguments() const { return mArguments; }
  /// The text of the last formatted log message.
  const std::wstring& GetMessageText() const { return mMessage; }
  /// The command words, in table order.
  static std::array<const wchar_t*, kNumCommands> CommandWords();

 private:
  /// Every handler reads mArguments; `name` is its command word without the dash, as its
  /// messages name it ("SetNumBins").
  using Handler = int (CommandProcessor::*)(const wchar_t* name);
  /// One row of the table: the command word and its handler. A plot setting's handler is the
  /// template of its argument kind, instantiated with the container operation it calls.
  struct Command {
    const wchar_t* word;
    Handler handler;
  };
  static const std::array<Command, kNumCommands> kCommands;

  // The commands with logic of their own.
  int ProcessConfigurationFile(const wchar_t* name);
  int SetLogFile(const wchar_t* name);
  int SetLogDebugMessages(const wchar_t* name);
  int Break(const wchar_t* name);
  int ConnectToServer(const wchar_t* name);
  int AddPlot(const wchar_t* name);
  int CalculatePlotData(const wchar_t* name);

  // The argument kinds: one handler each, run with the container operation of the row.
  using GridCountSetter = int (PlotContainer::*)(int);
  using GridSizeSetter = int (PlotContainer::*)(int, int);
  using TextSetter = int (PlotContainer::*)(const std::wstring&, std::wstring);
  using IntSetter = int (PlotContainer::*)(const std::wstring&, int);
  using TimeSetter = int (PlotContainer::*)(const std::wstring&, int64_t);
  using BoolSetter = int (PlotContainer::*)(const std::wstring&, bool);
  using CellsSetter = int (PlotContainer::*)(const std::wstring&, std::vector<int>);
  using TtlSetter = int (PlotContainer::*)(const std::wstring&, uint16_t);
  using RangeSetter = int (PlotContainer::*)(const std::wstring&, int, int);
  /// n (integer): 2 words.
  template <GridCountSetter Set>
  int SetGridCount(const wchar_t* name);
  /// Row or column, size (integers): 3 words.
  template <GridSizeSetter Set>
  int SetGridSize(const wchar_t* name);
  /// Plot name, text that a script can quote: 3 words.
  template <TextSetter Set>
  int SetPlotText(const wchar_t* name);
  /// Plot name, integer (int): 3 words.
  template <IntSetter Set>
  int SetPlotInt(const wchar_t* name);
  /// Plot name, 64-bit integer (microseconds): 3 words.
  template <TimeSetter Set>
  int SetPlotTime(const wchar_t* name);
  /// Plot name, "true" or "false" in any case: 3 words.
  template <BoolSetter Set>
  int SetPlotBool(const wchar_t* name);
  /// Plot name, then any number of cell numbers (integers): at least 2 words.
  template <CellsSetter Set>
  int SetPlotCells(const wchar_t* name);
  /// Plot name, TTL value in -32768..65535 (the negatives are the 16 bits read signed).
  template <TtlSetter Set>
  int SetPlotTtl(const wchar_t* name);
  /// Plot name, low, high (integers): 4 words.
  template <RangeSetter Set>
  int SetPlotRange(const wchar_t* name);

  /// Whether the line has exactly `words` words; otherwise the argument-count line of
  /// `handler` ("expects <expected>." with the tail) is logged.
  bool HasWordCount(std::size_t words, const wchar_t* handler, const wchar_t* expected,
                    const wchar_t* tail = L"");
  /// Whether word `index` may be stored in a script (FitsInScript, no double quote);
  /// otherwise its refusal is logged.
  bool IsQuotable(std::size_t index, const wchar_t* handler, const wchar_t* what);
  /// Whether `argument` (as "Argument 1 (plot name)"), of `length` characters as a setup
  /// writes it, fits in a line of a script (kMaxScriptWordLength); otherwise its refusal is
  /// logged.
  bool FitsInScript(std::size_t length, const wchar_t* handler, const std::wstring& argument);
  /// Whether word `index` reads as a whole decimal number in min..max (ReadNumberWord), into
  /// `value`; otherwise "Argument <index> (<what>) must be a whole decimal number" or, for a
  /// number beyond min..max, "... must be in the range (<min>..<max>)", with the word, is
  /// logged. The second form takes the range of int.
  bool ReadNumber(std::size_t index, const wchar_t* handler, const wchar_t* what, int64_t min,
                  int64_t max, int64_t& value);
  bool ReadNumber(std::size_t index, const wchar_t* handler, const wchar_t* what, int& value);
  /// Keeps `message` as the message text and logs it at ERROR; -1.
  int Fail(std::wstring message);

  LogFile& mLog;
  UiServices& mUi;
  PlotContainer& mContainer;
  StreamingClient& mStreams;
  ServerObjectLists& mServerObjects;
  ScriptRunner& mScripts;
  SetupServer& mSetupServer;

  std::wstring mMessage;
  std::wstring mReply;
  std::vector<std::wstring> mArguments;
};

/// The "Connection Failed" box's text: the server that could not be reached and why (the
/// streaming client's reason; "no reason given" when it has none).
std::wstring ConnectionFailedText(const std::wstring& server, const std::wstring& reason);

/// How a number word of the commands reads (ReadNumberWord).
enum class NumberWord {
  Read,        ///< a number in the range asked for
  NotANumber,  ///< no digits, a decimal point, an exponent, trailing text, ...
  OutOfRange,  ///< a number beyond the range (also one beyond 64 bits)
};

/// A number word of the commands: an optional sign and decimal digits (ASCII), blanks around
/// them allowed, nothing else, read exactly (any number of digits) and judged against
/// min..max. `value` is written only when the result is Read.
NumberWord ReadNumberWord(std::wstring_view word, int64_t min, int64_t max, int64_t& value);
