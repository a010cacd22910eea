/*
 * Builds QCC container bytes for tests by writing each field at fixed offsets with the
 * little-endian putters of RecordFixtures. QccHeader lays out the 1911-byte fixed header, a table
 * of 24-byte entries sized by capacity, and a trailing 4-byte word-XOR checksum. QccBlock frames a
 * payload behind a 294-byte prefix and ends it with its own checksum. QccFileBuilder stores
 * finished block bytes with their starts and which to index, and Bytes() derives the table only at
 * output time, so entry offsets reflect every piece added before.
 */
#include "support/QccFixtures.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/RecordFixtures.h"

namespace KorTest {

namespace {

// The carried ranges of the fixed header: (offset, bytes).
constexpr std::size_t kCarried[][2] = {{27, 1},     {28, 1},   {29, 16},    {53, 16},  {69, 1024},
                                       {1093, 512}, {1605, 8}, {1621, 128}, {1749, 8}, {1757, 4},
                                       {1761, 128}, {1889, 8}, {1897, 4}};

// The double's raw IEEE bits are copied through memcpy into an integer, then stored as a
// little-endian 64-bit word.
void PutDouble(std::string& bytes, std::size_t offset, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutU64(bytes, offset, bits);
}

}  // namespace

uint32_t QccWordXor(std::string_view bytes) {
  uint32_t x = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Byte i lands in lane i % 4, which is the same as XORing little-endian words with zero
    // padding: bytes 01 02 03 04 05 give 0x04030201 ^ 0x00000005 = 0x04030204.
    x ^= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * (i % 4));
  }
  return x;
}

bool IsQccHeaderCarried(std::size_t offset) {
  for (const auto& range : kCarried) {
    // Each range is half-open: {29, 16} covers offsets 29 to 44.
    if (offset >= range[0] && offset < range[0] + range[1]) return true;
  }
  return false;
}

uint8_t QccHeaderCarriedByte(std::size_t offset) {
  // Always 1..251, so carried bytes never look like zero fill; offset 27 gives 999 % 251 + 1 =
  // 247.
  return static_cast<uint8_t>(((offset * 37) ^ (offset >> 8)) % 251 + 1);
}

std::string QccHeader(const QccHeaderSpec& layout) {
  // A negative capacity sizes the header as 0 entries, while the field at 1903 still receives the
  // given value cast to unsigned.
  const std::size_t capacity = layout.capacity > 0 ? static_cast<std::size_t>(layout.capacity) : 0;
  // Capacity 100 gives 1911 + 2400 + 4 = 4315 bytes, matching the default HeaderSize.
  std::string bytes(kQccFixedHeaderBytes + 24 * capacity + 4, '\0');
  const char tag[] = "program/vnd.korvantis-qcc";
  std::memcpy(bytes.data(), tag, sizeof tag - 1);
  // The carried ranges lie between the fixed fields written below, so filling them first
  // overwrites nothing.
  if (layout.carriedPattern) {
    for (const auto& range : kCarried) {
      for (std::size_t i = range[0]; i < range[0] + range[1]; ++i) {
        bytes[i] = static_cast<char>(QccHeaderCarriedByte(i));
      }
    }
  }
  PutU64(bytes, 45, layout.headerSize.value_or(1915 + 24 * static_cast<uint64_t>(capacity)));
  PutDouble(bytes, 1613, layout.samplingFrequency);
  PutU16(bytes, 1901, layout.maxBlockDurationMs);
  PutU32(bytes, 1903, static_cast<uint32_t>(layout.capacity));
  // The count defaults to all entries, even those beyond capacity that the loop below drops.
  PutU32(bytes, 1907,
         static_cast<uint32_t>(layout.count.value_or(static_cast<int32_t>(layout.entries.size()))));
  for (std::size_t k = 0; k < layout.entries.size() && k < capacity; ++k) {
    // Entry k occupies 1911 + 24k: start, number, offset, each 8 bytes.
    PutU64(bytes, 1911 + 24 * k, layout.entries[k].start);
    PutU64(bytes, 1911 + 24 * k + 8, layout.entries[k].number);
    PutU64(bytes, 1911 + 24 * k + 16, layout.entries[k].offset);
  }
  // The checksum covers everything before it, table included.
  PutU32(bytes, bytes.size() - 4, QccWordXor(std::string_view(bytes).substr(0, bytes.size() - 4)));
  return bytes;
}

std::string QccDefaultPayload(uint64_t start, uint32_t samples) {
  // Sample j holds start + j truncated to 32 bits: start 5 with 3 samples gives 5, 6, 7.
  std::string payload(4 * static_cast<std::size_t>(samples), '\0');
  for (uint32_t j = 0; j < samples; ++j) {
    PutU32(payload, 4 * static_cast<std::size_t>(j), static_cast<uint32_t>(start + j));
  }
  return payload;
}

uint8_t QccBlockCarriedByte(uint64_t start, std::size_t i) {
  return static_cast<uint8_t>((start * 31 + i * 7) % 253 + 1);
}

std::string QccBlock(const QccBlockSpec& layout) {
  const std::string payload =
      layout.payload.value_or(QccDefaultPayload(layout.start, layout.samples));
  // Frame: sync 0..1, length 2..5, start 6..13, end 14..21, samples 22..25, carried 26..293,
  // payload from 294, checksum in the last 4 bytes.
  std::string bytes(kQccBlockFrameBytes + payload.size(), '\0');
  PutU16(bytes, 0, layout.sync);
  // By default Length counts the whole block, checksum included: 32 samples give 298 + 128 = 426.
  PutU32(bytes, 2, layout.length.value_or(static_cast<uint32_t>(bytes.size())));
  PutU64(bytes, 6, layout.start);
  PutU64(bytes, 14, layout.end);
  PutU32(bytes, 22, layout.samples);
  for (std::size_t i = 0; i < 268; ++i) {
    bytes[26 + i] = static_cast<char>(QccBlockCarriedByte(layout.start, i));
  }
  std::memcpy(bytes.data() + 294, payload.data(), payload.size());
  uint32_t checksum = QccWordXor(std::string_view(bytes).substr(0, bytes.size() - 4));
  // Flipping bit 16 makes the stored checksum differ from the true one in exactly one bit.
  if (layout.breakChecksum) checksum ^= 0x00010000u;
  PutU32(bytes, bytes.size() - 4, checksum);
  return bytes;
}

QccFileBuilder::QccFileBuilder(QccHeaderSpec header) : mHeader(std::move(header)) {}

QccFileBuilder& QccFileBuilder::Add(const QccBlockSpec& block, bool index) {
  // Taken before the push, so it equals the new block's position in mBlocks.
  if (index) mIndexed.push_back(mBlocks.size());
  mBlocks.push_back(QccBlock(block));
  mStarts.push_back(block.start);
  return *this;
}

QccFileBuilder& QccFileBuilder::AddRaw(std::string_view bytes) {
  mBlocks.emplace_back(bytes);
  // Raw pieces get start 0 and are never added to mIndexed, but they still shift the offsets of
  // later blocks.
  mStarts.push_back(0);
  return *this;
}

uint64_t QccFileBuilder::OffsetOf(std::size_t k) const {
  const uint64_t capacity = mHeader.capacity > 0 ? static_cast<uint64_t>(mHeader.capacity) : 0;
  uint64_t offset = 1915 + 24 * capacity;
  // Any k past the last piece gives the end of the file.
  for (std::size_t i = 0; i < k && i < mBlocks.size(); ++i) offset += mBlocks[i].size();
  return offset;
}

std::string QccFileBuilder::Bytes() const {
  QccHeaderSpec header = mHeader;
  // Entries named in the spec win; otherwise each indexed block gets its start, its position among
  // all pieces, and its offset.
  if (header.entries.empty()) {
    for (std::size_t k : mIndexed) header.entries.push_back({mStarts[k], k, OffsetOf(k)});
  }
  std::string bytes = QccHeader(header);
  for (const std::string& block : mBlocks) bytes += block;
  return bytes;
}

std::filesystem::path QccFileBuilder::Write(const std::filesystem::path& path) const {
  return WriteBytes(path, Bytes());
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace KorTest
