/*
 * Test support for the streaming client: it starts the loopback server as a child process, polls
 * with time limits, and gathers what the client's callbacks deliver. ServerProcess uses
 * posix_spawn with standard output and error sent to files, then reads the server's real ports
 * from a port file the server writes. WaitFor is the single polling loop behind every wait here,
 * each one bounded so a stuck child or callback cannot hang a test. Collector's static callbacks
 * take the Collector back from the context pointer and append under one mutex. Atomic counters and
 * the hold and delay knobs let a test pause the client's thread inside a callback and observe it.
 */
#include <algorithm>
#include "support/StrevaTestSupport.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace StrevaTest {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // After the deadline, done() is checked once more, so a condition that became true during the
    // last 10 ms sleep still counts as success.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

namespace {

// Always runs the loopback server program, with `args` after argv[0]. Descriptors 1 and 2 are
// opened, truncated, in the child. Returns -1 when the spawn fails.
pid_t Spawn(const std::vector<std::string>& args, const std::string& outPath,
            const std::string& errPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> argv;
  std::string program = LOOPBACK_SERVER_PATH;
  argv.push_back(program.data());
  // posix_spawn takes mutable char pointers, so the arguments are copied into strings that stay
  // alive until it returns; argv ends with the required null pointer.
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Folds a wait status into one number the way a shell does: the exit code 0..255, or 128 plus the
// signal number (SIGTERM, 15, gives 143); -1 for anything else.
int StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Waits for `pid` up to `timeout`; the status, or -1.
int WaitPid(pid_t pid, std::chrono::milliseconds timeout) {
  // Stays -1 unless waitpid with WNOHANG reports the child within the timeout, polled every 10 ms.
  int result = -1;
  WaitFor(
      [&] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
          result = StatusOf(status);
          return true;
        }
        return false;
      },
      timeout);
  return result;
}

}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& workDir, std::vector<std::string> args,
                             std::uint16_t commandPort, std::uint16_t streamPort)
    : mErrorPath(workDir / "server.err") {
  const auto portFile = workDir / "server.ports";
  // The port file is removed first so that a file left by an earlier server in the same directory
  // cannot be read as this server's ports.
  std::filesystem::remove(portFile);
  args.insert(args.end(), {"--port", std::to_string(commandPort), "--stream-port",
                           std::to_string(streamPort), "--port-file", portFile.string()});
  mPid = Spawn(args, (workDir / "server.out").string(), mErrorPath.string());
  // On a failed spawn both ports stay 0, so Started() is false.
  if (mPid <= 0) return;
  WaitFor(
      [&] {
        std::ifstream in(portFile);
        unsigned command = 0, stream = 0;
        if (in >> command >> stream) {
          mCommandPort = static_cast<std::uint16_t>(command);
          mStreamPort = static_cast<std::uint16_t>(stream);
        }
        // The wait ends as soon as the command port is known or the child has already exited; in
        // the second case Started() stays false.
        return mCommandPort != 0 || waitpid(mPid, nullptr, WNOHANG) == mPid;
      },
      60s);  // a guard: a sanitized server on a loaded machine starts slowly
}

ServerProcess::~ServerProcess() {
  // SIGTERM first, SIGKILL only if the process has not ended within 3 s, then a second wait so
  // that it is reaped.
  if (mPid <= 0 || mReaped) return;
  kill(mPid, SIGTERM);
  if (WaitPid(mPid, 3s) == -1) {
    kill(mPid, SIGKILL);
    WaitPid(mPid, 3s);
  }
}

std::wstring ServerProcess::Address() const {
  return L"127.0.0.1:" + std::to_wstring(mCommandPort);
}

void ServerProcess::Signal(int signal) {
  if (mPid > 0 && !mReaped) kill(mPid, signal);
}

int ServerProcess::WaitExit(std::chrono::milliseconds timeout) {
  if (mPid <= 0 || mReaped) return -1;
  const int status = WaitPid(mPid, timeout);
  // mReaped is set only when a status was obtained, so a wait that timed out can be retried and
  // the destructor still stops the process.
  if (status != -1) mReaped = true;
  return status;
}

int RunServerToEnd(const std::vector<std::string>& args, std::string& output) {
  // mkdtemp fills in the X's in place. Standard output and then standard error are read into
  // `output` only after the process has ended or been killed, and the directory is removed
  // afterwards.
  char dir[] = "/tmp/strevatest-XXXXXX";
  if (mkdtemp(dir) == nullptr) return -1;
  const std::string out = std::string(dir) + "/out";
  const pid_t pid = Spawn(args, out, out + ".err");
  int status = pid > 0 ? WaitPid(pid, 60s) : -1;
  if (status == -1 && pid > 0) {
    kill(pid, SIGKILL);
    WaitPid(pid, 3s);
  }
  output.clear();
  for (const std::string& path : {out, out + ".err"}) {
    std::ifstream in(path);
    output.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove_all(dir);
  return status;
}

std::uint16_t ClosedLoopbackPort() {
  // Binding to port 0 on loopback makes the kernel pick a free port; closing the socket releases
  // it without listening. Returns 0 if bind or getsockname fails.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  std::uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

void WriteRecordFile(const std::filesystem::path& path, const std::string& records) {
  std::string header = "######## Korvantis Data File Header\r\n-RecordSize 0\r\n";
  // The header text is padded with NUL bytes to 16384 bytes, and the records follow it unchanged.
  header.resize(16384, '\0');
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << header << records;
}

void Collector::Attach(KorStreva::StrevaClient& client) {
  using namespace KorDataTypes;
  // Each record family gets its own OnRecords instantiation that carries its type, and all of them
  // share this Collector as context, so it must outlive the client's callbacks.
  client.SetCallbackFunctionSE(&OnRecords<SERec, SingleElectrode>, this);
  client.SetCallbackFunctionST(&OnRecords<STRec, Stereotrode>, this);
  client.SetCallbackFunctionTT(&OnRecords<TTRec, Tetrode>, this);
  client.SetCallbackFunctionCSC(&OnRecords<CRRec, CSC>, this);
  client.SetCallbackFunctionEV(&OnRecords<EventRec, Event>, this);
  client.SetCallbackFunctionGap(&OnGap, this);
  client.SetCallbackFunctionClock(&OnClock, this);
}

void Collector::OnClock(void* context, const KorStreva::ClockStart* start) {
  auto* self = static_cast<Collector*>(context);
  std::lock_guard lock(self->mMutex);
  // afterBatches keeps the batch count at this moment, so a test can check where the clock fell
  // among the batches.
  self->mClocks.push_back({*start, self->mBatches.size()});
}

std::vector<Collector::Clock> Collector::Clocks() const {
  std::lock_guard lock(mMutex);
  return mClocks;
}

void Collector::OnGap(void* context, const KorStreva::StreamGap* gap, const wchar_t* object) {
  auto* self = static_cast<Collector*>(context);
  // The count goes up before anything is recorded and down only after any hold, so InCallback()
  // includes callbacks that are waiting.
  self->mInCallback.fetch_add(1);
  {
    std::lock_guard lock(self->mMutex);
    // The gap is stored before the hold, so Gaps() already shows it while the client's thread is
    // waiting here.
    self->mGaps.push_back({object, *gap, self->mBatches.size()});
  }
  if (self->holdGaps.load()) {
    self->mHeld.fetch_add(1);
    WaitFor([&] { return !self->holdGaps.load(); }, 60s);
    self->mHeld.fetch_sub(1);
  }
  self->mInCallback.fetch_sub(1);
}

std::vector<Collector::Gap> Collector::Gaps() const {
  std::lock_guard lock(mMutex);
  return mGaps;
}

template <typename Rec, KorDataTypes::KorDataType Type>
void Collector::OnRecords(void* context, Rec* records, int count, const wchar_t* object) {
  auto* self = static_cast<Collector*>(context);
  self->mInCallback.fetch_add(1);
  // The records are copied, count times the record size in bytes, so the collected data does not
  // depend on the client's buffer after the callback returns.
  Batch batch{Type, object, count,
              std::string(reinterpret_cast<const char*>(records), count * sizeof(Rec))};
  {
    std::lock_guard lock(self->mMutex);
    self->mBatches.push_back(std::move(batch));
  }
  // The delay runs before the hold, so a callback can be slowed and also held.
  if (int ms = self->delayMs.load(); ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  if (self->hold.load()) {
    self->mHeld.fetch_add(1);
    WaitFor([&] { return !self->hold.load(); }, 60s);
    self->mHeld.fetch_sub(1);
  }
  self->mInCallback.fetch_sub(1);
}

// Only the collected data is forgotten; the counters and the delay and hold settings keep their
// values.
void Collector::Clear() {
  std::lock_guard lock(mMutex);
  mBatches.clear();
  mGaps.clear();
  mClocks.clear();
}

std::size_t Collector::BatchCount() const {
  std::lock_guard lock(mMutex);
  return mBatches.size();
}

std::size_t Collector::BatchCountOf(const std::wstring& object) const {
  std::lock_guard lock(mMutex);
  return static_cast<std::size_t>(std::count_if(
      mBatches.begin(), mBatches.end(), [&](const Batch& b) { return b.object == object; }));
}

std::size_t Collector::RecordCount(KorDataTypes::KorDataType type) const {
  std::lock_guard lock(mMutex);
  std::size_t n = 0;
  for (const Batch& b : mBatches) n += b.type == type ? b.count : 0;
  return n;
}

std::vector<Collector::Batch> Collector::Batches() const {
  std::lock_guard lock(mMutex);
  return mBatches;
}

std::string Collector::BytesOf(const std::wstring& object) const {
  std::lock_guard lock(mMutex);
  std::string bytes;
  for (const Batch& b : mBatches) {
    if (b.object == object) bytes += b.bytes;
  }
  return bytes;
}

std::string Collector::LastBatchHead(std::size_t n) const {
  std::lock_guard lock(mMutex);
  // substr returns the whole batch when it is shorter than n.
  return mBatches.empty() ? std::string() : mBatches.back().bytes.substr(0, n);
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace StrevaTest

#if defined(__SANITIZE_THREAD__)
// libzmq is not instrumented: ThreadSanitizer cannot see how its threads hand messages over,
// and reports its internal hand-offs as races. Races in our own code still show.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "race:libzmq.so\ncalled_from_lib:libzmq.so\n";
}
#endif
