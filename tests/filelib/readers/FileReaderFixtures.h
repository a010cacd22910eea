#pragma once
// Small record files for the FileReader tests, and a probe that exposes the reader's cache.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "readers/FileReader.h"
#include "readers/MillisecondClock.h"
#include "records/KorDataTypes.h"
#include "support/RecordFixtures.h"

namespace FileReaderFixtures {

/// Header key lines for a spike file with alignment point 8 at 32 kHz (lead 218 us,
/// trail 718 us).
inline const char* kSpikeHeader = "-AlignmentPt 8\r\n-SamplingFrequency 32000\r\n";

/// Spike records with the given timestamps; CellNumber holds the record's index.
inline std::string SpikeRecords(const std::vector<uint64_t>& timestamps) {
  std::string bytes;
  bytes.reserve(timestamps.size() * 112);
  for (std::size_t i = 0; i < timestamps.size(); ++i)
    bytes += KorTest::SERecord(timestamps[i], static_cast<uint32_t>(i));
  return bytes;
}

/// CSC records at the given timestamps, each with frequency f and n valid samples.
inline std::string CscRecords(const std::vector<uint64_t>& timestamps, uint32_t f = 32000,
                              uint32_t n = 512) {
  std::string bytes;
  for (uint64_t ts : timestamps) bytes += KorTest::CRRecord(ts, f, n);
  return bytes;
}

/// Data-processing-error records with the given start and end stamps.
inline std::string DpeRecords(const std::vector<std::pair<uint64_t, uint64_t>>& spans) {
  std::string bytes;
  for (const auto& [start, end] : spans) bytes += KorTest::DataProcessingErrorRecord(start, end);
  return bytes;
}

/// Event records with the given timestamps (at their unaligned offset 6); TTL = index.
inline std::string EventRecords(const std::vector<uint64_t>& timestamps) {
  std::string bytes;
  for (std::size_t i = 0; i < timestamps.size(); ++i)
    bytes += KorTest::EventRecord(timestamps[i], static_cast<uint16_t>(i));
  return bytes;
}

/// Timestamp-file records 0, 1, 2, ...
inline std::string TimestampRecords(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += KorTest::TimestampRecord(i);
  return bytes;
}

inline std::vector<uint64_t> Arithmetic(std::size_t count, uint64_t first, uint64_t step) {
  std::vector<uint64_t> v(count);
  for (std::size_t i = 0; i < count; ++i) v[i] = first + step * i;
  return v;
}

/// Writes a header block holding `headerLines` (CR LF lines) after the magic line, then
/// `records`.
inline void WriteRecordFile(const std::filesystem::path& path, const std::string& headerLines,
                            const std::string& records) {
  KorTest::RecordFileBuilder(KorTest::HeaderBuilder().Raw(headerLines)).Add(records).Write(path);
}

/// A clock the test sets by hand.
class ManualClock : public Korvantis::MillisecondClock {
 public:
  uint64_t NowMilliseconds() const override { return now; }
  uint64_t now = 0;
};

/// Exposes the reader's sector table and cache to the tests of its internals. The members
/// are views computed on each use, so they always show the reader's current state.
class ReaderProbe : public Korvantis::FileReader {
 public:
  using FileReader::mMaxBytes;
  using FileReader::mRecordsPerSector;
  using FileReader::mSectorCount;

  struct Sector {
    int firstRecord;
    int lastRecord;
  };
  /// The sectors laid out (empty before initialisation and after shut-down).
  struct SectorsView {
    const ReaderProbe* reader;
    std::size_t size() const {
      return static_cast<std::size_t>(reader->mSectorCache.SectorCount());
    }
    bool empty() const { return size() == 0; }
    Sector at(std::size_t s) const {
      const auto& layout = reader->mSectorCache.Layout();
      return {layout.FirstRecord(static_cast<int>(s)), layout.LastRecord(static_cast<int>(s))};
    }
    Sector back() const { return at(size() - 1); }
  } mSectors{this};
  /// The cache entries allocated.
  struct EntriesView {
    const ReaderProbe* reader;
    std::size_t size() const { return static_cast<std::size_t>(reader->mSectorCache.EntryCount()); }
    bool empty() const { return size() == 0; }
  } mCacheEntries{this};

  /// The sectors whose records are in the cache.
  struct LoadedCountView {
    const ReaderProbe* reader;
    operator int() const { return reader->mSectorCache.LoadedSectorCount(); }
  } mLoadedSectorCount{this};

  bool Loaded(int sector) const { return mSectorCache.IsLoaded(sector); }
  /// The sector time bounds have been read (by a search).
  bool BoundsWalked() const { return mSectorBounds.IsWalked(); }
  /// Checks the cache's bookkeeping: every entry is held by one loaded sector or is free.
  bool CacheConsistent() const { return mSectorCache.IsConsistent(); }
};

}  // namespace FileReaderFixtures
