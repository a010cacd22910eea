#pragma once
// Helpers for the tests of the streaming client and the loopback server: the server as a
// child process on free loopback ports, bounded waits, record-file fixtures and a record
// collector for the client's callbacks.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "StrevaClient.h"
#include "records/KorDataTypes.h"

namespace StrevaTest {

/// Polls `done` every 10 ms until it is true or `timeout` has passed; returns its last value.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

/// The loopback server as a child process, on free loopback ports. The destructor stops it
/// (SIGTERM, then SIGKILL after 3 s) and reaps it.
class ServerProcess {
 public:
  /// Starts the server with `args` plus its ports and a port file in `workDir`; standard
  /// output and error go to files in `workDir`. Started() tells whether it came up. The
  /// ports are free ones, or `commandPort` and `streamPort` when given (a server started
  /// again where one ended).
  ServerProcess(const std::filesystem::path& workDir, std::vector<std::string> args,
                std::uint16_t commandPort = 0, std::uint16_t streamPort = 0);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool Started() const { return mCommandPort != 0; }
  std::uint16_t CommandPort() const { return mCommandPort; }
  std::uint16_t StreamPort() const { return mStreamPort; }
  /// The file its standard error goes to.
  const std::filesystem::path& ErrorPath() const { return mErrorPath; }
  /// "127.0.0.1:<command port>", as ConnectToServer takes it.
  std::wstring Address() const;

  void Signal(int signal);
  /// Waits for the process to end; its exit status (0..255), 128 + signal when a signal
  /// ended it, or -1 when it did not end in time.
  int WaitExit(std::chrono::milliseconds timeout);

 private:
  pid_t mPid = -1;
  bool mReaped = false;
  std::uint16_t mCommandPort = 0;
  std::uint16_t mStreamPort = 0;
  std::filesystem::path mErrorPath;
};

/// Runs the server program to its end with `args` (for --help and bad command lines), output
/// into `output`; the exit status, or -1 when it did not end within 60 s.
int RunServerToEnd(const std::vector<std::string>& args, std::string& output);

/// A loopback TCP port nothing listens on (bound once, then released).
std::uint16_t ClosedLoopbackPort();

/// Writes a record file of the family: a header that starts with the family's magic, padded
/// with zeros to 16384 bytes, then `records` as they are.
void WriteRecordFile(const std::filesystem::path& path, const std::string& records);

template <typename Rec>
std::string Bytes(const std::vector<Rec>& records) {
  return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(Rec));
}

/// Collects every batch the callbacks deliver. Register it with Attach before connecting.
class Collector {
 public:
  struct Batch {
    KorDataTypes::KorDataType type;
    std::wstring object;
    int count;
    std::string bytes;
  };

  /// A gap the client told, and how many batches had been delivered before it.
  struct Gap {
    std::wstring object;
    KorStreva::StreamGap gap;
    std::size_t afterBatches;
  };

  /// A new clock the client told, and how many batches had been delivered before it.
  struct Clock {
    KorStreva::ClockStart start;
    std::size_t afterBatches;
  };

  void Attach(KorStreva::StrevaClient& client);

  std::size_t BatchCount() const;
  /// Batches of `object` delivered so far.
  std::size_t BatchCountOf(const std::wstring& object) const;
  std::size_t RecordCount(KorDataTypes::KorDataType type) const;
  std::vector<Batch> Batches() const;
  std::vector<Gap> Gaps() const;
  std::vector<Clock> Clocks() const;
  /// The bytes of every batch of `object`, in arrival order.
  std::string BytesOf(const std::wstring& object) const;
  /// The first `n` bytes of the last batch (fewer when it is shorter; empty before any).
  std::string LastBatchHead(std::size_t n) const;
  /// Forgets what was collected.
  void Clear();
  /// Callbacks running at this moment.
  int InCallback() const { return mInCallback.load(); }
  /// Callbacks waiting at this moment for `hold` or `holdGaps` to clear, what they were handed
  /// recorded.
  int Held() const { return mHeld.load(); }
  /// Each callback sleeps this long before it returns (to hold a batch in flight).
  std::atomic<int> delayMs{0};
  /// Each callback waits while this is true (bounded by 60 s, so that a slow machine does not
  /// release a held batch early; the fixtures clear it when a test ends).
  std::atomic<bool> hold{false};
  /// The gap callback waits while this is true (bounded likewise), so that the batch told
  /// with a gap is held before it is delivered.
  std::atomic<bool> holdGaps{false};

 private:
  template <typename Rec, KorDataTypes::KorDataType Type>
  static void OnRecords(void* context, Rec* records, int count, const wchar_t* object);
  static void OnGap(void* context, const KorStreva::StreamGap* gap, const wchar_t* object);
  static void OnClock(void* context, const KorStreva::ClockStart* start);

  mutable std::mutex mMutex;
  std::vector<Batch> mBatches;
  std::vector<Gap> mGaps;
  std::vector<Clock> mClocks;
  std::atomic<int> mInCallback{0};
  std::atomic<int> mHeld{0};
};

/// Lines of a text file.
std::vector<std::string> ReadLines(const std::filesystem::path& path);

}  // namespace StrevaTest
