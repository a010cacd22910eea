#pragma once
// What the benchmarks share: a scratch folder that removes itself, the best-of-passes
// comparison with a baseline measured in the same run, the suite's brief run, and a main that
// fails when a case does.
//
// Figures follow one rule: a ratio is named for its baseline (x_write, x_read, x_numpy) and
// is higher-is-better, our throughput over the baseline's or the baseline's time over ours,
// printed as a plain number.
//
// The suite runs every benchmark program once, briefly (CTest's bench.<program>, with
// KOR_BENCH_SMOKE=1 in the environment): each case takes one pass over less data, so that a
// broken case fails the suite. Its figures mean nothing; only that every case ran and passed
// its own checks counts.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace KorBench {

/// Whether this is the suite's brief run (KOR_BENCH_SMOKE=1). Read once; may be called while
/// the cases are registered (static initialisation).
inline bool Smoke() {
  static const bool smoke = [] {
    const char* value = std::getenv("KOR_BENCH_SMOKE");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return smoke;
}

/// `passes` normally, one in the brief run.
inline int Passes(int passes) { return Smoke() ? 1 : passes; }

/// A case's minimum time (Benchmark::MinTime): `seconds` normally, 10 ms in the brief run.
inline double MinSeconds(double seconds) { return Smoke() ? 0.01 : seconds; }

/// The size of a case's data: `full` normally, `brief` in the brief run.
template <typename T>
T Sized(T full, T brief) {
  return Smoke() ? brief : full;
}

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/// A folder of this benchmark's own in the temporary folder; removed, with everything in
/// it, when the object goes.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) {
    path_ = std::filesystem::temp_directory_path() /
            (name + "-" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::filesystem::path File(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

/// The shortest pass of ours and of the baseline, taken in turn in one run: the shortest
/// pass is the one least disturbed by the rest of the machine.
struct BestTimes {
  double ours = std::numeric_limits<double>::infinity();
  double baseline = std::numeric_limits<double>::infinity();
  void Ours(double seconds) { ours = std::min(ours, seconds); }
  void Baseline(double seconds) { baseline = std::min(baseline, seconds); }
  /// The baseline's time over ours: above 1 is faster than the baseline.
  double Ratio() const { return ours > 0 ? baseline / ours : 0; }
};

/// The median pass of ours and of the baseline, taken in turn in one run: for frames, whose
/// figure is the time a frame usually takes (a goal per frame), not the luckiest one.
struct MedianTimes {
  std::vector<double> ours;
  std::vector<double> baseline;
  static double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  double Ours() const { return Median(ours); }
  double Baseline() const { return Median(baseline); }
  /// The baseline's median over ours: above 1 is faster than the baseline.
  double Ratio() const { return Ours() > 0 ? Baseline() / Ours() : 0; }
};

/// One pass of each side, the baseline first on even passes and ours first on odd ones, so
/// that neither side always runs after the other (its cache state, its file removal).
template <class Baseline, class Ours>
void InTurn(int pass, Baseline&& baseline, Ours&& ours) {
  if (pass % 2 == 0) {
    baseline();
    ours();
  } else {
    ours();
    baseline();
  }
}

/// The display reporter of the command line's format, noting the cases that failed
/// (State::SkipWithError).
class FailureNotingReporter : public benchmark::BenchmarkReporter {
 public:
  FailureNotingReporter() : mDisplay(benchmark::CreateDefaultDisplayReporter()) {}
  bool ReportContext(const Context& context) override {
    mDisplay->SetOutputStream(&GetOutputStream());
    mDisplay->SetErrorStream(&GetErrorStream());
    return mDisplay->ReportContext(context);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) failed += run.error_occurred ? 1 : 0;
    mDisplay->ReportRuns(runs);
  }
  void Finalize() override { mDisplay->Finalize(); }

  int failed = 0;

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> mDisplay;
};

/// Runs the cases the command line selected (after benchmark::Initialize): 0 when every one
/// ran without an error, 1 when one failed or none was selected.
inline int RunSelected() {
  FailureNotingReporter reporter;
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (ran == 0) std::fprintf(stderr, "no case ran\n");
  if (reporter.failed > 0) std::fprintf(stderr, "%d benchmark(s) failed\n", reporter.failed);
  return ran == 0 || reporter.failed > 0 ? 1 : 0;
}

/// A benchmark program's whole run: RunSelected, or 2 on an argument it does not know.
inline int RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  return RunSelected();
}

}  // namespace KorBench

/// A benchmark program's main: KorBench::RunBenchmarks.
#define KOR_BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return KorBench::RunBenchmarks(argc, argv); }
