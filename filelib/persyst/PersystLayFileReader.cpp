/*
 * Reads a ".lay" file into the reader's own ParsedPersystLayout. OpenFile checks the extension and
 * opens the file, and InitFileReader takes the file's length once, on first use. GetDataRecord
 * then reads the file in chunks, feeds them to a PersystLayoutParser, and turns the parser's
 * status into the reader's error texts. The public calls take the recursive mutex; InitFileReader
 * and Fail run under their caller's lock.
 */
#include "persyst/PersystLayFileReader.h"

#include <new>
#include <utility>

#include "readers/ReaderAccess.h"
#include "text/KorText.h"

namespace Korvantis {

namespace {

// Size of the reusable read buffer mChunk; ShutDown releases it.
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr const wchar_t* kGetDataRecord = L"PersystLayFileReader::GetDataRecord() - ";
constexpr const wchar_t* kGetDataRecordName = L"PersystLayFileReader::GetDataRecord()";

}  // namespace

PersystLayFileReader::PersystLayFileReader() = default;
PersystLayFileReader::~PersystLayFileReader() = default;

int PersystLayFileReader::Fail(std::wstring text) {
  mLastError = std::move(text);
  return -1;
}

std::wstring PersystLayFileReader::GetFilePath() const {
  std::lock_guard lock(mLock);
  return mFilePath;
}

std::wstring PersystLayFileReader::GetLastErrorMessage() const {
  std::lock_guard lock(mLock);
  return mLastError;
}

uint32_t PersystLayFileReader::GetMaxNumBytesToUse() {
  return KorDataTypes::kPersystLayRecBudgetBytes;
}

int PersystLayFileReader::OpenFile(const std::wstring& path) {
  std::lock_guard lock(mLock);
  // Only the text after the last dot counts, and the match is case-sensitive, so "a.lay.bak" and
  // "a.LAY" are both refused.
  const std::size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || std::wstring_view(path).substr(dot) != L".lay") {
    return Fail(L"PersystLayFileReader::OpenFile() - Error, " + path +
                L" does not have a valid Persyst file extension.");
  }
  if (int error = mFile.Open(Text::PathToNative(path)); error != 0) {
    return Fail(
        L"PersystLayFileReader::OpenFile() - Exception opening file.  Microsoft Error "
        L"Code: " +
        ReadOnlyFile::ErrorText(error) + L".  FilePath: " + path);
  }
  mFilePath = path;
  // Clearing both flags makes a reopened reader measure the new file and accept reads again after
  // a ShutDown.
  mInitialised = false;
  mShutDown = false;
  return 0;
}

int PersystLayFileReader::InitFileReader() {
  // The cached length stays until OpenFile runs again, so growth of the file after first use is
  // not seen.
  if (mInitialised) return 0;
  int error = 0;
  const int64_t length = mFile.Size(error);
  if (length < 0) {
    return Fail(
        L"PersystLayFileReader::InitFileReader() - Exception accessing file.  Microsoft "
        L"Error Code: " +
        ReadOnlyFile::ErrorText(error) + L".  FilePath: " + mFilePath);
  }
  mFileLength = static_cast<uint64_t>(length);
  mInitialised = true;
  return 0;
}

int PersystLayFileReader::GetNumRecordsInFile(int& count) {
  std::lock_guard lock(mLock);
  count = 0;
  if (mShutDown) {
    return Fail(
        L"PersystLayFileReader::GetNumRecordsInFile() - Error, file reader object has "
        L"been shut down.  FilePath: " +
        mFilePath);
  }
  if (InitFileReader() != 0) return -1;
  // Any non-empty file counts as one record, even one that later fails to parse.
  count = mFileLength > 0 ? 1 : 0;
  return 0;
}

int PersystLayFileReader::ShutDown(int& bytesFreed) {
  std::lock_guard lock(mLock);
  // Reports the fixed budget, not the memory the lists actually hold.
  bytesFreed = static_cast<int>(KorDataTypes::kPersystLayRecBudgetBytes);
  mFile.Close();
  mChunk = {};
  mShutDown = true;
  mInitialised = false;
  return 0;
}

int PersystLayFileReader::GetDataRecord(KorDataTypes::PersystLayRec*& record) {
  std::lock_guard lock(mLock);
  record = nullptr;
  // Starts from an empty layout, so a failed call never leaves an earlier parse's lists behind.
  mLayout.Reset();
  if (ReaderAccess::Check(
          mShutDown, [this] { return InitFileReader(); }, kGetDataRecordName,
          ReaderAccess::Target::kRecords, mFilePath,
          [this](std::wstring text) { return Fail(std::move(text)); }) != 0) {
    return -1;
  }
  if (mFileLength == 0) {
    return Fail(std::wstring(kGetDataRecord) +
                L"Error, no records present in the file.  FilePath: " + mFilePath);
  }

  PersystLayoutParser::Status status = PersystLayoutParser::Status::kOk;
  std::wstring failure;
  int line = 0;
  try {
    // The file length lets the parser reserve the sample-time list once.
    PersystLayoutParser parser(mLayout, mFileLength);
    mChunk.resize(kChunkBytes);
    uint64_t offset = 0;
    for (;;) {
      int error = 0;
      // Reads at an explicit offset advanced by the bytes got, so short reads are fine; only a
      // read of 0 bytes ends the loop.
      const int64_t got = mFile.ReadAt(offset, mChunk.data(), mChunk.size(), error);
      if (got < 0) {
        mLayout.Reset();
        return Fail(std::wstring(kGetDataRecord) +
                    L"Exception accessing file.  Microsoft Error "
                    L"Code: " +
                    ReadOnlyFile::ErrorText(error) + L".  FilePath: " + mFilePath);
      }
      if (got == 0) break;
      offset += static_cast<uint64_t>(got);
      status = parser.Feed(std::string_view(mChunk.data(), static_cast<std::size_t>(got)));
      // Stops at the first failure; Finish is then skipped, so the record is never linked.
      if (status != PersystLayoutParser::Status::kOk) break;
    }
    if (status == PersystLayoutParser::Status::kOk) status = parser.Finish();
    // Copied inside the try block because the parser is destroyed when it ends.
    failure = parser.FailureText();
    line = parser.FailedLine();
  } catch (const std::bad_alloc&) {
    mLayout.Reset();
    return Fail(std::wstring(kGetDataRecord) +
                L"Exception accessing file.  Microsoft Error "
                L"Code: out of memory.  FilePath: " +
                mFilePath);
  }

  switch (status) {
    // The record points into mLayout and stays valid until the next GetDataRecord.
    case PersystLayoutParser::Status::kOk: record = &mLayout.record; return 0;
    case PersystLayoutParser::Status::kLineBeforeSection:
      mLayout.Reset();
      return Fail(std::wstring(kGetDataRecord) + L"Failed to process file on line " +
                  Text::FormatInt(line) + L".  FilePath: " + mFilePath);
    case PersystLayoutParser::Status::kBadNumber: break;
  }
  mLayout.Reset();
  return Fail(std::wstring(kGetDataRecord) + L"Exception accessing file.  Microsoft Error Code: " +
              failure + L".  FilePath: " + mFilePath);
}

}  // namespace Korvantis
