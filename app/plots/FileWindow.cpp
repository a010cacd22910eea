#include "plots/FileWindow.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "records/FileTypes.h"

int FileWindow::Open(int fileId, KorDataTypes::KorDataType type, std::wstring& error) {
  mFileId = fileId;
  mCount = 0;
  const Korvantis::FileTypeInfo& info = Korvantis::GetFileTypeInfo(type);
  if (info.recordSize < 8 || info.timestampOffset < 0 ||
      info.timestampOffset + 8 > info.recordSize) {
    error =
        fmt::format(L"FileWindow::Open() - Error, invalid filetype({})", static_cast<int>(type));
    return -1;
  }
  mRecordSize = info.recordSize;
  mTimestampOffset = info.timestampOffset;
  int count = 0;
  if (mFileIO.GetNumRecordsInFile(fileId, count) != 0) {
    error = mFileIO.GetLastErrorMessage();
    return -1;
  }
  mCount = count;
  return 0;
}

int FileWindow::TimestampAt(int index, uint64_t& timestamp, std::wstring& error) {
  void* data = nullptr;
  if (mFileIO.GetDataFromIndex(mFileId, index, data) != 0) {
    error = mFileIO.GetLastErrorMessage();
    return -1;
  }
  timestamp = TimestampOf(static_cast<const unsigned char*>(data));
  return 0;
}

int FileWindow::FirstAtOrAfter(uint64_t start, int& index, std::wstring& error) {
  index = 0;
  if (start == 0) return 0;
  uint64_t ts = 0;
  int found = -1;
  // The library's search compares a spike's first-sample time (stored time - lead), so it
  // lands at or a few records after the first record stamped at `start`; the steps below
  // walk back to it. When it finds nothing (no record after, or a time within a sector's
  // last record), a bisection on the stored times decides.
  if (mFileIO.GetRecordIndexAfterTS(mFileId, start - 1, found) == 0 && found >= 0 &&
      found < mCount) {
    index = found;
    while (index > 0) {
      if (TimestampAt(index - 1, ts, error) != 0) return -1;
      if (ts < start) break;
      --index;
    }
    while (index < mCount) {
      if (TimestampAt(index, ts, error) != 0) return -1;
      if (ts >= start) break;
      ++index;
    }
    return 0;
  }
  int low = 0;
  int high = mCount;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (TimestampAt(middle, ts, error) != 0) return -1;
    if (ts < start) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  index = low;
  return 0;
}
