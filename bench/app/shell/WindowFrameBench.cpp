// The program's frames in its real window on software OpenGL under X (Xvfb at 1280 x 1024,
// the window filling the screen; without a display the program runs itself again under
// xvfb-run): each frame timed from the start of the drawing surface's paint to the return of
// the window's buffer swap (QOpenGLWindow::frameSwapped), while the 100 ms timer redraws and
// the loopback acquisition server streams its synthetic objects (two cells on SE1 at 50 Hz
// each, tetrodes, 32 kHz channels, events at 1 Hz). Two 4 x 4 grids, set up by the saved
// setup the program runs at start:
//   EveryKind     the seven live kinds on the server's objects and the seven File kinds on the
//                 demo recordings (PethFile, IsiFile, XcrFile, RasterFile, FftFile,
//                 CscAverageFile, and a CscOverlayFile of 180 traces), with a second live
//                 overlay and a live tetrode histogram;
//   FileOverlays  four File overlays of 300 triggers each, 200 ms windows of a 32 kHz channel
//                 (6,400 samples a trace), beside twelve live histograms (peri-event,
//                 inter-spike-interval and cross-correlation, four each).
// Each pass records 5 s of frames after 3 s of settling (the suite's brief run: one pass, its
// first 10 frames after 0.5 s); the passes of a grid run in turn with those of the baseline,
// the bare window (one empty cell, no connection): what Qt's composition and the swap cost
// alone. Figures, from all frames of all passes:
//   median_ms, p90_ms        the frame times;
//   ratio_to_goal            the 20 ms goal over the median;
//   ratio_to_period          the 100 ms redraw period over the median;
//   ratio_to_bare_window     the bare window's median over the grid's;
//   kept_shown_per_frame     kept pictures shown a frame (0: the frames draw everything).
// Process start, the QApplication and the recordings are not counted. Run it on as many cores
// as the figure is for: taskset -c 0,1 window_frame_bench.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QOpenGLWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DemoRecordings.h"
#include "api/KorFileIO.h"
#include "bench/BenchSupport.h"
#include "platform/RecordingUiServices.h"
#include "records/KorDataTypes.h"
#include "shell/CanvasWidget.h"
#include "shell/MainWindow.h"
#include "shell/SurfaceFormat.h"
#include "shell/TessavueApp.h"
#include "shell/TessavueContext.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
const int kSettleMs = KorBench::Sized(3000, 500);
constexpr int kRecordMs = 5000;
constexpr int kPasses = 2;
/// Frames a run must draw; the brief run records until it has them (60 s at most, against a
/// hang) rather than for kRecordMs.
constexpr std::size_t kMinFrames = 10;
constexpr int kBriefRecordLimitMs = 60000;

/// The loopback server with its default synthetic objects, on a free port; stopped at the end.
class LoopbackServer {
 public:
  explicit LoopbackServer(const fs::path& dir) {
    const fs::path ports = dir / "server.ports";
    fs::remove(ports);  // an earlier server's
    std::vector<std::string> args{LOOPBACK_SERVER_PATH, "--port",       "0",
                                  "--port-file",        ports.string(), "--quiet"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&mPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) mPid = -1;
    for (int i = 0; i < 200 && mPid > 0 && mPort == 0; ++i) {
      std::ifstream in(ports);
      if (!(in >> mPort)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~LoopbackServer() {
    if (mPid <= 0) return;
    kill(mPid, SIGTERM);
    waitpid(mPid, nullptr, 0);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  unsigned Port() const { return mPort; }

 private:
  pid_t mPid = -1;
  unsigned mPort = 0;
};

/// A 32 kHz channel of 76 s and an event file of 300 stimuli 250 ms apart, for the File
/// overlays. Empty on success.
std::wstring WriteOverlayRecordings(const fs::path& dir) {
  using namespace KorDataTypes;
  Korvantis::KorFileIO io;
  constexpr uint64_t kFirst = 1000000;
  std::vector<EventRec> events(300);
  for (std::size_t k = 0; k < events.size(); ++k) {
    events[k] = EventRec{};
    events[k].TimeStamp = kFirst + 500000 + k * 250000;
    events[k].TtlValue = 1;
  }
  std::vector<CRRec> csc(76 * 32000 / kCscSamplesPerRecord);
  for (std::size_t r = 0; r < csc.size(); ++r) {
    csc[r] = CRRec{};
    csc[r].TimeStamp = kFirst + r * kCscSamplesPerRecord * 1000000 / 32000;
    csc[r].SamplingFrequency = 32000;
    csc[r].NumValidSamples = kCscSamplesPerRecord;
    for (int i = 0; i < kCscSamplesPerRecord; ++i) {
      const double t =
          static_cast<double>(r * kCscSamplesPerRecord + static_cast<std::size_t>(i)) / 32000.0;
      csc[r].Samples[i] = static_cast<int16_t>(6000 * std::sin(2 * 3.14159265 * 9.0 * t) +
                                               2500 * std::sin(2 * 3.14159265 * 61.0 * t + r));
    }
  }
  const auto write = [&](const fs::path& path, KorDataType type, const void* data,
                         std::size_t bytes) {
    int id = -1;
    if (io.OpenKorOutputFile(path.wstring().c_str(), type, id, 0) != 0)
      return io.GetLastErrorMessage();
    for (std::size_t at = 0; at < bytes; at += 1 << 22) {
      const std::size_t n = std::min<std::size_t>(1 << 22, bytes - at);
      if (io.WriteDataToFile(id, const_cast<uint8_t*>(static_cast<const uint8_t*>(data)) + at,
                             static_cast<int>(n)) != 0) {
        std::wstring error = io.GetLastErrorMessage();
        io.CloseKorOutputFile(id);
        return error;
      }
    }
    return io.CloseKorOutputFile(id) != 0 ? io.GetLastErrorMessage() : std::wstring();
  };
  std::wstring error =
      write(dir / "Stimuli.qev", Event, events.data(), events.size() * sizeof(EventRec));
  if (error.empty()) error = write(dir / "Csc32k.qcs", CSC, csc.data(), csc.size() * sizeof(CRRec));
  return error;
}

/// A 4 x 4 grid filling a 1280 x 1024 window's drawing area, its plots from `plots` (one
/// line block a plot; "@" stands for the plot's row and column).
std::string GridSetup(unsigned port, const std::vector<std::string>& plots) {
  std::ostringstream s;
  s << "-ConnectToServer 127.0.0.1:" << port << "\n-SetNumRows 4\n-SetNumColumns 4\n";
  for (int i = 1; i <= 4; ++i)
    s << "-SetRowHeight " << i << " 241\n-SetColumnWidth " << i << " 315\n";
  for (std::size_t k = 0; k < plots.size() && k < 16; ++k) {
    std::string block = plots[k];
    const std::string cell = std::to_string(k / 4 + 1) + " " + std::to_string(k % 4 + 1);
    block.replace(block.find('@'), 1, cell);
    s << block << "\n";
  }
  return s.str();
}

std::string EveryKindSetup(unsigned port, const fs::path& demo) {
  const std::string d = demo.string();
  const std::string spikes = "\"" + d + "/Spikes.qse\"", events = "\"" + d + "/Events.qev\"",
                    csc = "\"" + d + "/Csc.qcs\"";
  return GridSetup(
      port,
      {"-AddPlot Peth Peth @\n-SetDataSource1 Peth SE1\n-SetTriggerSource Peth Events\n"
       "-SetNumBins Peth 100\n-SetPreTriggerTime Peth 200000\n-SetPostTriggerTime Peth 500000",
       "-AddPlot Isi Isi @\n-SetDataSource1 Isi SE1\n-SetNumBins Isi 100\n"
       "-SetPostTriggerTime Isi 100000",
       "-AddPlot Xcr Xcr @\n-SetDataSource1 Xcr SE1\n-SetDataSource1CellNumbers Xcr 1\n"
       "-SetDataSource2 Xcr SE1\n-SetDataSource2CellNumbers Xcr 2\n-SetTriggerSource Xcr Events",
       "-AddPlot Raster Raster @\n-SetDataSource1 Raster SE1\n-SetTriggerSource Raster Events",
       "-AddPlot Fft Fft @\n-SetDataSource1 Fft CSC1\n-SetTriggerSource Fft Events",
       "-AddPlot Average CscAverage @\n-SetDataSource1 Average CSC1\n"
       "-SetTriggerSource Average Events",
       "-AddPlot Overlay CscOverlay @\n-SetDataSource1 Overlay CSC1\n"
       "-SetTriggerSource Overlay Events",
       "-AddPlot Tetrode Peth @\n-SetDataSource1 Tetrode TT1\n-SetTriggerSource Tetrode Events",
       "-AddPlot PethFile PethFile @\n-SetDataSource1 PethFile " + spikes +
           "\n-SetTriggerSource PethFile " + events + "\n-CalculatePlotData PethFile",
       "-AddPlot IsiFile IsiFile @\n-SetDataSource1 IsiFile " + spikes +
           "\n-CalculatePlotData IsiFile",
       "-AddPlot XcrFile XcrFile @\n-SetDataSource1 XcrFile " + spikes +
           "\n-SetDataSource1CellNumbers XcrFile 1\n-SetDataSource2 XcrFile " + spikes +
           "\n-SetDataSource2CellNumbers XcrFile 2\n-SetTriggerSource XcrFile " + events +
           "\n-CalculatePlotData XcrFile",
       "-AddPlot RasterFile RasterFile @\n-SetDataSource1 RasterFile " + spikes +
           "\n-SetTriggerSource RasterFile " + events + "\n-CalculatePlotData RasterFile",
       "-AddPlot FftFile FftFile @\n-SetDataSource1 FftFile " + csc +
           "\n-SetTriggerSource FftFile " + events + "\n-CalculatePlotData FftFile",
       "-AddPlot AverageFile CscAverageFile @\n-SetDataSource1 AverageFile " + csc +
           "\n-SetTriggerSource AverageFile " + events + "\n-CalculatePlotData AverageFile",
       "-AddPlot OverlayFile CscOverlayFile @\n-SetDataSource1 OverlayFile " + csc +
           "\n-SetTriggerSource OverlayFile " + events + "\n-CalculatePlotData OverlayFile",
       "-AddPlot Overlay2 CscOverlay @\n-SetDataSource1 Overlay2 CSC2\n"
       "-SetTriggerSource Overlay2 Events"});
}

std::string FileOverlaysSetup(unsigned port, const fs::path& dir) {
  const std::string csc = "\"" + (dir / "Csc32k.qcs").string() + "\"";
  const std::string stimuli = "\"" + (dir / "Stimuli.qev").string() + "\"";
  std::vector<std::string> plots;
  for (int k = 1; k <= 4; ++k) {
    const std::string n = "File" + std::to_string(k);
    plots.push_back("-AddPlot " + n + " CscOverlayFile @\n-SetDataSource1 " + n + " " + csc +
                    "\n-SetTriggerSource " + n + " " + stimuli + "\n-SetPreTriggerTime " + n +
                    " 100000\n-SetPostTriggerTime " + n + " 100000\n-CalculatePlotData " + n);
  }
  for (int k = 1; k <= 12; ++k) {
    const std::string n = "Live" + std::to_string(k);
    const std::string object = "SE1";
    switch (k % 3) {
      case 0:
        plots.push_back("-AddPlot " + n + " Peth @\n-SetDataSource1 " + n + " " + object +
                        "\n-SetTriggerSource " + n + " Events\n-SetNumBins " + n + " 100");
        break;
      case 1:
        plots.push_back("-AddPlot " + n + " Isi @\n-SetDataSource1 " + n + " " + object);
        break;
      default:
        plots.push_back("-AddPlot " + n + " Xcr @\n-SetDataSource1 " + n + " " + object +
                        "\n-SetDataSource2 " + n + " TT1\n-SetTriggerSource " + n + " Events");
        break;
    }
  }
  return GridSetup(port, plots);
}

/// The frames of one run of the program with `setup` as its saved setup (none when empty).
struct Run {
  std::vector<double> frames;  ///< seconds, paint start to swap return
  long keptShown = 0;
  std::wstring problem;  ///< a box the program showed, or why the run failed
};

/// Times the surface's frames: from the update request that paints its window to the return
/// of the window's swap.
class FrameTimer : public QObject {
 public:
  explicit FrameTimer(CanvasWidget& surface) : mSurface(surface.SurfaceWindow()) {
    mSurface.installEventFilter(this);
    connect(&mSurface, &QOpenGLWindow::frameSwapped, this, [this] {
      if (mPainting && mRecording)
        mFrames.push_back(static_cast<double>(mClock.nsecsElapsed()) * 1e-9);
      mPainting = false;
    });
  }
  void Record(bool on) { mRecording = on; }
  std::vector<double>& Frames() { return mFrames; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &mSurface &&
        (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose)) {
      mPainting = true;
      mClock.start();
    }
    return false;
  }

 private:
  QOpenGLWindow& mSurface;
  QElapsedTimer mClock;
  bool mPainting = false;
  bool mRecording = false;
  std::vector<double> mFrames;
};

void RunFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// Records frames for kRecordMs, or in the brief run until kMinFrames are drawn.
void Record(FrameTimer& timer) {
  timer.Record(true);
  if (KorBench::Smoke()) {
    QElapsedTimer limit;
    limit.start();
    while (timer.Frames().size() < kMinFrames && limit.elapsed() < kBriefRecordLimitMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  } else {
    RunFor(kRecordMs);
  }
  timer.Record(false);
}

Run RunProgram(const fs::path& home, const std::string& setup) {
  Run run;
  fs::remove_all(home);
  fs::create_directories(home);
  if (!setup.empty()) std::ofstream(home / "LastTessavue.cfg", std::ios::binary) << setup;
  setenv("TESSAVUE_HOME", home.c_str(), 1);
  RecordingUiServices ui;
  {
    TessavueContext context(ui);
    TessavueApp app(context);
    if (!app.InitInstance()) {
      run.problem = L"the program did not start";
    } else {
      MainWindow& window = *app.GetMainWindow();
      window.resize(kScreenWidth, kScreenHeight);
      FrameTimer timer(*window.Surface());
      RunFor(kSettleMs);
      const long shownBefore = context.plotOpenGl.GetKeptCounts().picturesShown;
      Record(timer);
      run.frames = timer.Frames();
      if (!run.frames.empty())
        run.keptShown = (context.plotOpenGl.GetKeptCounts().picturesShown - shownBefore) /
                        static_cast<long>(run.frames.size());
      window.close();
      QCoreApplication::processEvents();
    }
  }
  unsetenv("TESSAVUE_HOME");
  if (run.problem.empty() && !ui.MessageTexts().empty()) run.problem = ui.MessageTexts().front();
  if (run.problem.empty() && run.frames.size() < kMinFrames) run.problem = L"too few frames";
  return run;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(
      std::min<double>(v.size() - 1, std::floor(p * (v.size() - 1) + 0.5)))];
}

struct Fixture {
  fs::path dir = fs::temp_directory_path() / ("tessavue-window-bench-" + std::to_string(getpid()));
  std::string error;
  Fixture() {
    fs::create_directories(dir / "demo");
    if (!Demo::WriteDemoRecordings((dir / "demo").wstring(), 180).empty() ||
        !WriteOverlayRecordings(dir).empty())
      error = "the recordings could not be written";
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Fixture& Files() {
  static Fixture fixture;
  return fixture;
}

void WindowFrames(benchmark::State& state, bool everyKind) {
  Fixture& files = Files();
  if (!files.error.empty()) {
    state.SkipWithError(files.error.c_str());
    return;
  }
  LoopbackServer server(files.dir);
  if (server.Port() == 0) {
    state.SkipWithError("the loopback server did not start");
    return;
  }
  const std::string setup = everyKind ? EveryKindSetup(server.Port(), files.dir / "demo")
                                      : FileOverlaysSetup(server.Port(), files.dir);
  std::vector<double> grid, bare;
  long kept = 0;
  int pass = 0;
  for (auto _ : state) {
    bool failed = false;
    KorBench::InTurn(
        pass++,
        [&] {
          const Run r = RunProgram(files.dir / "home", std::string());
          failed = failed || !r.problem.empty();
          bare.insert(bare.end(), r.frames.begin(), r.frames.end());
        },
        [&] {
          const Run r = RunProgram(files.dir / "home", setup);
          if (!r.problem.empty()) {
            std::fprintf(stderr, "window_frame_bench: %ls\n", r.problem.c_str());
            failed = true;
          }
          grid.insert(grid.end(), r.frames.begin(), r.frames.end());
          kept = r.keptShown;
        });
    if (failed) {
      state.SkipWithError("a run showed a box or drew too few frames");
      return;
    }
    state.SetIterationTime(Percentile(grid, 0.5));
  }
  const double median = Percentile(grid, 0.5);
  state.counters["median_ms"] = 1000 * median;
  state.counters["p90_ms"] = 1000 * Percentile(grid, 0.9);
  state.counters["ratio_to_goal"] = 0.020 / median;
  state.counters["ratio_to_period"] = 0.1 / median;
  state.counters["ratio_to_bare_window"] = Percentile(bare, 0.5) / median;
  state.counters["frames"] = static_cast<double>(grid.size());
  state.counters["kept_shown_per_frame"] = static_cast<double>(kept);
}

void BM_WindowEveryKind4x4(benchmark::State& state) { WindowFrames(state, true); }
void BM_WindowFileOverlays4x4(benchmark::State& state) { WindowFrames(state, false); }

BENCHMARK(BM_WindowEveryKind4x4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(kPasses));
BENCHMARK(BM_WindowFileOverlays4x4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(kPasses));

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
    std::perror("window frame bench: xvfb-run");
    return 1;
  }
  SetTessavueSurfaceFormat();
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  return KorBench::RunSelected();
}
