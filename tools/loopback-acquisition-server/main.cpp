// loopback-acquisition-server: see UsageText in ServerOptions.cpp, or run it with --help.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "AcquisitionServer.h"
#include "ServerOptions.h"

namespace {

// Set only by the signal handler, and passed to Run by reference.
std::atomic<bool> gStop{false};

// The handler only stores the flag, leaving all other work to the thread that reads it.
void OnSignal(int) { gStop.store(true); }

// Writes "<command port> <stream port>\n" to "<path>.partial", closes it when the inner block
// ends, then renames it over `path`. Returns false if the stream failed or the rename reported an
// error.
bool WritePortFile(const std::string& path, std::uint16_t commandPort, std::uint16_t streamPort) {
  // Written aside and renamed, so a reader never sees half a line.
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << commandPort << ' ' << streamPort << '\n';
    // A file that could not be opened leaves the stream failed, so this also catches an unwritable
    // path.
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  return !ec;
}

}  // namespace

// Exit codes: 0 after help, 2 for a bad command line, 1 when binding or the port file fails, and
// otherwise whatever Run returns.
int main(int argc, char** argv) {
  const std::string program =
      argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "loopback-acquisition-server";
  bool help = false;
  std::string error;
  auto options = LoopbackServer::ParseOptions(argc, argv, help, error);
  // Help is tested before the result, because with help ParseOptions returns options without
  // checking the rest.
  if (help) {
    std::fputs(LoopbackServer::UsageText(program).c_str(), stdout);
    return 0;
  }
  if (!options) {
    std::fprintf(stderr, "%s: %s (see --help)\n", program.c_str(), error.c_str());
    return 2;
  }

  // Both SIGINT and SIGTERM get the same handler, with an empty mask and no flags set.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  LoopbackServer::AcquisitionServer server(*options);
  if (!server.Bind(error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 1;
  }
  if (!options->quiet) {
    std::fprintf(stderr,
                 "%s: listening on %s, commands on port %u, streams on port %u, %zu objects\n",
                 program.c_str(), options->bindAddress.c_str(), server.CommandPort(),
                 server.StreamPort(), options->objects.size());
  }
  // The file is written only after Bind, so it holds the ports actually bound even when 0 asked
  // for a free one.
  if (!options->portFile.empty() &&
      !WritePortFile(options->portFile, server.CommandPort(), server.StreamPort())) {
    std::fprintf(stderr, "%s: cannot write the port file %s\n", program.c_str(),
                 options->portFile.c_str());
    return 1;
  }
  return server.Run(gStop);
}

#if defined(__SANITIZE_THREAD__)
// libzmq is not instrumented: ThreadSanitizer cannot see how its threads hand messages over.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  // Suppresses ThreadSanitizer reports for races inside libzmq and for calls made from it.
  return "race:libzmq.so\ncalled_from_lib:libzmq.so\n";
}
#endif
