// FileReader's first and last timestamps, read once from the file, and the values it takes
// from the text header.

#include "readers/FileReader.h"

#include <cstring>
#include <exception>

#include "readers/FileHeaderProcessor.h"
#include "text/KorText.h"

namespace Korvantis {

using namespace KorDataTypes;

// Defined inside the namespace, so an unqualified round called from code in namespace Korvantis
// resolves to this function rather than the C library's round. The rounding itself is whatever
// RoundHalfAwayFromZero does.
double round(double x) { return RoundHalfAwayFromZero(x); }

namespace {

// The line of a read of the first or last record that failed or came up short.
std::wstring RecordReadFailure(const wchar_t* operation, const wchar_t* which, int64_t got,
                               int error, const std::wstring& path) {
  // A negative got means the read itself failed, and error is turned into text. A count of zero or
  // more that is short of a record is reported as end of file. For example, 10 bytes of a 32-byte
  // record reads "end of file reached".
  return std::wstring(L"FileReader::") + operation +
         L"() - Error reading from file, could not read the " + which +
         L" record.  Microsoft Error Code: " +
         (got < 0 ? ReadOnlyFile::ErrorText(error) : std::wstring(L"end of file reached")) +
         L".  FilePath: " + path;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// First and last timestamps

int FileReader::GetFirstTS(uint64_t& timestamp) {
  // The lock is held for the whole call, so the cache test, the read and the cache fill happen as
  // one step with respect to other calls on the same reader.
  std::lock_guard lock(mLock);
  // Shutdown is tested before the cache, so a shut-down reader fails even when the first timestamp
  // was already known.
  if (mShutDown) {
    return Fail(ReaderAccess::ShutDownText(L"FileReader::GetFirstTS()",
                                           ReaderAccess::Target::kTimestamps, mFilePath));
  }
  // Only a success fills the cache, so after any failure the next call tries the whole read again.
  if (mFirstTSKnown) {
    timestamp = mFirstTSCache;
    return 0;
  }
  if (!mFile.IsOpen()) {
    return Fail(L"FileReader::GetFirstTS() - Error, file reader handle is not open.  FilePath: " +
                mFilePath);
  }
  // The header must be in place first, because the record count and record size used below come
  // from it.
  if (InitFileHeader() != 0) {
    return Fail(ReaderAccess::HeaderNotInitializedText(L"FileReader::GetFirstTS()", mFilePath));
  }
  // With no records there is no first record to read at RecordOffset(0).
  if (mRecordCount <= 0) {
    return Fail(
        L"FileReader::GetFirstTS() - Error, File does not contain any records and therefore cannot "
        L"return the first timestamp.  FilePath: " +
        mFilePath);
  }
  std::vector<uint8_t> record(static_cast<std::size_t>(mRecordSize));
  int error = 0;
  // Anything other than exactly one whole record fails: both a negative error and a short count.
  int64_t got = mFile.ReadAt(RecordOffset(0), record.data(), record.size(), error);
  if (got != static_cast<int64_t>(record.size())) {
    return Fail(RecordReadFailure(L"GetFirstTS", L"first", got, error, mFilePath));
  }
  RecordTimeRules rules;
  // A failure here returns -1 with no further message added in this method.
  if (GetSearchRulesFor(L"GetFirstTS", rules) != 0) return -1;
  // The first sample: a spike's saturates at 0 when its lead reaches back past time 0.
  const uint64_t ts = rules.AfterKey(record.data());
  // The value is cached only after every check has passed.
  mFirstTSCache = ts;
  mFirstTSKnown = true;
  timestamp = ts;
  return 0;
}

int FileReader::GetLastTS(uint64_t& timestamp) {
  std::lock_guard lock(mLock);
  if (mShutDown) {
    return Fail(ReaderAccess::ShutDownText(L"FileReader::GetLastTS()",
                                           ReaderAccess::Target::kTimestamps, mFilePath));
  }
  if (mLastTSKnown) {
    timestamp = mLastTSCache;
    return 0;
  }
  if (InitFileHeader() != 0) {
    return Fail(ReaderAccess::HeaderNotInitializedText(L"FileReader::GetLastTS()", mFilePath));
  }
  if (mRecordCount <= 0) {
    return Fail(
        L"FileReader::GetLastTS() - Error, File does not contain any records and therefore cannot "
        L"return the last timestamp.  FilePath: " +
        mFilePath);
  }
  // The last whole record, wherever the file ends: a trailing partial record is not counted.
  std::vector<uint8_t> record(static_cast<std::size_t>(mRecordSize));
  int error = 0;
  // The index is the last whole record, e.g. 9 when mRecordCount is 10.
  int64_t got = mFile.ReadAt(RecordOffset(mRecordCount - 1), record.data(), record.size(), error);
  if (got != static_cast<int64_t>(record.size())) {
    return Fail(RecordReadFailure(L"GetLastTS", L"last", got, error, mFilePath));
  }
  RecordTimeRules rules;
  if (GetSearchRulesFor(L"GetLastTS", rules) != 0) return -1;
  const uint8_t* p = record.data();
  // A CSC record whose frequency field reads 0 is refused here, before LastSample is asked for its
  // time.
  if (mType == CSC && RecordTimeRules::CscFrequency(p) == 0) {
    return Fail(
        L"FileReader::GetLastTS() - Error, the last record's sampling frequency is 0, so the "
        L"time of its last sample is unknown.  FilePath: " +
        mFilePath);
  }
  // The last sample of spikes, CSC and data-processing-error records; the timestamp itself
  // for every other type (a video frame's too, without its span).
  const bool lastSample = rules.IsSpike() || mType == CSC || mType == DataProcessingErrors;
  const uint64_t ts = lastSample ? rules.LastSample(p) : rules.Stamp(p);
  mLastTSCache = ts;
  mLastTSKnown = true;
  timestamp = ts;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Header values

int FileReader::GetHeaderMetaData(const std::wstring& key,
                                  std::vector<std::vector<std::wstring>>& values) {
  std::lock_guard lock(mLock);
  // Cleared first, so every failure below leaves values empty, including the exception path, which
  // clears it again.
  values.clear();
  if (ReaderAccess::Check(
          mShutDown, [this] { return InitFileHeader(); }, L"FileReader::GetHeaderMetaData()",
          ReaderAccess::Target::kTimestamps, mFilePath,
          [this](std::wstring text) { return Fail(std::move(text)); }) != 0) {
    return -1;
  }
  // An empty key is refused before key[0] is read.
  if (key.empty() || key[0] != L'-') {
    return Fail(
        L"FileReader::GetHeaderMetaData() - Error getting header meta data, metaString is invalid, "
        L"the first character of the string must be a '-'. metaString: " +
        key);
  }
  try {
    FileHeaderProcessor processor;
    processor.GetHeaderValues(mHeaderText, key, values);
  } catch (const std::exception& e) {
    values.clear();
    return Fail(L"FileReader::GetHeaderMetaData() - Error reading the header: " +
                Text::Utf8ToWide(e.what()) + L"  FilePath: " + mFilePath);
  }
  // An empty result means the key does not occur in the header.
  if (values.empty()) {
    return Fail(L"FileReader::GetHeaderMetaData() - Error, metaString (" + key +
                L") not found in header.");
  }
  return 0;
}

int FileReader::GetAlignmentPoint(int& alignmentPoint) {
  std::lock_guard lock(mLock);
  // The cache is trusted only above 0, so a header value of 0, though accepted below, is read
  // again on each call.
  if (mCachedAlignmentPoint > 0) {
    alignmentPoint = mCachedAlignmentPoint;
    return 0;
  }
  // The default is written first and is returned when the header has no "-AlignmentPt". It then
  // goes through the same 0 to 31 check.
  alignmentPoint = mDefaultAlignmentPoint;
  if (InitFileHeader() != 0) return -1;
  std::wstring text;
  bool found = false;
  try {
    found = FileHeaderProcessor().GetSingleValue(mHeaderText, L"-AlignmentPt", text);
  } catch (const std::exception&) {
    return -1;  // the header cannot be read: no value
  }
  if (found) {
    // As the standard text-to-int conversion: leading number, no digits is no value.
    std::optional<int64_t> v = Text::ParseLeadingInt(text);
    // "12abc" gives 12. Text with no leading digits, or a value outside int, becomes -1, which the
    // range check below rejects.
    alignmentPoint = (v && *v >= INT32_MIN && *v <= INT32_MAX) ? static_cast<int>(*v) : -1;
  }
  if (alignmentPoint < 0 || alignmentPoint > 31) return -1;
  mCachedAlignmentPoint = alignmentPoint;
  return 0;
}

int FileReader::GetSamplingFrequency(double& frequency) {
  std::lock_guard lock(mLock);
  if (mCachedSamplingFrequency > 0) {
    frequency = mCachedSamplingFrequency;
    return 0;
  }
  // The default stands when the key is absent, and it must also be above 0 to be accepted.
  frequency = mDefaultSamplingFrequency;
  if (InitFileHeader() != 0) return -1;
  std::wstring text;
  bool found = false;
  try {
    found = FileHeaderProcessor().GetSingleValue(mHeaderText, L"-SamplingFrequency", text);
  } catch (const std::exception&) {
    return -1;
  }
  if (found) {
    std::optional<double> v = Text::ParseLeadingDouble(text);
    // Unparsable text becomes -1.0, so the check below fails it.
    frequency = v ? *v : -1.0;
  }
  // Not above 0 (NaN included) is no frequency: nothing ever divides by it.
  if (!(frequency > 0.0)) return -1;
  mCachedSamplingFrequency = frequency;
  return 0;
}

}  // namespace Korvantis
