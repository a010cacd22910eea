/*
 * Builds record-file fixtures by hand: a bounds-checked little-endian put/get layer, a
 * HeaderBuilder that joins CR LF lines and pads or cuts them to a block size, record builders that
 * place fields at fixed offsets and fill the rest with a timestamp-dependent non-zero pattern, and
 * raw-data records closed by an XOR check word. RecordFileBuilder joins a header block and records
 * in memory, while RecordFileStream sends them to disk as they arrive. Every check goes through
 * Require, which throws std::runtime_error prefixed "RecordFixtures: ".
 */
#include "support/RecordFixtures.h"

#include <stdexcept>

namespace KorTest {

namespace {

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("RecordFixtures: ") + what);
}

void PutLE(std::string& bytes, std::size_t offset, uint64_t value, int width) {
  // An 8-byte write at offset 1040 of a 1044-byte record throws instead of growing the buffer.
  Require(offset + width <= bytes.size(), "write past the end of the buffer");
  for (int i = 0; i < width; ++i)
    bytes[offset + i] = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
}

uint64_t GetLE(std::string_view bytes, std::size_t offset, int width) {
  Require(offset + width <= bytes.size(), "read past the end of the buffer");
  uint64_t v = 0;
  for (int i = 0; i < width; ++i)
    v |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  return v;
}

// Carried bytes: 1..255, varying with the offset and the record's timestamp.
void FillCarried(std::string& rec, std::size_t from, std::size_t to, uint64_t timestamp) {
  // Covers [from, to) with values 1..255: offset 8, timestamp 1000 gives 1104 % 255 + 1 = 85.
  for (std::size_t o = from; o < to; ++o)
    rec[o] = static_cast<char>(static_cast<unsigned char>((o * 13 + timestamp) % 255 + 1));
}

int16_t PatternSample(std::size_t k, uint64_t timestamp) {
  // Values run from -1000 to 999; k 0 with timestamp 1000 gives 0.
  return static_cast<int16_t>(static_cast<int>((k * 97 + timestamp) % 2000) - 1000);
}

void PutSamples(std::string& rec, std::size_t offset, std::size_t count,
                std::span<const int16_t> given, uint64_t timestamp) {
  Require(given.size() <= count, "more samples than the record holds");
  for (std::size_t k = 0; k < count; ++k) {
    // An empty span means the pattern fills every sample; a shorter span is zero-padded; a longer
    // one has already thrown above.
    int16_t s = given.empty() ? PatternSample(k, timestamp) : (k < given.size() ? given[k] : 0);
    // Negative samples are stored as their two's-complement 16-bit pattern.
    PutU16(rec, offset + 2 * k, static_cast<uint16_t>(s));
  }
}

}  // namespace

void PutU16(std::string& bytes, std::size_t offset, uint16_t value) {
  PutLE(bytes, offset, value, 2);
}
void PutU32(std::string& bytes, std::size_t offset, uint32_t value) {
  PutLE(bytes, offset, value, 4);
}
void PutU64(std::string& bytes, std::size_t offset, uint64_t value) {
  PutLE(bytes, offset, value, 8);
}
uint16_t GetU16(std::string_view bytes, std::size_t offset) {
  return static_cast<uint16_t>(GetLE(bytes, offset, 2));
}
uint32_t GetU32(std::string_view bytes, std::size_t offset) {
  return static_cast<uint32_t>(GetLE(bytes, offset, 4));
}
uint64_t GetU64(std::string_view bytes, std::size_t offset) { return GetLE(bytes, offset, 8); }

// ---- header -------------------------------------------------------------------------------

HeaderBuilder::HeaderBuilder() : firstLine_(kMagicLine) {}

HeaderBuilder& HeaderBuilder::Key(std::string_view key, std::string_view values) {
  body_.append(key);
  // With empty values no trailing space is written, only the key and CR LF.
  if (!values.empty()) {
    body_.push_back(' ');
    body_.append(values);
  }
  body_.append("\r\n");
  return *this;
}

HeaderBuilder& HeaderBuilder::Line(std::string_view text) {
  body_.append(text);
  body_.append("\r\n");
  return *this;
}

HeaderBuilder& HeaderBuilder::Raw(std::string_view bytes) {
  body_.append(bytes);
  return *this;
}

HeaderBuilder& HeaderBuilder::FirstLine(std::string_view line) {
  firstLine_ = line;
  // Setting a first line also undoes an earlier NoMagic, and a later NoMagic drops it again.
  hasFirstLine_ = true;
  return *this;
}

HeaderBuilder& HeaderBuilder::NoMagic() {
  hasFirstLine_ = false;
  return *this;
}

HeaderBuilder& HeaderBuilder::PadWith(char fill) {
  fill_ = fill;
  return *this;
}

HeaderBuilder& HeaderBuilder::BlockSize(std::size_t size) {
  blockSize_ = size;
  return *this;
}

std::string HeaderBuilder::Text() const {
  std::string text;
  if (hasFirstLine_) {
    text = firstLine_;
    text.append("\r\n");
  }
  text.append(body_);
  return text;
}

std::wstring HeaderBuilder::WideText() const {
  std::string text = Text();
  std::wstring wide;
  wide.reserve(text.size());
  // Each byte goes through unsigned char, so 0x80..0xFF become code units 128..255 rather than
  // negative values.
  for (char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

std::string HeaderBuilder::Bytes() const {
  std::string block = Text();
  // Pads with fill_ when the text is shorter, and cuts it when longer.
  block.resize(blockSize_, fill_);
  return block;
}

// ---- fixed-size records -------------------------------------------------------------------

std::string SpikeRecord(int channels, uint64_t timestamp, uint32_t cell,
                        std::span<const int16_t> waveform) {
  Require(channels == 1 || channels == 2 || channels == 4, "spike records have 1, 2 or 4 channels");
  // 32 int16 samples per channel after a 48-byte prefix: 1, 2, 4 channels give 112, 176, 304
  // bytes.
  std::string rec(48 + 64 * static_cast<std::size_t>(channels), '\0');
  PutU64(rec, 0, timestamp);
  FillCarried(rec, 8, 12, timestamp);
  PutU32(rec, 12, cell);
  FillCarried(rec, 16, 48, timestamp);
  PutSamples(rec, 48, 32 * static_cast<std::size_t>(channels), waveform, timestamp);
  return rec;
}

std::string SERecord(uint64_t timestamp, uint32_t cell, std::span<const int16_t> waveform) {
  return SpikeRecord(1, timestamp, cell, waveform);
}
std::string STRecord(uint64_t timestamp, uint32_t cell, std::span<const int16_t> waveform) {
  return SpikeRecord(2, timestamp, cell, waveform);
}
std::string TTRecord(uint64_t timestamp, uint32_t cell, std::span<const int16_t> waveform) {
  return SpikeRecord(4, timestamp, cell, waveform);
}

std::string CRRecord(uint64_t timestamp, uint32_t samplingFrequency, uint32_t numValidSamples,
                     std::span<const int16_t> samples) {
  // 20 bytes of fields plus 512 samples of 2 bytes.
  std::string rec(1044, '\0');
  PutU64(rec, 0, timestamp);
  FillCarried(rec, 8, 12, timestamp);
  PutU32(rec, 12, samplingFrequency);
  // Stored as given, with no check against the samples written.
  PutU32(rec, 16, numValidSamples);
  PutSamples(rec, 20, 512, samples, timestamp);
  return rec;
}

std::string EventRecord(uint64_t timestamp, uint16_t ttl, std::string_view text) {
  Require(text.size() <= 128, "event text longer than 128 bytes");
  std::string rec(184, '\0');
  FillCarried(rec, 0, 6, timestamp);
  PutU64(rec, 6, timestamp);
  FillCarried(rec, 14, 16, timestamp);
  PutU16(rec, 16, ttl);
  FillCarried(rec, 18, 56, timestamp);
  // The text replaces the same number of zero bytes, so the record stays 184 bytes; 56 + 128 = 184
  // is why longer text is refused.
  rec.replace(56, text.size(), text);
  return rec;
}

std::string VideoRecord(uint64_t timestamp) {
  std::string rec(1828, '\0');
  FillCarried(rec, 0, 6, timestamp);
  PutU64(rec, 6, timestamp);
  FillCarried(rec, 14, 1828, timestamp);
  return rec;
}

std::string TimestampRecord(uint64_t timestamp) {
  std::string rec(8, '\0');
  PutU64(rec, 0, timestamp);
  return rec;
}

std::string DataProcessingErrorRecord(uint64_t startTimestamp, uint64_t endTimestamp) {
  std::string rec(149, '\0');
  // Both carried stretches use the start timestamp as their pattern seed.
  FillCarried(rec, 0, 128, startTimestamp);
  PutU64(rec, 128, startTimestamp);
  PutU64(rec, 136, endTimestamp);
  FillCarried(rec, 144, 149, startTimestamp);
  return rec;
}

// Extensions are matched exactly, dot included; .qde gets an end 1000 after its start.
std::string RecordForExtension(std::string_view extension, uint64_t timestamp) {
  if (extension == ".qse") return SERecord(timestamp);
  if (extension == ".qst") return STRecord(timestamp);
  if (extension == ".qtt") return TTRecord(timestamp);
  if (extension == ".qcs") return CRRecord(timestamp);
  if (extension == ".qev") return EventRecord(timestamp);
  if (extension == ".qvt") return VideoRecord(timestamp);
  if (extension == ".qts") return TimestampRecord(timestamp);
  if (extension == ".qde") return DataProcessingErrorRecord(timestamp, timestamp + 1000);
  throw std::runtime_error("RecordFixtures: no fixed-size record for extension " +
                           std::string(extension));
}

// ---- raw-data records ---------------------------------------------------------------------

std::string RawRecord(const RawRecordSpec& fields) {
  const std::size_t n = fields.samples.size();
  std::vector<uint32_t> words;
  words.reserve(n + 18);
  words.push_back(fields.startWord);
  words.push_back(fields.packetId);
  // Any negative packetSize, not only -1, gives N + 10: four samples give 14.
  words.push_back(fields.packetSize < 0 ? static_cast<uint32_t>(n + 10)
                                        : static_cast<uint32_t>(fields.packetSize));
  // The high half is stored before the low half.
  words.push_back(static_cast<uint32_t>(fields.timestamp >> 32));
  words.push_back(static_cast<uint32_t>(fields.timestamp));
  words.push_back(fields.status);
  words.push_back(fields.parallelInput);
  for (uint32_t w : fields.extra) words.push_back(w);
  for (int32_t s : fields.samples) words.push_back(static_cast<uint32_t>(s));
  uint32_t check = 0;
  // The XOR of all the words before it makes the full record XOR to zero, and breakCheckWord flips
  // bit 0 of it.
  for (uint32_t w : words) check ^= w;
  words.push_back(fields.breakCheckWord ? check ^ 0x1u : check);

  std::string rec(4 * words.size(), '\0');
  // Word i sits at 4i, so four samples make 22 words, or 88 bytes.
  for (std::size_t i = 0; i < words.size(); ++i) PutU32(rec, 4 * i, words[i]);
  return rec;
}

// ---- whole files --------------------------------------------------------------------------

RecordFileBuilder::RecordFileBuilder(const HeaderBuilder& header) : bytes_(header.Bytes()) {}

RecordFileBuilder RecordFileBuilder::FromBytes(std::string bytes) {
  // The default constructor builds a default header block first, which the assignment below then
  // replaces whole.
  RecordFileBuilder b;
  b.bytes_ = std::move(bytes);
  return b;
}

RecordFileBuilder& RecordFileBuilder::Add(std::string_view bytes) {
  bytes_.append(bytes);
  return *this;
}

RecordFileBuilder& RecordFileBuilder::Resize(std::size_t size) {
  // Grows with zero bytes or truncates.
  bytes_.resize(size, '\0');
  return *this;
}

std::filesystem::path RecordFileBuilder::Write(const std::filesystem::path& path) const {
  return WriteBytes(path, bytes_);
}

RecordFileStream::RecordFileStream(const std::filesystem::path& path, std::string_view headerBlock)
    : out_(path, std::ios::binary | std::ios::trunc) {
  Require(out_.is_open(), "cannot create the file");
  Append(headerBlock);
}

// The ofstream destructor closes without reporting errors, so only Close() surfaces a failed
// flush.
RecordFileStream::~RecordFileStream() = default;

void RecordFileStream::Append(std::string_view bytes) {
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Require(out_.good(), "write failed");
}

void RecordFileStream::Close() {
  out_.close();
  // close() flushes buffered bytes, and a failed flush sets failbit, which is checked here.
  Require(!out_.fail(), "closing the file failed");
}

std::filesystem::path WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  Require(out.is_open(), "cannot create the file");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close() so that failures in the final flush also throw.
  Require(!out.fail(), "write failed");
  return path;
}

}  // namespace KorTest
