#pragma once
// The one walk over a QCC container's blocks that divides them into sectors: consecutive
// blocks, at most 500 a sector and at most a payload limit of bytes (a block that alone
// passes the limit gets a sector of its own). Block lengths come from the block table where
// two consecutive entries give them; elsewhere the walk reads the block's first 22 bytes.
//
// The walk always ends: a block shorter than 298 bytes, a block that does not start with
// its sync word, or a table that contradicts the blocks fails it with a text; a last block
// that runs past the end of the file (a file still being written) is left out, with the
// blocks before it kept.

#include <cstdint>
#include <string>
#include <vector>

#include "KorExport.h"
#include "readers/QccSectorCache.h"
#include "records/QCCRecords.h"

namespace Korvantis {

struct QccWalk {
  static constexpr int kMaxBlocksPerSector = 500;

  std::vector<QccSector> sectors;
  int blockCount = 0;
  /// A block that ran past the end of the file was left out (at byte leftOutOffset).
  bool truncated = false;
  uint64_t leftOutOffset = 0;
  /// Reads made (block heads and sector boundaries), for measurements.
  uint64_t reads = 0;
};

/// Walks the blocks of a file of `fileSize` bytes whose header (with its table) is `header`,
/// reading through `read`. Returns 0 with `walk` filled, or -1 with `error` set (a line of
/// FileReaderQCC::InitializeRecordStorage naming `path`).
KORFILEIO_API int WalkQccBlocks(const QCCHeaderRec& header, uint64_t fileSize,
                                uint64_t sectorPayloadLimit,
                                const QccSectorCache::ReadFunction& read, const std::wstring& path,
                                QccWalk& walk, std::wstring& error);

}  // namespace Korvantis
