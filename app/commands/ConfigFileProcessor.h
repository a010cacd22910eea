#pragma once
// ConfigFileProcessor: runs configuration scripts and writes the program's setup as one.
//
// A run reads the script through its own FormatCmdLine (so its variables are its own),
// hands every command line to the command interpreter and stops at a "-Break" line (the
// line after its comment is cut, exactly "-Break" in any case), at the end of the file, or at
// the first line that fails; a failure raises the "Configuration File Error" box naming the
// file, the line number and the line. What earlier lines did stays done. Scripts may run
// scripts ("-ProcessConfigurationFile"); one already running (by its canonical path), or a
// nesting deeper than kMaxNesting, is refused with an ERROR line, so a script that runs
// itself ends instead of exhausting the stack.
//
// The setup is written as a script that rebuilds the connection, the grid and the plots:
// three header lines with the version and the date, the "-ConnectToServer" line while
// connected, then the plot container's setup lines; 8-bit text (Latin-1, '?' for a character
// beyond it), CR LF line ends. It goes to a temporary file beside the target, every write is
// checked, and only a complete file replaces the old one (rename), so a failed save leaves
// the old file whole and is reported in the "Save Current Settings to File Failed" box.
//
// UI thread only; no lock. Boxes go through UiServices and never wait.

#include <cstddef>
#include <string>
#include <vector>

#include "log/LocalTime.h"

class CommandProcessor;
class LogFile;
class PlotContainer;
class StreamingClient;
class UiServices;

class ConfigFileProcessor {
 public:
  /// The version every written script names.
  static constexpr wchar_t kVersion[] = L"1.2.0";
  /// The script saved at close and run at start, in the program directory.
  static constexpr wchar_t kLastSetupFileName[] = L"LastTessavue.cfg";
  /// Where the start-up script is kept when its run failed (see SaveSetupAtClose).
  static constexpr wchar_t kLastSetupBackupSuffix[] = L".bak";
  /// The deepest nesting of scripts running scripts.
  static constexpr std::size_t kMaxNesting = 32;

  /// None owned; each must outlive the processor. `commands` is only used once a script
  /// runs, so it may still be under construction. `clock` gives the date line and the
  /// default file name of the save dialog.
  ConfigFileProcessor(LogFile& log, UiServices& ui, CommandProcessor& commands,
                      PlotContainer& container, StreamingClient& streams,
                      LocalClock clock = SystemLocalTime);
  virtual ~ConfigFileProcessor();
  ConfigFileProcessor(const ConfigFileProcessor&) = delete;
  ConfigFileProcessor& operator=(const ConfigFileProcessor&) = delete;

  /// Runs the script `fileName`: 0 when it ran to its end or to "-Break", -1 otherwise (a
  /// missing or unopenable file is logged only, without the script box). Refuses a script
  /// that is already running or one nested too deeply (-1, logged).
  int ProcessFile(const std::wstring& fileName);
  /// One run of `fileName`, without the nesting guard (ProcessFile is the entry point).
  int ProcessScript(const std::wstring& fileName);

  /// The script text WriteSetup writes (wide, CR LF line ends).
  std::wstring GetSetupText();
  /// Saves the setup to `path` safely; 0, or -1 after the failure box (old file untouched).
  int WriteSetup(const std::wstring& path);

  // ---- The shell's calls --------------------------------------------------------------------
  /// At start: runs "LastTessavue.cfg" of `programDirectory` when it exists. Its result (0
  /// when there is none), remembered for SaveSetupAtClose.
  int RunStartupScript(const std::wstring& programDirectory);
  /// At close: writes the setup to "LastTessavue.cfg" of `programDirectory`. When the start-up
  /// run of that file failed, the file is first copied to "LastTessavue.cfg.bak" (logged), so
  /// the setup it held is not lost to the partial one now in the grid; if the copy fails the
  /// file is left alone and -1 returned. 0, or -1 (reported).
  int SaveSetupAtClose(const std::wstring& programDirectory);
  /// The menu's open command: asks for a script and runs it. Its result; -1 on Cancel.
  int OpenScriptFromDialog();
  /// The menu's save command: asks for a file name (offering one with the date) and saves.
  /// WriteSetup's result; -1 on Cancel.
  int SaveSetupFromDialog();

  /// The canonical paths of the scripts running now, outermost first.
  const std::vector<std::wstring>& GetRunningScripts() const { return mRunning; }
  const std::wstring& GetMessageText() const { return mMessage; }

 private:
  void Report(int level, std::wstring message);
  /// The box for a save that failed on `path`.
  void ReportSaveFailure(const std::wstring& path);

  LogFile& mLog;
  UiServices& mUi;
  CommandProcessor& mCommands;
  PlotContainer& mContainer;
  StreamingClient& mStreams;
  const LocalClock mClock;

  std::wstring mMessage;
  std::vector<std::wstring> mRunning;
  /// The start-up script that failed, or empty.
  std::wstring mFailedStartupScript;
};

/// Writes `bytes` to `path` through a temporary file in the same directory and a rename, so
/// the path names either its old content or all of the new one. A symbolic link is followed
/// (the file it names is replaced); a target that is not a regular file (a device) is
/// written in place. Every write is checked and the data synced before the rename. Empty on
/// success, else the reason (the system's error text).
std::wstring SaveFileSafely(const std::wstring& path, const std::string& bytes);
