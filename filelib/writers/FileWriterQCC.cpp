/*
 * Creates one new QCC container and fills it in a fixed order. OpenKorFile creates the file
 * exclusively. SetHeader writes the encoded header image at offset 0 and cuts the file to it.
 * WriteDataToFile checks each block and sends batches of gathered pieces through WriteBatch at
 * mEnd. CloseKorFile flushes the pending table entries and writes the header checksum.
 * mHeaderImage mirrors the header bytes in the file, so the checksum at close covers the table and
 * count that FlushPendingEntries wrote. mEnd, mBlockNumber and the pending entries carry state
 * between calls, and each failure goes through Fail, which keeps one line and returns -1.
 */
#include "writers/FileWriterQCC.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include "records/QccFormat.h"
#include "text/KorText.h"

namespace Korvantis {

namespace {

using KorDataTypes::kQccBlockFixedBytes;
using KorDataTypes::kQccBlockFrameBytes;
using KorDataTypes::kQccSyncWord;
using KorDataTypes::QCCRec;
using Text::FormatInt;
using Text::FormatUInt;

// Turns an errno value into the message of the generic error category, converted from UTF-8, for
// the failure lines.
std::wstring ErrnoText(int error) {
  return Text::Utf8ToWide(std::generic_category().message(error));
}

// Always four hex digits, most significant first: the shifts 12, 8, 4 and 0 pick one nibble each,
// so 0x1A gives "0x001A" and bits above the sixteenth are ignored.
std::wstring Hex4(unsigned value) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring text = L"0x";
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

}  // namespace

// A file still open at destruction is closed so its pending entries and header checksum reach the
// file; the result is dropped.
FileWriterQCC::~FileWriterQCC() {
  if (mIsOpen) CloseKorFile();  // throws nothing; a failure only sets the text
}

// Only the newest failure line is kept; each call that fails replaces it.
int FileWriterQCC::Fail(std::wstring text) {
  mLastError = std::move(text);
  return -1;
}

// Every refusal comes before any field changes, so a failed open leaves the writer closed with its
// earlier state.
int FileWriterQCC::OpenKorFile(const std::wstring& path, KorDataTypes::KorDataType type,
                               int /*openMode*/) {
  if (mIsOpen) {
    return Fail(
        L"FileWriterQCC::OpenKorFile() - Error opening file, a file has already been "
        L"opened. FilePath: " +
        path);
  }
  if (type != KorDataTypes::QCC) {
    return Fail(
        L"FileWriterQCC::OpenKorFile() - Error opening file, the filetype requested for "
        L"writing was invalid.");
  }
  // The comparison is exact and case-sensitive on everything after the last dot: "a.QCC" and
  // "a.qcc.bak" are both refused.
  const std::size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || path.compare(dot, std::wstring::npos, L".qcc") != 0) {
    return Fail(L"FileWriterQCC::OpenKorFile() - Error, " + path +
                L" does not have a valid Korvantis file extension.");
  }
  const std::string native = Text::PathToNative(path);
  const std::wstring exists =
      L"FileWriterQCC::OpenKorFile() - Error, cannot append to existing file.  FilePath: " + path;
  std::error_code ec;
  // A directory at the path does not count as an existing file here; the exclusive open below
  // fails for it and reports the general open failure.
  if (std::filesystem::exists(native, ec) && !std::filesystem::is_directory(native, ec)) {
    return Fail(exists);
  }
  // Created exclusively: a file that appears meanwhile is not overwritten either.
  if (const int error = mFile.OpenNew(native); error != 0) {
    if (error == EEXIST && !std::filesystem::is_directory(native, ec)) return Fail(exists);
    return Fail(L"FileWriterQCC::OpenKorFile() - Exception opening file.  Microsoft Error Code: " +
                ErrnoText(error) + L"  FilePath: " + path);
  }
  // Every per-file field is reset, so one writer object can create several files in turn; the
  // reserves size the pending table and one batch of three pieces a block.
  mIsOpen = true;
  mFilePath = path;
  mHeader = QCCHeaderRec{};
  mHeaderImage.clear();
  mHeaderWritten = false;
  mDataWritten = false;
  mPendingEntries.clear();
  mPendingEntries.reserve(kPendingEntries);
  mPieces.reserve(3 * kBatchBlocks);
  mBlockNumber = 0;
  mEnd = 0;
  return 0;
}

// The file's length is set either way, shorter or longer; SetHeader uses it to drop the tail of an
// earlier, longer header.
int FileWriterQCC::SyncFileLength(uint64_t length) {
  if (!mIsOpen) {
    return Fail(L"FileWriterQCC::SyncFileLength() - Error, file is not open.  FilePath: " +
                mFilePath);
  }
  if (const int error = mFile.Resize(length); error != 0) {
    return Fail(
        L"FileWriterQCC::SyncFileLength() - Exception modifying file.  Microsoft Error "
        L"Code: " +
        ErrnoText(error) + L"  FilePath: " + mFilePath);
  }
  return 0;
}

// All checks run before any field of the caller's header is written, so a refused header leaves
// the caller's record untouched.
int FileWriterQCC::SetHeader(QCCHeaderRec* header) {
  if (header == nullptr) return Fail(L"FileWriterQCC::SetHeader() - Input header was null.");
  if (!mIsOpen) return Fail(L"FileWriterQCC::SetHeader() - Error, file is not open.");
  if (mDataWritten) {
    return Fail(
        L"FileWriterQCC::SetHeader() - File data has already been written; the header "
        L"cannot be changed.");
  }
  // Checked before anything of the caller's header changes.
  if (!QccFormat::HasFormatTag(header->FormatTag)) {
    return Fail(L"FileWriterQCC::SetHeader() - Invalid format tag (\"" +
                Text::Latin1ToWide(QccFormat::kFormatTag, sizeof QccFormat::kFormatTag - 1) +
                L"\" required)  FilePath: " + mFilePath);
  }
  const int32_t capacity = header->BlockCapacity;
  if (capacity < 0 || capacity > QccFormat::kMaxBlockCapacity) {
    return Fail(L"FileWriterQCC::SetHeader() - Invalid block capacity: " + FormatInt(capacity) +
                L" (allowed 0.." + FormatInt(QccFormat::kMaxBlockCapacity) + L")  FilePath: " +
                mFilePath);
  }
  if (header->BlockCount < 0 || header->BlockCount > capacity) {
    return Fail(L"FileWriterQCC::SetHeader() - Invalid block count: " +
                FormatInt(header->BlockCount) + L" (allowed 0.." + FormatInt(capacity) +
                L")  FilePath: " + mFilePath);
  }
  // No value means the frequency is refused; the period kept here is P in BlockDuration for every
  // later block.
  const std::optional<uint64_t> period = QccFormat::SamplePeriodUs(header->SamplingFrequency);
  if (!period) {
    return Fail(L"FileWriterQCC::SetHeader() - Invalid sampling frequency: " +
                Text::FormatDouble(header->SamplingFrequency) +
                L" (a number of samples per second above 0 is required)  FilePath: " + mFilePath);
  }
  if (!QccFormat::MaxBlockSamples(header->SamplingFrequency, header->MaxBlockDurationMs)) {
    return Fail(L"FileWriterQCC::SetHeader() - Invalid maximum block duration: " +
                FormatInt(header->MaxBlockDurationMs) + L" ms at " +
                Text::FormatDouble(header->SamplingFrequency) +
                L" samples per second gives blocks of no sample or of more than " +
                FormatUInt(QccFormat::kMaxBlockSamples) + L"  FilePath: " + mFilePath);
  }

  // Only allocation failures of the resize and the encoding are caught, reported with ENOMEM's
  // text.
  std::vector<uint8_t> image;
  try {
    header->HeaderSize = QccFormat::HeaderBytes(capacity);
    header->Blocks.resize(static_cast<std::size_t>(capacity));
    header->HeaderChecksum = 0;
    image = QccFormat::EncodeHeader(*header);
  } catch (const std::bad_alloc&) {
    return Fail(L"FileWriterQCC::SetHeader() - Exception writing to file.  Microsoft Error Code: " +
                ErrnoText(ENOMEM) + L"  FilePath: " + mFilePath);
  }
  // A new file's table holds the blocks this writer writes, and none yet: a count and
  // entries the caller's header brought along (one copied from an existing file) would name
  // blocks at offsets of another file.
  QccFormat::Store<int32_t>(image.data() + QccFormat::kBlockCountOffset, 0);
  // The zeroed span is capacity × kBlockEntryBytes from kBlockTableOffset, so the image keeps its
  // full header size; with capacity 0 nothing is cleared.
  std::memset(image.data() + QccFormat::kBlockTableOffset, 0,
              static_cast<std::size_t>(capacity) * QccFormat::kBlockEntryBytes);
  // The whole image goes to offset 0 each time, so a header set again before the first block
  // replaces the earlier one.
  if (const int error = mFile.WriteAt(0, image.data(), image.size()); error != 0) {
    mHeaderWritten = false;  // what is in the file now is no header
    return Fail(L"FileWriterQCC::SetHeader() - Exception writing to file.  Microsoft Error Code: " +
                ErrnoText(error) + L"  FilePath: " + mFilePath);
  }
  // Before the first block the file holds nothing but the header: the tail of a longer one
  // set before goes.
  if (SyncFileLength(image.size()) != 0) {
    mHeaderWritten = false;
    return -1;
  }
  // mHeader keeps the caller's fields with an empty Blocks and a count of 0; the table itself
  // lives only in mHeaderImage. mEnd starts right after the header, so the first block follows it
  // directly.
  mHeader = *header;
  mHeader.Blocks = {};
  mHeader.BlockCount = 0;
  mHeaderImage = std::move(image);
  mSamplePeriodUs = *period;
  mEnd = mHeaderImage.size();
  mHeaderWritten = true;
  return 0;
}

// Pending entries go after those already counted. With BlockCount 1000 and 200 pending, they are
// written at kBlockTableOffset + 1000 × kBlockEntryBytes and the count becomes 1200. mHeaderImage
// and mHeader change only after both writes succeed, so a failure leaves them at the earlier
// count.
int FileWriterQCC::FlushPendingEntries() {
  if (mPendingEntries.empty()) return 0;
  const std::size_t offset =
      QccFormat::kBlockTableOffset +
      static_cast<std::size_t>(mHeader.BlockCount) * QccFormat::kBlockEntryBytes;
  const std::size_t bytes = mPendingEntries.size() * QccFormat::kBlockEntryBytes;
  // The entries first, then the count that covers them: the count never names an entry
  // that is not in the file.
  if (const int error = mFile.WriteAt(offset, mPendingEntries.data(), bytes); error != 0) {
    return error;
  }
  const int32_t count = mHeader.BlockCount + static_cast<int32_t>(mPendingEntries.size());
  if (const int error = mFile.WriteAt(QccFormat::kBlockCountOffset, &count, sizeof count);
      error != 0) {
    return error;
  }
  std::memcpy(mHeaderImage.data() + offset, mPendingEntries.data(), bytes);
  QccFormat::Store(mHeaderImage.data() + QccFormat::kBlockCountOffset, count);
  mHeader.BlockCount = count;
  mPendingEntries.clear();
  return 0;
}

// With P 1000 µs, start 0 and end 9000 give D 10000. The check against the maximum guards the
// addition so it cannot wrap.
uint64_t FileWriterQCC::BlockDuration(const QCCRec& block) const {
  // D = end - start + P; a D beyond 64 bits is longer than any maximum. (end >= start.)
  const uint64_t span = block.EndTimeStamp - block.StartTimeStamp;
  return span > std::numeric_limits<uint64_t>::max() - mSamplePeriodUs
             ? std::numeric_limits<uint64_t>::max()
             : span + mSamplePeriodUs;
}

std::wstring FileWriterQCC::Where(int block) const {
  return L"  Failed on block: " + FormatInt(block) + L"  FilePath: " + mFilePath;
}

// The order of checks decides which line is reported when a block breaks several rules; each check
// sets the text and returns -1. A Length of exactly the frame size means an empty payload, and
// Payload may then be null.
int FileWriterQCC::CheckBlock(const QCCRec& block, int i) {
  const uint32_t samples = block.NumSamples;
  if (samples == 0) {
    return Fail(L"FileWriterQCC::WriteDataToFile() - Invalid sample count: " + FormatUInt(samples) +
                Where(i));
  }
  const uint16_t sync = block.SyncWord;
  if (sync != kQccSyncWord) {
    return Fail(L"FileWriterQCC::WriteDataToFile() - Invalid sync word: " + Hex4(sync) +
                L" (0xABCD required)" + Where(i));
  }
  const uint32_t length = block.Length;
  if (length < kQccBlockFrameBytes) {
    return Fail(L"FileWriterQCC::WriteDataToFile() - Invalid block length: " + FormatUInt(length) +
                L" bytes (at least 298)" + Where(i));
  }
  if (length > kQccBlockFrameBytes && block.Payload == nullptr) {
    return Fail(L"FileWriterQCC::WriteDataToFile() - Input payload was null." + Where(i));
  }
  const uint64_t start = block.StartTimeStamp;
  const uint64_t end = block.EndTimeStamp;
  if (end < start) {
    return Fail(L"FileWriterQCC::WriteDataToFile() - Data block duration invalid: end time " +
                FormatUInt(end) + L" before start time " + FormatUInt(start) + Where(i));
  }
  // The limit is in microseconds: 10 ms gives 10000. At P 1000, a block from 0 to 9000 has D 10000
  // and passes, while an end of 10000 gives 11000 and is refused.
  const uint64_t maxDuration = uint64_t{mHeader.MaxBlockDurationMs} * 1000u;
  const uint64_t duration = BlockDuration(block);
  if (duration > maxDuration) {
    return Fail(L"FileWriterQCC::WriteDataToFile() - Data block duration invalid: " +
                FormatUInt(duration) + L" microseconds  Max allowed: " + FormatUInt(maxDuration) +
                L" microseconds" + Where(i));
  }
  return 0;
}

// One gathered write sends all of mPieces at mEnd; the pieces are cleared whatever the outcome, so
// the next batch starts empty.
int FileWriterQCC::WriteBatch(const QCCRec* blocks, int first, int end) {
  if (first == end) return 0;
  uint64_t written = 0;
  const int error = mFile.WritePiecesAt(mEnd, mPieces.data(), mPieces.size(), &written);
  mPieces.clear();
  int whole = end;
  if (error != 0) {
    // What reached the file of a block not written whole goes again: the file ends with the
    // last whole block.
    uint64_t bytes = 0;
    // Counts the blocks that fit wholly in the bytes written. With lengths 400 and 500 and 700
    // bytes written, the first counts and the second does not (300 < 500). whole becomes first + 1
    // and the file is cut to mEnd + 400.
    whole = first;
    while (whole < end && written - bytes >= blocks[whole].Length) bytes += blocks[whole++].Length;
    mFile.Resize(mEnd + bytes);
  }
  const uint64_t maxDuration = uint64_t{mHeader.MaxBlockDurationMs} * 1000u;
  int indexError = 0, indexBlock = -1;
  // Only whole blocks advance mEnd and mBlockNumber. A block gets a table entry only when its
  // duration reaches the maximum (CheckBlock already refused longer ones) and the table, pending
  // entries included, still has room.
  for (int i = first; i < whole; ++i) {
    const QCCRec& block = blocks[i];
    const uint64_t pos = mEnd;
    mEnd += block.Length;
    const uint64_t number = mBlockNumber++;
    const std::size_t entries =
        static_cast<std::size_t>(mHeader.BlockCount) + mPendingEntries.size();
    if (BlockDuration(block) < maxDuration ||
        entries >= static_cast<std::size_t>(mHeader.BlockCapacity)) {
      continue;
    }
    // A full pending list is flushed at most once per call after a failure. Once a flush fails, no
    // flush is tried again in this call and further entries are not kept.
    if (mPendingEntries.size() >= kPendingEntries && indexError == 0) {
      indexError = FlushPendingEntries();
      if (indexError != 0) indexBlock = i;
    }
    // A batch that cannot be written leaves later blocks without an entry; the reader then
    // walks over them.
    if (mPendingEntries.size() < kPendingEntries) {
      mPendingEntries.push_back(QCCBlockEntry{block.StartTimeStamp, number, pos});
    }
  }
  // A write failure is reported before an index failure; Where(whole) names the first block that
  // is not in the file.
  if (error != 0) {
    return Fail(
        L"FileWriterQCC::WriteDataToFile() - Exception writing to file.  Microsoft Error "
        L"Code: " +
        ErrnoText(error) + Where(whole));
  }
  if (indexError != 0) {
    return Fail(
        L"FileWriterQCC::WriteDataToFile() - Exception writing to file.  Microsoft Error "
        L"Code: " +
        ErrnoText(indexError) + Where(indexBlock));
  }
  return 0;
}

// mDataWritten is set before any block is checked, so even a call whose first block is refused
// locks the header against SetHeader.
int FileWriterQCC::WriteDataToFile(QCCRec* blocks, int count) {
  if (blocks == nullptr) {
    return Fail(L"FileWriterQCC::WriteDataToFile() - Input dataBuffer was null.");
  }
  if (count < 1) {
    return Fail(
        L"FileWriterQCC::WriteDataToFile() - Number of blocks to write must be greater "
        L"than zero.");
  }
  if (!mIsOpen) {
    return Fail(
        L"FileWriterQCC::WriteDataToFile() - Error writing data to file, the file is not "
        L"open.");
  }
  if (!mHeaderWritten) {
    return Fail(
        L"FileWriterQCC::WriteDataToFile() - Error writing data to file, a header must be "
        L"set before data can be written.");
  }
  mDataWritten = true;
  // Blocks go out in batches of one gathered write each, straight from the caller's records
  // and payloads; a refused block first sends those before it.
  mPieces.clear();
  int first = 0;
  for (int i = 0; i < count; ++i) {
    QCCRec& block = blocks[i];
    if (CheckBlock(block, i) != 0) {
      // The refusal text is saved because writing the blocks before the refused one may replace
      // mLastError with a write failure.
      const std::wstring refusal = mLastError;
      if (WriteBatch(blocks, first, i) != 0) return -1;
      return Fail(refusal);
    }
    // The checksum is stored in the caller's record before its pieces are gathered, because the
    // third piece points at that field.
    block.Checksum = QccFormat::BlockChecksum(block);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
    // Each block becomes three pieces in file order: its fixed bytes from the start of the record,
    // its payload, then its checksum field. All of them point into the caller's memory and are
    // sent within this call.
    mPieces.push_back({bytes, kQccBlockFixedBytes});
    mPieces.push_back({block.Payload, block.Length - kQccBlockFrameBytes});
    mPieces.push_back({bytes + offsetof(QCCRec, Checksum), sizeof(uint32_t)});
    // After 256 blocks, 768 pieces are sent before any more are gathered.
    if (i + 1 - first == kBatchBlocks) {
      if (WriteBatch(blocks, first, i + 1) != 0) return -1;
      first = i + 1;
    }
  }
  // Sends what is left: with count 600, the batches hold 256, 256 and then 88 blocks.
  return WriteBatch(blocks, first, count);
}

int FileWriterQCC::CloseKorFile() {
  if (!mIsOpen) {
    return Fail(L"FileWriterQCC::CloseKorFile() - Error closing file, the file is not open.");
  }
  // The writer counts as closed from here on, whatever fails below, so neither the destructor nor
  // a second call tries the close again.
  mIsOpen = false;
  int result = 0;
  // No checksum is written without a header image of at least the minimal size; the stream is
  // still closed below.
  if (!mHeaderWritten || mHeaderImage.size() < QccFormat::kMinHeaderBytes) {
    result = Fail(L"FileWriterQCC::CloseKorFile() - File header missing or corrupt.  FilePath: " +
                  mFilePath);
  } else {
    const uint64_t size = mHeaderImage.size();
    int error = FlushPendingEntries();
    if (error == 0) {
      const uint32_t checksum = QccFormat::HeaderChecksum(mHeaderImage.data(), size);
      // The checksum goes into the last four header bytes of the file, computed over mHeaderImage,
      // which itself is left unchanged.
      error = mFile.WriteAt(size - 4, &checksum, sizeof checksum);
      if (error == 0) mHeader.HeaderChecksum = checksum;
    }
    if (error != 0) {
      result = Fail(
          L"FileWriterQCC::CloseKorFile() - Failed to generate File Header CRC.  "
          L"FilePath: " +
          mFilePath);
    }
  }
  // A close failure is reported only when nothing failed before it, so the first failure's text is
  // the one kept.
  if (const int error = mFile.Close(); error != 0 && result == 0) {
    result = Fail(
        L"FileWriterQCC::CloseKorFile() - Exception closing file.  Microsoft Error "
        L"Code: " +
        ErrnoText(error) + L"  FilePath: " + mFilePath);
  }
  return result;
}

}  // namespace Korvantis
