#pragma once
// Running mean per bin of continuously sampled channel values over a trigger window
// (continuous-channel average plots).
//
// Range [start, end) in microseconds relative to the trigger; the plots pass
// start = -preTriggerTime and end = postTriggerTime. Samples arrive with their offset from the
// window start (trigger time - preTriggerTime), so bin = offset / width, width =
// (end - start) / numBins, and an offset of pre + post falls outside the last bin.
//
// Threads: the owning plot calls every operation under its own lock; each operation also takes
// the model's lock. The Get* accessors for drawing take no lock.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class LogFile;

class CscAveData {
 public:
  /// `log` (not owned, may be null) receives the allocation failures; it must outlive the model.
  explicit CscAveData(LogFile* log = nullptr) : mLog(log) {}
  virtual ~CscAveData() = default;
  CscAveData(const CscAveData&) = delete;
  CscAveData& operator=(const CscAveData&) = delete;

  /// Makes the three arrays for `numBins` bins, zeroed. On allocation failure (or numBins < 1)
  /// the model keeps no arrays and ignores samples until a later call succeeds; the failure is
  /// logged at ERROR.
  void SetNumBins(int numBins);
  /// Sets the range [start, end) in microseconds and zeroes the arrays.
  void SetTimeRange(int64_t start, int64_t end);
  /// Zeroes the arrays (when they exist).
  void Clear();
  /// Adds one sample at `offset` microseconds from the window start to its bin's running mean;
  /// samples outside every bin are ignored.
  void AddSample(uint64_t offset, int value);
  /// Adds `count` samples at once (one record's): sample i at offsets[i] microseconds from the
  /// window start with value values[i], into the bins AddSample would choose; negative
  /// offsets and offsets past the last bin are ignored. One lock for the whole run, and each
  /// bin's mean takes the run's samples in one step (the same mean up to rounding). Offsets
  /// that never decrease (a record's samples in order) are binned without a division per
  /// sample.
  void AddSamples(const int64_t* offsets, const int16_t* values, int count);
  /// Replaces `out` by each bin's mean truncated toward zero, in decimal: 0; -1 (out untouched)
  /// when there are no arrays.
  int GetData(std::vector<std::string>& out) const;

  /// Read access for drawing (under the plot's lock). Empty when there are no arrays.
  const std::vector<int>& GetAverageValues() const { return mAverageValues; }
  const std::vector<int>& GetSampleCounts() const { return mSampleCounts; }
  const std::vector<double>& GetAverages() const { return mAverages; }
  int GetNumBins() const { return mNumBins; }
  double GetBinWidth() const { return mBinWidth; }

 private:
  void ComputeBinWidth();
  /// The smallest offset whose quotient by the bin width reaches `bin` (AddSample's rule).
  int64_t FirstOffsetOfBin(int bin) const;
  /// Adds `count` samples summing to `sum` to the mean of `bin`.
  void AddToMean(int bin, int64_t sum, int count);
  void ZeroArrays();

  LogFile* const mLog;
  std::vector<int> mAverageValues;  // running mean truncated toward zero
  std::vector<int> mSampleCounts;   // samples averaged so far
  std::vector<double> mAverages;    // running mean
  int mNumBins = 1;
  int64_t mStart = 0;
  int64_t mEnd = 1;
  double mBinWidth = 0.0;
  mutable std::mutex mLock;  // guards every member in the operations above
};
