/*
 * Identifies and checks a record file in one pass. Examine resets the public result fields and
 * takes the type, record size and timestamp offset from the extension. It then opens the file
 * through OpenKorFile, measures it, and reads and checks the header block through CheckForHeader.
 * Next it takes the channel count and record size from the header text and counts whole records,
 * storing results only once every check has passed. InitializeKorFile wraps Examine and closes the
 * stream whatever the outcome. SetError keeps only the newest failure line, so a non-fatal failure
 * can leave its line behind after a success.
 */
#include "readers/KorFileAttributes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "readers/FileHeaderProcessor.h"
#include "readers/StreamError.h"
#include "text/KorText.h"

namespace Korvantis {

namespace {

using namespace KorDataTypes;
using Text::FormatInt;

constexpr char kMagic[] = "######## Korvantis";
// sizeof counts the terminating zero, so the length is the 18 visible bytes that memcmp compares.
constexpr std::size_t kMagicLength = sizeof(kMagic) - 1;
static_assert(kMagicLength == 18);

bool IsSpikeType(KorDataType t) { return t == SingleElectrode || t == Stereotrode || t == Tetrode; }

// Size of one raw-data record of `channels` channels on disk.
int64_t RawRecordStride(int channels) { return 72 + 4 * static_cast<int64_t>(channels); }

// Parses a header value the way "%d" does; nothing when it does not start with a number or
// does not fit an int.
std::optional<int> ParseIntValue(const std::wstring& text) {
  // "3000000000" parses as int64_t but exceeds int, so it gives nothing, and the callers turn that
  // into 0.
  std::optional<int64_t> v = Text::ParseLeadingInt(text);
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(*v);
}

}  // namespace

KorFileAttributes::KorFileAttributes() = default;

KorFileAttributes::~KorFileAttributes() {
  // Exceptions are switched off so that the stream's implicit close in destruction cannot throw.
  mFile.exceptions(std::ios::goodbit);  // closing must not throw
}

void KorFileAttributes::SetError(const std::wstring& line) {
  // str(L"") empties the buffer and clear() resets the stream state, so only the new line remains.
  mErrorText.str(L"");
  mErrorText.clear();
  mErrorText << line;
}

std::wstring KorFileAttributes::GetLastErrorMessage() { return mErrorText.str(); }

std::wstring_view KorFileAttributes::HeaderText() const {
  std::size_t n = 0;
  while (n < static_cast<std::size_t>(kHeaderSize) && mHeaderText[n] != L'\0') ++n;
  return std::wstring_view(mHeaderText, n);
}

int KorFileAttributes::InitializeKorFile(std::wstring path) {
  int rc = Examine(path);
  // Exceptions are switched off before closing, so a failing close cannot throw. The stream is
  // closed after both success and failure.
  mFile.exceptions(std::ios::goodbit);
  if (mFile.is_open()) mFile.close();
  mFile.clear();
  return rc;
}

int KorFileAttributes::Examine(const std::wstring& path) {
  // 1. Reset.
  mType = Invalid;
  mHasHeader = false;
  std::fill(std::begin(mHeaderText), std::end(mHeaderText), L'\0');
  mRecordCount = 0;
  mRecordSize = 0;
  mTimestampOffset = 0;
  mFileSize = 0;
  mDataSize = 0;

  // 2. Type by extension.
  KorDataType type = Invalid;
  int extensionSize = 0;
  int timestampOffset = 0;
  if (GetAttributesFromFileExtension(path, type, extensionSize, timestampOffset) != 0) {
    SetError(L"KorFileAttributes::InitializeKorFile - Error, " + path +
             L" does not have a valid Korvantis file extension.");
    return -1;
  }

  // 3. Open.
  if (OpenKorFile(path) != 0) return -1;

  // 4. Size.
  std::streamoff end = -1;
  // errno is zeroed so that a value left by an earlier call is not reported as the cause of this
  // failure.
  errno = 0;
  try {
    // OpenKorFile turned on failbit and badbit exceptions, so a failed seek lands in the catch
    // below.
    mFile.seekg(0, std::ios::end);
    end = mFile.tellg();
  } catch (const std::ios_base::failure& e) {
    int err = errno;
    mFile.clear();
    SetError(
        L"KorFileAttributes::InitializeKorFile - Error, failed to perform a file seek.  "
        L"FilePath: " +
        path + L" Error: " + StreamErrorText(e, err));
    return -1;
  }
  // tellg returns -1 on failure. This catches the case where that happened without an exception.
  if (end < 0) {
    int err = errno;
    mFile.clear();
    SetError(
        L"KorFileAttributes::InitializeKorFile - Error, failed to perform a file seek.  "
        L"FilePath: " +
        path + L" Error: " +
        (err != 0 ? Text::Utf8ToWide(std::generic_category().message(err))
                  : std::wstring(L"Unknown exception")));
    return -1;
  }
  const uint64_t fileSize = static_cast<uint64_t>(end);
  // A file shorter than the header block cannot hold a header, and the subtraction for dataSize
  // below relies on this check.
  if (fileSize < static_cast<uint64_t>(kHeaderSize)) {
    SetError(
        L"KorFileAttributes::InitializeKorFile - Error, size of file is too small to contain a "
        L"header and therefore is invalid.  FilePath: " +
        path);
    return -1;
  }

  // 5., 6. Header.
  std::vector<char> block(kHeaderSize, '\0');
  bool hasHeader = false;
  // A failure has already set its own error line inside CheckForHeader.
  if (CheckForHeader(hasHeader, block.data()) != 0) return -1;
  // A file whose first bytes are not the magic gets here with no error line from CheckForHeader.
  if (!hasHeader) {
    SetError(
        L"KorFileAttributes::InitializeKorFile - Error, file header is not present and therefore "
        L"is invalid.  FilePath: " +
        path);
    return -1;
  }

  // 7. Widen byte by byte up to the first zero; a block without any zero byte loses its
  // last character to the terminator.
  for (int i = 0; i < kHeaderSize - 1 && block[i] != '\0'; ++i)
    mHeaderText[i] = static_cast<wchar_t>(static_cast<unsigned char>(block[i]));

  // 8. Channel count.
  if (type == Raw) {
    int count = 0;
    if (GetChannelCountFromHeader(mHeaderText, count) != 0) {
      SetError(
          L"KorFileAttributes::InitializeKorFile - Error, channel count could not be extracted "
          L"from header.  Unable to process file without this information.  Please check the file "
          L"to make sure its valid.  filename: " +
          path);
      return -1;
    }
    if (count < 0) {
      SetError(L"KorFileAttributes::InitializeKorFile - Error, invalid channel count value(" +
               FormatInt(count) +
               L") extracted from header.  Unable to process file without this information.  "
               L"Please check the file to make sure its valid.  filename: " +
               path);
      return -1;
    }
    mChannelCount = count;
  } else if (IsSpikeType(type)) {
    int count = 0;
    // For spike types, a missing, unreadable or negative count becomes 0 without failing. The
    // error line from GetChannelCountFromHeader stays behind.
    mChannelCount = (GetChannelCountFromHeader(mHeaderText, count) == 0 && count >= 0) ? count : 0;
  }

  // 9. Record size.
  int recordSize = extensionSize;
  bool headerGaveSize = false;
  int headerSize = 0;
  // When the key is missing or repeated, the extension's size stays, and only the error line
  // remains.
  if (GetRecordSizeFromHeader(mHeaderText, headerSize) == 0) {
    headerGaveSize = true;
    if (type == Raw) {
      // The count below divides by it.
      if (headerSize <= 0) {
        SetError(L"KorFileAttributes::InitializeKorFile - Error, invalid record size value(" +
                 FormatInt(headerSize) +
                 L") extracted from header; the record size of a raw-data file must be a number "
                 L"above 0.  FilePath: " +
                 path);
        return -1;
      }
      recordSize = headerSize;
    } else if (headerSize != extensionSize) {
      SetError(
          L"KorFileAttributes::InitializeKorFile - Error, record size from file extension does not "
          L"equal the record size found in the header.  recordSizeExt: " +
          FormatInt(extensionSize) + L", recordSizeHeader: " + FormatInt(headerSize));
      return -1;
    }
  }

  // 10. Whole records after the header. A raw-data file without "-RecordSize" keeps the
  // placeholder size 8; its records are counted at their real stride 72 + 4N so that a
  // large file is not refused for a count it does not have.
  const uint64_t dataSize = fileSize - static_cast<uint64_t>(kHeaderSize);
  int64_t stride = recordSize;
  // With 4 channels the stride is 72 + 16 = 88, so 8800 data bytes count as 100 records.
  // mRecordSize still stores the extension's size.
  if (type == Raw && !headerGaveSize && mChannelCount > 0) stride = RawRecordStride(mChannelCount);
  // Integer division drops a trailing partial record. For example, 1000 data bytes at stride 32
  // give 31 records, and the last 8 bytes are not counted.
  const uint64_t count = dataSize / static_cast<uint64_t>(stride);
  if (count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    SetError(L"KorFileAttributes::InitializeKorFile - Error, the file holds " +
             Text::FormatUInt(count) +
             L" records, more than the 2147483647 a file may hold.  FilePath: " + path);
    return -1;
  }

  // 11. Store.
  mFileSize = fileSize;
  mDataSize = dataSize;
  mFilePath = path;
  mType = type;
  mHasHeader = hasHeader;
  mRecordCount = static_cast<int32_t>(count);
  mRecordSize = recordSize;
  mTimestampOffset = timestampOffset;
  return 0;
}

int KorFileAttributes::OpenKorFile(std::wstring path) {
  // Exceptions go off before the close and on only after clear(). Enabling them while failbit is
  // still set from an earlier use would throw at once.
  mFile.exceptions(std::ios::goodbit);
  if (mFile.is_open()) mFile.close();
  mFile.clear();
  mFile.exceptions(std::ios::failbit | std::ios::badbit);
  errno = 0;
  try {
    mFile.open(Text::PathToNative(path), std::ios::in | std::ios::binary);
  } catch (const std::ios_base::failure& e) {
    int err = errno;
    mFile.clear();
    SetError(L"KorFileAttributes::OpenKorFile() - Exception opening file.  Microsoft Error Code: " +
             StreamErrorText(e, err) + L".  FilePath: " + path);
    return -1;
  }
  // This covers an open that fails without throwing.
  if (!mFile.is_open()) {
    SetError(L"KorFileAttributes::OpenKorFile() - Error opening file.  FilePath: " + path);
    return -1;
  }
  return 0;
}

int KorFileAttributes::CheckForHeader(bool& hasHeader, char header[kHeaderSize]) {
  // hasHeader is false on every return except a full, successful header read.
  hasHeader = false;
  errno = 0;
  try {
    // The seek goes back to the start because Examine left the position at the end while measuring
    // the size.
    mFile.seekg(0, std::ios::beg);
  } catch (const std::ios_base::failure& e) {
    int err = errno;
    mFile.clear();
    SetError(
        L"KorFileAttributes::CheckForHeader() - Error seeking to the start of the file. Error: " +
        StreamErrorText(e, err));
    return -1;
  }

  char magic[kMagicLength] = {};
  errno = 0;
  try {
    mFile.read(magic, kMagicLength);
  } catch (const std::ios_base::failure& e) {
    int err = errno;
    // eof tells a file shorter than the magic apart from an I/O error. A short read sets eofbit
    // and failbit, which throws.
    bool atEnd = mFile.eof();
    mFile.clear();
    if (atEnd) {
      SetError(L"KorFileAttributes::CheckForHeader() - Error reading majic cookie from file.");
    } else {
      SetError(
          L"KorFileAttributes::CheckForHeader() - Error reading majic cookie from file. Error: " +
          StreamErrorText(e, err));
    }
    return -1;
  }
  if (mFile.gcount() != static_cast<std::streamsize>(kMagicLength)) {
    SetError(L"KorFileAttributes::CheckForHeader() - Error reading majic cookie from file.");
    return -1;
  }
  // A wrong magic is not a failure here: it returns 0 with hasHeader false, and the caller
  // decides.
  if (std::memcmp(magic, kMagic, kMagicLength) != 0) return 0;

  hasHeader = true;
  std::memset(header, 0, kHeaderSize);
  errno = 0;
  try {
    // The read restarts at 0 so that the block includes the magic itself.
    mFile.seekg(0, std::ios::beg);
    mFile.read(header, kHeaderSize);
  } catch (const std::ios_base::failure& e) {
    int err = errno;
    bool atEnd = mFile.eof();
    mFile.clear();
    if (atEnd) {
      SetError(L"KorFileAttributes::CheckForHeader() - Error reading header from file.");
    } else {
      SetError(
          L"KorFileAttributes::CheckForHeader() - Error reading file header from file. Error: " +
          StreamErrorText(e, err));
    }
    return -1;
  }
  if (mFile.gcount() != static_cast<std::streamsize>(kHeaderSize)) {
    SetError(L"KorFileAttributes::CheckForHeader() - Error reading header from file.");
    return -1;
  }
  return 0;
}

int KorFileAttributes::GetChannelCountFromHeader(const wchar_t* headerText, int& count) {
  count = 0;
  if (headerText == nullptr) {
    SetError(
        L"KorFileAttributes::GetChannelCountFromHeader() - Error, pointer to header was equall to "
        L"NULL.");
    return -1;
  }
  // The keys are tried in order, and "-NumChannels" is consulted only when "-NumADChannels" does
  // not qualify. A value that is not a number still counts as found and gives 0.
  for (const wchar_t* key : {L"-NumADChannels", L"-NumChannels"}) {
    std::wstring value;
    if (FileHeaderProcessor().GetSingleValue(headerText, key, value)) {
      count = ParseIntValue(value).value_or(0);
      return 0;
    }
  }
  SetError(
      L"KorFileAttributes::GetChannelCountFromHeader() - No meta string was found in the header "
      L"specifying the number of AD channels in the file.");
  return -1;
}

int KorFileAttributes::GetRecordSizeFromHeader(const wchar_t* headerText, int& size) {
  size = 0;
  if (headerText == nullptr) {
    SetError(
        L"KorFileAttributes::GetRecordSizeFromHeader() - Error, pointer to header was equall to "
        L"NULL.");
    return -1;
  }
  std::wstring value;
  if (!FileHeaderProcessor().GetSingleValue(headerText, L"-RecordSize", value)) {
    SetError(L"KorFileAttributes::GetRecordSizeFromHeader() - Record size can only have 1 value.");
    return -1;
  }
  // A value that is not a number gives 0. For raw-data files Examine then refuses it.
  size = ParseIntValue(value).value_or(0);
  return 0;
}

int64_t KorFileAttributes::GetRecordTimeSpan() {
  FileHeaderProcessor processor;
  std::vector<std::vector<std::wstring>> occurrences;
  // HeaderText supplies the header only up to its first zero. Only the first value of the first
  // occurrence is used, and with no occurrence the frequency is passed on as empty.
  processor.GetHeaderValues(HeaderText(), L"-SamplingFrequency", occurrences);
  std::optional<double> frequency;
  if (!occurrences.empty() && !occurrences[0].empty())
    frequency = ParseSamplingFrequencyText(occurrences[0][0]);
  return Korvantis::GetRecordTimeSpan(mType, frequency);
}

}  // namespace Korvantis
