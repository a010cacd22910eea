#pragma once
// Session-index and subject files built byte by byte, independent of the library's own
// encoders: the layouts are spelled out here field by field (see filelib/session/*Records.h
// for the offsets). To regenerate a fixture, change the builder; nothing is stored on disk.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace SessionFixtures {

using Bytes = std::vector<uint8_t>;

/// Word-XOR written out plainly: bytes folded into little-endian 32-bit words, a last
/// partial word zero-padded.
inline uint32_t Xor(const uint8_t* data, std::size_t n) {
  uint32_t x = 0;
  for (std::size_t i = 0; i < n; ++i) x ^= static_cast<uint32_t>(data[i]) << (8 * (i % 4));
  return x;
}
inline uint32_t Xor(const Bytes& b, std::size_t from, std::size_t n) {
  return Xor(b.data() + from, n);
}

inline void PutLE(Bytes& b, std::size_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
inline uint64_t GetLE(const Bytes& b, std::size_t at, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
  return v;
}
inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}
/// A file of `size` bytes, zero (a hole) but for `bytes` at `offset`.
inline void WriteSparse(const std::filesystem::path& path, std::size_t size, std::size_t offset,
                        const Bytes& bytes) {
  { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
  std::filesystem::resize_file(path, size);
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}
inline Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- Session-index files ----------------------------------------------------------------

constexpr std::size_t kIndexHeader = 1098;
constexpr std::size_t kIndexRecord = 8063;

/// The 1098 header bytes: tag, 1, 0, zeros; checksum at 1094 when `withChecksum`.
inline Bytes IndexHeader(bool withChecksum = true) {
  Bytes b(kIndexHeader, 0);
  const char tag[] = "program/vnd.korvantis-session-index";
  std::memcpy(b.data(), tag, sizeof tag);
  b[36] = 1;
  if (withChecksum) PutLE(b, 1094, Xor(b, 0, 1094), 4);
  return b;
}

/// One record: bytes 0..8034 = `fill`, the two timestamps, 8 bytes of `fill`, its checksum.
inline Bytes IndexRecord(uint64_t start, uint64_t last, uint8_t fill = 0) {
  Bytes b(kIndexRecord, fill);
  PutLE(b, 8035, start, 8);
  PutLE(b, 8043, last, 8);
  PutLE(b, 8059, Xor(b, 0, 8059), 4);
  return b;
}

/// A header and `n` records, record i from 1000 + 10 i to 1005 + 10 i, filled with i.
inline Bytes IndexFile(int n) {
  Bytes b = IndexHeader();
  for (int i = 0; i < n; ++i) Append(b, IndexRecord(1000 + 10 * i, 1005 + 10 * i, uint8_t(i)));
  return b;
}

// ---- Subject files ----------------------------------------------------------------------

constexpr std::size_t kSubjectHeader = 3275;

/// A header with a plain block: the four texts given, gender and handedness codes.
inline Bytes SubjectHeader(const std::string (&texts)[4], uint8_t gender = 0, uint8_t hand = 0) {
  Bytes b(kSubjectHeader, 0);
  const char tag[] = "program/vnd.korvantis-subject";
  std::memcpy(b.data(), tag, sizeof tag);
  b[30] = 1;
  b[1072] = 0;
  for (int f = 0; f < 4; ++f) {
    std::memcpy(b.data() + 1073 + 128 + 512 * f, texts[f].data(), texts[f].size());
  }
  b[3253] = gender;
  b[3254] = hand;
  PutLE(b, 3271, Xor(b, 0, 3271), 4);
  return b;
}

/// A comment on disk: ABCD, 0, 8 bytes of 0x11, the length, the text, the checksum. The
/// length field may be given apart from the text (to build corrupt files).
inline Bytes Comment(const std::string& text, uint64_t lengthField) {
  Bytes b(19, 0x11);
  PutLE(b, 0, 0xABCD, 2);
  b[2] = 0;
  PutLE(b, 11, lengthField, 8);
  b.insert(b.end(), text.begin(), text.end());
  const uint32_t sum = Xor(b, 0, b.size());
  b.resize(b.size() + 4);
  PutLE(b, b.size() - 4, sum, 4);
  return b;
}
inline Bytes Comment(const std::string& text) { return Comment(text, text.size()); }

/// A session on disk: ABCD, 1, 8000 bytes of `fill`, 16 bytes of 0x22, the checksum.
inline Bytes Session(uint8_t fill) {
  Bytes b(8023, fill);
  PutLE(b, 0, 0xABCD, 2);
  b[2] = 1;
  std::memset(b.data() + 8003, 0x22, 16);
  PutLE(b, 8019, Xor(b, 0, 8019), 4);
  return b;
}

}  // namespace SessionFixtures
