#pragma once
// Bin counts of a histogram (peri-event, inter-spike-interval and cross-correlation plots).
//
// Values are signed 64-bit microseconds. Linear bins k hold [start + k*w, start + (k+1)*w),
// w = (end - start) / numBins, so `end` itself is outside. Logarithmic bins use the value
// itself (not value - start) against edges base^k, base = end^(1/numBins), k = 0..numBins:
// the first edge is 1 and the last is `end`; a value on an inner edge counts in the lower bin,
// values below 1 count nowhere and `end` counts in the last bin.
//
// Threads: the owning plot calls every operation under its own lock; each operation also takes
// the model's lock (innermost but for the log). The Get* accessors for drawing take no lock.

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class LogFile;

class HistDataBase {
 public:
  /// `log` (not owned, may be null) receives the allocation failures; it must outlive the model.
  explicit HistDataBase(LogFile* log = nullptr) : mLog(log) {}
  virtual ~HistDataBase() = default;
  HistDataBase(const HistDataBase&) = delete;
  HistDataBase& operator=(const HistDataBase&) = delete;

  /// Makes `numBins` zeroed counts (the plots pass 1..3000) and resets the y maximum to 1.
  /// On allocation failure (or numBins < 1) the model keeps no counts and ignores values until
  /// a later call succeeds; the failure is logged at ERROR.
  void SetNumBins(int numBins);
  /// Sets the value range [start, end) in microseconds, zeroes the counts, y maximum := 1.
  void SetRange(int64_t start, int64_t end);
  /// Switches logarithmic bins on or off; zeroes the counts, y maximum := 1.
  void SetLogBinning(bool logBinning);
  /// Counts one value in its bin; values outside every bin are ignored. When the bin's count
  /// reaches the y maximum, the maximum grows by max(0.33 * maximum, 1).
  void AddValue(int64_t value);
  /// Counts every value, with the same bins and y maximum as AddValue one at a time, under one
  /// taking of the model's lock (the cross-correlation counts many lags per trigger). Linear
  /// bins are found without a division (against each bin's first offset).
  void AddValues(std::span<const int64_t> values);
  /// Zeroes the counts (when they exist) and sets the y maximum to 1.
  void ClearBins();
  /// The smallest count, 0 when there are no counts.
  int GetMinCount() const;
  /// Replaces `out` by the counts in decimal, one string per bin: 0; -1 (out untouched) when
  /// there are no counts.
  int GetBinsAsStrings(std::vector<std::string>& out) const;

  /// Read access for drawing (under the plot's lock). Empty when there are no counts.
  const std::vector<int>& GetCounts() const { return mCounts; }
  int GetNumBins() const { return mNumBins; }
  double GetYMax() const { return mYMax; }
  double GetBinWidth() const { return mBinWidth; }
  bool GetLogBinning() const { return mLogBinning; }
  /// The numBins + 1 edges while logarithmic binning is on, else empty.
  const std::vector<double>& GetBinBounds() const { return mBinBounds; }

 private:
  void ComputeBinWidth();
  void ZeroCounts();
  void CreateBinBoundsArray();
  void ComputeLogBinBounds();
  int FindLinearBin(int64_t value) const;
  int FindLogBin(int64_t value) const;
  void AddValueLocked(int64_t value);
  void CountInBinLocked(int bin);
  /// mLinearEdges for the current layout; false when it cannot be made.
  bool MakeLinearEdges();

  void LogError(const wchar_t* message) const;

  LogFile* const mLog;
  std::vector<int> mCounts;
  std::vector<double> mBinBounds;
  /// Linear bins: entry k is the smallest offset (value - start) FindLinearBin puts in bin k or
  /// later, entry numBins the smallest it puts past the last bin. Made on first use, emptied
  /// whenever the layout changes.
  std::vector<uint64_t> mLinearEdges;
  int mNumBins = 1;
  int64_t mStart = 0;
  int64_t mEnd = 1;
  double mBinWidth = 0.0;
  bool mLogBinning = false;
  bool mBoundsAscending = false;  // the edges never decrease, so a bisection finds the bin
  double mYMax = 1.0;
  mutable std::mutex mLock;  // guards every member in the operations above
};
