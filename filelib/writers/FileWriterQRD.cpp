/*
 * Writes raw-data record files on top of FileWriter, where the channel count n fixes each record's
 * size at RawRecordBytes(n). n comes either from an existing file being continued or from the
 * first record's PacketSize minus 10. WriteRecords checks a whole batch before framing any record
 * into the write buffer. FinalizeHeader adds "-NumADChannels" and a matching "-RecordSize", and
 * CheckHeaderText refuses a header from which the reader would take another count or size.
 * mChannelCount stays 0 until it is known, and while it is 0 both header hooks add and check
 * nothing.
 */
#include "writers/FileWriterQRD.h"

#include <algorithm>
#include <cstring>

#include "readers/KorFileAttributes.h"
#include "records/FileTypes.h"
#include "records/RawRecord.h"
#include "text/KorText.h"
#include "writers/HeaderLines.h"

namespace Korvantis {

namespace {

using KorDataTypes::QRDRec;
using Text::FormatInt;

}  // namespace

FileWriterQRD::FileWriterQRD() = default;

FileWriterQRD::~FileWriterQRD() {
  // Closed here, while this class's header completion still applies.
  if (mIsOpen) CloseKorFile();
}

int FileWriterQRD::ContinueExistingFile(const KorFileAttributes& attributes,
                                        uint64_t& appendOffset) {
  // The base takes over the general attributes first; its failure text is kept as it is.
  if (FileWriter::ContinueExistingFile(attributes, appendOffset) != 0) return -1;
  const int n = attributes.mChannelCount;
  if (n < 0 || n > kMaxRawChannelCount) {
    SetLastError(L"FileWriterQRD::OpenKorFile() - Error, invalid channel count value(" +
                 FormatInt(n) + L") in the header of the existing file, it must be from 1 to " +
                 FormatInt(kMaxRawChannelCount) + L".  FilePath: " + attributes.mFilePath);
    return -1;
  }
  // A count of 0 is accepted only for a file with no data. The records then start right after the
  // header, and the count comes from the first WriteRecords call.
  if (n == 0) {
    if (attributes.mDataSize != 0) {
      SetLastError(
          L"FileWriterQRD::OpenKorFile() - Error, the existing file holds data but its header "
          L"gives no channel count, so new records cannot be appended.  FilePath: " +
          attributes.mFilePath);
      return -1;
    }
    mChannelCount = 0;
    appendOffset = kHeaderSize;
    return 0;
  }
  const uint64_t rawBytes = RawRecordBytes(n);
  // The examination takes the extension's 8 when the header has no "-RecordSize".
  if (attributes.mRecordSize != 8 && static_cast<uint64_t>(attributes.mRecordSize) != rawBytes) {
    SetLastError(
        L"FileWriterQRD::OpenKorFile() - Error, record size from header does not match channel "
        L"count.  FilePath: " +
        attributes.mFilePath);
    return -1;
  }
  mChannelCount = n;
  // A partial trailing record is written over. With rawBytes 48 and a data size of 100, two whole
  // records remain and new ones go at kHeaderSize + 96.
  appendOffset = kHeaderSize + (attributes.mDataSize / rawBytes) * rawBytes;
  return 0;
}

int FileWriterQRD::WriteRecords(const QRDRec* records, int byteCount) {
  if (!mIsOpen) {
    SetLastError(
        L"FileWriter::WriteData() - Error writing data to file, file has not yet been opened.");
    return -1;
  }
  constexpr int kRecordBytes = static_cast<int>(sizeof(QRDRec));
  // byteCount counts in-memory QRDRec structures, not framed file records, and must be a whole,
  // non-zero number of them.
  if (records == nullptr || byteCount < kRecordBytes || byteCount % kRecordBytes != 0) {
    SetLastError(L"FileWriterQRD::WriteRecords() - Error, invalid parameter, the byte count (" +
                 FormatInt(byteCount) + L") is not a whole, non-zero number of " +
                 FormatInt(kRecordBytes) + L"-byte records.  FilePath: " + mFilePath);
    return -1;
  }
  const int count = byteCount / kRecordBytes;

  int n = mChannelCount;
  // With the count still unknown, the first record decides it: PacketSize 11 gives one channel,
  // and the largest accepted value is 10 + kMaxRawChannelCount.
  if (n == 0) {
    const uint32_t packetSize = records[0].PacketSize;
    if (packetSize <= 10 || packetSize > 10u + kMaxRawChannelCount) {
      SetLastError(L"FileWriterQRD::WriteRecords() - Error, invalid packet size (" +
                   Text::FormatUInt(packetSize) + L"), it must be from 11 to " +
                   FormatInt(10 + kMaxRawChannelCount) + L".  FilePath: " + mFilePath);
      return -1;
    }
    n = static_cast<int>(packetSize) - 10;
  }
  // Every record is checked before any is framed, so a refused batch adds nothing to the file and
  // leaves the channel count unset.
  for (int i = 0; i < count; ++i) {
    const QRDRec& rec = records[i];
    if (rec.PacketSize != static_cast<uint32_t>(n + 10)) {
      SetLastError(
          L"FileWriter::WriteData() - Error writing data to file, data to write should have " +
          FormatInt(n) + L" AD channels, but instead had " +
          FormatInt(static_cast<int64_t>(rec.PacketSize) - 10));
      return -1;
    }
    if (rec.Samples == nullptr) {
      SetLastError(L"FileWriterQRD::WriteRecords() - Error, invalid parameter, record " +
                   FormatInt(i) + L" has no sample array.  FilePath: " + mFilePath);
      return -1;
    }
  }
  mChannelCount = n;  // fixed from the first batch on

  // The records are framed straight into the write buffer, as many at a time as it has
  // room for: no word-by-word writes and no second copy of the batch.
  const std::size_t recordBytes = static_cast<std::size_t>(RawRecordBytes(n));
  for (int i = 0; i < count;) {
    // Takes as many records as the buffer has room for: 1000 free bytes and 48-byte records give
    // 20.
    std::size_t fit = mFile.SpaceLeft() / recordBytes;
    if (fit == 0) fit = 1;  // AppendSpace writes the buffer out first
    const int take =
        static_cast<int>(std::min<std::size_t>(fit, static_cast<std::size_t>(count - i)));
    int error = 0;
    unsigned char* space = mFile.AppendSpace(recordBytes * static_cast<std::size_t>(take), error);
    if (space == nullptr) {
      SetLastError(L"FileWriter::WriteData() - Exception writing to file.  Microsoft Error Code: " +
                   FileErrorText(error) + L"  FilePath: " + mFilePath);
      return -1;
    }
    // Records are framed in place only when the space starts on a word boundary.
    if (reinterpret_cast<uintptr_t>(space) % alignof(uint32_t) == 0) {
      // Record sizes are whole words: every record of the run is aligned as well.
      for (int k = 0; k < take; ++k) {
        FrameRawRecord(
            records[i + k], n,
            reinterpret_cast<uint32_t*>(space + recordBytes * static_cast<std::size_t>(k)));
      }
    } else {
      // Bytes appended through WriteData may leave the buffer unaligned.
      mWords.resize(recordBytes / 4);
      // Each record is encoded into mWords, then copied bytewise into its place in the buffer.
      for (int k = 0; k < take; ++k) {
        EncodeRawRecord(records[i + k], n, mWords.data());
        std::memcpy(space + recordBytes * static_cast<std::size_t>(k), mWords.data(), recordBytes);
      }
    }
    i += take;
  }
  return 0;
}

namespace {

// The raw-data reader takes a "-RecordSize" of 8 as none given.
constexpr int kNoRecordSize = 8;

}  // namespace

// The base completion comes first and its result is kept; the channel lines are added only once n
// is known. An exception while editing the header gives -1.
int FileWriterQRD::FinalizeHeader(std::wstring& header) {
  int result = FileWriter::FinalizeHeader(header);
  if (mChannelCount == 0) return result;
  try {
    HeaderLines::SetKeyLine(header, L"-NumADChannels",
                            L"-NumADChannels " + FormatInt(mChannelCount) + L"\r\n",
                            kMaxHeaderChars, true);
    const int recordBytes = static_cast<int>(RawRecordBytes(mChannelCount));
    int size = 0;
    // "-RecordSize" is rewritten only when the header would give a size other than 8 and other
    // than the right one. An absent size, or 8, is left as it is, since the reader takes 8 as
    // none.
    if (HeaderRecordSize(header, size) && size != kNoRecordSize && size != recordBytes) {
      HeaderLines::SetKeyLine(header, L"-RecordSize",
                              L"-RecordSize " + FormatInt(recordBytes) + L"\r\n", kMaxHeaderChars,
                              false);
    }
  } catch (const std::exception&) {
    return -1;
  }
  return result;
}

// Reads the kept text with KorFileAttributes' header parsers. The count must parse and equal
// mChannelCount. The size passes when none is parsed, when it is 8, or when it equals
// RawRecordBytes(n).
int FileWriterQRD::CheckHeaderText(std::wstring_view keptText) {
  if (mChannelCount == 0) return 0;
  // As the reader sees it: the text up to its first zero.
  const std::wstring text(keptText.substr(0, std::min(keptText.find(L'\0'), keptText.size())));
  KorFileAttributes attributes;
  int count = -1;
  int size = 0;
  const bool countOk =
      attributes.GetChannelCountFromHeader(text.c_str(), count) == 0 && count == mChannelCount;
  const bool sizeOk = attributes.GetRecordSizeFromHeader(text.c_str(), size) != 0 ||
                      size == kNoRecordSize ||
                      size == static_cast<int>(RawRecordBytes(mChannelCount));
  if (countOk && sizeOk) return 0;
  SetLastError(
      L"FileWriterQRD::WriteHeaderToFile() - Error, the header would not give the file's " +
      FormatInt(mChannelCount) + L" channels and records of " +
      Text::FormatUInt(RawRecordBytes(mChannelCount)) +
      L" bytes: its own text holds a \"-NumADChannels\" or \"-RecordSize\" that is not on a "
      L"line of its own.  FilePath: " +
      mFilePath);
  return -1;
}

}  // namespace Korvantis
