#pragma once
// ConfigFileProcessor: runs configuration scripts and writes the program's setup as one.
//
// A run reads the script through its own FormatCmdLine (so its variables are its own),
// hands every command line to a CommandLineRunner (the command interpreter) and stops at a
// "-Break" line (the line after its comment is cut, exactly "-Break" in any case), at the end
// of the file, or at the first line that fails; a failure raises the "Configuration File
// Error" box naming the file, the line number and the line. What earlier lines did stays
// done. A server that cannot be reached is no such failure: its line has said so, and the
// script goes on (the live plots connect when a connection is made later). Scripts may run
// scripts ("-ProcessConfigurationFile"); one already running (by its canonical path), or a
// nesting deeper than kMaxNesting, is refused with an ERROR line, so a script that runs
// itself ends instead of exhausting the stack.
//
// The setup is written as a script that rebuilds the connection, the grid and the plots:
// three header lines with the version and the date, the "-ConnectToServer" line (the address
// connected to; while that is not reached, the setup's server: see SetupServer.h), then the
// plot container's setup lines; Latin-1 text, or UTF-8 after a byte-order mark when a character
// lies beyond Latin-1 (see EncodeSetupText), CR LF line ends. It goes to a temporary file beside
// the target, every write is checked, and only a complete file replaces the old one (rename), so a
// failed save leaves the old file whole and is reported in the "Save Current Settings to File
// Failed" box.
//
// UI thread only; no lock. Boxes go through UiServices and never wait.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/ScriptRunner.h"
#include "log/LocalTime.h"
#include "platform/ProgramDirectory.h"

class LogFile;
class PlotContainer;
class StreamingClient;
class UiServices;
struct SetupServer;

class ConfigFileProcessor : public ScriptRunner {
 public:
  /// The version every written script names.
  static constexpr wchar_t kVersion[] = L"1.2.0";
  /// The script saved at close and run at start, in the program directory.
  static constexpr wchar_t kLastSetupFileName[] = L"LastTessavue.cfg";
  /// Where the start-up script is kept when its run failed (see RunStartupScript): a whole
  /// setup (IsWholeSetup) under the first suffix, anything else under the second (a partial
  /// one, marked so, see kPartialSetupMark, one written by hand, one gone bad), also while
  /// there is no copy under the first, so that a whole setup kept once is only ever replaced by
  /// a whole one. A setup of the user's own under the second is only replaced by another.
  static constexpr wchar_t kLastSetupBackupSuffix[] = L".bak";
  static constexpr wchar_t kPartialSetupBackupSuffix[] = L".partial.bak";
  /// How the comment line that marks a partial setup begins.
  static constexpr wchar_t kPartialSetupMark[] = L"#Partial setup";
  /// The first line of every setup the program writes.
  static constexpr wchar_t kSetupHeaderLine[] = L"#Tessavue system setup file";
  /// The deepest nesting of scripts running scripts.
  static constexpr std::size_t kMaxNesting = 32;

  /// None owned; each must outlive the processor. `commands` is only used once a script
  /// runs, so it may still be under construction. `clock` gives the date line and the
  /// default file name of the save dialog.
  ConfigFileProcessor(LogFile& log, UiServices& ui, CommandLineRunner& commands,
                      PlotContainer& container, StreamingClient& streams,
                      const SetupServer& setupServer, LocalClock clock = SystemLocalTime);
  ~ConfigFileProcessor() override;
  ConfigFileProcessor(const ConfigFileProcessor&) = delete;
  ConfigFileProcessor& operator=(const ConfigFileProcessor&) = delete;

  /// Runs the script `fileName`: 0 when it ran to its end or to "-Break", -1 otherwise (a
  /// missing or unopenable file is logged only, without the script box). Refuses a script
  /// that is already running or one nested too deeply (-1, logged).
  int ProcessFile(const std::wstring& fileName) override;
  /// One run of `fileName`, without the nesting guard (ProcessFile is the entry point).
  int ProcessScript(const std::wstring& fileName);

  /// The script text WriteSetup writes (wide, CR LF line ends): marked partial while the grid
  /// holds a partial setup (IsHoldingPartialSetup).
  std::wstring GetSetupText();
  /// Saves the setup to `path` safely; 0, or -1 after the failure box (old file untouched),
  /// which names the file and the reason.
  int WriteSetup(const std::wstring& path);

  // ---- The shell's calls --------------------------------------------------------------------
  //
  // A partial setup is one that holds only part of a setup the user made: what ran of a
  // start-up script that failed, and every setup written from it (at close or by the menu)
  // while the program runs on it, marked by a comment line after the date
  // (kPartialSetupMark). The mark travels: a program started from a marked setup writes it
  // marked too, even when it runs through, until a whole setup is started again (the user
  // copied "LastTessavue.cfg.bak" back) or opened from the menu. So the copy a failed start
  // keeps as "LastTessavue.cfg.bak" is only ever a whole setup and only ever replaced by one:
  // neither a partial one nor a file of the user's own or one gone bad (IsWholeSetup) is kept
  // there, and a ".bak" that is no whole setup is never called the last whole setup. Those go
  // to "LastTessavue.cfg.partial.bak"; there, a setup of the user's own (one without the
  // program's first line, as written by hand, that holds a command line) is only replaced by
  // another of the user's own, so the partial setup a close wrote from it never takes its
  // place.

  /// At start: runs "LastTessavue.cfg" of `programDirectory` when it exists. Its result (0
  /// when there is none), remembered for SaveSetupAtClose. A file that holds no command line
  /// (HoldsNoCommandLine: empty, zero bytes only, as a failed copy or a full disk leaves it, or
  /// a byte-order mark and blank lines) or cannot be read is a failed start without a run
  /// (-1): no copy is kept, the grid starts empty and is partial, and a box says so and names
  /// the copies kept before; an unreadable file is left as it is at close. When the run fails,
  /// the file as it was is kept at once beside it, so that the setup it held is not lost to the
  /// partial one now in the grid: a whole setup as "LastTessavue.cfg.bak" (replacing an older
  /// one), any other file (a partial one, one written by hand, one gone bad) as
  /// "LastTessavue.cfg.partial.bak", so the whole one kept before stays. A box names the copy
  /// and the other one, if there is one, and how to go back to a copy (or says the copy
  /// failed); a WARNING line names the copy. When "LastTessavue.cfg.partial.bak" holds a setup
  /// of the user's own and the file that failed is none, the file is not kept but left as it
  /// is (as one that could not be kept), and the box and the WARNING line say so and name
  /// where the setup of the user's own is. A partial setup that runs through keeps the grid
  /// partial.
  int RunStartupScript(const std::wstring& programDirectory);
  /// At close: writes the setup to "LastTessavue.cfg" of `programDirectory`, marked partial
  /// while the grid holds a partial setup; after a failed start-up run of that file that
  /// could not be kept (or was left for a setup of the user's own) or read, the file is left
  /// alone. 0, or -1 when the setup is not written there: the program ends next, so the setup
  /// is saved instead as a new file "LastTessavue_unsaved_<date>_<time>.cfg" (or
  /// "..._<time>_2.cfg" and on, when that name is taken) in the first rescue directory that
  /// takes it, and the "Save Current Settings to File Failed" box names the file, the reason
  /// and where the setup is (or, when that failed too, each file tried and what is left of
  /// earlier setups).
  int SaveSetupAtClose(const std::wstring& programDirectory);
  /// Where SaveSetupAtClose saves a setup it could not save in its place, in the order tried;
  /// empty (the default): ResolveRescueDirectories of this process (the user's state
  /// directory, then $TMPDIR, then /tmp). In each the file is new (O_CREAT|O_EXCL|O_NOFOLLOW)
  /// and for the user alone (0600), so that nothing another user put there is written into.
  void SetRescueDirectories(std::vector<RescueDirectory> directories) {
    mRescueDirectories = std::move(directories);
  }
  /// Only `directory` (without a trailing '/'), as it is; empty: the default.
  void SetRescueDirectory(std::wstring directory) {
    mRescueDirectories.clear();
    if (!directory.empty()) mRescueDirectories.push_back({std::move(directory), false});
  }
  /// The copy RunStartupScript kept of the start-up script that failed; empty when none.
  const std::wstring& GetKeptStartupSetup() const { return mKeptStartupSetup; }
  /// Whether the grid holds a partial setup, so that the setups written now are marked.
  bool IsHoldingPartialSetup() const { return mHoldsPartialSetup; }
  /// The menu's open command: asks for a script and runs it. Its result; -1 on Cancel. A
  /// script that runs through makes the grid whole, or partial when the script is marked so.
  int OpenScriptFromDialog();
  /// The menu's save command: asks for a file name (offering one with the date) and saves.
  /// WriteSetup's result; -1 on Cancel.
  int SaveSetupFromDialog();

  /// The canonical paths of the scripts running now, outermost first.
  const std::vector<std::wstring>& GetRunningScripts() const { return mRunning; }
  const std::wstring& GetMessageText() const { return mMessage; }

 private:
  void Report(int level, std::wstring message);
  /// The text of the box for a save that failed on `path`: the file and the reason.
  static std::wstring SaveFailureText(const std::wstring& path, const std::wstring& reason);
  /// After the close failed to save `bytes` (the setup) to `path` for `reason`: saves them in
  /// a rescue directory instead and raises the box naming the file, the reason and where the
  /// setup can still be found (the rescued file, else what is left of earlier setups).
  /// `fileLeft`: `path` could be written, but is left for the setup of the user's own.
  void RescueSetupAtClose(const std::wstring& path, const std::wstring& reason,
                          const std::string& bytes, bool fileLeft);
  /// The setup text, with the partial mark after the date while the grid holds a partial
  /// setup.
  std::wstring SetupText();
  /// Saves `text` to `path` safely; 0, or -1 after the failure box.
  int SaveSetupText(const std::wstring& path, const std::wstring& text);
  /// Keeps `saved` (the bytes the failed start-up script `path` held) beside it.
  void KeepFailedStartupSetup(const std::wstring& path, const std::optional<std::string>& saved);
  /// The box and the log line for a start-up script `path` that is empty or could not be read
  /// (`readError` the reason), naming the copies kept before.
  void ReportUnusableStartupSetup(const std::wstring& path, const std::wstring& readError);
  /// How a box that names a kept copy ends: the way back to it.
  static std::wstring WayBackToACopy();

  /// How the start-up script failed, if it did.
  enum class StartupFailure {
    None,        ///< it ran through, or there was none
    Stopped,     ///< a line of it failed
    Empty,       ///< it held no byte (or zero bytes only): nothing ran
    NoCommand,   ///< it held no command line: nothing ran
    Unreadable,  ///< it could not be read: nothing ran
  };

  LogFile& mLog;
  UiServices& mUi;
  CommandLineRunner& mCommands;
  PlotContainer& mContainer;
  StreamingClient& mStreams;
  const SetupServer& mSetupServer;
  const LocalClock mClock;

  std::wstring mMessage;
  std::vector<std::wstring> mRunning;
  /// The start-up script that failed, or empty.
  std::wstring mFailedStartupScript;
  StartupFailure mStartupFailure = StartupFailure::None;
  /// Where it was kept; empty when keeping it failed (or none failed).
  std::wstring mKeptStartupSetup;
  /// The copy of a setup of the user's own that it was not kept over (so it was left as it
  /// is); empty when it was not left for one.
  std::wstring mOwnSetupKeptApart;
  /// The start-up script's path once RunStartupScript ran; empty before.
  std::wstring mStartupScript;
  /// The grid holds a partial setup: written setups are marked.
  bool mHoldsPartialSetup = false;
  std::vector<RescueDirectory> mRescueDirectories;
};

/// Whether the script text `bytes` marks itself as a partial setup: a line that begins with
/// ConfigFileProcessor::kPartialSetupMark.
bool IsPartialSetup(const std::string& bytes);
/// Whether `bytes` is a whole setup as the program writes it: its first line is
/// ConfigFileProcessor::kSetupHeaderLine (after a byte-order mark, which is skipped), every
/// other line one the script reader takes (a blank, comment, command or variable line of at
/// most FormatCmdLine::kMaxLineLength bytes of the file, as the reader counts them), at least
/// one a command line, it holds no zero byte, ends with a line end and is not marked partial.
/// A file cut short or with bytes after a good start that are no script lines is not.
bool IsWholeSetup(const std::string& bytes);
/// Whether the script text `bytes` holds no command line: after a byte-order mark, nothing
/// but zero bytes, or only lines that are blank (CR, vertical tab and form feed counted as
/// blanks), comments or variables. As a start-up script it is an empty setup.
bool HoldsNoCommandLine(const std::string& bytes);

/// The bytes a setup's `text` is saved as, so that the file reads back as written: Latin-1 when
/// every character fits in it and those bytes read back as Latin-1; else (a character beyond
/// Latin-1, or Latin-1 that would read as UTF-8, FormatCmdLine::ReadsAsUtf8: "Ã©" is UTF-8 as
/// well) the text as UTF-8 after a byte-order mark. A character of several bytes so written
/// counts for each in the bound of a line (FormatCmdLine::kMaxLineLength), which is wide
/// enough for every line the writer writes.
std::string EncodeSetupText(const std::wstring& text);

/// Writes `bytes` to `path` through a temporary file in the same directory and a rename, so
/// the path names either its old content or all of the new one. A symbolic link is followed
/// (the file it names is replaced); a target that is not a regular file (a device) is
/// written in place. Every write is checked and the data synced before the rename. Empty on
/// success, else the reason (the system's error text).
std::wstring SaveFileSafely(const std::wstring& path, const std::string& bytes);
