#pragma once
// The records of a File plot's data file that lie in one trigger's window: every record
// whose stored timestamp is in [start, end], in file order. The window is found on the stored
// timestamps themselves, so a spike file's lead and trail (the first and last sample around
// the timestamp, which the library's time searches use) do not narrow it; a window with no
// record in it is empty, not a failure.
//
// Records are read by index through the data-file interface, a cache sector at a time: the
// record handed to `take` points into the reader's cache and is valid until `take` returns;
// `take` must not call the interface. The file's records are taken to be in time order.
//
// Threads: the UI thread (the File plots' calculation), like the interface itself.

#include <cstdint>
#include <cstring>
#include <string>

#include "api/KorFileIO.h"

class FileWindow {
 public:
  explicit FileWindow(Korvantis::KorFileIO& fileIO) : mFileIO(fileIO) {}

  /// Prepares the walks over data file `fileId` of `type` (its record size and timestamp
  /// offset come from the file-type table). -1 with `error` when the record count cannot be
  /// read or the type has no fixed-size records.
  int Open(int fileId, KorDataTypes::KorDataType type, std::wstring& error);

  /// Hands `take(record, timestamp)` every record stamped in [start, end], in file order.
  /// With `withRecordBefore`, the records stamped at the latest time before `start` (when
  /// there is one) come first, each: a continuously sampled record that starts before the
  /// window may reach into it. 0; -1 with `error` (the interface's text) when a read fails.
  template <typename Take>
  int Walk(uint64_t start, uint64_t end, bool withRecordBefore, Take&& take, std::wstring& error);

  int GetRecordCount() const { return mCount; }

 private:
  /// The first record stamped at or after `start` (the record count when none).
  int FirstAtOrAfter(uint64_t start, int& index, std::wstring& error);
  int TimestampAt(int index, uint64_t& timestamp, std::wstring& error);
  uint64_t TimestampOf(const unsigned char* record) const {
    uint64_t ts = 0;
    std::memcpy(&ts, record + mTimestampOffset, sizeof ts);
    return ts;
  }

  Korvantis::KorFileIO& mFileIO;
  int mFileId = -1;
  int mCount = 0;
  int mRecordSize = 0;
  int mTimestampOffset = 0;
};

template <typename Take>
int FileWindow::Walk(uint64_t start, uint64_t end, bool withRecordBefore, Take&& take,
                     std::wstring& error) {
  if (mCount == 0 || start > end) return 0;
  int index = 0;
  if (FirstAtOrAfter(start, index, error) != 0) return -1;
  // In time order, the records from the first one stamped at the latest time before the
  // window up to the window are all stamped at that time.
  uint64_t from = start;
  if (withRecordBefore && index > 0) {
    if (TimestampAt(index - 1, from, error) != 0) return -1;
    if (FirstAtOrAfter(from, index, error) != 0) return -1;
  }
  while (index < mCount) {
    void* data = nullptr;
    int available = 0;
    if (mFileIO.GetDataFromIndex(mFileId, index, data, available) != 0 || data == nullptr ||
        available <= 0) {
      error = mFileIO.GetLastErrorMessage();
      return -1;
    }
    const auto* record = static_cast<const unsigned char*>(data);
    for (int k = 0; k < available && index + k < mCount; ++k, record += mRecordSize) {
      const uint64_t ts = TimestampOf(record);
      if (ts > end) return 0;
      if (ts >= from) take(static_cast<const void*>(record), ts);
    }
    index += available;
  }
  return 0;
}
