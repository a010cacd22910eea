// Timestamp searches of FileReader: one table of (file, search, time) -> index or failure over
// small fixtures, the sector-boundary cases included, and a comparison of the bisecting
// searches with a plain scan on larger files with repeated and unordered times.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>

#include "FileReaderFixtures.h"
#include "support/TempDir.h"
#include "text/KorText.h"

using namespace FileReaderFixtures;
using Korvantis::FileReader;

namespace {

enum class Search { After, Before, With, DataAfter, DataBefore, DataWith };

const char* SearchName(Search s) {
  switch (s) {
    case Search::After: return "After";
    case Search::Before: return "Before";
    case Search::With: return "With";
    case Search::DataAfter: return "GetDataFromTimestamp(1)";
    case Search::DataBefore: return "GetDataFromTimestamp(-1)";
    case Search::DataWith: return "GetDataFromTimestamp(0)";
  }
  return "?";
}

int RunSearch(FileReader& reader, Search s, uint64_t t, int& index) {
  int bytes = -1;
  index = -7;
  void* data = nullptr;
  int numRecords = 0;
  switch (s) {
    case Search::After: return reader.GetRecIndexAfterTS(t, index, bytes);
    case Search::Before: return reader.GetRecIndexBeforeTS(t, index, bytes);
    case Search::With: return reader.GetRecIndexWithTS(t, index, bytes);
    case Search::DataAfter:
      return reader.GetDataFromTimestamp(t, 1, data, index, numRecords, bytes);
    case Search::DataBefore:
      return reader.GetDataFromTimestamp(t, -1, data, index, numRecords, bytes);
    case Search::DataWith: return reader.GetDataFromTimestamp(t, 0, data, index, numRecords, bytes);
  }
  return -99;
}

// The fixtures of the table.
//  spike3:  3 ".qse" records at 1000, 2000, 3000 us, A = 8, 32 kHz: lead 218, trail 718.
//  spike1001: 1001 ".qse" records at 1000 + 1000 k: sector 1 holds record 1000 only.
//  csc1001: 1001 ".qcs" records at 16000 k, 32 kHz, 512 samples: each ends 15969 us (rounded)
//           after its timestamp, 15968 us (truncated) for the with-search.
//  dpe1001: 1001 ".qde" records starting at 10000 k and ending 5000 us later.
//  video1001: 1001 ".qvt" records at 40000 k, 25 Hz: each spans 39999 us.
//  spike500: 1001 ".qse" records at 1000 + 500 k: ranges of 968 us overlap their neighbours';
//           record 999 at 500500 holds [500282, 501250], past sector 0's lastTS 501218.
//  dpebackward: dpe1001 with record 999's end stamp 6000 us before its start.
//  cscmixed: csc1001 with record 928 (at 14848000) sampled at 100 Hz: its range reaches
//           19958000, into sector 1, beyond every other record of sector 0.
struct Fixtures {
  KorTest::TempDir dir;
  std::map<std::string, std::wstring> paths;
  Fixtures() {
    Add("spike3.qse", kSpikeHeader, SpikeRecords({1000, 2000, 3000}));
    Add("spike1001.qse", kSpikeHeader, SpikeRecords(Arithmetic(1001, 1000, 1000)));
    Add("csc1001.qcs", "-SamplingFrequency 32000\r\n", CscRecords(Arithmetic(1001, 0, 16000)));
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    for (uint64_t k = 0; k < 1001; ++k) spans.emplace_back(10000 * k, 10000 * k + 5000);
    Add("dpe1001.qde", "", DpeRecords(spans));
    spans[999].second = spans[999].first - 6000;
    Add("dpebackward.qde", "", DpeRecords(spans));
    std::string video;
    for (uint64_t k = 0; k < 1001; ++k) video += KorTest::VideoRecord(40000 * k);
    Add("video1001.qvt", "-SamplingFrequency 25\r\n", video);
    Add("spike500.qse", kSpikeHeader, SpikeRecords(Arithmetic(1001, 1000, 500)));
    std::string mixed;
    for (uint64_t k = 0; k < 1001; ++k)
      mixed += KorTest::CRRecord(16000 * k, k == 928 ? 100 : 32000);
    Add("cscmixed.qcs", "-SamplingFrequency 32000\r\n", mixed);
  }
  void Add(const std::string& name, const std::string& header, const std::string& records) {
    WriteRecordFile(dir.file(name), header, records);
    paths[name] = dir.wfile(name);
  }
};

struct SearchRow {
  const char* file;
  Search search;
  uint64_t t;
  int index;              // expected index, or -1 for a failure
  const wchar_t* prefix;  // the failure line starts with this
};

constexpr const wchar_t* kAfterRange =
    L"FileReader::GetRecIndexAfterTS() - Error, timestamps was out of the file range.";
constexpr const wchar_t* kBeforeRange =
    L"FileReader::GetRecIndexBeforeTS() - Error, timestamps was out of the file range.";
constexpr const wchar_t* kWithRange =
    L"FileReader::GetRecIndexWithTS() - Error, timestamps was out of the file range.";
constexpr const wchar_t* kAfterSector =
    L"FileReader::GetSectorAfterTS() - Error, Unable to locate sector index for timestamp ";
constexpr const wchar_t* kBeforeSector =
    L"FileReader::GetSectorBeforeTS() - Error, Unable to locate sector index for timestamp ";
constexpr const wchar_t* kWithSector =
    L"FileReader::GetSectorWithTS() - Error, Unable to locate sector index for timestamp ";
constexpr const wchar_t* kAfterRecord =
    L"FileReader::GetRecordAfterTS() - Error, Unable to locate record in sector: ";
constexpr const wchar_t* kWithRecord =
    L"FileReader::GetRecordWithTS() - Error, Unable to locate record in sector: ";

const SearchRow kRows[] = {
    // Strictness around the spike corrections.
    {"spike3.qse", Search::After, 1782, 2, nullptr},  // record 1 starts at 1782: not after
    {"spike3.qse", Search::After, 1781, 1, nullptr},
    {"spike3.qse", Search::Before, 2718, 0, nullptr},  // record 1 ends at 2718: not before
    {"spike3.qse", Search::Before, 2719, 1, nullptr},
    {"spike3.qse", Search::After, 0, 0, nullptr},
    {"spike3.qse", Search::Before, 3719, 2, nullptr},
    {"spike3.qse", Search::With, 782, 0, nullptr},  // [782, 782 + 968]
    {"spike3.qse", Search::With, 1750, 0, nullptr},
    {"spike3.qse", Search::With, 1751, -1, kWithRecord},  // between records 0 and 1
    {"spike3.qse", Search::With, 2782, 2, nullptr},
    // Range checks and the ends of the file.
    {"spike3.qse", Search::Before, 781, -1, kBeforeRange},
    {"spike3.qse", Search::Before, 782, -1, kBeforeSector},  // equal to the first sample
    {"spike3.qse", Search::With, 781, -1, kWithRange},
    {"spike3.qse", Search::After, 3719, -1, kAfterRange},
    {"spike3.qse", Search::After, 3718, -1, kAfterSector},  // equal to the last sample
    {"spike3.qse", Search::After, 3000, -1, kAfterRecord},  // inside the last record
    {"spike3.qse", Search::With, 3719, -1, kWithRange},
    // Spike sector boundary: record 999 at 1 000 000 closes sector 0, record 1000 at
    // 1 001 000 (first sample 1 000 782) opens sector 1.
    {"spike1001.qse", Search::After, 1000000, 1000, nullptr},  // inside record 999
    {"spike1001.qse", Search::After, 1000718, 1000, nullptr},
    {"spike1001.qse", Search::After, 999000, 999, nullptr},
    {"spike1001.qse", Search::Before, 1000800, 999, nullptr},  // inside record 1000
    {"spike1001.qse", Search::Before, 1001718, 999, nullptr},  // record 1000's last sample
    {"spike1001.qse", Search::Before, 1001719, 1000, nullptr},
    {"spike1001.qse", Search::With, 1000782, 1000, nullptr},
    // With-ranges end one period after the last sample: a time in that period of a sector's
    // last record belongs to the record; at the file's end the range check refuses it.
    {"spike1001.qse", Search::With, 1000730, 999, nullptr},
    {"spike1001.qse", Search::With, 1000750, 999, nullptr},
    {"spike1001.qse", Search::With, 1000751, -1, kWithSector},
    {"spike1001.qse", Search::DataWith, 1000740, 999, nullptr},
    {"spike3.qse", Search::With, 3730, -1, kWithRange},
    {"spike500.qse", Search::With, 501240, 999, nullptr},  // record 1000 holds it as well
    {"spike500.qse", Search::With, 501000, 999, nullptr},
    {"spike500.qse", Search::With, 501251, 1000, nullptr},
    {"spike1001.qse", Search::DataAfter, 1000000, 1000, nullptr},
    {"spike1001.qse", Search::DataBefore, 1000800, 999, nullptr},
    // CSC: a record's own timestamp gives the next and the previous record, also where
    // they lie in another sector.
    {"csc1001.qcs", Search::After, 16000, 2, nullptr},
    {"csc1001.qcs", Search::Before, 16000, 0, nullptr},
    {"csc1001.qcs", Search::After, 0, 1, nullptr},
    {"csc1001.qcs", Search::After, 15984000, 1000, nullptr},  // record 999's own time
    {"csc1001.qcs", Search::After, 15990000, 1000, nullptr},  // inside record 999
    {"csc1001.qcs", Search::After, 15999969, 1000, nullptr},  // sector 0's last sample
    {"csc1001.qcs", Search::Before, 16000000, 999, nullptr},  // record 1000's own time
    {"csc1001.qcs", Search::Before, 16000001, 1000, nullptr},
    {"csc1001.qcs", Search::With, 15999968, 999, nullptr},
    {"csc1001.qcs", Search::With, 15999969, -1, kWithRecord},  // rounded end, truncated range
    {"csc1001.qcs", Search::With, 15999990, -1, kWithSector},  // the gap between the sectors
    {"csc1001.qcs", Search::With, 16000000, 1000, nullptr},
    {"csc1001.qcs", Search::With, 16015968, 1000, nullptr},
    {"csc1001.qcs", Search::After, 16000000, -1, kAfterRecord},
    {"csc1001.qcs", Search::After, 16015969, -1, kAfterSector},
    {"csc1001.qcs", Search::After, 16015970, -1, kAfterRange},
    {"csc1001.qcs", Search::Before, 0, -1, kBeforeSector},  // equal to the first sample
    {"csc1001.qcs", Search::With, 16015969, -1, kWithRecord},
    {"csc1001.qcs", Search::DataWith, 8000, 0, nullptr},
    {"csc1001.qcs", Search::DataAfter, 15990000, 1000, nullptr},
    // A long record inside sector 0 holds times of sector 1: it is the first qualifying.
    {"cscmixed.qcs", Search::With, 16005000, 928, nullptr},
    {"cscmixed.qcs", Search::With, 15999990, 928, nullptr},
    {"cscmixed.qcs", Search::With, 14000000, 875, nullptr},
    {"cscmixed.qcs", Search::With, 14848000, 928, nullptr},
    {"cscmixed.qcs", Search::After, 14848000, 929, nullptr},
    // Data-processing errors: the start stamp orders, [start, end] contains.
    {"dpe1001.qde", Search::After, 9990001, 1000, nullptr},  // inside record 999
    {"dpe1001.qde", Search::After, 9990000, 1000, nullptr},
    {"dpe1001.qde", Search::After, 9989999, 999, nullptr},
    {"dpe1001.qde", Search::Before, 10000000, 999, nullptr},
    {"dpe1001.qde", Search::Before, 10000001, 1000, nullptr},
    {"dpe1001.qde", Search::With, 9992000, 999, nullptr},
    {"dpe1001.qde", Search::With, 9995000, 999, nullptr},
    {"dpe1001.qde", Search::With, 9996000, -1, kWithSector},
    {"dpe1001.qde", Search::With, 10005000, 1000, nullptr},
    {"dpe1001.qde", Search::With, 10005001, -1, kWithRange},
    // An end stamp before the start does not hide the record from the after-search.
    {"dpebackward.qde", Search::After, 9989999, 999, nullptr},
    {"dpebackward.qde", Search::After, 9990000, 1000, nullptr},
    {"dpebackward.qde", Search::With, 9990000, -1, kWithSector},
    // Video: a record spans one frame period less 1 us.
    {"video1001.qvt", Search::After, 39960001, 1000, nullptr},  // inside record 999
    {"video1001.qvt", Search::After, 39960000, 1000, nullptr},
    {"video1001.qvt", Search::Before, 40000000, 999, nullptr},
    {"video1001.qvt", Search::With, 39999999, 999, nullptr},
    {"video1001.qvt", Search::With, 40000000, 1000, nullptr},
    {"video1001.qvt", Search::DataAfter, 39999999, 1000, nullptr},
};

}  // namespace

TEST(FileReaderSearch, Table) {
  Fixtures fixtures;
  std::map<std::string, std::unique_ptr<FileReader>> readers;
  for (const auto& [name, path] : fixtures.paths) {
    auto reader = std::make_unique<FileReader>();
    ASSERT_EQ(reader->OpenKorFile(path), 0);
    readers[name] = std::move(reader);
  }
  for (const SearchRow& row : kRows) {
    SCOPED_TRACE(std::string(row.file) + " " + SearchName(row.search) + "(" +
                 std::to_string(row.t) + ")");
    FileReader& reader = *readers.at(row.file);
    int index = 0;
    int rc = RunSearch(reader, row.search, row.t, index);
    if (row.index >= 0) {
      EXPECT_EQ(rc, 0) << Korvantis::Text::WideToUtf8(reader.GetLastErrorMessage());
      EXPECT_EQ(index, row.index);
    } else {
      EXPECT_EQ(rc, -1);
      std::wstring error = reader.GetLastErrorMessage();
      EXPECT_EQ(error.rfind(row.prefix, 0), 0u) << Korvantis::Text::WideToUtf8(error);
      EXPECT_NE(error.find(fixtures.paths.at(row.file)), std::wstring::npos);
    }
  }
}

TEST(FileReaderSearch, DataFromTimestampReturnsTheRecordAndTheRestOfItsSector) {
  Fixtures fixtures;
  FileReader reader;
  ASSERT_EQ(reader.OpenKorFile(fixtures.paths.at("spike1001.qse")), 0);
  void* data = nullptr;
  int index = 0, count = 0, bytes = -1;
  ASSERT_EQ(reader.GetDataFromTimestamp(5000, 1, data, index, count, bytes), 0);
  EXPECT_EQ(index, 5);  // record 4 (at 5000) starts at 4782; record 5 (6000) at 5782
  EXPECT_EQ(bytes, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(static_cast<KorDataTypes::SERec*>(data)->CellNumber, static_cast<uint32_t>(index));
  EXPECT_EQ(count, 1000 - index);

  EXPECT_EQ(reader.GetDataFromTimestamp(5000, 2, data, index, count, bytes), -1);
  EXPECT_EQ(reader.GetLastErrorMessage(),
            L"FileReader::GetDataFromTimestamp() - Error, Invalid search flags parameter: 2");
  EXPECT_EQ(reader.GetDataFromTimestamp(5000, -2, data, index, count, bytes), -1);
}

TEST(FileReaderSearch, EmptyFileHasNoSectors) {
  KorTest::TempDir dir;
  WriteRecordFile(dir.file("empty.qse"), kSpikeHeader, {});
  FileReader reader;
  ASSERT_EQ(reader.OpenKorFile(dir.wfile("empty.qse")), 0);
  const std::pair<Search, const wchar_t*> cases[] = {
      {Search::After,
       L"FileReader::GetRecIndexAfterTS() - Error, file reader object contains an empty file with "
       L"0 records and 0 sectors.  FilePath: "},
      {Search::Before,
       L"FileReader::GetRecIndexBeforeTS() - Error, file reader object contains an empty file with "
       L"0 records and 0 sectors.  FilePath: "},
      {Search::With,
       L"FileReader::GetRecIndexWithTS() - Error, file reader object contains an empty file with 0 "
       L"records and 0 sectors.  FilePath: "},
  };
  for (const auto& [search, text] : cases) {
    SCOPED_TRACE(SearchName(search));
    int index = 0;
    EXPECT_EQ(RunSearch(reader, search, 5, index), -1);
    EXPECT_EQ(reader.GetLastErrorMessage(), text + dir.wfile("empty.qse"));
  }
}

namespace {

// The searches as a plain scan over every record, in the terms of the file format: sector
// bounds first, then the records of the chosen sector and, where it has no answer, of the
// sectors beyond it. The reader bisects where the times are ordered; the answers must agree.
// On ordered files they are the first record after t, the last before it and the first whose
// range holds it.
struct ScanModel {
  std::vector<uint64_t> first, last, start, end, afterKey, beforeKey;
  int perSector = 1000;

  int SectorCount() const { return static_cast<int>(first.size()); }
  int Size() const { return static_cast<int>(start.size()); }
  int SectorEnd(int s) const { return std::min(Size(), (s + 1) * perSector); }

  int After(uint64_t t) const {
    if (first.empty() || t > last.back()) return -1;
    int s = 0;
    while (s < SectorCount() && last[static_cast<std::size_t>(s)] <= t) ++s;
    if (s == SectorCount()) return -1;
    for (int i = s * perSector; i < Size(); ++i) {
      if (afterKey[static_cast<std::size_t>(i)] > t) return i;
    }
    return -1;
  }
  int Before(uint64_t t) const {
    if (first.empty() || t < first.front()) return -1;
    int s = SectorCount() - 1;
    while (s >= 0 && first[static_cast<std::size_t>(s)] >= t) --s;
    if (s < 0) return -1;
    for (int i = SectorEnd(s) - 1; i >= 0; --i) {
      if (beforeKey[static_cast<std::size_t>(i)] < t) return i;
    }
    return -1;
  }
  // The first record whose range holds t, taking the sectors that can hold it (bound:
  // the last record's range end, or lastTS when later) in index order up to the first one
  // that starts after t; a record starting after t ends the search.
  int With(uint64_t t) const {
    if (first.empty() || t < first.front() || t > last.back()) return -1;
    for (int s = 0; s < SectorCount(); ++s) {
      if (first[static_cast<std::size_t>(s)] > t) return -1;
      const int lastRecord = SectorEnd(s) - 1;
      if (std::max(last[static_cast<std::size_t>(s)], end[static_cast<std::size_t>(lastRecord)]) <
          t)
        continue;
      for (int i = s * perSector; i < SectorEnd(s); ++i) {
        if (t < start[static_cast<std::size_t>(i)]) return -1;
        if (t <= end[static_cast<std::size_t>(i)]) return i;
      }
    }
    return -1;
  }
};

// Spike model at A = 8, 32 kHz.
ScanModel SpikeModel(const std::vector<uint64_t>& ts) {
  ScanModel m;
  for (uint64_t t : ts) {
    uint64_t lead = t > 218 ? t - 218 : 0;
    m.start.push_back(lead);
    m.afterKey.push_back(lead);
    m.beforeKey.push_back(t + 718);
    m.end.push_back(lead + 968);
  }
  for (int s = 0; s * 1000 < m.Size(); ++s) {
    m.first.push_back(m.afterKey[static_cast<std::size_t>(s) * 1000]);
    m.last.push_back(m.beforeKey[static_cast<std::size_t>(m.SectorEnd(s) - 1)]);
  }
  return m;
}

// Event model: no span.
ScanModel EventModel(const std::vector<uint64_t>& ts) {
  ScanModel m;
  m.start = m.end = m.afterKey = m.beforeKey = ts;
  for (int s = 0; s * 1000 < m.Size(); ++s) {
    m.first.push_back(ts[static_cast<std::size_t>(s) * 1000]);
    m.last.push_back(ts[static_cast<std::size_t>(m.SectorEnd(s) - 1)]);
  }
  return m;
}

}  // namespace

TEST(FileReaderSearch, BisectionAgreesWithAScan) {
  KorTest::TempDir dir;
  std::mt19937_64 random(20261215);
  // Ordered times with runs of equal values (some across sector boundaries), then the same
  // times shuffled within and across sectors, where the reader must fall back to a scan.
  std::vector<uint64_t> ordered;
  uint64_t t = 100;
  for (int i = 0; i < 4500; ++i) {
    t += (random() % 4 == 0) ? 0 : random() % 900;
    ordered.push_back(t);
  }
  for (int i = 995; i < 1005; ++i) ordered[static_cast<std::size_t>(i)] = ordered[995];
  std::vector<uint64_t> shuffled = ordered;
  std::shuffle(shuffled.begin() + 1200, shuffled.begin() + 2600, random);  // two sectors disordered
  std::vector<uint64_t> unordered = ordered;
  std::shuffle(unordered.begin(), unordered.end(), random);

  struct Case {
    const char* name;
    std::string records;
    ScanModel model;
  };
  const Case cases[] = {
      {"ordered.qse", SpikeRecords(ordered), SpikeModel(ordered)},
      {"partly.qse", SpikeRecords(shuffled), SpikeModel(shuffled)},
      {"unordered.qse", SpikeRecords(unordered), SpikeModel(unordered)},
      {"ordered.qev", EventRecords(ordered), EventModel(ordered)},
      {"unordered.qev", EventRecords(unordered), EventModel(unordered)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRecordFile(dir.file(c.name), kSpikeHeader, c.records);
    FileReader reader;
    ASSERT_EQ(reader.OpenKorFile(dir.wfile(c.name)), 0);
    const uint64_t hi = ordered.back() + 2000;
    int mismatches = 0;
    for (int q = 0; q < 3000 && mismatches < 5; ++q) {
      uint64_t probe =
          (q % 3 == 0) ? ordered[random() % ordered.size()] + (random() % 3) - 1 : random() % hi;
      int index = 0, bytes = 0;
      int want = c.model.After(probe);
      int rc = reader.GetRecIndexAfterTS(probe, index, bytes);
      if ((want < 0 ? rc != -1 : (rc != 0 || index != want))) {
        ++mismatches;
        ADD_FAILURE() << "After(" << probe << ") gave " << rc << "/" << index << ", scan " << want;
      }
      want = c.model.Before(probe);
      rc = reader.GetRecIndexBeforeTS(probe, index, bytes);
      if ((want < 0 ? rc != -1 : (rc != 0 || index != want))) {
        ++mismatches;
        ADD_FAILURE() << "Before(" << probe << ") gave " << rc << "/" << index << ", scan " << want;
      }
      want = c.model.With(probe);
      rc = reader.GetRecIndexWithTS(probe, index, bytes);
      if ((want < 0 ? rc != -1 : (rc != 0 || index != want))) {
        ++mismatches;
        ADD_FAILURE() << "With(" << probe << ") gave " << rc << "/" << index << ", scan " << want;
      }
    }
  }
}
