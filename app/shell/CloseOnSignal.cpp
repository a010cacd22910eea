#include "shell/CloseOnSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <system_error>
#include <thread>
#include <utility>

#include <QObject>
#include <QSocketNotifier>

namespace {

/// The handler to the UI thread's notifier: a byte per signal.
int gSignalPipe[2] = {-1, -1};
/// The handler to the watch thread: the number of the first signal.
int gWatchPipe[2] = {-1, -1};
/// The UI thread to the watch thread: an event loop took the signal.
int gTakenPipe[2] = {-1, -1};
/// A termination signal has come; the next one ends the process.
std::atomic<bool> gSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used in a signal handler");

/// Ends the process by `signal` as its default action does. Async-signal-safe.
[[noreturn]] void EndBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action of both signals ends the process
}

void OnTerminationSignal(int signal) {
  // Two threads may take two signals at the same time: one of them is the first.
  if (gSignalled.exchange(true)) EndBySignal(signal);
  const int savedErrno = errno;
  // Full pipes cannot happen: only the first signal writes.
  const char byte = 1;
  [[maybe_unused]] ssize_t written = write(gSignalPipe[1], &byte, 1);
  const char number = static_cast<char>(signal);
  written = write(gWatchPipe[1], &number, 1);
  errno = savedErrno;
}

/// The watch thread: once a signal has come, waits for an event loop to take it, and ends the
/// process by that signal when none has after `limit`.
void WatchTheSignal(std::chrono::milliseconds limit) {
  char number = 0;
  ssize_t got = 0;
  while ((got = read(gWatchPipe[0], &number, 1)) < 0 && errno == EINTR) {
  }
  if (got != 1) return;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd taken{gTakenPipe[0], POLLIN, 0};
    const int ready = poll(&taken, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    if (ready > 0) return;  // the loop has it: the close runs
    if (ready < 0 && errno != EINTR) return;
  }
  EndBySignal(number);
}

bool MakePipe(int (&fds)[2], bool nonBlockingReader) {
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // The handler must never wait on a write.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  if (nonBlockingReader) fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  return true;
}

void SetTerminationHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // One handler at a time on a thread, whichever of the two came.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

bool CallOnTerminationSignals(QObject& owner, std::function<void()> onSignal,
                              std::chrono::milliseconds unservedLimit) {
  if (!MakePipe(gSignalPipe, true) || !MakePipe(gWatchPipe, false) || !MakePipe(gTakenPipe, true)) {
    return false;
  }
  try {
    // Not joined: it waits for a signal for the whole process, and the process's end ends it.
    std::thread(WatchTheSignal, unservedLimit).detach();
  } catch (const std::system_error&) {
    // No thread to be had: a signal waits for the loop, and a second one still ends the
    // process at once.
  }
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &owner);
  QObject::connect(notifier, &QSocketNotifier::activated, &owner, [onSignal = std::move(onSignal)] {
    char bytes[16];
    while (read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
    }
    const char taken = 1;
    [[maybe_unused]] const ssize_t written = write(gTakenPipe[1], &taken, 1);
    onSignal();
  });
  // Nobody reads the pipe any more.
  QObject::connect(notifier, &QObject::destroyed, [] { RestoreTerminationSignals(); });
  SetTerminationHandler(OnTerminationSignal);
  return true;
}

void RestoreTerminationSignals() { SetTerminationHandler(SIG_DFL); }
