/*
 * Appends timestamped lines to one log file, with a single mutex guarding the file, its path and
 * the rate-limit counters. Open closes any file already open, then tries the given path and, if
 * that fails, the same file name under the user's data directory. PathInUse reports whichever path
 * actually opened. Write and WriteProtocol both end in WriteLocked, which expects the mutex to be
 * held already. WriteProtocol also drops lines beyond a per-second quota and counts them.
 */
#include "client/ClientLog.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "protocol/StrevaWire.h"

namespace KorStreva::Detail {

namespace {

// A null result means the file did not open; callers read that as "no file", not as an error to
// raise.
std::FILE* OpenForAppend(const std::filesystem::path& path) {
  return std::fopen(path.c_str(), "ab");
}

// $XDG_DATA_HOME/Tessavue, or ~/.local/share/Tessavue; empty when neither is known.
std::filesystem::path FallbackDirectory() {
  // Only an absolute value is used; a relative XDG_DATA_HOME is ignored and HOME is tried next.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / "Tessavue";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / ".local" / "share" / "Tessavue";
  }
  // An empty result makes Open give up rather than write relative to the working directory.
  return {};
}

}  // namespace

ClientLog::~ClientLog() {
  if (mFile != nullptr) std::fclose(mFile);
}

bool ClientLog::Open(const std::wstring& path) {
  std::lock_guard lock(mMutex);
  // Reopening closes the old file first, so a failed Open leaves no file and an empty PathInUse.
  if (mFile != nullptr) {
    std::fclose(mFile);
    mFile = nullptr;
    mPath.clear();
  }
  const std::string narrow = Wire::ToUtf8(path);
  std::filesystem::path wanted(narrow);
  if (!narrow.empty()) mFile = OpenForAppend(wanted);
  if (mFile == nullptr) {
    // The program's directory may be read-only: keep the same file name in the user's
    // data directory instead.
    std::string name = narrow.substr(narrow.find_last_of("/\\") + 1);
    std::filesystem::path dir = FallbackDirectory();
    if (name.empty() || dir.empty()) return false;
    std::error_code ec;
    // Errors are ignored here; a directory that could not be made shows up as the open below
    // failing.
    std::filesystem::create_directories(dir, ec);
    wanted = dir / name;
    mFile = OpenForAppend(wanted);
    if (mFile == nullptr) return false;
  }
  mPath = wanted.string();
  return true;
}

std::string ClientLog::PathInUse() const {
  std::lock_guard lock(mMutex);
  return mPath;
}

void ClientLog::Write(std::string_view category, std::string_view message) {
  std::lock_guard lock(mMutex);
  WriteLocked(category, message);
}

void ClientLog::WriteProtocol(std::string_view message) {
  std::lock_guard lock(mMutex);
  const auto now = std::chrono::steady_clock::now();
  // The default mWindowStart is the clock's epoch, so the first call always starts a fresh window.
  if (now - mWindowStart >= std::chrono::seconds(1)) {
    mWindowStart = now;
    mLinesInWindow = 0;
  }
  if (mLinesInWindow >= kProtocolLinesPerSecond) {
    ++mSuppressed;
    return;
  }
  ++mLinesInWindow;
  // For example, with 5 lines held back, the first line of a later window reads "msg (and 5 more
  // not logged)".
  if (mSuppressed > 0) {
    WriteLocked("PROTOCOL", fmt::format("{} (and {} more not logged)", message, mSuppressed));
    mSuppressed = 0;
  } else {
    WriteLocked("PROTOCOL", message);
  }
}

void ClientLog::WriteLocked(std::string_view category, std::string_view message) {
  // Without an open file, lines are silently discarded.
  if (mFile == nullptr) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  const std::string line = fmt::format(
      "{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03} {} {}\n", local.tm_year + 1900, local.tm_mon + 1,
      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis, category, message);
  std::fwrite(line.data(), 1, line.size(), mFile);
  // Each line is flushed at once, so the file holds everything written even if the process dies.
  std::fflush(mFile);
}

}  // namespace KorStreva::Detail
