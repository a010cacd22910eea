#pragma once
// PersystDatFileReader: serves a Persyst data file (".dat") as a run of raw records of up to
// 1000 bytes, by index, through a sector cache (PersystDatSectorCache) within 5 MiB (never
// more than the file's length). The bytes are not interpreted: for the usual interleaved
// 16-bit samples a record of 1000 bytes holds 500 samples, whatever the channel count.
//
// A record handed out is a PersystDatRec descriptor owned by the reader, pointing into the
// cache: both stay valid until the next GetDataFromIndex (which may evict the sector) or
// ShutDown.
//
// Errors: every operation returns 0 or -1 and keeps one line naming the class, operation,
// reason and path as the last-error text. No exception leaves a call.
// Threads: a recursive mutex guards every operation.

#include <cstdint>
#include <mutex>
#include <string>

#include "KorExport.h"
#include "api/FileObjects.h"
#include "persyst/PersystDatSectorCache.h"
#include "persyst/PersystRecords.h"
#include "readers/MillisecondClock.h"
#include "readers/ReadOnlyFile.h"

namespace Korvantis {

class KORFILEIO_API PersystDatFileReader final : public PersystDatReaderObject {
 public:
  /// The cache limit before a smaller file lowers it.
  static constexpr uint32_t kDefaultMaxBytes = 0x500000;

  PersystDatFileReader();
  ~PersystDatFileReader() override;
  PersystDatFileReader(const PersystDatFileReader&) = delete;
  PersystDatFileReader& operator=(const PersystDatFileReader&) = delete;

  /// Opens `path` for reading (extension exactly ".dat"); reads nothing yet.
  int OpenFile(const std::wstring& path) override;
  /// data = the reader's descriptor of record `recordIndex` (see above); numRecords =
  /// records from it to the end of its sector, a shorter last record included.
  /// bytesNewlyCached is always 0.
  int GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                       int& bytesNewlyCached) override;
  int GetNumRecordsInFile(int& count) override;
  /// The cache limit: 5 MiB, lowered to the file's length while the file is open and
  /// smaller. Does not examine anything else.
  uint32_t GetMaxNumBytesToUse() override;
  /// Releases the cache and closes the file; later reads fail. bytesFreed = the cache
  /// limit.
  int ShutDown(int& bytesFreed) override;

  std::wstring GetFilePath() const override;
  std::wstring GetLastErrorMessage() const override;

  /// Replaces the clock behind the cache access stamps; nullptr restores the system clock.
  /// Takes effect when the cache is laid out (the first access); the clock must outlive the
  /// reader.
  void SetAccessClock(const MillisecondClock* clock);
  /// The cache, for inspection (geometry, loaded sectors).
  const PersystDatSectorCache& Cache() const { return mCache; }

 private:
  /// Lays out the records, sectors and cache once.
  int InitFileReader();
  /// The shut-down and initialisation checks of an access, with `operation`'s lines.
  int PrepareAccess(const wchar_t* operation);
  int Fail(std::wstring text);

  mutable std::recursive_mutex mLock;
  ReadOnlyFile mFile;
  std::wstring mFilePath;
  std::wstring mLastError;
  uint32_t mMaxBytes = kDefaultMaxBytes;
  bool mInitialised = false;
  bool mShutDown = false;
  const MillisecondClock* mClock;
  PersystDatSectorCache mCache;
  KorDataTypes::PersystDatRec mCurrent;
};

}  // namespace Korvantis
