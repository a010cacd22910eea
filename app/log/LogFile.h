#pragma once
// The application log: one text file into which the engine and the shell write one line per
// event, tagged with a level and the local time. Lines are 8-bit (Latin-1; a character
// beyond U+00FF is written as '?'), each ended by CR LF and flushed.
//
// Threads: every operation may be called from any thread. One lock (the innermost of the
// program: container, plot, model, log) guards the stream and the path fields, including
// renaming, opening and closing. Message boxes (an ERROR entry, a failed open or close) are
// asked for through UiServices only after the line is written and the lock released; the
// request never waits for the user.

#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "log/LocalTime.h"
#include "log/LogLevel.h"

class UiServices;

class LogFile {
 public:
  /// `ui` (not owned; may be null: no boxes) must outlive the log. `clock` gives the local
  /// time of entries and of the opening line.
  explicit LogFile(UiServices* ui = nullptr, LocalClock clock = SystemLocalTime);
  /// Closes an open file without writing the closing line.
  virtual ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  /// Names the log file and opens it. The extension is always replaced by ".txt"; the
  /// directory counts only for an absolute path, otherwise "/tmp/" is used; a path ending in
  /// a separator keeps the earlier name ("FalcoraLogFile.txt" when none was set). Naming the
  /// open file again does nothing; naming another one closes the old file with its closing
  /// line first. 0 when the log is open on the resulting path, else -1.
  int SetLogFilename(const std::wstring& path);

  /// Writes "<tag> HH:MM:SS.mmm - <message>". DEBUG is discarded (0, no lock taken). ERROR
  /// also shows the bare message in a box, after the line is written. 0 when written or
  /// discarded, -1 when no file is open (an ERROR box is shown all the same).
  int Log(int level, const std::wstring& message);

  /// Opens the file the path fields name (truncating it) and writes the two opening lines.
  int OpenLogFile();
  /// Writes the closing line and closes the file; -1 and a box when no file is open.
  int CloseLogFile();
  /// One line to the open file: 0, or -1 when no file is open or the write failed.
  int WriteLine(const std::wstring& line);

  static std::wstring GetLevelText(int level);
  /// " HH:MM:SS.mmm" of the clock's current time.
  std::wstring GetTimeStamp() const;

  std::wstring GetFilePath() const;
  std::wstring GetFileName() const;
  std::wstring GetDirectory() const;
  bool IsOpen() const;

 private:
  // The *Locked steps run with mLock held; a box they want shown is left in `box`.
  int OpenLogFileLocked(std::optional<std::wstring>& box);
  int CloseLogFileLocked(std::optional<std::wstring>& box);
  int WriteLineLocked(const std::wstring& line);
  void ShowBox(const std::optional<std::wstring>& box) const;
  static std::wstring TimeStampOf(const LocalTime& t);

  UiServices* const mUi;
  const LocalClock mClock;
  std::wstring mFileName;   ///< without directory, ends ".txt" once set; empty at first
  std::wstring mFilePath;   ///< the full path last opened or tried
  std::wstring mDirectory;  ///< with trailing '/', or empty
  std::ofstream mLogStream;
  mutable std::mutex mLock;
  bool mDebug = false;  ///< nothing sets it: DEBUG entries are never written
};
