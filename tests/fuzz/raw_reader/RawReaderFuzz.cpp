// The raw-data reader's cache (RawSectorCache) over a raw-data file in memory, with a budget
// of one to four entries, driven by a list of operations from the input: records by index,
// timestamp searches (checked against the brute-force model), sector loads and range probes,
// evictions and shrinking. Every record it hands out must be the file's, a damaged sector
// must fail every access, and the searches may not depend on what the cache happens to hold.
//
// Input: a budget byte, an operation count, that many operations of 9 bytes (a kind and a
// 64-bit argument), then a file recipe (fuzz/support/RecordFiles.h) made into raw data.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/RecordFiles.h"
#include "readers/RawSectorCache.h"
#include "records/RawRecord.h"
#include "text/KorText.h"

namespace {

using namespace KorFuzz;
using KorDataTypes::QRDRec;
using Korvantis::RawSectorCache;

// Reads a 4-byte word at any byte offset; memcpy is used so the offset does not need to be
// aligned. The caller must keep offset + 4 inside bytes.
uint32_t Word(const std::string& bytes, std::size_t offset) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  // The budget is one to four cache entries, and the operation count is 0 to 47.
  const int budget = in.U8() % 4 + 1;
  const int opCount = in.U8() % 48;
  std::vector<std::pair<uint8_t, uint64_t>> ops;
  for (int i = 0; i < opCount; ++i) {
    const uint8_t kind = in.U8();
    ops.emplace_back(kind, in.U64());
  }
  std::string rest(in.Rest());
  // Even an empty remainder gets a first byte. That byte is then forced to 8 so the recipe always
  // builds raw data, whatever kind the input asked for.
  if (rest.empty()) rest.push_back('\0');
  rest[0] = 8;  // raw data (KindOf)
  FileRecipe recipe = ReadRecipe(rest);
  // A recipe that asks for no records gets 1 to 2500 of them from the body size. For example, a
  // 2600-byte body gives 1 + 2600 % 2500 = 101 records.
  if (recipe.generated == 0) recipe.generated = 1 + static_cast<int>(recipe.body.size() % 2500);
  recipe.shortFile = false;  // the records start at 16384, as the layout says
  const BuiltFile file = BuildFile(recipe);
  const int n = file.rawChannels;
  const uint64_t recordBytes = Korvantis::RawRecordBytes(n);
  const int count = recipe.generated;
  // Sectors hold 1000 records each, rounded up: 1000 records give 1 sector, 1001 give 2 and 2500
  // give 3.
  const int sectors = (count + 999) / 1000;

  std::vector<uint64_t> times;
  std::vector<bool> badSector(static_cast<std::size_t>(sectors), false);
  for (int i = 0; i < count; ++i) {
    // Record i starts at 16384 + i × recordBytes. Its bytes 12 to 15 hold the high 32 bits of the
    // timestamp and bytes 16 to 19 the low 32 bits.
    const std::size_t at = 16384 + static_cast<std::size_t>(i) * recordBytes;
    times.push_back((static_cast<uint64_t>(Word(file.bytes, at + 12)) << 32) |
                    Word(file.bytes, at + 16));
  }
  // A damaged record marks its whole sector as bad, for example record 1500 marks sector 1.
  for (int d : file.damaged) badSector[static_cast<std::size_t>(d / 1000)] = true;
  const SearchModel model = RawModelOf(times);
  // Search answers are compared exactly with the model only when the times are ordered and no
  // sector is bad. Otherwise a returned index only has to qualify.
  bool exact = model.ordered;
  for (bool bad : badSector) exact = exact && !bad;

  RawSectorCache cache;
  RawSectorCache::Layout layout;
  layout.channelCount = n;
  layout.recordCount = count;
  layout.dataOffset = 16384;
  // One entry holds a sector of up to 1000 records, fewer in a smaller file, each as a QRDRec plus
  // 4 bytes per channel. maxBytes is that size times the budget, truncated to 32 bits.
  const uint64_t entryBytes = static_cast<uint64_t>(std::min(count, 1000)) *
                              (sizeof(QRDRec) + 4 * static_cast<uint64_t>(n));
  layout.maxBytes = static_cast<uint32_t>(entryBytes * static_cast<uint64_t>(budget));
  const std::string& image = file.bytes;
  // Serves reads from the in-memory file. It returns 0 at or past the end and a short count near
  // the end, never copying beyond the image; the error argument is left untouched.
  auto read = [&image](uint64_t offset, void* buffer, std::size_t want, int&) -> int64_t {
    if (offset >= image.size()) return 0;
    const std::size_t got =
        std::min<std::size_t>(want, image.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, image.data() + offset, got);
    return static_cast<int64_t>(got);
  };
  KOR_CHECK(cache.Create(layout, read, L"/mem.qrd") == 0, "create");
  KOR_CHECK(cache.SectorCount() == sectors, "sectors");
  // The entry count is the budget capped at the sector count, so a budget of 4 with 2 sectors
  // gives 2 entries.
  KOR_CHECK(cache.EntryCount() == std::min(budget, sectors), "entries");

  for (const auto& [kind, arg] : ops) {
    const std::string where = "op " + std::to_string(kind % 6) + " arg " + std::to_string(arg);
    switch (kind % 6) {
      case 0: {
        // The index runs from -1 to count (arg % (count + 2) - 1), so both out-of-range neighbours
        // are probed. Success is expected exactly for in-range indices in sectors that are not
        // bad.
        const int index = static_cast<int>(arg % static_cast<uint64_t>(count + 2)) - 1;
        const QRDRec* rec = nullptr;
        int numRecords = 0;
        const int rc = cache.GetRecord(index, rec, numRecords, L"Fuzz");
        const bool readable =
            index >= 0 && index < count && !badSector[static_cast<std::size_t>(index / 1000)];
        KOR_CHECK((rc == 0) == readable, where);
        if (rc == 0) {
          const std::size_t at = 16384 + static_cast<std::size_t>(index) * recordBytes;
          KOR_CHECK(rec->TimeStamp == times[static_cast<std::size_t>(index)], where);
          // The cache builds each record with PacketId 1 and a PacketSize of the channel count
          // plus 10; the other fields are compared against the file's words.
          KOR_CHECK(rec->PacketId == 1 && rec->PacketSize == static_cast<uint32_t>(n + 10), where);
          KOR_CHECK(rec->Status == Word(image, at + 20), where);
          for (int c = 0; c < n; ++c) {
            // Samples start at byte 68 of the on-disk record, one 32-bit word per channel.
            KOR_CHECK(rec->Samples[c] == static_cast<int32_t>(Word(
                                             image, at + 68 + 4 * static_cast<std::size_t>(c))),
                      where);
          }
          // numRecords counts from the index to the end of its sector. For example, index 1500
          // with 2500 records gives min(2500, 2000) - 1500 = 500.
          KOR_CHECK(numRecords == std::min(count, (index / 1000 + 1) * 1000) - index, where);
        }
        break;
      }
      case 1: {
        const int r = static_cast<int>(arg % static_cast<uint64_t>(count));
        // t is a record's own time moved by -1, 0 or +1, taken from arg bits 32 and up; the flag,
        // also -1, 0 or +1, comes from bits 40 and up. Unsigned arithmetic wraps, so a time of 0
        // minus 1 becomes UINT64_MAX.
        const uint64_t t = times[static_cast<std::size_t>(r)] + ((arg >> 32) % 3) - 1;
        const int flag = static_cast<int>((arg >> 40) % 3) - 1;
        int index = -1;
        const int rc = cache.FindRecordIndex(t, flag, index);
        const int expected = flag == 1    ? model.After(t)
                             : flag == -1 ? model.Before(t)
                                          : model.With(t);
        if (exact) {
          KOR_CHECK((rc == 0) == (expected >= 0) && (rc != 0 || index == expected),
                    where + " gave " + std::to_string(rc) + "/" + std::to_string(index) +
                        " model " + std::to_string(expected));
        } else if (rc == 0) {
          // Without exact answers, a successful search must still name a record that satisfies its
          // condition for t; a failure is allowed.
          const bool ok = flag == 1    ? model.AfterQualifies(index, t)
                          : flag == -1 ? model.BeforeQualifies(index, t)
                                       : times[static_cast<std::size_t>(index)] == t;
          KOR_CHECK(index >= 0 && index < count && ok, where + " gave " + std::to_string(index));
        }
        break;
      }
      case 2: {
        const int entries = cache.EntryCount();
        const uint32_t maxBytes = cache.MaxBytes();
        int freed = -1;
        KOR_CHECK(cache.ReduceMemory(freed) == 0, where);
        // ReduceMemory drops one entry unless only one is left. The freed bytes must equal the
        // dropped entries times the entry size, and the byte budget shrinks by the same amount.
        KOR_CHECK(cache.EntryCount() == std::max(1, entries - 1) || entries <= 1, where);
        KOR_CHECK(static_cast<uint64_t>(freed) ==
                      static_cast<uint64_t>(entries - cache.EntryCount()) * cache.EntryBytes(),
                  where);
        KOR_CHECK(cache.MaxBytes() == maxBytes - static_cast<uint32_t>(freed), where);
        break;
      }
      case 3: {
        int freed = -1, sector = -1;
        const int loaded = cache.LoadedSectorCount();
        // ClearOldestSector succeeds only when some sector is loaded, and the sector it reports
        // must then be unloaded.
        const int rc = cache.ClearOldestSector(freed, sector);
        KOR_CHECK((rc == 0) == (loaded > 0), where);
        if (rc == 0)
          KOR_CHECK(!cache.IsLoaded(sector) && cache.LoadedSectorCount() == loaded - 1, where);
        break;
      }
      case 4: {
        // The sector runs from 0 to sectors, so one index past the end is probed. Success, and
        // being loaded afterwards, are both expected exactly for in-range sectors that are not
        // bad.
        const int sector = static_cast<int>(arg % static_cast<uint64_t>(sectors + 1));
        const int rc = cache.ReadInSector(sector);
        KOR_CHECK((rc == 0) == (sector < sectors && !badSector[static_cast<std::size_t>(sector)]),
                  where);
        KOR_CHECK((rc == 0) == (sector < sectors && cache.IsLoaded(sector)), where + " loaded");
        break;
      }
      case 5: {
        const int sector = static_cast<int>(arg % static_cast<uint64_t>(sectors));
        uint64_t first = 0, last = 0;
        KOR_CHECK(cache.GetSectorTSRange(first, last, sector) == 0,
                  where + ": " +
                      Korvantis::Text::WideToUtf8(cache.LastError()));  // start words are intact
        // The range is the times of the sector's first and last records. The last sector may be
        // short: with 2500 records, sector 2 ends at record 2499.
        const int lastRecord = std::min(count, (sector + 1) * 1000) - 1;
        KOR_CHECK(first == times[static_cast<std::size_t>(sector) * 1000] &&
                      last == times[static_cast<std::size_t>(lastRecord)],
                  where);
        break;
      }
    }
    // After every operation the cache keeps at least one entry and never holds more loaded sectors
    // than entries.
    KOR_CHECK(cache.LoadedSectorCount() <= cache.EntryCount() && cache.EntryCount() >= 1,
              where + " entries");
  }
  return 0;
}
