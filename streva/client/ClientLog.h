#pragma once
// The client's own log file: one line per connection, stream and protocol event, each
// "YYYY-MM-DD HH:MM:SS.mmm CATEGORY message". Thread-safe; never throws.

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace KorStreva::Detail {

class ClientLog {
 public:
  ClientLog() = default;
  ~ClientLog();
  ClientLog(const ClientLog&) = delete;
  ClientLog& operator=(const ClientLog&) = delete;

  /// Opens `path` for appending (UTF-8 path), else the same file name under the XDG data
  /// directory. False when neither opens; lines are then discarded.
  bool Open(const std::wstring& path);
  /// The file written to; empty when none is open.
  std::string PathInUse() const;

  void Write(std::string_view category, std::string_view message);
  /// A dropped or refused message from the network: written like Write, but at most
  /// kProtocolLinesPerSecond a second so that a flood cannot fill the disk; the lines held
  /// back are counted in the next one written.
  void WriteProtocol(std::string_view message);

  static constexpr int kProtocolLinesPerSecond = 20;

 private:
  void WriteLocked(std::string_view category, std::string_view message);

  mutable std::mutex mMutex;
  std::FILE* mFile = nullptr;
  std::string mPath;
  std::chrono::steady_clock::time_point mWindowStart{};
  int mLinesInWindow = 0;
  long mSuppressed = 0;
};

}  // namespace KorStreva::Detail
