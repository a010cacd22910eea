// Start-up to the first drawn frame: TessavueApp::InitInstance (the main window, its set-up
// with the saved setup's run, the show) until the drawing surface has drawn its first frame,
// on software OpenGL under X. Without a display the program runs itself again under
// xvfb-run. The setup is make run's demo: the loopback server replays the demo recordings,
// row 1 holds live histograms on its objects, row 2 File histograms computed at start.
// The baseline, in the same run, is the bare start-up: no setup, so one empty cell (the
// window, the OpenGL context and a first frame). The two alternate, so both carry the same
// share of what the machine does meanwhile. Figures, higher is better:
//   ratio_to_bare_start   the bare start-up's time over the demo's (1: the setup costs nothing);
//   ratio_to_goal         the 1 s goal over the demo's start-up;
//   demo_ms, bare_ms      the two start-ups in milliseconds.
// Process start and the QApplication (made once) are not counted.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "DemoRecordings.h"
#include "platform/RecordingUiServices.h"
#include "shell/CanvasWidget.h"
#include "shell/MainWindow.h"
#include "shell/SurfaceFormat.h"
#include "shell/TessavueApp.h"
#include "shell/TessavueContext.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kPairs = 5;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

/// The loopback server replaying the demo recordings, on a free port; stopped at the end.
class DemoServer {
 public:
  DemoServer(const fs::path& demo) {
    const fs::path ports = demo / "server.ports";
    std::vector<std::string> args{LOOPBACK_SERVER_PATH,
                                  "--port",
                                  "0",
                                  "--port-file",
                                  ports.string(),
                                  "--quiet",
                                  "--loop",
                                  "--replay",
                                  "SE1:" + (demo / "Spikes.qse").string(),
                                  "--replay",
                                  "Events:" + (demo / "Events.qev").string(),
                                  "--replay",
                                  "CSC1:" + (demo / "Csc.qcs").string(),
                                  "--object",
                                  "TT1:tt"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&mPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) mPid = -1;
    for (int i = 0; i < 200 && mPid > 0 && mPort == 0; ++i) {
      std::ifstream in(ports);
      if (!(in >> mPort)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~DemoServer() {
    if (mPid <= 0) return;
    kill(mPid, SIGTERM);
    waitpid(mPid, nullptr, 0);
  }
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  unsigned Port() const { return mPort; }

 private:
  pid_t mPid = -1;
  unsigned mPort = 0;
};

/// One start-up with `setup` as the saved setup (none when empty), in a fresh program
/// directory: seconds until the first frame, or a negative value when none came within 10 s.
double StartUp(const fs::path& home, const std::string& setup) {
  fs::remove_all(home);
  fs::create_directories(home);
  if (!setup.empty()) std::ofstream(home / "LastTessavue.cfg", std::ios::binary) << setup;
  setenv("TESSAVUE_HOME", home.c_str(), 1);

  RecordingUiServices ui;
  double seconds = -1;
  {
    TessavueContext context(ui);
    TessavueApp app(context);
    QElapsedTimer timer;
    timer.start();
    if (app.InitInstance()) {
      CanvasWidget& surface = *app.GetMainWindow()->Surface();
      while (surface.FramesDrawn() == 0 && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      }
      if (surface.FramesDrawn() > 0) seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
      app.GetMainWindow()->close();
      QCoreApplication::processEvents();
    }
  }
  unsetenv("TESSAVUE_HOME");
  return ui.Messages().empty() ? seconds : -1;
}

void BM_StartUpToFirstFrame(benchmark::State& state) {
  const fs::path dir =
      fs::temp_directory_path() / ("tessavue-startup-bench-" + std::to_string(getpid()));
  const fs::path demo = dir / "demo";
  fs::create_directories(demo);
  if (!Demo::WriteDemoRecordings(demo.wstring(), 180).empty()) {
    state.SkipWithError("the demo recordings could not be written");
    return;
  }
  DemoServer server(demo);
  if (server.Port() == 0) {
    state.SkipWithError("the loopback server did not start");
    return;
  }
  const std::string setup = Demo::CompleteDemoSetup(
      ReadFile(DEMO_SETUP_PATH), "127.0.0.1:" + std::to_string(server.Port()), demo.string());

  double demoSeconds = 0;
  double bareSeconds = 0;
  bool demoFirst = true;
  for (auto _ : state) {
    const double first = StartUp(dir / "home", demoFirst ? setup : std::string());
    const double second = StartUp(dir / "home", demoFirst ? std::string() : setup);
    if (first < 0 || second < 0) {
      state.SkipWithError("a start-up drew no frame or showed a box");
      break;
    }
    const double demoRun = demoFirst ? first : second;
    demoSeconds += demoRun;
    bareSeconds += demoFirst ? second : first;
    state.SetIterationTime(demoRun);
    demoFirst = !demoFirst;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["demo_ms"] = 1000 * demoSeconds / runs;
  state.counters["bare_ms"] = 1000 * bareSeconds / runs;
  state.counters["ratio_to_bare_start"] = bareSeconds / demoSeconds;
  state.counters["ratio_to_goal"] = 1.0 * runs / demoSeconds;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

BENCHMARK(BM_StartUpToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(kPairs));

}  // namespace

int main(int argc, char** argv) {
  // Without a display, the same command again under Xvfb (once: xvfb-run sets DISPLAY).
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                            const_cast<char*>("-s"), const_cast<char*>("-screen 0 1280x1024x24")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    execvp(args[0], args.data());
    std::perror("startup bench: xvfb-run");
    return 1;
  }
  SetTessavueSurfaceFormat();
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  return KorBench::RunSelected();
}
