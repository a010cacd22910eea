#pragma once
// What the benchmarks share: a scratch folder that removes itself, and the best-of-passes
// comparison with a baseline measured in the same run.
//
// Figures follow one rule: a ratio is named for its baseline (x_write, x_read, x_numpy) and
// is higher-is-better, our throughput over the baseline's or the baseline's time over ours,
// printed as a plain number.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace KorBench {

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

}  // namespace KorBench
