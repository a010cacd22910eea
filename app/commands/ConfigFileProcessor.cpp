#include "commands/ConfigFileProcessor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "commands/FormatCmdLine.h"
#include "commands/SetupServer.h"
#include "container/PlotContainer.h"
#include "log/LogFile.h"
#include "log/LogLevel.h"
#include "platform/ProgramDirectory.h"
#include "platform/StreamingClient.h"
#include "platform/UiServices.h"
#include "text/KorText.h"

namespace {

using Korvantis::Text::PathToNative;
using Korvantis::Text::Utf8ToWide;

constexpr wchar_t kScriptErrorTitle[] = L"Configuration File Error";
constexpr wchar_t kSaveFailedTitle[] = L"Save Current Settings to File Failed";

std::wstring SystemError(int error) { return Utf8ToWide(std::system_category().message(error)); }

// Writes all of `bytes` to `fd`, going on after partial writes and interruptions; 0 or errno.
int WriteAll(int fd, const std::string& bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Closes `fd`; 0 or errno. EINTR on Linux leaves the descriptor closed.
int CloseChecked(int fd) {
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

// The path a save replaces: the file a symbolic link names, else the path itself.
std::string ResolveTarget(const std::string& native) {
  struct stat link {};
  if (::lstat(native.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(native, ec);
    if (!ec) return resolved.string();
  }
  return native;
}

// The bytes of the file `path`; nothing when it cannot be opened or read (a directory cannot),
// `error` then the reason's errno.
std::optional<std::string> ReadWholeFile(const std::wstring& path, int& error) {
  const int fd = ::open(PathToNative(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  int error = 0;
  return ReadWholeFile(path, error);
}

// Whether the file `path` holds a whole setup (IsWholeSetup): only such a copy is called the last
// whole setup.
bool HoldsWholeSetup(const std::wstring& path) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  return bytes && IsWholeSetup(*bytes);
}

// The connection line's server word: quoted when it holds a blank.
std::wstring ServerWord(const std::wstring& server) {
  return server.find_first_of(L" \t") == std::wstring::npos ? server : L"\"" + server + L"\"";
}

}  // namespace

bool IsWholeSetup(const std::string& file) {
  // The program writes its header line first, then only lines the script reader takes, never a
  // zero byte, and a line end last: a file cut short, or one whose good start is followed by
  // bytes that are no script lines (a bad copy, another program's writing), is not whole. A
  // byte-order mark an editor put before it is skipped, as the reader skips it.
  const std::string_view bytes = FormatCmdLine::SkipByteOrderMark(file);
  if (bytes.empty() || bytes.back() != '\n' || bytes.find('\0') != std::string::npos) return false;
  if (IsPartialSetup(file)) return false;
  const std::string header =
      Korvantis::Text::WideToLatin1Lossy(ConfigFileProcessor::kSetupHeaderLine);
  bool command = false;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\n', start);  // there is one: the last byte
    std::string_view line(bytes.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const int kind = FormatCmdLine::ClassifyLine(FormatCmdLine::ConvertLineToWide(line));
    // The bound is the reader's: the line's bytes, a character of several bytes in UTF-8
    // counting for each.
    if (start == 0) {
      if (line != header) return false;
    } else if (line.size() > FormatCmdLine::kMaxLineLength || kind == FormatCmdLine::kInvalidLine) {
      return false;
    }
    command = command || kind == FormatCmdLine::kCommandLine;
    start = end + 1;
  }
  // Every setup the program writes builds at least the grid.
  return command;
}

bool HoldsNoCommandLine(const std::string& file) {
  const std::string_view bytes = FormatCmdLine::SkipByteOrderMark(file);
  if (bytes.find_first_not_of('\0') == std::string_view::npos) return true;
  // A zero byte among other bytes is a copy cut off: its run stops there, and the file is kept.
  if (bytes.find('\0') != std::string_view::npos) return false;
  for (std::size_t start = 0; start <= bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    // The ends of lines as other systems write them count as blanks here.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\v' || line.back() == '\f')) {
      line.remove_suffix(1);
    }
    const int kind = FormatCmdLine::ClassifyLine(FormatCmdLine::ConvertLineToWide(line));
    if (kind == FormatCmdLine::kCommandLine || kind == FormatCmdLine::kInvalidLine) {
      if (line.find_first_not_of(" \t\r\v\f") != std::string_view::npos) return false;
    }
    start = end + 1;
  }
  return true;
}

bool IsPartialSetup(const std::string& file) {
  const std::string_view bytes = FormatCmdLine::SkipByteOrderMark(file);
  const std::string mark =
      Korvantis::Text::WideToLatin1Lossy(ConfigFileProcessor::kPartialSetupMark);
  for (std::size_t start = 0; start < bytes.size();) {
    if (bytes.compare(start, mark.size(), mark) == 0) return true;
    const std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

std::wstring SaveFileSafely(const std::wstring& path, const std::string& bytes) {
  const std::string target = ResolveTarget(PathToNative(path));
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;

  if (exists && !S_ISREG(existing.st_mode)) {
    // A device or a pipe cannot be replaced: write into it, every write checked.
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return SystemError(errno);
    const int error = WriteAll(fd, bytes);
    const int closeError = CloseChecked(fd);
    if (error != 0) return SystemError(error);
    if (closeError != 0) return SystemError(closeError);
    return {};
  }

  const std::filesystem::path targetPath(target);
  std::filesystem::path directory = targetPath.parent_path();
  if (directory.empty()) directory = ".";
  // A name of our own in the target's directory (so the rename stays on one file system);
  // O_EXCL makes sure no other file is reused.
  static std::atomic<unsigned> sequence{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = (directory / fmt::format(".{}.{}-{}.tmp", targetPath.filename().string(), ::getpid(),
                                    sequence.fetch_add(1)))
               .string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return SystemError(errno);
  }
  if (fd < 0) return SystemError(EEXIST);
  // The new file keeps the old one's permissions (a new one gets the umask's).
  if (exists) ::fchmod(fd, existing.st_mode & 07777);
  int error = WriteAll(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  const int closeError = CloseChecked(fd);
  if (error == 0) error = closeError;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return SystemError(error);
  }
  // The rename itself reaches the disk with the directory (best effort).
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

namespace {

// Whether `file` is a setup of the user's own: not one the program wrote (its first line is not
// the program's, kSetupHeaderLine), but a script, as one written by hand: a command line, and
// no zero byte. Kept apart after a failed start, only another of the user's own replaces it.
bool IsSetupOfTheUsersOwn(const std::string& file) {
  const std::string_view bytes = FormatCmdLine::SkipByteOrderMark(file);
  if (bytes.find('\0') != std::string_view::npos) return false;
  const std::string header =
      Korvantis::Text::WideToLatin1Lossy(ConfigFileProcessor::kSetupHeaderLine);
  bool command = false;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (start == 0 && line == header) return false;
    const std::size_t first = line.find_first_not_of(" \t");
    command = command || (first != std::string_view::npos && line[first] == '-');
    start = end + 1;
  }
  return command;
}

// What a box says of the copy kept apart as `partialBackup` ("LastTessavue.cfg.partial.bak"),
// by what it holds; empty when there is none to read.
std::wstring KeptApartText(const std::wstring& partialBackup) {
  const std::optional<std::string> kept = ReadWholeFile(partialBackup);
  if (!kept) return {};
  if (IsSetupOfTheUsersOwn(*kept)) {
    return fmt::format(L"A setup of your own kept after an earlier failed start stays in {}.",
                       partialBackup);
  }
  if (IsPartialSetup(*kept)) {
    return fmt::format(L"A partial setup kept after an earlier failed start stays in {}.",
                       partialBackup);
  }
  return fmt::format(L"A file that failed at an earlier start, and is no whole setup, stays in {}.",
                     partialBackup);
}

// Makes the user's own directory `path` when it is missing, with the parents it lacks, each
// for the user alone (0700). Empty when it is (now) a directory of this user, else the reason.
std::wstring MakeOwnDirectory(const std::wstring& path) {
  const std::string native = PathToNative(path);
  for (std::size_t slash = native.find('/', 1);; slash = native.find('/', slash + 1)) {
    const std::string part = native.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return SystemError(errno);
    if (slash == std::string::npos) break;
  }
  struct stat made {};
  if (::stat(native.c_str(), &made) != 0) return SystemError(errno);
  if (!S_ISDIR(made.st_mode)) return SystemError(ENOTDIR);
  if (made.st_uid != ::geteuid()) return L"the directory belongs to another user";
  return {};
}

// The most names SaveNewFile tries in one directory.
constexpr int kMaxNewFileNames = 100;

// Saves `bytes` as a new file in `directory`, safely also where others may write: `stem` +
// ".cfg", else `stem` + "_2.cfg" and so on while the name is taken. It is created with O_EXCL
// and O_NOFOLLOW, so nothing that is there already is written into or through (a file someone
// else made, a link they planted, one that leads nowhere), for the user alone (0600); every
// write is checked and the data synced. Empty on success, else the reason; `path` the file
// saved, or the name that failed.
std::wstring SaveNewFile(const std::wstring& directory, const std::wstring& stem,
                         const std::string& bytes, std::wstring& path) {
  int fd = -1;
  std::string native;
  for (int n = 1; n <= kMaxNewFileNames && fd < 0; ++n) {
    path = n == 1 ? fmt::format(L"{}/{}.cfg", directory, stem)
                  : fmt::format(L"{}/{}_{}.cfg", directory, stem, n);
    native = PathToNative(path);
    fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return SystemError(errno);
  }
  if (fd < 0) return SystemError(EEXIST);
  struct stat made {};
  const bool known = ::fstat(fd, &made) == 0;
  int error = WriteAll(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  const int closeError = CloseChecked(fd);
  if (error == 0) error = closeError;
  if (error != 0) {
    // What was written is no setup: it goes, while its name still leads to the file made here.
    struct stat named {};
    if (known && ::lstat(native.c_str(), &named) == 0 && named.st_dev == made.st_dev &&
        named.st_ino == made.st_ino) {
      ::unlink(native.c_str());
    }
    return SystemError(error);
  }
  const int dirFd = ::open(PathToNative(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

}  // namespace

ConfigFileProcessor::ConfigFileProcessor(LogFile& log, UiServices& ui, CommandLineRunner& commands,
                                         PlotContainer& container, StreamingClient& streams,
                                         const SetupServer& setupServer, LocalClock clock)
    : mLog(log),
      mUi(ui),
      mCommands(commands),
      mContainer(container),
      mStreams(streams),
      mSetupServer(setupServer),
      mClock(std::move(clock)) {}

ConfigFileProcessor::~ConfigFileProcessor() = default;

void ConfigFileProcessor::Report(int level, std::wstring message) {
  mMessage = std::move(message);
  mLog.Log(level, mMessage);
}

int ConfigFileProcessor::ProcessFile(const std::wstring& fileName) {
  // A missing file keeps its name: the reader reports it.
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::canonical(PathToNative(fileName), ec);
  const std::wstring key = ec ? fileName : Utf8ToWide(canonical.string());
  if (std::find(mRunning.begin(), mRunning.end(), key) != mRunning.end()) {
    Report(LogLevel::ERROR,
           fmt::format(L"ConfigFileProcessor::ProcessFile() - Error, the file {} is already being "
                       L"processed.",
                       fileName));
    return -1;
  }
  if (mRunning.size() >= kMaxNesting) {
    Report(LogLevel::ERROR,
           fmt::format(L"ConfigFileProcessor::ProcessFile() - Error, configuration files nested "
                       L"more than {} deep.  filename: {}",
                       kMaxNesting, fileName));
    return -1;
  }
  mRunning.push_back(key);
  const int result = ProcessScript(fileName);
  mRunning.pop_back();
  return result;
}

int ConfigFileProcessor::ProcessScript(const std::wstring& fileName) {
  FormatCmdLine reader(mLog);
  reader.SetLineKindEnabled(FormatCmdLine::kCommandLine, true);
  Report(LogLevel::NOTICE,
         L"ConfigFileProcessor::ProcessScript() - Started Processing Filename: " + fileName);
  if (reader.OpenFileCfg(fileName) != 0) return -1;

  std::wstring line;
  int lineNumber = 0;
  for (;;) {
    bool endOfFile = false;
    if (reader.GetNextLine(line, lineNumber, endOfFile) != 0) break;
    if (endOfFile) {
      Report(LogLevel::NOTICE,
             L"ConfigFileProcessor::ProcessScript() - Finished Processing Filename: " + fileName);
      return 0;
    }
    Report(LogLevel::NOTICE,
           fmt::format(L"ConfigFileProcessor::ProcessScript() - Next Ascii Command to Process.  "
                       L"Line Number: {}, Command Line: {}, Filename: {}",
                       lineNumber, line, fileName));
    if (Korvantis::Text::EqualsNoCase(line, L"-Break")) {
      Report(LogLevel::NOTICE,
             L"ConfigFileProcessor::ProcessScript() - Finished Processing Filename: " + fileName);
      return 0;
    }
    std::wstring reply;
    const int result = mCommands.ProcessCommandString(line, reply);
    if (result == CommandLineRunner::kServerNotReached) {
      Report(LogLevel::NOTICE,
             fmt::format(L"ConfigFileProcessor::ProcessScript() - The server was not reached; the "
                         L"script goes on without it.  Line Number: {}, Filename: {}",
                         lineNumber, fileName));
      continue;
    }
    if (result != 0) {
      Report(LogLevel::ERROR,
             fmt::format(L"ConfigFileProcessor::ProcessScript() - Error, Command String failed to "
                         L"execute.  Line Number: {}, Command Line: {}, Filename: {}",
                         lineNumber, line, fileName));
      break;
    }
  }
  mUi.ShowMessage(fmt::format(L"There was an error processing your configuration file.  See the "
                              L"logfile for details.\r\n\r\nFile: {}\r\nLine Number: {}\r\n"
                              L"Command: {}\r\n",
                              fileName, lineNumber, line),
                  kScriptErrorTitle, MessageIcon::Error);
  return -1;
}

std::wstring ConfigFileProcessor::GetSetupText() { return SetupText(); }

std::wstring ConfigFileProcessor::SetupText() {
  const LocalTime now = mClock();
  std::wstring text = fmt::format(
      L"{}\r\n#Generated using Tessavue v{}\r\n"
      L"#File Generation Date: {}-{:02}-{:02} {:02}:{:02}:{:02}\r\n",
      kSetupHeaderLine, kVersion, now.year, now.month, now.day, now.hour, now.minute, now.second);
  if (mHoldsPartialSetup) {
    text += kPartialSetupMark;
    if (mStartupFailure == StartupFailure::Empty) {
      text +=
          fmt::format(L": {} was empty at start; this is what changed since.", kLastSetupFileName);
    } else if (mStartupFailure == StartupFailure::NoCommand) {
      text += fmt::format(L": {} held no command line at start; this is what changed since.",
                          kLastSetupFileName);
    } else if (mStartupFailure == StartupFailure::Unreadable) {
      text += fmt::format(L": {} could not be read at start; this is what changed since.",
                          kLastSetupFileName);
    } else if (!mFailedStartupScript.empty()) {
      text += fmt::format(L": {} stopped at start; this is what ran of it and what changed since.",
                          kLastSetupFileName);
    } else {
      text +=
          L": this setup comes from one saved after a failed start; it holds what ran then "
          L"and what changed since.";
    }
    if (!mStartupScript.empty() && HoldsWholeSetup(mStartupScript + kLastSetupBackupSuffix)) {
      text += fmt::format(L"  The last whole setup is kept as {}{}.", kLastSetupFileName,
                          kLastSetupBackupSuffix);
    }
    text += L"\r\n";
  }
  text += L"\r\n#Tessavue Setup\r\n\r\n";
  // Connected: the address connected to. Not (yet, or any more): the server the setup names,
  // so that the setup connects again once that server is up.
  std::wstring server;
  if (mStreams.AreWeConnected()) server = mStreams.GetServerIPAddress();
  if (server.empty()) server = mSetupServer.name;
  if (!server.empty()) {
    text += L"#Streva Setup\r\n-ConnectToServer " + ServerWord(server) + L"\r\n\r\n";
  }
  text += mContainer.GetSetupCommands();
  return text;
}

std::wstring ConfigFileProcessor::SaveFailureText(const std::wstring& path,
                                                  const std::wstring& reason) {
  return fmt::format(L"Tessavue failed to save to: \r\n\r\n{}\r\n\r\nReason: {}.", path, reason);
}

int ConfigFileProcessor::WriteSetup(const std::wstring& path) {
  return SaveSetupText(path, GetSetupText());
}

std::string EncodeSetupText(const std::wstring& text) {
  // Latin-1 as long as every character fits: stored setups and other readers take it so.
  std::optional<std::string> latin1 = Korvantis::Text::WideToLatin1(text);
  // A character beyond it (a path with Greek or CJK letters) would be lost: the setup goes
  // out as UTF-8, which the mark makes the reader read as UTF-8. So does Latin-1 that happens
  // to be UTF-8 as well ("Ã©", which no one types, is UTF-8 for "é"), which would read back as
  // UTF-8: the same text goes out as what it reads as.
  if (latin1 && !FormatCmdLine::ReadsAsUtf8(*latin1)) return std::move(*latin1);
  return FormatCmdLine::kByteOrderMark + Korvantis::Text::WideToUtf8(text);
}

int ConfigFileProcessor::SaveSetupText(const std::wstring& path, const std::wstring& text) {
  const std::string bytes = EncodeSetupText(text);
  const std::wstring reason = SaveFileSafely(path, bytes);
  if (reason.empty()) return 0;
  Report(LogLevel::WARNING,
         fmt::format(L"ConfigFileProcessor::WriteSetup() - Error, the setup could not be saved.  "
                     L"FilePath: {}  Reason: {}",
                     path, reason));
  mUi.ShowMessage(SaveFailureText(path, reason), kSaveFailedTitle, MessageIcon::Error);
  return -1;
}

int ConfigFileProcessor::RunStartupScript(const std::wstring& programDirectory) {
  const std::wstring path = programDirectory + L"/" + kLastSetupFileName;
  mStartupScript = path;
  mFailedStartupScript.clear();
  mKeptStartupSetup.clear();
  mOwnSetupKeptApart.clear();
  mHoldsPartialSetup = false;
  mStartupFailure = StartupFailure::None;
  std::error_code ec;
  if (!std::filesystem::exists(PathToNative(path), ec)) return 0;
  // Read before the run: a failed run keeps the file as it was when it started.
  int readError = 0;
  const std::optional<std::string> saved = ReadWholeFile(path, readError);
  if (!saved || HoldsNoCommandLine(*saved)) {
    // A setup file the close wrote always holds commands: this one was emptied (a failed
    // copy, a full disk; a copy cut off by a crash keeps its length in zero bytes, which would
    // run as blank lines; an editor leaves its byte-order mark and line ends), or cannot be
    // read. Either way the setup is gone from the grid, which is then no whole setup.
    mFailedStartupScript = path;
    mHoldsPartialSetup = true;
    if (!saved) {
      mStartupFailure = StartupFailure::Unreadable;
    } else if (saved->find_first_not_of('\0') == std::string::npos) {
      mStartupFailure = StartupFailure::Empty;
    } else {
      mStartupFailure = StartupFailure::NoCommand;
    }
    ReportUnusableStartupSetup(path, saved ? std::wstring() : SystemError(readError));
    return -1;
  }
  const bool markedPartial = IsPartialSetup(*saved);
  const int result = ProcessFile(path);
  // What ran of a partial setup is partial too, whether it ran through or not.
  mHoldsPartialSetup = markedPartial || result != 0;
  if (result != 0) {
    mFailedStartupScript = path;
    mStartupFailure = StartupFailure::Stopped;
    KeepFailedStartupSetup(path, saved);
  } else if (markedPartial) {
    Report(LogLevel::NOTICE,
           fmt::format(L"ConfigFileProcessor::RunStartupScript() - {} is a partial setup, saved "
                       L"after a failed start; the setups written from it are marked so until a "
                       L"whole setup is started or opened.",
                       path));
  }
  return result;
}

void ConfigFileProcessor::KeepFailedStartupSetup(const std::wstring& path,
                                                 const std::optional<std::string>& saved) {
  const std::wstring wholeBackup = path + kLastSetupBackupSuffix;
  const std::wstring partialBackup = path + kPartialSetupBackupSuffix;
  // Only a whole setup is kept as the whole one, replacing the one kept before. Anything else
  // (a marked partial setup, a setup written by hand, a file cut short or gone bad) is kept
  // apart from it, also while there is none.
  const bool marked = saved && IsPartialSetup(*saved);
  const bool wholeKept = HoldsWholeSetup(wholeBackup);
  const bool apart = marked || (saved && !IsWholeSetup(*saved));
  const std::wstring backup = apart ? partialBackup : wholeBackup;
  // A setup of the user's own kept apart is only replaced by another of the user's own: the
  // program's setups that fail after it (the partial one a close wrote from it above all) and
  // files that are no script are left where they are instead, and the close saves elsewhere.
  if (apart && saved && !IsSetupOfTheUsersOwn(*saved)) {
    const std::optional<std::string> kept = ReadWholeFile(partialBackup);
    if (kept && IsSetupOfTheUsersOwn(*kept)) {
      mOwnSetupKeptApart = partialBackup;
      Report(LogLevel::WARNING,
             fmt::format(L"ConfigFileProcessor::RunStartupScript() - The setup file failed to run "
                         L"at start and is not kept: {} holds a setup of the user's own, which "
                         L"only another of the user's own replaces; the file is not replaced at "
                         L"close.  FilePath: {}",
                         partialBackup, path));
      std::wstring text = fmt::format(
          L"Tessavue did not run all of its saved setup, and leaves it as it is when it closes:"
          L"\r\n\r\n{}\r\n\r\nIt keeps no copy of it: {} holds a setup of your own (without "
          L"Tessavue's first line, as one written by hand), kept after an earlier failed start, "
          L"which only another of your own replaces. When Tessavue closes, the setup of this "
          L"session is saved elsewhere, and a box says where.  ",
          path, partialBackup);
      text += wholeKept ? fmt::format(L"The last whole setup stays in {}.", wholeBackup)
                        : std::wstring(L"No copy of a whole setup is kept.");
      text += WayBackToACopy();
      mUi.ShowMessage(text, kFrameworkTitle, MessageIcon::Error);
      return;
    }
  }
  const std::wstring reason =
      saved ? SaveFileSafely(backup, *saved) : std::wstring(L"the file could not be read");
  if (!reason.empty()) {
    Report(LogLevel::WARNING,
           fmt::format(L"ConfigFileProcessor::RunStartupScript() - Error, the setup that failed to "
                       L"run at start could not be kept, so it is not replaced at close.  "
                       L"FilePath: {}  Reason: {}",
                       backup, reason));
    mUi.ShowMessage(fmt::format(L"Tessavue did not run all of its saved setup and could not keep "
                                L"a copy of it ({}), so it leaves it as it is when it closes:"
                                L"\r\n\r\n{}",
                                reason, path),
                    kFrameworkTitle, MessageIcon::Error);
    return;
  }
  mKeptStartupSetup = backup;
  Report(LogLevel::WARNING,
         fmt::format(L"ConfigFileProcessor::RunStartupScript() - The setup file failed to run at "
                     L"start; it is kept as {}.",
                     backup));
  std::wstring text = fmt::format(
      L"Tessavue did not run all of its saved setup, so it keeps a copy of it:\r\n\r\n{}\r\n\r\n"
      L"When Tessavue closes, {} holds what ran of it and what you change now.",
      backup, kLastSetupFileName);
  // The other copy, when there is one, is named too: between them they hold every setup the
  // user may want back.
  if (apart) {
    text += marked ? L"  That setup was itself saved after a failed start; "
                   : L"  That file is not a whole setup as Tessavue writes one; ";
    text += wholeKept ? fmt::format(L"the last whole setup stays in {}.", wholeBackup)
                      : std::wstring(L"no copy of a whole setup is kept.");
  } else if (const std::wstring keptApart = KeptApartText(partialBackup); !keptApart.empty()) {
    text += L"  " + keptApart;
  }
  text += WayBackToACopy();
  mUi.ShowMessage(text);
}

std::wstring ConfigFileProcessor::WayBackToACopy() {
  // Opened from the menu, a setup runs onto the grid as it is: at a plot whose name or cell is
  // taken, it stops.
  return fmt::format(
      L"\r\n\r\nTo go back to a copy, copy it over {} while Tessavue is closed, or empty the "
      L"grid first (right-click it: Delete All Data Plots) and open the copy with File > Open "
      L"Configuration File; on a grid that holds plots it stops at the first plot whose name or "
      L"cell is in use.",
      kLastSetupFileName);
}

void ConfigFileProcessor::ReportUnusableStartupSetup(const std::wstring& path,
                                                     const std::wstring& readError) {
  const bool unreadable = mStartupFailure == StartupFailure::Unreadable;
  const bool noCommand = mStartupFailure == StartupFailure::NoCommand;
  if (unreadable) {
    Report(LogLevel::WARNING,
           fmt::format(L"ConfigFileProcessor::RunStartupScript() - Error, the setup file could not "
                       L"be read at start; the grid starts empty, and the file is not replaced at "
                       L"close.  FilePath: {}  Reason: {}",
                       path, readError));
  } else {
    Report(LogLevel::WARNING,
           fmt::format(L"ConfigFileProcessor::RunStartupScript() - Error, the setup file {}; the "
                       L"grid starts empty, and the setups written from it are marked partial.  "
                       L"FilePath: {}",
                       noCommand ? L"holds no command line" : L"is empty", path));
  }
  std::wstring text;
  if (unreadable) {
    text = fmt::format(
        L"Tessavue could not read its saved setup ({}), so it starts with an empty grid and "
        L"leaves that file as it is when it closes:\r\n\r\n{}",
        readError, path);
  } else {
    text = fmt::format(
        L"Tessavue's saved setup {}, so it starts with an empty grid:\r\n\r\n{}\r\n\r\nWhen "
        L"Tessavue closes, {} holds what you set up now, marked as a partial setup.",
        noCommand ? L"holds no command line (only blank lines, comments or a byte-order mark)"
                  : L"is empty (as a failed copy or a full disk leaves it)",
        path, kLastSetupFileName);
  }
  // The copies of earlier starts are all that is left of the setup: name them.
  const std::wstring wholeBackup = path + kLastSetupBackupSuffix;
  const std::wstring partialBackup = path + kPartialSetupBackupSuffix;
  const bool wholeKept = HoldsWholeSetup(wholeBackup);
  const std::wstring keptApart = KeptApartText(partialBackup);
  if (wholeKept) {
    text += fmt::format(L"\r\n\r\nThe last whole setup stays in {}.", wholeBackup);
  } else {
    text += L"\r\n\r\nNo copy of a whole setup is kept.";
  }
  if (!keptApart.empty()) text += L"  " + keptApart;
  if (wholeKept || !keptApart.empty()) text += WayBackToACopy();
  mUi.ShowMessage(text, kFrameworkTitle, MessageIcon::Error);
}

int ConfigFileProcessor::SaveSetupAtClose(const std::wstring& programDirectory) {
  const std::wstring path = programDirectory + L"/" + kLastSetupFileName;
  const bool failedAtStart = !mFailedStartupScript.empty() && mFailedStartupScript == path;
  // An empty file has nothing to keep; one that could not be read, or whose copy failed, is
  // left as it is.
  const bool unreadable = mStartupFailure == StartupFailure::Unreadable;
  // While the grid holds only part of a setup, the file says so.
  const std::string bytes = EncodeSetupText(SetupText());
  std::wstring reason;
  // Left for the setup of the user's own that stays kept apart.
  const bool leftForTheOwn = failedAtStart && !unreadable && !mOwnSetupKeptApart.empty();
  if (leftForTheOwn) {
    reason = fmt::format(
        L"the setup it holds failed to run at start and is not kept over the "
        L"setup of your own in {}, so it is left as it is",
        mOwnSetupKeptApart);
    Report(LogLevel::WARNING,
           fmt::format(L"ConfigFileProcessor::SaveSetupAtClose() - Error, the setup that failed to "
                       L"run at start is not kept over the setup of the user's own in {}, so it "
                       L"is not replaced.  FilePath: {}",
                       mOwnSetupKeptApart, path));
  } else if (failedAtStart && (unreadable || (mStartupFailure == StartupFailure::Stopped &&
                                              mKeptStartupSetup.empty()))) {
    reason =
        fmt::format(L"the setup it holds {} at start, so it is left as it is",
                    unreadable ? L"could not be read" : L"failed to run and could not be kept");
    Report(LogLevel::WARNING,
           fmt::format(L"ConfigFileProcessor::SaveSetupAtClose() - Error, the setup that failed to "
                       L"run at start could not be {}, so it is not replaced.  FilePath: {}",
                       unreadable ? L"read" : L"kept", path));
  } else {
    reason = SaveFileSafely(path, bytes);
    if (reason.empty()) return 0;
    Report(LogLevel::WARNING,
           fmt::format(L"ConfigFileProcessor::SaveSetupAtClose() - Error, the setup could not be "
                       L"saved.  FilePath: {}  Reason: {}",
                       path, reason));
  }
  RescueSetupAtClose(path, reason, bytes, leftForTheOwn);
  return -1;
}

void ConfigFileProcessor::RescueSetupAtClose(const std::wstring& path, const std::wstring& reason,
                                             const std::string& bytes, bool fileLeft) {
  // The program ends after this: the setup of the session goes where it can still be found,
  // to a new file of its own in the first rescue directory that takes it.
  const LocalTime now = mClock();
  const std::wstring stem =
      fmt::format(L"LastTessavue_unsaved_{}-{:02}-{:02}_{:02}-{:02}-{:02}", now.year, now.month,
                  now.day, now.hour, now.minute, now.second);
  const std::vector<RescueDirectory> directories =
      mRescueDirectories.empty() ? ResolveRescueDirectories(ProgramDirectoryInputs::FromProcess())
                                 : mRescueDirectories;
  std::wstring rescue;
  std::wstring failures;
  for (const RescueDirectory& directory : directories) {
    std::wstring tried = directory.path + L"/" + stem + L".cfg";
    std::wstring error = directory.own ? MakeOwnDirectory(directory.path) : std::wstring();
    if (error.empty()) error = SaveNewFile(directory.path, stem, bytes, tried);
    if (error.empty()) {
      rescue = tried;
      break;
    }
    Report(LogLevel::WARNING,
           fmt::format(L"ConfigFileProcessor::SaveSetupAtClose() - Error, the setup could not be "
                       L"saved instead either.  FilePath: {}  Reason: {}",
                       tried, error));
    failures += fmt::format(L"{}{}: {}", failures.empty() ? L"" : L"; ", tried, error);
  }
  std::wstring text = SaveFailureText(path, reason);
  if (!rescue.empty()) {
    Report(LogLevel::WARNING,
           L"ConfigFileProcessor::SaveSetupAtClose() - The setup is saved instead as " + rescue);
    text += fmt::format(
        L"\r\n\r\nThe setup of this session is saved instead as:\r\n\r\n{}\r\n\r\nTo start "
        L"with it, copy it over {} {}.",
        rescue, kLastSetupFileName,
        fileLeft ? L"while Tessavue is closed" : L"once that can be written");
  } else {
    text += fmt::format(
        L"\r\n\r\nThe setup of this session could not be saved elsewhere either ({}).", failures);
    // What is left of earlier setups.
    const std::wstring wholeBackup = path + kLastSetupBackupSuffix;
    if (HoldsWholeSetup(path)) {
      text += fmt::format(L"  {} keeps the setup it held before.", kLastSetupFileName);
    } else if (HoldsWholeSetup(wholeBackup)) {
      text += fmt::format(L"  The last whole setup stays in {}.", wholeBackup);
    }
    const std::wstring keptApart = KeptApartText(path + kPartialSetupBackupSuffix);
    if (!keptApart.empty()) text += L"  " + keptApart;
  }
  mUi.ShowMessage(text, kSaveFailedTitle, MessageIcon::Error);
}

int ConfigFileProcessor::OpenScriptFromDialog() {
  FileDialogRequest request;
  request.title = L"Open Korvantis Configuration File";
  request.filter = L"Korvantis Configuration File(*.cfg*)|*.cfg*|All Files (*.*)|*.*||";
  request.defaultExtension = L".cfg*";
  const std::optional<std::wstring> path = mUi.GetOpenFileName(request);
  if (!path) return -1;
  const std::optional<std::string> bytes = ReadWholeFile(*path);
  const int result = ProcessFile(*path);
  // A whole setup that ran through makes the grid whole again; a partial one makes it
  // partial. Any other script that ran (a few lines of the user's own) adds to the grid and
  // leaves it as it was, and so does one that failed.
  if (result == 0 && bytes) {
    if (IsPartialSetup(*bytes)) {
      mHoldsPartialSetup = true;
    } else if (IsWholeSetup(*bytes)) {
      mHoldsPartialSetup = false;
    }
  }
  return result;
}

int ConfigFileProcessor::SaveSetupFromDialog() {
  const LocalTime now = mClock();
  FileDialogRequest request;
  request.title = L"Save Tessavue Session Setup to Configuration File...";
  request.filter = L"Configuration Files (*.cfg)|*.cfg|";
  request.defaultExtension = L"*.cfg";
  request.defaultFileName = fmt::format(L"Tessagram_{}-{:02}-{:02}_{:02}-{:02}-{:02}.cfg", now.year,
                                        now.month, now.day, now.hour, now.minute, now.second);
  request.promptOverwrite = true;
  const std::optional<std::wstring> path = mUi.GetSaveFileName(request);
  if (!path) return -1;
  return WriteSetup(*path);
}
