/*
 * Implements the reader by driving a PersystDatSectorCache. OpenFile checks for the exact ".dat"
 * extension, opens the file and resets the cache, limit and flags. The first record access,
 * through PrepareAccess, calls InitFileReader, which lays out the cache from the file's length.
 * Each later access copies the cache's descriptor into mCurrent. ShutDown releases the cache and
 * file and sets mShutDown, which PrepareAccess passes to ReaderAccess::Check.
 */
#include "persyst/PersystDatFileReader.h"

#include <utility>

#include "readers/ReaderAccess.h"
#include "text/KorText.h"

namespace Korvantis {

PersystDatFileReader::PersystDatFileReader() : mClock(&SystemMillisecondClock()) {}

PersystDatFileReader::~PersystDatFileReader() = default;

int PersystDatFileReader::Fail(std::wstring text) {
  mLastError = std::move(text);
  return -1;
}

std::wstring PersystDatFileReader::GetFilePath() const {
  std::lock_guard lock(mLock);
  return mFilePath;
}

std::wstring PersystDatFileReader::GetLastErrorMessage() const {
  std::lock_guard lock(mLock);
  return mLastError;
}

void PersystDatFileReader::SetAccessClock(const MillisecondClock* clock) {
  std::lock_guard lock(mLock);
  mClock = clock != nullptr ? clock : &SystemMillisecondClock();
}

int PersystDatFileReader::OpenFile(const std::wstring& path) {
  std::lock_guard lock(mLock);
  const std::size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || std::wstring_view(path).substr(dot) != L".dat") {
    return Fail(L"PersystDatFileReader::OpenFile() - Error, " + path +
                L" does not have a valid Persyst file extension.");
  }
  if (int error = mFile.Open(Text::PathToNative(path)); error != 0) {
    return Fail(
        L"PersystDatFileReader::OpenFile() - Exception opening file.  Microsoft Error "
        L"Code: " +
        ReadOnlyFile::ErrorText(error) + L".  FilePath: " + path);
  }
  // Release drops the sectors of any file opened before. Clearing mInitialised makes the next
  // access lay out the cache for this file.
  mCache.Release();
  mFilePath = path;
  mMaxBytes = kDefaultMaxBytes;
  mInitialised = false;
  mShutDown = false;
  return 0;
}

uint32_t PersystDatFileReader::GetMaxNumBytesToUse() {
  std::lock_guard lock(mLock);
  // Only the default limit is lowered. After InitFileReader, mMaxBytes holds the cache's own
  // limit, which Create has already clipped to the length. Example: a 2,000,000-byte file reports
  // 2000000 instead of 5242880.
  if (mMaxBytes == kDefaultMaxBytes && mFile.IsOpen()) {
    int error = 0;
    const int64_t length = mFile.Size(error);
    if (length >= 0 && static_cast<uint64_t>(length) < mMaxBytes) {
      mMaxBytes = static_cast<uint32_t>(length);
    }
  }
  return mMaxBytes;
}

int PersystDatFileReader::InitFileReader() {
  // Layout happens once per open; OpenFile clears the flag again.
  if (mInitialised) return 0;
  int error = 0;
  const int64_t length = mFile.Size(error);
  if (length < 0) {
    return Fail(L"PersystDatFileReader::CreateRecordStorage() - Error: " +
                ReadOnlyFile::ErrorText(error) + L" FilePath: " + mFilePath);
  }
  const ReadOnlyFile& file = mFile;
  // The lambda holds a reference to mFile and is stored in the cache's mRead. Both are members of
  // this reader, so the file outlives every read.
  auto read = [&file](uint64_t offset, void* buffer, std::size_t count, int& readError) {
    return file.ReadAt(offset, buffer, count, readError);
  };
  if (mCache.Create(static_cast<uint64_t>(length), mMaxBytes, read, mFilePath, mClock) != 0) {
    return Fail(mCache.LastError());
  }
  // The cache has clipped the limit to the file's length, so GetMaxNumBytesToUse reports the limit
  // actually used.
  mMaxBytes = mCache.MaxBytes();
  mInitialised = true;
  return 0;
}

int PersystDatFileReader::PrepareAccess(const wchar_t* operation) {
  return ReaderAccess::Check(
      mShutDown, [this] { return InitFileReader(); }, operation, ReaderAccess::Target::kRecords,
      mFilePath, [this](std::wstring text) { return Fail(std::move(text)); });
}

int PersystDatFileReader::GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                                           int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  data = nullptr;
  bytesNewlyCached = 0;
  if (PrepareAccess(L"PersystDatFileReader::GetDataFromIndex()") != 0) return -1;
  // Every caller receives a pointer to this same member, so the next call overwrites what an
  // earlier pointer shows.
  if (mCache.GetRecord(recordIndex, mCurrent, numRecords) != 0) return Fail(mCache.LastError());
  data = &mCurrent;
  return 0;
}

int PersystDatFileReader::GetNumRecordsInFile(int& count) {
  std::lock_guard lock(mLock);
  count = 0;
  if (PrepareAccess(L"PersystDatFileReader::GetNumRecordsInFile()") != 0) return -1;
  count = mCache.RecordCount();
  return 0;
}

int PersystDatFileReader::ShutDown(int& bytesFreed) {
  std::lock_guard lock(mLock);
  // This runs before mFile.Close because the limit is lowered to the file's length only while the
  // file is open. GetMaxNumBytesToUse locks mLock again, which the recursive mutex allows.
  bytesFreed = static_cast<int>(GetMaxNumBytesToUse());
  mCache.Release();
  mFile.Close();
  mCurrent = KorDataTypes::PersystDatRec{};
  mShutDown = true;
  mInitialised = false;
  return 0;
}

}  // namespace Korvantis
