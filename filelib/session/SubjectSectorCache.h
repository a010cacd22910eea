#pragma once
// The sectors and cache of one kind of record (comments or sessions) of a subject file's
// reading side. SubjectFile owns one per kind and calls it under its lock; the class itself
// takes no lock.
//
// The kind's records, in file order, are listed with their positions (Records()). A sector
// collects consecutive records while the sum of their accounting sizes (27 for a comment,
// 8023 for a session) stays below 204800 bytes: 7585 comments or 25 sessions. Records listed
// later fill the last sector by the same rule and then form new sectors.
//
// At most 10 cache entries; an entry is allocated when first needed and sized to the sector
// it holds (comment texts included). A sector is read once when loaded and served from its
// entry until it is unloaded (it grew, or was evicted: the least recently used goes first).
// AllocatedBytes is what the entries hold.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KorExport.h"
#include "session/SubjectFormat.h"
#include "session/SubjectRecords.h"

namespace Korvantis {

class KORFILEIO_API SubjectSectorCache {
 public:
  static constexpr uint32_t kSectorByteLimit = 204800;
  static constexpr uint32_t kCacheByteLimit = 0x200000;
  static constexpr int kMaxEntries = static_cast<int>(kCacheByteLimit / kSectorByteLimit);

  /// kind: KorDataTypes::kSubjectCommentType or kSubjectSessionType.
  explicit SubjectSectorCache(uint8_t kind);
  SubjectSectorCache(const SubjectSectorCache&) = delete;
  SubjectSectorCache& operator=(const SubjectSectorCache&) = delete;

  /// The kind's records in file order; they outlive Release.
  std::vector<SubjectFormat::ListedRecord>& Records() { return mRecords; }
  const std::vector<SubjectFormat::ListedRecord>& Records() const { return mRecords; }
  int RecordCount() const { return static_cast<int>(mRecords.size()); }

  /// Lays out the sectors over every listed record; reads nothing, allocates no entry.
  void Build(SubjectFormat::ReadFunction read, std::wstring path);
  /// Takes the records listed since the last Build or Extend into the sectors.
  void Extend();
  /// Frees the sectors and the entries; the list stays.
  void Release();

  /// Record `index` of this kind, its sector loaded first when it is not: `data` points to
  /// a SubjectCommentRec or SubjectSessionRec in the cache, valid until the sector is
  /// unloaded; numRecords = records from it to the end of its sector. bytesNewlyCached =
  /// the bytes this call allocated. `index` must lie in 0 .. RecordCount() - 1.
  int GetRecord(int index, void*& data, int& numRecords, int& bytesNewlyCached);

  int SectorCount() const { return static_cast<int>(mSectors.size()); }
  int SectorFirstRecord(int sector) const { return mSectors[sector].firstRecord; }
  int SectorLastRecord(int sector) const { return mSectors[sector].lastRecord; }
  bool IsLoaded(int sector) const;
  int EntryCount() const { return static_cast<int>(mEntries.size()); }
  uint64_t AllocatedBytes() const { return mAllocatedBytes; }
  /// Sector reads so far (for tests and measurements).
  uint64_t SectorReadCount() const { return mSectorReads; }
  const std::wstring& LastError() const { return mLastError; }

 private:
  struct Sector {
    int firstRecord = 0;
    int lastRecord = 0;  ///< inclusive
    uint64_t accountedBytes = 0;
    int cacheIndex = -1;
    uint64_t accessStamp = 0;
  };
  /// Bytes that a sector load writes whole before anything reads them: allocated without
  /// being cleared, grown (to exactly what is asked) but never shrunk.
  struct Storage {
    std::unique_ptr<uint8_t[]> bytes;
    std::size_t capacity = 0;
    uint8_t* Reserve(std::size_t count);
  };
  struct Entry {
    Storage records;  ///< the sector's SubjectCommentRec or SubjectSessionRec records
    Storage texts;    ///< the comments' texts, each with a terminating zero
    int owner = -1;
    uint64_t Bytes() const { return records.capacity + texts.capacity; }
  };

  int Fail(std::wstring text);
  /// "SubjectFile::<operation><Comment|Session><suffix>() - "
  std::wstring Prefix(const wchar_t* operation, const wchar_t* suffix) const;
  void AddRecords(std::size_t first);
  void Unload(int sector);
  int ReadInSector(int sector, int& bytesNewlyCached);
  int GetCacheEntry(int sector);
  int ClearOldestSector();
  int Decode(int sector, Entry& entry);

  const uint8_t mKind;
  const uint32_t mAccountingBytes;
  SubjectFormat::ReadFunction mRead;
  std::wstring mPath;
  std::wstring mLastError;
  std::vector<SubjectFormat::ListedRecord> mRecords;
  std::size_t mRecordsInSectors = 0;
  std::vector<Sector> mSectors;
  std::vector<Entry> mEntries;
  std::vector<uint8_t> mScratch;  ///< disk bytes of a run of records while a sector loads
  uint64_t mAllocatedBytes = 0;
  uint64_t mAccessCounter = 0;
  uint64_t mSectorReads = 0;
};

}  // namespace Korvantis
