#pragma once
// FileReaderQCC: reads one QCC container (".qcc", exact case) by block index and by
// timestamp (records/QccFormat.h has the layout).
//
// Opening reads nothing. The first access reads and checks the header (its format tag, the
// counts, and HeaderSize, which must be 1915 + 24 x BlockCapacity) and its block table,
// then walks the blocks once (QccBlockWalk) to divide them into sectors of at most 500
// blocks, and lays out a cache of whole sectors within a byte limit (5 MiB, never more
// than the file). A sector's bytes are read in one piece; its blocks come out as QCCRec
// records whose Payload points into the same cache entry. Checksums are handed back as read,
// not verified.
//
// Lifetimes: a returned record, its payload and the records after it in its sector stay
// valid until this reader evicts the sector, which any later call on it may do. GetHeader's
// header lives as long as the reader.
// Errors: every operation returns 0 or -1 and keeps one line naming the class, operation,
// reason and path as the reader's last-error text. No exception leaves a call.
// Threads: one recursive mutex guards every operation; the interface calls a reader from one
// thread at a time.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "KorExport.h"
#include "api/FileObjects.h"
#include "readers/QccSectorCache.h"
#include "readers/ReadOnlyFile.h"
#include "readers/ReaderAccess.h"
#include "records/QCCRecords.h"

namespace Korvantis {

class KORFILEIO_API FileReaderQCC final : public QccReaderObject {
 public:
  /// Cache limit of a new reader (bytes).
  static constexpr uint32_t kDefaultCacheLimit = 5242880;
  /// Most payload bytes one sector gathers before the next block starts a new one (500
  /// blocks of 4 bytes a sample at 32 kHz and 1 s stay below it).
  static constexpr uint64_t kMaxSectorPayloadBytes = uint64_t{64} << 20;

  FileReaderQCC() = default;
  ~FileReaderQCC() override;
  FileReaderQCC(const FileReaderQCC&) = delete;
  FileReaderQCC& operator=(const FileReaderQCC&) = delete;

  /// Opens the file; its extension must be ".qcc", case counting. Examines nothing yet.
  int OpenKorFile(const std::wstring& path) override;
  /// The cache limit in bytes: 5 MiB, lowered to the file size for smaller files. The
  /// interface counts this much for the reader at open.
  uint32_t GetMaxNumBytesToUse() override;

  int GetNumRecordsInFile(int& count) override;
  /// StartTimeStamp of the first block, EndTimeStamp of the last (us).
  int GetFirstTS(uint64_t& timestamp) override;
  int GetLastTS(uint64_t& timestamp) override;
  /// The header as read, its Blocks sized to BlockCapacity with the first BlockCount
  /// entries filled. Reads the header only.
  int GetHeader(QCCHeaderRec*& header) override;

  /// data = the block's QCCRec in the cache; numRecords = blocks from it to the end of its
  /// sector, contiguous in memory. bytesNewlyCached is always 0 (the limit counted at open
  /// covers the cache).
  int GetDataFromIndex(int index, void*& data, int& numRecords, int& bytesNewlyCached) override;
  /// searchFlag -1: GetRecordIndexBeforeTS, 0: GetRecordIndexFromTS, 1:
  /// GetRecordIndexAfterTS; then as GetDataFromIndex.
  int GetDataFromTimestamp(uint64_t timestamp, int searchFlag, void*& data, int& index,
                           int& numRecords, int& bytesNewlyCached) override;
  /// The first block whose StartTimeStamp is greater than `timestamp`.
  int GetRecordIndexAfterTS(uint64_t timestamp, int& index) override;
  /// The last block whose StartTimeStamp is less than `timestamp`.
  int GetRecordIndexBeforeTS(uint64_t timestamp, int& index) override;
  /// The first block with StartTimeStamp <= timestamp <= EndTimeStamp.
  int GetRecordIndexFromTS(uint64_t timestamp, int& index) override;

  /// Drops cache entries (oldest sectors first, always keeping one); bytesFreed = what
  /// leaves the cache limit. Initialises the reader first.
  int ReduceMemory(int& bytesFreed) override;
  /// Releases everything; bytesFreed = the cache limit, also when the reader was never
  /// used. Every later access fails.
  int ShutDown(int& bytesFreed) override;

  std::wstring GetLastErrorMessage() const override;
  std::wstring GetFilePath() const override;

  /// Cache entries laid out (0 before the first access) and sectors loaded, for tests and
  /// measurements.
  int GetCacheEntryCount() const;
  int GetLoadedSectorCount() const;

 private:
  int Fail(std::wstring text);
  int InitFileReader();
  int InitFileHeader();
  /// Checks the header's sampling frequency and block duration and sets the sector limits.
  int CreateRecordStorage();
  /// Walks the blocks into sectors and lays out the cache.
  int InitializeRecordStorage();
  /// The shut-down and initialisation checks (InitFileReader) of `operation`, with their
  /// lines (ReaderAccess.h); 0 or -1.
  int CheckAccess(std::wstring_view operation, ReaderAccess::Target target);
  /// The shut-down and lazy-initialisation checks of a data operation `operation`.
  int PrepareAccess(const wchar_t* operation);
  /// PrepareAccess, then a search needs blocks.
  int PrepareSearch(const wchar_t* operation);
  /// Loads sector s for a search; the "Unable to read in sector" line of `operation`.
  int LoadForSearch(const wchar_t* operation, int s, uint64_t timestamp);
  int GetRecordAfterTS(uint64_t timestamp, int sector, bool onward, int& index);
  int GetRecordBeforeTS(uint64_t timestamp, int sector, int& index);
  int GetRecordFromTS(uint64_t timestamp, int sector, int& index);
  int EndTimestamp(bool last, uint64_t& timestamp);

  mutable std::recursive_mutex mLock;
  std::wstring mLastError;
  ReadOnlyFile mFile;
  std::wstring mFilePath;
  uint64_t mFileSize = 0;
  bool mHeaderRead = false;
  bool mInitialised = false;
  bool mShutDown = false;
  QCCHeaderRec mHeader;
  int mNumRecords = 0;
  uint64_t mPayloadSlotBytes = 0;    ///< 4 bytes for each sample of a maximal block
  uint64_t mSectorPayloadLimit = 0;  ///< 500 slots, at most kMaxSectorPayloadBytes
  uint32_t mCacheLimit = kDefaultCacheLimit;
  QccSectorCache mCache;
};

}  // namespace Korvantis
