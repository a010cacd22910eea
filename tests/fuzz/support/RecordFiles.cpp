/*
 * Builds record files from compact fuzz inputs and models timestamp searches over their records.
 * ReadRecipe decodes a six-byte front (kind selector, flag bits, header length, generated count),
 * then the header text and the body; WriteRecipe writes the same layout back. BuildFile lays out a
 * 16384-byte header block, then records, either the body as it stands or copies of the body used
 * as a template, with stepped times and patched CSC and error fields. ModelOf reads each record's
 * keys and ranges from its bytes, and After, Before and With scan those keys linearly.
 */
#include "fuzz/support/RecordFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/RecordFixtures.h"

namespace KorFuzz {

using namespace KorDataTypes;

namespace {

// The fields are type, extension, record size and timestamp offset. The order matters because
// KindOf picks an entry by selector modulo 9 and WriteRecipe stores the index.
constexpr RecordKind kKinds[] = {
    {SingleElectrode, ".qse", 112, 0},
    {Stereotrode, ".qst", 176, 0},
    {Tetrode, ".qtt", 304, 0},
    {CSC, ".qcs", 1044, 0},
    {Event, ".qev", 184, 6},
    {Video, ".qvt", 1828, 6},
    {Timestamp, ".qts", 8, 0},
    {DataProcessingErrors, ".qde", 149, 128},
    {Raw, ".qrd", 80, 0},
};

constexpr std::string_view kMagicLine = "######## Korvantis Data File Header\r\n";
constexpr std::size_t kBlock = 16384;

// Saturating add: Add(UINT64_MAX - 1, 5) gives UINT64_MAX, so generated times and model ranges
// never wrap.
uint64_t Add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Stores value little-endian in width bytes. The bytes from offset to offset + width must already
// exist in the string.
void Put(std::string& bytes, std::size_t offset, uint64_t value, int width) {
  for (int i = 0; i < width; ++i)
    bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

uint64_t Get(const uint8_t* p, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

// Microseconds from a CSC record's timestamp to its last valid sample, rounded half away
// from zero (range end of the bounds) or truncated (end of the with-range); n is clamped to
// 1..512 and a frequency of 0 gives 0.
uint64_t CscOffset(uint32_t f, uint32_t n, bool rounded) {
  // Worked example: with f = 32000 and n = 512, us = 511 / 32000 * 1e6 = 15968.75. That gives
  // 15969 rounded and 15968 truncated.
  if (f == 0) return 0;
  const uint32_t clamped = n < 1 ? 1 : (n > 512 ? 512 : n);
  const double us = (clamped - 1) * (1.0 / f) * 1000000;
  const double v = rounded ? std::floor(us + 0.5) : us;
  return v > 0 ? static_cast<uint64_t>(v) : 0;
}

}  // namespace

const RecordKind& KindOf(uint8_t selector) { return kKinds[selector % std::size(kKinds)]; }

bool IsSpike(KorDataType type) {
  return type == SingleElectrode || type == Stereotrode || type == Tetrode;
}

uint64_t StampOf(const uint8_t* record, int timestampOffset) {
  return Get(record + timestampOffset, 8);
}

FileRecipe ReadRecipe(std::string_view input) {
  FileRecipe r;
  auto byte = [&](std::size_t i) {
    return i < input.size() ? static_cast<uint8_t>(input[i]) : uint8_t{0};
  };
  r.kind = &KindOf(byte(0));
  const uint8_t flags = byte(1);
  r.noZeroByte = flags & 1;
  r.partialRecord = flags & 2;
  r.unordered = flags & 4;
  r.oddEnds = flags & 8;
  r.noMagic = flags & 16;
  r.shortFile = flags & 32;
  const std::size_t headerLength = byte(2) | (byte(3) << 8);
  // Up to 4000 records, fewer of the large types (a little more than one sector of them),
  // so that an input costs a megabyte or so of file at most.
  r.generated = std::min((byte(4) | (byte(5) << 8)) % 4001, std::max(1100, 1200000 / r.kind->size));
  // On inputs shorter than six bytes, from clamps to the input's end, so the header text and body
  // come out empty. The header text is also cut at the end of the input.
  const std::size_t from = std::min<std::size_t>(6, input.size());
  r.headerText = std::string(input.substr(from, std::min(headerLength, input.size() - from)));
  r.body = std::string(input.substr(std::min(input.size(), from + headerLength)));
  return r;
}

std::string WriteRecipe(const FileRecipe& r) {
  std::string out(6, '\0');
  std::size_t kind = 0;
  while (kind + 1 < std::size(kKinds) && &kKinds[kind] != r.kind) ++kind;
  out[0] = static_cast<char>(kind);
  out[1] =
      static_cast<char>((r.noZeroByte ? 1 : 0) | (r.partialRecord ? 2 : 0) | (r.unordered ? 4 : 0) |
                        (r.oddEnds ? 8 : 0) | (r.noMagic ? 16 : 0) | (r.shortFile ? 32 : 0));
  // Only the size of headers under 65536 bytes reads back the same, since it is stored in two
  // bytes.
  Put(out, 2, r.headerText.size(), 2);
  Put(out, 4, static_cast<uint64_t>(r.generated), 2);
  return out + r.headerText + r.body;
}

BuiltFile BuildFile(const FileRecipe& r) {
  BuiltFile file;
  const RecordKind& kind = *r.kind;
  // An empty body becomes a one-byte template, so the modulo in byte never divides by zero.
  const std::string tmpl = r.body.empty() ? std::string(1, '\x01') : r.body;
  auto byte = [&](uint64_t i) { return static_cast<uint8_t>(tmpl[i % tmpl.size()]); };
  const bool raw = kind.type == Raw;

  std::string header = r.noMagic ? std::string() : std::string(kMagicLine);
  if (raw && r.generated > 0) {
    // Raw files get 1 to 8 channels from the template's first byte, announced in a header line.
    file.rawChannels = 1 + byte(0) % 8;
    header += "-NumADChannels " + std::to_string(file.rawChannels) + "\r\n";
  }
  header += r.headerText;
  // The header becomes exactly one 16384-byte block: padded, or cut when the magic line and text
  // run longer.
  header.resize(kBlock, r.noZeroByte ? ' ' : '\0');
  // Worked example: a 600-byte header text gives 16383 - 88 = 16295 bytes.
  if (r.shortFile) header.resize(kBlock - 1 - r.headerText.size() % 512);
  file.bytes = header;

  if (r.generated == 0) {
    file.bytes += r.body;
  } else {
    // Times: a base, then steps taken from the template (steps of 0 make runs of equal
    // times; unordered recipes step back where a byte has its top bit set).
    std::vector<uint64_t> times(static_cast<std::size_t>(r.generated));
    // The base time is the template's first four bytes, little-endian, or 1000 when the template
    // is shorter than that.
    uint64_t t = tmpl.size() >= 4 ? Get(reinterpret_cast<const uint8_t*>(tmpl.data()), 4) : 1000;
    for (int k = 0; k < r.generated; ++k) {
      if (k > 0) {
        const uint8_t step = byte(7 * static_cast<uint64_t>(k) + 3);
        if (r.unordered && (step & 0x80)) {
          // A backward step removes the low seven bits of the step byte and stops at 0. For
          // example, t = 5 with step 0x85 gives 0.
          t -= std::min<uint64_t>(t, step & 0x7f);
        } else {
          t = Add(t, step);
        }
      }
      times[static_cast<std::size_t>(k)] = t;
    }
    // The template repeated far enough that any record's bytes are one slice of it.
    std::string repeated;
    // repeated is at least size + template length long, so a slice of size bytes starting at any
    // offset below the template length fits.
    if (!raw) {
      while (repeated.size() < static_cast<std::size_t>(kind.size) + tmpl.size()) repeated += tmpl;
    }
    file.bytes.reserve(file.bytes.size() +
                       static_cast<std::size_t>(r.generated) * static_cast<std::size_t>(kind.size));
    // Only the raw branch uses this index, and only when oddEnds is set.
    const int damagedIndex =
        r.oddEnds ? static_cast<int>((byte(1) * 31u) % static_cast<unsigned>(r.generated)) : -1;
    for (int k = 0; k < r.generated; ++k) {
      const uint64_t ts = times[static_cast<std::size_t>(k)];
      if (raw) {
        KorTest::RawRecordSpec entry;
        entry.timestamp = ts;
        for (int c = 0; c < file.rawChannels; ++c) {
          // Sample values lie between -99999 and 155001.
          entry.samples.push_back(static_cast<int32_t>(
              byte(static_cast<uint64_t>(k) * 3 + static_cast<uint64_t>(c)) * 1000 - 99999));
        }
        entry.status = byte(static_cast<uint64_t>(k) + 5);
        entry.breakCheckWord = k == damagedIndex;
        if (entry.breakCheckWord) file.damaged.push_back(k);
        file.bytes += KorTest::RawRecord(entry);
        continue;
      }
      // Built in place at the end of the file: no record of its own to allocate.
      const std::size_t at = file.bytes.size();
      // Record k starts at k * size modulo the template length, so consecutive records continue
      // the template's byte sequence.
      file.bytes.append(repeated,
                        (static_cast<uint64_t>(k) * static_cast<uint64_t>(kind.size)) % tmpl.size(),
                        static_cast<std::size_t>(kind.size));
      Put(file.bytes, at + static_cast<std::size_t>(kind.timestampOffset), ts, 8);
      if (kind.type == CSC) {
        const uint8_t f = byte(static_cast<uint64_t>(k) * 11 + 1);
        const uint8_t n = byte(static_cast<uint64_t>(k) * 13 + 2);
        const uint32_t frequencies[] = {0, 1, 100, 2000, 44100, 32000u + f};
        const uint32_t counts[] = {0, 1, 511, 600, n};
        // The frequency goes at offset 12 and the count at 16. Template bytes below 220 give 32000
        // and 512; other bytes pick edge values. For example, f = 222 gives frequencies[0], which
        // is 0.
        Put(file.bytes, at + 12, f < 220 ? 32000 : frequencies[f % 6], 4);
        Put(file.bytes, at + 16, n < 220 ? 512 : counts[n % 5], 4);
      } else if (kind.type == DataProcessingErrors) {
        const uint8_t length = byte(static_cast<uint64_t>(k) * 5);
        // The end goes at offset 136. With oddEnds and an odd length it lies length before the
        // start, stopping at 0; otherwise it is 53 * length after the start.
        const uint64_t end = (r.oddEnds && (length & 1)) ? ts - std::min<uint64_t>(ts, length)
                                                         : Add(ts, 53u * length);
        Put(file.bytes, at + 136, end, 8);
      }
    }
  }
  // The trailing fragment holds size / 2 + 1 template bytes, or fewer when the template is
  // shorter.
  if (r.partialRecord) file.bytes += tmpl.substr(0, static_cast<std::size_t>(kind.size) / 2 + 1);
  return file;
}

SearchModel ModelOf(KorDataType type, const uint8_t* records, int count, int stride, int64_t span,
                    uint64_t lead, uint64_t trail) {
  SearchModel m;
  // A negative span counts as 0.
  const uint64_t spanU = span > 0 ? static_cast<uint64_t>(span) : 0;
  int offset = 0;
  // A type missing from the table keeps offset 0.
  for (const RecordKind& k : kKinds) {
    if (k.type == type) offset = k.timestampOffset;
  }
  uint64_t previous = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* rec = records + static_cast<std::size_t>(i) * static_cast<std::size_t>(stride);
    const uint64_t ts = StampOf(rec, offset);
    if (i > 0 && ts < previous) m.ordered = false;
    previous = ts;
    uint64_t after = ts, before = ts, end = 0, last = 0;
    // Worked example: ts = 1000, lead = 200, trail = 600 and span = 1000 give after = 800, before
    // = 1600, end = 1800 and last = 1600.
    if (IsSpike(type)) {
      after = ts > lead ? ts - lead : 0;
      before = Add(ts, trail);
      end = Add(after, spanU);
      last = before;
    } else if (type == CSC) {
      const uint32_t f = static_cast<uint32_t>(Get(rec + 12, 4));
      const uint32_t n = static_cast<uint32_t>(Get(rec + 16, 4));
      // The range end uses the truncated offset, and the last sample uses the rounded one.
      end = Add(ts, CscOffset(f, n, false));
      last = Add(ts, CscOffset(f, n, true));
    } else if (type == DataProcessingErrors) {
      end = Get(rec + 136, 8);
      last = end;
    } else {
      end = Add(ts, spanU);
      last = end;
    }
    // For every type a record's range starts at its after key.
    m.afterKey.push_back(after);
    m.beforeKey.push_back(before);
    m.start.push_back(after);
    m.end.push_back(end);
    m.lastSample.push_back(last);
  }
  return m;
}

SearchModel RawModelOf(const std::vector<uint64_t>& times) {
  SearchModel m;
  m.raw = true;
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (i > 0 && times[i] < times[i - 1]) m.ordered = false;
  }
  // For raw data every key, start and end is the record's time.
  m.afterKey = m.beforeKey = m.start = m.end = m.lastSample = times;
  return m;
}

int SearchModel::After(uint64_t t) const {
  // Outside raw data, a t past the last record's lastSample fails at once, before the scan.
  if (Count() == 0 || (!raw && t > lastSample.back())) return -1;
  for (int i = 0; i < Count(); ++i) {
    if (AfterQualifies(i, t)) return i;
  }
  return -1;
}

int SearchModel::Before(uint64_t t) const {
  // Outside raw data, a t below the first record's after key fails at once. The scan runs from the
  // last record back.
  if (Count() == 0 || (!raw && t < afterKey.front())) return -1;
  for (int i = Count() - 1; i >= 0; --i) {
    if (BeforeQualifies(i, t)) return i;
  }
  return -1;
}

int SearchModel::With(uint64_t t) const {
  // Both file bounds are checked first, then the first record whose range holds t wins.
  if (Count() == 0 || (!raw && (t < afterKey.front() || t > lastSample.back()))) return -1;
  for (int i = 0; i < Count(); ++i) {
    if (WithQualifies(i, t)) return i;
  }
  return -1;
}

}  // namespace KorFuzz
