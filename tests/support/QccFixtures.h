#pragma once
// Fixture builders for QCC containers: headers, block tables and blocks, placed byte by byte
// at the documented offsets (little-endian shifts through RecordFixtures.h), never through
// the library's structs or writer, so that reader and writer tests check the library
// against an independent picture of the format.
//
//   KorTest::QccFileBuilder file({.samplingFrequency = 32000, .maxBlockDurationMs = 1});
//   file.Add(KorTest::QccBlockSpec{.start = 0, .end = 968, .samples = 32}, /*index=*/true);
//   file.Write(dir.file("a.qcc"));
//
// Carried bytes are filled with a non-zero pattern (QccHeaderCarriedByte, and for blocks a
// pattern that depends on the block's start time), so that a test can compare what comes
// back as a whole. Checksums are computed here unless a layout asks for a broken one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KorTest {

inline constexpr std::size_t kQccFixedHeaderBytes = 1911;
inline constexpr std::size_t kQccBlockFrameBytes = 298;

/// Word-XOR of the bytes as little-endian 32-bit words, the last 1-3 bytes zero-padded.
uint32_t QccWordXor(std::string_view bytes);

/// The byte a fixture header carries at `offset` (inside one of the carried ranges).
uint8_t QccHeaderCarriedByte(std::size_t offset);
/// Whether `offset` of the fixed header lies in a carried range.
bool IsQccHeaderCarried(std::size_t offset);

struct QccTableEntry {
  uint64_t start = 0;
  uint64_t number = 0;
  uint64_t offset = 0;
};

struct QccHeaderSpec {
  double samplingFrequency = 32000.0;
  uint16_t maxBlockDurationMs = 1000;
  int32_t capacity = 100;
  /// The BlockCount field; by default the number of entries.
  std::optional<int32_t> count{};
  std::vector<QccTableEntry> entries{};
  /// The HeaderSize field; by default 1915 + 24 x capacity.
  std::optional<uint64_t> headerSize{};
  bool carriedPattern = true;  ///< fill the carried ranges (else zero)
};

/// The header as on disk, 1915 + 24 x max(capacity, 0) bytes (at most the entries that fit),
/// with its checksum.
std::string QccHeader(const QccHeaderSpec& layout);

struct QccBlockSpec {
  uint64_t start = 0;
  uint64_t end = 0;
  uint32_t samples = 1;
  /// The payload; by default 4 bytes a sample, sample j = start + j as int32.
  std::optional<std::string> payload{};
  uint16_t sync = 0xABCD;
  /// The Length field; by default 298 + payload size.
  std::optional<uint32_t> length{};
  bool breakChecksum = false;
};

/// The payload a layout without one gets.
std::string QccDefaultPayload(uint64_t start, uint32_t samples);
/// The carried byte at block offset 26 + i of a block that starts at `start`.
uint8_t QccBlockCarriedByte(uint64_t start, std::size_t i);
/// The block as on disk.
std::string QccBlock(const QccBlockSpec& layout);

/// A whole container: a header (its table made from the blocks added with index = true,
/// unless the header layout names entries itself) and the blocks back to back.
class QccFileBuilder {
 public:
  explicit QccFileBuilder(QccHeaderSpec header);
  QccFileBuilder& Add(const QccBlockSpec& block, bool index = false);
  /// Appends bytes as they are (a torn block, garbage ...).
  QccFileBuilder& AddRaw(std::string_view bytes);
  /// Offset of the block added k-th (AddRaw pieces count as blocks here too).
  uint64_t OffsetOf(std::size_t k) const;
  std::string Bytes() const;
  std::filesystem::path Write(const std::filesystem::path& path) const;

 private:
  QccHeaderSpec mHeader;
  std::vector<std::string> mBlocks;
  std::vector<std::size_t> mIndexed;  ///< positions in mBlocks
  std::vector<uint64_t> mStarts;
};

/// The whole file at `path` (WriteBytes of RecordFixtures.h writes one).
std::string ReadFileBytes(const std::filesystem::path& path);

}  // namespace KorTest
