#pragma once
// FileWriterQCC: creates one new QCC container (".qcc", exact case; records/QccFormat.h has
// the layout). The caller opens a new file, sets the header (as often as it likes until
// the first block), appends blocks and closes the file.
//
// Blocks are written by gathered writes of their fixed bytes, payloads and checksums straight
// from the caller's memory, up to 256 blocks a system call, nothing copied. Blocks of exactly the
// maximal duration get a table entry while the table has room; entries are gathered in memory and
// written 1000 at a time, and at close, where the header checksum is written last.
//
// Errors: every operation returns 0 or -1 and keeps one line naming the class, operation,
// reason and path. A refused or failed block ends the call with the blocks before it in the
// file and nothing of it: a write that fails halfway is cut off again, so that the file
// always ends with a whole block. Not thread-safe: one caller thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "KorExport.h"
#include "api/FileObjects.h"
#include "records/KorDataTypes.h"
#include "records/QCCRecords.h"
#include "writers/BufferedFile.h"

namespace Korvantis {

class KORFILEIO_API FileWriterQCC final : public QccWriterObject {
 public:
  /// Table entries gathered before they are written.
  static constexpr std::size_t kPendingEntries = 1000;
  /// Blocks sent in one gathered write (three pieces each, within the system's 1024).
  static constexpr int kBatchBlocks = 256;

  FileWriterQCC() = default;
  /// Closes a file still open (the header checksum is written).
  ~FileWriterQCC() override;
  FileWriterQCC(const FileWriterQCC&) = delete;
  FileWriterQCC& operator=(const FileWriterQCC&) = delete;

  /// Creates `path`, which must end in ".qcc" and must not exist: the writer never appends
  /// and never overwrites. type must be QCC; openMode is accepted and not used.
  int OpenKorFile(const std::wstring& path, KorDataTypes::KorDataType type, int openMode) override;
  /// Writes the header at the start of the file. In the caller's header, HeaderSize becomes
  /// 1915 + 24 x BlockCapacity, Blocks is sized to BlockCapacity (new entries zero) and
  /// HeaderChecksum 0. The caller's BlockCount and table entries are not carried into the
  /// file: its table starts empty and holds the blocks this writer writes (so a header taken
  /// from an existing file starts a new one with the same settings). Refused after the
  /// first block, and for a FormatTag other than QccFormat::kFormatTag, a capacity outside
  /// 0 .. kMaxBlockCapacity, a count outside 0 .. capacity, or a sampling frequency and
  /// maximal block duration that no reader can use (QccFormat::MaxBlockSamples).
  int SetHeader(QCCHeaderRec* header) override;
  /// Appends `count` blocks. Each needs the sync word 0xABCD, Length >= 298 (with Payload
  /// pointing to Length - 298 bytes), NumSamples >= 1 and EndTimeStamp - StartTimeStamp + P
  /// <= MaxBlockDurationMs x 1000 (P = QccFormat::SamplePeriodUs). Each block's Checksum is
  /// computed and stored into the caller's record as well.
  int WriteDataToFile(KorDataTypes::QCCRec* blocks, int count) override;
  /// Writes the pending table entries and the header checksum and closes the file. Fails
  /// (and leaves no checksum) when no header was set; the file is closed in every case.
  int CloseKorFile() override;

  std::wstring GetLastErrorMessage() const override { return mLastError; }
  std::wstring GetFilePath() const override { return mFilePath; }
  /// Blocks written so far.
  uint64_t GetBlockCount() const { return mBlockNumber; }

 private:
  int Fail(std::wstring text);
  /// Cuts the file to `length` bytes (SyncFileLength).
  int SyncFileLength(uint64_t length);
  /// Writes the pending entries after those already in the file, then BlockCount. Returns
  /// 0 or an errno value; on failure the entries stay pending.
  int FlushPendingEntries();
  /// The refusals of one block (i: its place in the call), with their texts.
  int CheckBlock(const KorDataTypes::QCCRec& block, int i);
  /// EndTimeStamp - StartTimeStamp + P, saturating (the end not before the start).
  uint64_t BlockDuration(const KorDataTypes::QCCRec& block) const;
  /// Writes blocks[first, end) from mPieces at the end of the file and gives them their
  /// numbers and table entries. A write that fails halfway is cut back to the last whole
  /// block, which stays written.
  int WriteBatch(const KorDataTypes::QCCRec* blocks, int first, int end);
  /// "  Failed on block: i  FilePath: path"
  std::wstring Where(int block) const;

  std::wstring mLastError;
  BufferedFile mFile;
  std::wstring mFilePath;
  bool mIsOpen = false;
  QCCHeaderRec mHeader;  ///< the fields as last set (its Blocks live in mHeaderImage)
  /// The header as it is in the file, table and count included, for the checksum at close.
  std::vector<uint8_t> mHeaderImage;
  bool mHeaderWritten = false;
  bool mDataWritten = false;
  std::vector<QCCBlockEntry> mPendingEntries;
  std::vector<BufferedFile::Piece> mPieces;  ///< the batch being gathered
  uint64_t mBlockNumber = 0;
  uint64_t mEnd = 0;             ///< where the next block goes
  uint64_t mSamplePeriodUs = 0;  ///< P of the header
};

}  // namespace Korvantis
