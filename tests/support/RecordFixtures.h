#pragma once
// Fixture builders for the record-file family: text header blocks, records of every
// fixed-size type, raw-data records, and whole files written into a TempDir. Every byte is
// placed here by hand (little-endian shifts at the documented offsets), never through the
// library's record structs or writers, so reader tests check the library against an
// independent picture of the format.
//
// Quick use:
//
//   KorTest::TempDir dir;
//   auto path = KorTest::RecordFileBuilder(
//                   KorTest::HeaderBuilder().Key("-SamplingFrequency", "32000"))
//                   .Add(KorTest::SERecord(1000, /*cell=*/3))
//                   .Add(KorTest::SERecord(2000, 4))
//                   .Write(dir.file("a.qse"));
//
//   // A raw-data file with N = 4 channels:
//   KorTest::RecordFileBuilder raw(KorTest::HeaderBuilder().Key("-NumADChannels", "4"));
//   raw.Add(KorTest::RawRecord({.timestamp = 1000, .samples = {1, -2, 3, -4}}));
//
//   // A 1 GiB file without holding it in memory:
//   KorTest::RecordFileStream big(dir.file("big.qse"), KorTest::HeaderBuilder().Bytes());
//   for (...) big.Append(KorTest::SERecord(ts));
//   big.Close();
//
// Records are returned as std::string byte buffers of exactly the record's size; tests may
// change bytes in them (to damage a record) before adding them to a file. Bytes the format
// leaves uninterpreted ("carried") are filled with a non-zero pattern that depends on the
// offset and on the record's timestamp, so a test can compare a returned record with the
// built bytes as a whole. Everything throws std::runtime_error on misuse or I/O failure.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KorTest {

/// Size of the text header block.
inline constexpr std::size_t kHeaderBlockSize = 16384;
/// The magic line the header block starts with (the magic proper is its first 18 bytes).
inline constexpr std::string_view kMagicLine = "######## Korvantis Data File Header";

// ---- little-endian access to byte buffers ------------------------------------------------

/// Stores `value` little-endian at `offset` (the buffer must be long enough).
void PutU16(std::string& bytes, std::size_t offset, uint16_t value);
void PutU32(std::string& bytes, std::size_t offset, uint32_t value);
void PutU64(std::string& bytes, std::size_t offset, uint64_t value);
uint16_t GetU16(std::string_view bytes, std::size_t offset);
uint32_t GetU32(std::string_view bytes, std::size_t offset);
uint64_t GetU64(std::string_view bytes, std::size_t offset);

// ---- the text header block ----------------------------------------------------------------

/// Builds a header block: the magic line, then the lines added, each ending in CR LF, then
/// padding to the block size (16384 bytes of zeros unless changed).
class HeaderBuilder {
 public:
  HeaderBuilder();

  /// Appends "key values" + CR LF, e.g. Key("-RecordSize", "112") or
  /// Key("-OriginalFileName", "\"a b.qse\""). An empty `values` writes the key alone.
  HeaderBuilder& Key(std::string_view key, std::string_view values);
  /// Appends a whole line + CR LF (comment lines, odd spacing, 16K-character lines ...).
  HeaderBuilder& Line(std::string_view text);
  /// Appends bytes as they are (no line end).
  HeaderBuilder& Raw(std::string_view bytes);

  /// Replaces the first line ("######## korvantis ..." for a wrong-case magic, or a text
  /// shorter than 18 bytes ...). Lines added keep their place after it.
  HeaderBuilder& FirstLine(std::string_view line);
  /// No magic line at all: the block starts with the first added line.
  HeaderBuilder& NoMagic();
  /// Pads with `fill` instead of zeros; NoZeroByte() pads with spaces, so the block holds no
  /// zero byte at all (its text must then be cut by the reader).
  HeaderBuilder& PadWith(char fill);
  HeaderBuilder& NoZeroByte() { return PadWith(' '); }
  /// Block length other than 16384: a shorter block makes a short file when no record
  /// follows (the text is cut to the length). Text longer than the block is cut as well.
  HeaderBuilder& BlockSize(std::size_t size);

  /// The text: the first line and the added lines, without padding.
  std::string Text() const;
  /// The same widened byte by byte, as the library holds header text in memory.
  std::wstring WideText() const;
  /// The block: Text() padded (or cut) to the block size.
  std::string Bytes() const;

 private:
  std::string firstLine_;
  bool hasFirstLine_ = true;
  std::string body_;
  char fill_ = '\0';
  std::size_t blockSize_ = kHeaderBlockSize;
};

// ---- fixed-size records -------------------------------------------------------------------
// Offsets as the file format fixes them; sizes: SE 112, ST 176, TT 304, CR 1044, Event 184,
// Video 1828, Timestamp 8, data-processing error 149.

/// Spike record with `channels` = 1, 2 or 4: timestamp at 0, carried word at 8, cell at 12,
/// carried bytes 16..47, then 32 int16 samples per channel from 48. An empty `waveform`
/// fills the samples with a pattern; otherwise its values are stored from the first sample
/// on and the rest are 0 (at most 32 * channels values).
std::string SpikeRecord(int channels, uint64_t timestamp, uint32_t cell = 0,
                        std::span<const int16_t> waveform = {});
std::string SERecord(uint64_t timestamp, uint32_t cell = 0, std::span<const int16_t> waveform = {});
std::string STRecord(uint64_t timestamp, uint32_t cell = 0, std::span<const int16_t> waveform = {});
std::string TTRecord(uint64_t timestamp, uint32_t cell = 0, std::span<const int16_t> waveform = {});

/// CSC record: timestamp at 0, carried word at 8, sampling frequency at 12, valid-sample
/// count at 16 (stored as given, also 0 or above 512), 512 int16 samples from 20. An empty
/// `samples` fills all 512 with a pattern; otherwise the values given come first (at most
/// 512) and the rest are 0.
std::string CRRecord(uint64_t timestamp, uint32_t samplingFrequency = 32000,
                     uint32_t numValidSamples = 512, std::span<const int16_t> samples = {});

/// Event record: carried 0..5, timestamp at 6 (unaligned), carried 14..15, TTL at 16,
/// carried 18..55, text at 56..183. The text is copied (at most 128 bytes) and the rest of
/// the field is zero, so a text of 128 bytes leaves no terminator (for bad-input tests).
std::string EventRecord(uint64_t timestamp, uint16_t ttl = 0, std::string_view text = "");

/// Video record: carried 0..5, timestamp at 6, carried 14..1827.
std::string VideoRecord(uint64_t timestamp);

/// Timestamp-file record: the 8-byte timestamp alone.
std::string TimestampRecord(uint64_t timestamp);

/// Data-processing-error record: carried 0..127, start timestamp at 128, end at 136,
/// carried 144..148.
std::string DataProcessingErrorRecord(uint64_t startTimestamp, uint64_t endTimestamp);

/// The record of a type by its file extension (".qse", ".qst", ".qtt", ".qcs", ".qev",
/// ".qvt", ".qts", ".qde"), with default fields and the given timestamp.
std::string RecordForExtension(std::string_view extension, uint64_t timestamp);

// ---- raw-data (.qrd) records --------------------------------------------------------------

/// The fields of one on-disk raw-data record of N = samples.size() channels: N + 18
/// little-endian 32-bit words (72 + 4N bytes): start word, packet id, packet size,
/// timestamp high and low halves, status, parallel input, ten extra words, N samples, and
/// the check word (the XOR of all the words before it, so all N + 18 words XOR to 0).
/// Defaults make a valid record; change startWord, packetId or packetSize to damage the
/// framing while the check word still fits, or set breakCheckWord to store a wrong one.
struct RawRecordSpec {
  uint64_t timestamp = 0;
  std::vector<int32_t> samples;
  uint32_t status = 0;
  uint32_t parallelInput = 0;
  std::array<uint32_t, 10> extra{};
  uint32_t startWord = 0x800;
  uint32_t packetId = 1;
  int64_t packetSize = -1;  ///< -1: N + 10
  bool breakCheckWord = false;
};
std::string RawRecord(const RawRecordSpec& fields);
/// Size of a raw record of `channels` channels: 72 + 4N.
inline constexpr std::size_t RawRecordSize(std::size_t channels) { return 72 + 4 * channels; }

// ---- whole files --------------------------------------------------------------------------

/// A small file held in memory: the header block, then records and any other bytes.
class RecordFileBuilder {
 public:
  /// Starts with the block of `header` (a default HeaderBuilder gives the plain magic block).
  explicit RecordFileBuilder(const HeaderBuilder& header = HeaderBuilder());
  /// Starts with exactly these bytes (a header-less or hand-made file).
  static RecordFileBuilder FromBytes(std::string bytes);

  /// Appends one record (or any bytes: half a record makes a partial trailing record).
  RecordFileBuilder& Add(std::string_view bytes);
  /// Cuts or zero-extends the whole file to `size` bytes.
  RecordFileBuilder& Resize(std::size_t size);

  const std::string& Bytes() const { return bytes_; }
  /// Writes the file (replacing any file of that name) and returns its path.
  std::filesystem::path Write(const std::filesystem::path& path) const;

 private:
  std::string bytes_;
};

/// A file written as it is built, for files too big to hold in memory.
class RecordFileStream {
 public:
  RecordFileStream(const std::filesystem::path& path, std::string_view headerBlock);
  ~RecordFileStream();
  RecordFileStream(const RecordFileStream&) = delete;
  RecordFileStream& operator=(const RecordFileStream&) = delete;

  void Append(std::string_view bytes);
  /// Flushes and closes; throws when any write failed.
  void Close();

 private:
  std::ofstream out_;
};

/// Writes `bytes` as the whole file at `path` and returns the path.
std::filesystem::path WriteBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace KorTest
