/*
 * Keeps the single application log file and the path it is open under. Each public operation takes
 * mLock and works through a *Locked helper, which may leave message text in a local box. The lock
 * is then released, and only after that does ShowBox run, so UiServices is never called with the
 * lock held. Log builds the tagged, time-stamped line. SetLogFilename splits the user's path with
 * SplitLogPath, updates the directory and name, and reopens the file.
 */
#include "log/LogFile.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "log/LogPath.h"
#include "platform/UiServices.h"
#include "text/KorText.h"

namespace {

constexpr wchar_t kDefaultDirectory[] = L"/tmp/";
constexpr wchar_t kDefaultFileName[] = L"FalcoraLogFile.txt";

}  // namespace

// Every tag is 14 characters long, so the text after it starts in the same column.
const wchar_t* LogLevelTag(int level) {
  switch (level) {
    case LogLevel::FATAL: return L"-*  FATAL  *- ";
    case LogLevel::ERROR: return L"-*  ERROR  *- ";
    case LogLevel::WARNING: return L"-* WARNING *- ";
    case LogLevel::NOTICE: return L"-* NOTICE  *- ";
    case LogLevel::DATA: return L"-*  DATA   *- ";
    case LogLevel::DEBUG: return L"-*  DEBUG  *- ";
    default: return L"-* UNKNOWN *- ";
  }
}

LogFile::LogFile(UiServices* ui, LocalClock clock) : mUi(ui), mClock(std::move(clock)) {}

LogFile::~LogFile() = default;

int LogFile::SetLogFilename(const std::wstring& path) {
  if (path.empty()) {
    Log(LogLevel::ERROR,
        L"LogFile::SetLogFilename() - Error, invalid parameter, filename string is empty.");
    return -1;
  }
  const LogPathParts parts = SplitLogPath(path);
  std::optional<std::wstring> box;
  int result;
  {
    std::lock_guard lock(mLock);
    // A relative directory is dropped and OpenLogFileLocked falls back to "/tmp/": "logs/run.csv"
    // opens "/tmp/run.txt". "/var/log/" has an empty name, so it keeps the earlier file name in
    // "/var/log/".
    mDirectory = parts.absolute ? parts.directory : std::wstring();
    if (!parts.name.empty()) mFileName = parts.name + L".txt";
    result = OpenLogFileLocked(box) == 0 ? 0 : -1;
  }
  ShowBox(box);
  return result;
}

int LogFile::Log(int level, const std::wstring& message) {
  if (level == LogLevel::DEBUG && !mDebug) return 0;
  int result;
  {
    std::lock_guard lock(mLock);
    // The clock is read under the lock, so the time stamps are taken in the order the lines are
    // written.
    const std::wstring line = std::wstring(LogLevelTag(level)) + GetTimeStamp() + L" - " + message;
    result = mLogStream.is_open() ? WriteLineLocked(line) : -1;
  }
  // The line is on disk before anyone is told; the box never waits under the lock.
  if (level == LogLevel::ERROR) ShowBox(message);
  return result;
}

int LogFile::OpenLogFile() {
  std::optional<std::wstring> box;
  int result;
  {
    std::lock_guard lock(mLock);
    result = OpenLogFileLocked(box);
  }
  ShowBox(box);
  return result;
}

int LogFile::CloseLogFile() {
  std::optional<std::wstring> box;
  int result;
  {
    std::lock_guard lock(mLock);
    result = CloseLogFileLocked(box);
  }
  ShowBox(box);
  return result;
}

int LogFile::WriteLine(const std::wstring& line) {
  std::lock_guard lock(mLock);
  return WriteLineLocked(line);
}

// The default is stored, so GetDirectory reports "/tmp/" after an opening without a directory.
int LogFile::OpenLogFileLocked(std::optional<std::wstring>& box) {
  if (mDirectory.empty()) mDirectory = kDefaultDirectory;
  const std::wstring fullPath = mDirectory + (mFileName.empty() ? kDefaultFileName : mFileName);
  if (mLogStream.is_open()) {
    // For the same path while open there is no reopening, so the file is neither truncated nor
    // given new opening lines.
    if (fullPath == mFilePath) return 0;
    CloseLogFileLocked(box);
  }
  mFilePath = fullPath;
  // Clears error flags left by an earlier failed write or open, so the check below sees only this
  // attempt.
  mLogStream.clear();
  mLogStream.open(Korvantis::Text::PathToNative(fullPath),
                  std::ios::out | std::ios::binary | std::ios::trunc);
  if (!mLogStream.is_open() || !mLogStream) {
    mLogStream.close();
    mLogStream.clear();
    box = fmt::format(
        L"Error openning filename: {}, file may be invalid, please check the filename ", fullPath);
    return -1;
  }
  // These time fields are not padded, unlike GetTimeStamp: 09:05:03.007 reads "9:5:3.7".
  const LocalTime now = mClock();
  WriteLineLocked(fmt::format(L"Korvantis Base Log File Opened - File Name:  {}", fullPath));
  WriteLineLocked(fmt::format(L"Time Opened: (m/d/y)  {}/{}/{} at time {}:{}:{}.{}", now.month,
                              now.day, now.year, now.hour, now.minute, now.second,
                              now.millisecond));
  return 0;
}

int LogFile::CloseLogFileLocked(std::optional<std::wstring>& box) {
  if (!mLogStream.is_open()) {
    box = L"Unable to close Log File.  There is currently not a log file open.";
    return -1;
  }
  // The text already ends in CR LF and WriteLineLocked adds another, so the file ends with an
  // empty line.
  WriteLineLocked(L"Log File Closed - End of File\r\n");
  mLogStream.close();
  mLogStream.clear();
  return 0;
}

int LogFile::WriteLineLocked(const std::wstring& line) {
  if (!mLogStream.is_open()) return -1;
  // Latin-1 bytes of the line; a character the file cannot hold becomes '?'.
  const std::string bytes = Korvantis::Text::WideToLatin1Lossy(line) + "\r\n";
  mLogStream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing per line makes a failed write show in the stream state here, not on a later line.
  mLogStream.flush();
  if (!mLogStream) {
    mLogStream.clear();  // keep later lines possible once the disk has room again
    return -1;
  }
  return 0;
}

void LogFile::ShowBox(const std::optional<std::wstring>& box) const {
  if (box && mUi != nullptr) mUi->ShowMessage(*box);
}

std::wstring LogFile::GetLevelText(int level) { return LogLevelTag(level); }

std::wstring LogFile::TimeStampOf(const LocalTime& t) {
  // Two-digit fields and three-digit milliseconds follow a leading space: 9:05:03.007 gives "
  // 09:05:03.007".
  return fmt::format(L" {:02}:{:02}:{:02}.{:03}", t.hour, t.minute, t.second, t.millisecond);
}

std::wstring LogFile::GetTimeStamp() const { return TimeStampOf(mClock()); }

std::wstring LogFile::GetFilePath() const {
  std::lock_guard lock(mLock);
  return mFilePath;
}

std::wstring LogFile::GetFileName() const {
  std::lock_guard lock(mLock);
  return mFileName;
}

std::wstring LogFile::GetDirectory() const {
  std::lock_guard lock(mLock);
  return mDirectory;
}

bool LogFile::IsOpen() const {
  std::lock_guard lock(mLock);
  return mLogStream.is_open();
}
