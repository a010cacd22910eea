/*
 * Splits a QCC file's blocks into sectors in one forward pass that starts at the end of the
 * header. Each block's length comes from two consecutive table entries when they match the
 * position walked so far; otherwise it comes from the block's own head, read through HeadReader.
 * HeadReader keeps a one-page window, so a run of short blocks costs one read per page, and it
 * counts its reads into the walk. Blocks join the open sector until its block count or payload
 * limit would be passed; closeSector then records that sector's end, and a new sector starts at
 * the current block.
 */
#include "readers/QccBlockWalk.h"

#include <algorithm>
#include <limits>

#include "readers/ReadOnlyFile.h"
#include "records/QccFormat.h"
#include "text/KorText.h"

namespace Korvantis {

namespace {

using KorDataTypes::kQccBlockFrameBytes;
using KorDataTypes::kQccSyncWord;
using QccFormat::BlockHead;
using QccFormat::kBlockHeadBytes;
using Text::FormatInt;
using Text::FormatUInt;

// Blocks shorter than this are walked a page at a time: one read then serves many heads.
constexpr uint64_t kShortBlockBytes = 2048;
constexpr std::size_t kReadAheadBytes = 4096;

/// Reads block heads, from a window of the file when blocks are short.
class HeadReader {
 public:
  // Holds the read function and the walk's read counter by reference, so both must outlive the
  // reader.
  HeadReader(const QccSectorCache::ReadFunction& read, uint64_t fileSize, uint64_t& reads)
      : mRead(read), mFileSize(fileSize), mReads(reads), mWindow(kReadAheadBytes) {}

  /// The head of the block at `pos`: 1 when read, 0 when the file ends first, -1 when the
  /// read fails (errno in `error`).
  int Read(uint64_t pos, bool readAhead, BlockHead& head, int& error) {
    error = 0;
    // Serves the head from the window when it lies wholly inside it: a window read at 1000 that
    // got 4096 bytes serves a head at 3000 without another read, as long as 2000 plus the head's
    // bytes fit in 4096.
    if (pos < mStart || pos - mStart + kBlockHeadBytes > mSize) {
      // A position at or past the file's end leaves 0 bytes, so want drops below a head and the
      // file counts as ended.
      const uint64_t left = pos < mFileSize ? mFileSize - pos : 0;
      const std::size_t want = static_cast<std::size_t>(
          std::min<uint64_t>(readAhead ? kReadAheadBytes : kBlockHeadBytes, left));
      if (want < kBlockHeadBytes) return 0;
      ++mReads;
      const int64_t got = mRead(pos, mWindow.data(), want, error);
      if (got < 0) {
        mSize = 0;
        return -1;
      }
      mStart = pos;
      mSize = static_cast<std::size_t>(got);
      if (mSize < kBlockHeadBytes) return 0;  // the file is shorter than it was measured
    }
    head = QccFormat::DecodeBlockHead(mWindow.data() + (pos - mStart));
    return 1;
  }

 private:
  const QccSectorCache::ReadFunction& mRead;
  uint64_t mFileSize;
  uint64_t& mReads;
  std::vector<uint8_t> mWindow;
  uint64_t mStart = 0;
  std::size_t mSize = 0;
};

}  // namespace

int WalkQccBlocks(const QCCHeaderRec& header, uint64_t fileSize, uint64_t sectorPayloadLimit,
                  const QccSectorCache::ReadFunction& read, const std::wstring& path, QccWalk& walk,
                  std::wstring& error) {
  walk = QccWalk{};
  const std::wstring operation = L"FileReaderQCC::InitializeRecordStorage() - ";
  auto fail = [&](const std::wstring& text) {
    error = operation + text + L"  FilePath: " + path;
    return -1;
  };

  const std::vector<QCCBlockEntry>& entries = header.Blocks;
  // A negative BlockCount counts as 0, and the count never reaches past the entries actually
  // present.
  const std::size_t count =
      std::min(entries.size(), static_cast<std::size_t>(std::max(header.BlockCount, 0)));
  const uint64_t lastEntryNumber = count > 0 ? entries[count - 1].BlockNumber : 0;
  // The reader counts into walk.reads, which is why it is built after the reset above.
  HeadReader heads(read, fileSize, walk.reads);

  uint64_t pos = header.HeaderSize;
  uint64_t lastLength = 0;
  // Reads the head at `at` and checks its sync word: 1, 0 (the file ends first) or -1.
  auto readHead = [&](uint64_t at, int64_t block, BlockHead& head) -> int {
    int readError = 0;
    // The first block has lastLength 0 and reads only its head; after a block of, say, 1000 bytes,
    // up to 4096 bytes are read at once.
    const int r = heads.Read(at, lastLength > 0 && lastLength < kShortBlockBytes, head, readError);
    if (r < 0) {
      fail(L"Exception seeking/reading to file data section.  Microsoft Error Code: " +
           ReadOnlyFile::ErrorText(readError) + L".");
      return -1;
    }
    if (r > 0 && head.syncWord != kQccSyncWord) {
      fail(L"Error locating record.  Block: " + FormatInt(block) + L", Offset: " + FormatUInt(at) +
           L".");
      return -1;
    }
    return r;
  };

  bool open = false;  // a sector is being filled
  QccSector sector;
  int blocksInSector = 0;
  uint64_t payloadInSector = 0;
  uint64_t prev = 0;  // offset of the block before
  BlockHead prevHead;
  bool prevHeadKnown = false;
  std::size_t m = 0;  // next table entry
  int64_t k = 0;      // block number

  // Closes the sector being filled with block k - 1 (at prev) as its last.
  auto closeSector = [&]() -> int {
    // The last block's length may have come from the table, leaving its head unread, and its end
    // time needs the head.
    if (!prevHeadKnown) {
      const int r = readHead(prev, k - 1, prevHead);
      if (r < 0) return -1;
      if (r == 0) return fail(L"Error locating record.  Offset: " + FormatUInt(prev) + L".");
    }
    sector.lastIndex = static_cast<int>(k - 1);
    sector.endTime = prevHead.endTimeStamp;
    // This equals the sum of the blocks' lengths, since each payload is its length minus the frame
    // bytes.
    sector.byteLength =
        static_cast<uint64_t>(blocksInSector) * kQccBlockFrameBytes + payloadInSector;
    walk.sectors.push_back(sector);
    open = false;
    return 0;
  };

  while (pos < fileSize) {
    // Block indexes are kept in int, so the walk stops before k could overflow.
    if (k == std::numeric_limits<int>::max()) {
      return fail(L"Error, the file holds more than " + FormatInt(k) + L" blocks.");
    }
    uint64_t length = 0;
    bool lengthKnown = false;
    BlockHead head;
    bool headKnown = false;
    // An entry is used only when it names exactly block k; m then moves past it whether or not it
    // gave a length.
    if (m < count && lastEntryNumber >= static_cast<uint64_t>(k) &&
        entries[m].BlockNumber == static_cast<uint64_t>(k)) {
      if (entries[m].FileOffset != pos) {
        return fail(L"Error, the block table does not match the blocks: entry " +
                    FormatInt(static_cast<int64_t>(m)) + L" puts block " + FormatInt(k) +
                    L" at offset " + FormatUInt(entries[m].FileOffset) +
                    L", the blocks before it end at " + FormatUInt(pos) + L".");
      }
      if (m + 1 < count && entries[m + 1].BlockNumber == static_cast<uint64_t>(k) + 1) {
        const uint64_t next = entries[m + 1].FileOffset;
        if (next <= pos) {
          return fail(L"Error, the block table's offsets do not increase: entry " +
                      FormatInt(static_cast<int64_t>(m + 1)) + L" has offset " + FormatUInt(next) +
                      L" after " + FormatUInt(pos) + L".");
        }
        // A table that reaches past the file is not trusted for this block: its own length
        // decides.
        if (next - pos <= fileSize - pos) {
          length = next - pos;
          lengthKnown = true;
        }
      }
      ++m;
    }
    if (!lengthKnown) {
      const int r = readHead(pos, k, head);
      if (r < 0) return -1;
      if (r == 0) {
        walk.truncated = true;
        walk.leftOutOffset = pos;
        break;
      }
      headKnown = true;
      length = head.length;
    }
    if (length < kQccBlockFrameBytes || length > std::numeric_limits<uint32_t>::max()) {
      return fail(L"Error, invalid block length.  Block: " + FormatInt(k) + L", Length: " +
                  FormatUInt(length) + L", Offset: " + FormatUInt(pos) + L".");
    }
    if (length > fileSize - pos) {  // still being written, or cut short
      // The walk still succeeds: the blocks before this one stay, and the open sector is closed
      // after the loop.
      walk.truncated = true;
      walk.leftOutOffset = pos;
      break;
    }

    const uint64_t payload = length - kQccBlockFrameBytes;
    // For example, with a limit of 10000, 9000 payload bytes so far and a 1500-byte payload give
    // 10500, so a new sector starts; a lone block above the limit still opens one.
    if (open && blocksInSector < QccWalk::kMaxBlocksPerSector &&
        payloadInSector + payload <= sectorPayloadLimit) {
      ++blocksInSector;
      payloadInSector += payload;
    } else {
      if (open && closeSector() != 0) return -1;
      // A new sector needs its first block's start time, so the head is read even when the table
      // gave the length.
      if (!headKnown) {
        const int r = readHead(pos, k, head);
        if (r < 0) return -1;
        if (r == 0) return fail(L"Error locating record.  Offset: " + FormatUInt(pos) + L".");
        headKnown = true;
      }
      sector = QccSector{};
      sector.firstOffset = pos;
      sector.firstIndex = static_cast<int>(k);
      sector.startTime = head.startTimeStamp;
      blocksInSector = 1;
      payloadInSector = payload;
      open = true;
    }
    prev = pos;
    prevHeadKnown = headKnown;
    // prevHead is used only when it was read for this very block; closeSector reads it otherwise.
    if (headKnown) prevHead = head;
    pos += length;
    lastLength = length;
    ++k;
  }
  if (open && closeSector() != 0) return -1;
  // Counts only the blocks walked; a left-out block is not included.
  walk.blockCount = static_cast<int>(k);
  return 0;
}

}  // namespace Korvantis
