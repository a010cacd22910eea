#include "models/HistDataBase.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "log/LogFile.h"

void HistDataBase::SetNumBins(int numBins) {
  std::lock_guard lock(mLock);
  mLinearEdges.clear();
  mCounts.clear();
  mCounts.shrink_to_fit();
  mBinBounds.clear();
  mNumBins = 0;
  mBinWidth = 0.0;
  if (numBins < 1) return;
  try {
    mCounts.assign(static_cast<size_t>(numBins), 0);
  } catch (const std::bad_alloc&) {
    mCounts = {};
    LogError(
        L"Error allocating memory, a Null value was returned in HistDataBase::SetNumBins(int "
        L"numBins)");
    return;
  }
  mNumBins = numBins;
  ComputeBinWidth();
  mYMax = 1.0;
  if (mLogBinning) {
    CreateBinBoundsArray();
    ComputeLogBinBounds();
  }
}

void HistDataBase::SetRange(int64_t start, int64_t end) {
  std::lock_guard lock(mLock);
  mStart = start;
  mEnd = end;
  ComputeBinWidth();
  ZeroCounts();
  if (mLogBinning) ComputeLogBinBounds();
}

void HistDataBase::SetLogBinning(bool logBinning) {
  std::lock_guard lock(mLock);
  mLogBinning = logBinning;
  ComputeBinWidth();
  ZeroCounts();
  if (mLogBinning) {
    CreateBinBoundsArray();
    ComputeLogBinBounds();
  } else {
    mBinBounds = {};
    mBoundsAscending = false;
  }
}

void HistDataBase::ClearBins() {
  std::lock_guard lock(mLock);
  ZeroCounts();
  mYMax = 1.0;
}

int HistDataBase::GetMinCount() const {
  std::lock_guard lock(mLock);
  if (mCounts.empty()) return 0;
  return *std::min_element(mCounts.begin(), mCounts.end());
}

int HistDataBase::GetBinsAsStrings(std::vector<std::string>& out) const {
  std::lock_guard lock(mLock);
  if (mCounts.empty()) return -1;
  out.clear();
  out.reserve(mCounts.size());
  for (int count : mCounts) out.push_back(std::to_string(count));
  return 0;
}

void HistDataBase::AddValue(int64_t value) {
  if (value < mStart) return;  // below the range: no lock needed to know
  std::lock_guard lock(mLock);
  AddValueLocked(value);
}

void HistDataBase::AddValues(std::span<const int64_t> values) {
  std::lock_guard lock(mLock);
  if (mLogBinning || !MakeLinearEdges()) {
    for (int64_t value : values) AddValueLocked(value);
    return;
  }
  // Bin k holds the offsets [edges[k], edges[k + 1]). A multiplication by the reciprocal
  // width misses the exact quotient by far less than 1 (quotients stay below 3001), so the bin
  // it gives is off by one at most, which one comparison each way puts right: the same bin as
  // FindLinearBin's division, without a division or a branch that the data decide.
  const uint64_t* edges = mLinearEdges.data();
  const uint64_t pastLast = edges[mNumBins];
  const double reciprocal = 1.0 / mBinWidth;
  const int lastBin = mNumBins - 1;
  for (int64_t value : values) {
    if (value < mStart) continue;
    const uint64_t offset = static_cast<uint64_t>(value) - static_cast<uint64_t>(mStart);
    if (offset >= pastLast) continue;
    // offset < pastLast, far below 2^63: the signed conversion is the short one.
    const double estimate = static_cast<double>(static_cast<int64_t>(offset)) * reciprocal;
    int bin = std::min(static_cast<int>(estimate), lastBin);
    bin += static_cast<int>(offset >= edges[bin + 1]) - static_cast<int>(offset < edges[bin]);
    CountInBinLocked(bin);
  }
}

bool HistDataBase::MakeLinearEdges() {
  if (mCounts.empty() || mNumBins < 1 || !(mBinWidth > 0.0)) return false;
  if (mLinearEdges.size() == static_cast<size_t>(mNumBins) + 1) return true;
  try {
    mLinearEdges.assign(static_cast<size_t>(mNumBins) + 1, 0);
  } catch (const std::bad_alloc&) {
    mLinearEdges = {};
    return false;
  }
  // FindLinearBin's quotient never falls as the offset grows, so each bin starts at one
  // offset: the first whose quotient reaches k. Found from just below k * width upwards.
  for (int k = 1; k <= mNumBins; ++k) {
    const double estimate = std::floor(static_cast<double>(k) * mBinWidth) - 2.0;
    uint64_t offset = estimate > 0.0 ? static_cast<uint64_t>(estimate) : 0;
    offset = std::max(offset, mLinearEdges[static_cast<size_t>(k) - 1]);
    while (static_cast<double>(offset) / mBinWidth < static_cast<double>(k)) ++offset;
    mLinearEdges[static_cast<size_t>(k)] = offset;
  }
  return true;
}

void HistDataBase::AddValueLocked(int64_t value) {
  // Below the range; no counts; or an empty or reversed range (start == end is an accepted
  // setting): nothing can be counted.
  if (value < mStart || mCounts.empty() || mNumBins < 1 || !(mBinWidth > 0.0)) return;
  const int bin = mLogBinning ? FindLogBin(value) : FindLinearBin(value);
  if (bin >= 0) CountInBinLocked(bin);
}

void HistDataBase::CountInBinLocked(int bin) {
  int& count = mCounts[static_cast<size_t>(bin)];
  ++count;
  if (count >= mYMax) mYMax += std::max(0.33 * mYMax, 1.0);
}

// The bin quotient is compared in double before it becomes an int: a value far beyond the
// range gives a quotient that no int can hold. The width is positive here.
int HistDataBase::FindLinearBin(int64_t value) const {
  // value >= mStart here, so the unsigned difference is the exact distance.
  const uint64_t offset = static_cast<uint64_t>(value) - static_cast<uint64_t>(mStart);
  const double quotient = static_cast<double>(offset) / mBinWidth;
  if (!(quotient >= 0.0 && quotient < static_cast<double>(mNumBins))) return -1;
  return static_cast<int>(quotient);
}

// First k with bounds[k] <= x <= bounds[k + 1]. With edges that never decrease that is the first
// k with x <= bounds[k + 1], provided bounds[k] <= x; otherwise (degenerate ranges) the search
// walks the edges one by one.
int HistDataBase::FindLogBin(int64_t value) const {
  if (mBinBounds.size() != static_cast<size_t>(mNumBins) + 1) return -1;
  const double x = static_cast<double>(value);
  if (mBoundsAscending) {
    const auto upper = std::lower_bound(mBinBounds.begin() + 1, mBinBounds.end(), x);
    if (upper == mBinBounds.end()) return -1;
    const auto k = upper - mBinBounds.begin() - 1;
    return mBinBounds[static_cast<size_t>(k)] <= x ? static_cast<int>(k) : -1;
  }
  for (int k = 0; k < mNumBins; ++k) {
    if (mBinBounds[k] <= x && x <= mBinBounds[k + 1]) return k;
  }
  return -1;
}

void HistDataBase::ComputeBinWidth() {
  mLinearEdges.clear();
  mBinWidth =
      mNumBins > 0 ? (static_cast<double>(mEnd) - static_cast<double>(mStart)) / mNumBins : 0.0;
}

void HistDataBase::ZeroCounts() {
  if (mCounts.empty()) return;
  std::fill(mCounts.begin(), mCounts.end(), 0);
  mYMax = 1.0;
}

void HistDataBase::CreateBinBoundsArray() {
  if (!mLogBinning) return;
  mBinBounds = {};
  mBoundsAscending = false;
  if (mNumBins < 1) return;
  try {
    mBinBounds.assign(static_cast<size_t>(mNumBins) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    mBinBounds = {};
    LogError(
        L"Error allocating memory, a Null value was returned in "
        L"HistDataBase::CreateBinBoundsArray()");
  }
}

void HistDataBase::ComputeLogBinBounds() {
  if (!mLogBinning || mBinBounds.size() != static_cast<size_t>(mNumBins) + 1) return;
  const double end = static_cast<double>(mEnd);
  const double base = std::pow(end, 1.0 / mNumBins);
  for (int k = 0; k < mNumBins; ++k) mBinBounds[k] = std::pow(base, static_cast<double>(k));
  // The last edge is the range end itself, so whether `end` counts does not hang on rounding.
  mBinBounds[mNumBins] = end;
  mBoundsAscending = true;
  for (int k = 0; k < mNumBins; ++k) {
    if (!(mBinBounds[k] <= mBinBounds[k + 1])) {
      mBoundsAscending = false;
      break;
    }
  }
}

// ERROR entries also tell the user, without waiting for them: safe under the model's lock.
void HistDataBase::LogError(const wchar_t* message) const {
  if (mLog != nullptr) mLog->Log(LogLevel::ERROR, message);
}
