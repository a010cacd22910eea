#include "models/CscAveData.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "log/LogFile.h"

void CscAveData::SetNumBins(int numBins) {
  std::lock_guard lock(mLock);
  mAverageValues = {};
  mSampleCounts = {};
  mAverages = {};
  mNumBins = 0;
  mBinWidth = 0.0;
  if (numBins < 1) return;
  try {
    const auto n = static_cast<size_t>(numBins);
    mAverageValues.assign(n, 0);
    mSampleCounts.assign(n, 0);
    mAverages.assign(n, 0.0);
  } catch (const std::bad_alloc&) {
    mAverageValues = {};
    mSampleCounts = {};
    mAverages = {};
    // ERROR entries also tell the user, without waiting for them: safe under the lock.
    if (mLog != nullptr) {
      mLog->Log(LogLevel::ERROR,
                L"Error allocating memory, a Null value was returned in "
                L"CscAveData::SetNumBins(int numBins)");
    }
    return;
  }
  mNumBins = numBins;
  ComputeBinWidth();
}

void CscAveData::SetTimeRange(int64_t start, int64_t end) {
  std::lock_guard lock(mLock);
  mStart = start;
  mEnd = end;
  ComputeBinWidth();
  ZeroArrays();
}

void CscAveData::Clear() {
  std::lock_guard lock(mLock);
  ZeroArrays();
}

void CscAveData::AddSample(uint64_t offset, int value) {
  std::lock_guard lock(mLock);
  if (mAverages.empty() || mNumBins < 1) return;
  // offset - start as a signed 64-bit difference (wraps instead of overflowing).
  if (static_cast<int64_t>(offset - static_cast<uint64_t>(mStart)) < 0) return;
  // The quotient is compared in double before it becomes an int: a zero width (pre = post = 0)
  // or an absurd offset gives a quotient that no int can hold.
  if (!(mBinWidth > 0.0)) return;
  const double quotient = static_cast<double>(offset) / mBinWidth;
  if (!(quotient >= 0.0 && quotient < static_cast<double>(mNumBins))) return;
  const auto bin = static_cast<size_t>(quotient);
  const double n = mSampleCounts[bin];
  const double mean = (n * mAverages[bin] + value) / (n + 1.0);
  ++mSampleCounts[bin];
  mAverages[bin] = mean;
  mAverageValues[bin] = static_cast<int>(mean);  // a mean of ints always fits an int
}

void CscAveData::AddSamples(const int64_t* offsets, const int16_t* values, int count) {
  std::lock_guard lock(mLock);
  if (mAverages.empty() || mNumBins < 1 || !(mBinWidth > 0.0)) return;
  // The run of samples in one bin is summed and added to its mean when the bin changes: a
  // record spans a few bins, so the means are updated a few times per record.
  int bin = -1;
  int64_t binStart = 0;
  int64_t binEnd = 0;  // the first offset of the next bin
  int64_t sum = 0;
  int inBin = 0;
  for (int i = 0; i < count; ++i) {
    const int64_t offset = offsets[i];
    if (offset < 0) continue;
    if (bin < 0 || offset >= binEnd || offset < binStart) {
      if (inBin > 0) AddToMean(bin, sum, inBin);
      sum = 0;
      inBin = 0;
      bin = -1;
      const double quotient = static_cast<double>(offset) / mBinWidth;
      if (!(quotient < static_cast<double>(mNumBins))) continue;
      bin = static_cast<int>(quotient);
      binStart = FirstOffsetOfBin(bin);
      binEnd = FirstOffsetOfBin(bin + 1);
    }
    sum += values[i];
    ++inBin;
  }
  if (inBin > 0) AddToMean(bin, sum, inBin);
}

int64_t CscAveData::FirstOffsetOfBin(int bin) const {
  if (bin <= 0) return 0;
  const double edge = static_cast<double>(bin);
  // The product is close; the quotient decides, as it does in AddSample.
  auto offset = static_cast<int64_t>(std::ceil(edge * mBinWidth));
  while (offset > 0 && static_cast<double>(offset - 1) / mBinWidth >= edge) --offset;
  while (static_cast<double>(offset) / mBinWidth < edge) ++offset;
  return offset;
}

void CscAveData::AddToMean(int bin, int64_t sum, int count) {
  const auto index = static_cast<size_t>(bin);
  const double n = mSampleCounts[index];
  const double mean = (n * mAverages[index] + static_cast<double>(sum)) / (n + count);
  mSampleCounts[index] += count;
  mAverages[index] = mean;
  mAverageValues[index] = static_cast<int>(mean);
}

int CscAveData::GetData(std::vector<std::string>& out) const {
  std::lock_guard lock(mLock);
  if (mAverageValues.empty()) return -1;
  out.clear();
  out.reserve(mAverageValues.size());
  for (int average : mAverageValues) out.push_back(std::to_string(average));
  return 0;
}

void CscAveData::ComputeBinWidth() {
  mBinWidth =
      mNumBins > 0 ? (static_cast<double>(mEnd) - static_cast<double>(mStart)) / mNumBins : 0.0;
}

void CscAveData::ZeroArrays() {
  std::fill(mAverageValues.begin(), mAverageValues.end(), 0);
  std::fill(mSampleCounts.begin(), mSampleCounts.end(), 0);
  std::fill(mAverages.begin(), mAverages.end(), 0.0);
}
