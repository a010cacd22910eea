// FileReaderQRD through its public operations, on raw-data files built byte by byte.
#include "readers/FileReaderQRD.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "records/RawRecord.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "text/KorText.h"

namespace {

using KorDataTypes::QRDRec;
using Korvantis::FileReaderQRD;

// Narrow UTF-8 form of the reader's wide error messages, so gtest can print them after a failed
// check.
std::string Utf8(const std::wstring& s) { return Korvantis::Text::WideToUtf8(s); }

// Deterministic samples for record i: channel c holds 100*i+c, negated on odd channels. Record 3
// with 4 channels gives 300, -301, 302, -303, so a wrong record or a swapped channel shows up as a
// different value.
std::vector<int32_t> SamplesOf(int i, int channels) {
  std::vector<int32_t> s(static_cast<size_t>(channels));
  for (int c = 0; c < channels; ++c) s[c] = (c % 2 ? -1 : 1) * (100 * i + c);
  return s;
}

// Builds count raw records back to back, each stamped by timeOf(i). When damaged names an index,
// only that record gets a broken check word.
std::string Records(int count, int channels, uint64_t (*timeOf)(int),
                    std::optional<int> damaged = std::nullopt) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    KorTest::RawRecordSpec fields{.timestamp = timeOf(i), .samples = SamplesOf(i, channels)};
    fields.packetId = 99;  // a reader hands out packet id 1 whatever the file says
    // Tags each record with its own index, so a test can tell which record it was handed even when
    // timestamps repeat.
    fields.extra[9] = static_cast<uint32_t>(i);
    // Comparing an empty optional with i is false, so without a damaged index no record is broken.
    fields.breakCheckWord = damaged == i;
    bytes += KorTest::RawRecord(fields);
  }
  return bytes;
}

// Spaced gives 5000, 5100, 5200 and so on. Thousands gives 1000, 2000, 3000.
uint64_t Spaced(int i) { return 5000 + 100 * static_cast<uint64_t>(i); }
uint64_t Thousands(int i) { return 1000 * static_cast<uint64_t>(i + 1); }

// Writes a record file under the given header and opens a reader on it. The open is expected to
// succeed even for headers the reader refuses. Those refusals show up on the first later call that
// needs the records.
struct OpenReader {
  OpenReader(const KorTest::TempDir& dir, const KorTest::HeaderBuilder& header,
             const std::string& records, const std::string& name = "r.qrd") {
    path = KorTest::RecordFileBuilder(header).Add(records).Write(dir.file(name)).wstring();
    EXPECT_EQ(reader.OpenKorFile(path), 0);
  }
  std::wstring path;
  FileReaderQRD reader;
};

// A header holding only the channel-count key; callers chain further keys onto it.
KorTest::HeaderBuilder Channels(const std::string& n) {
  return KorTest::HeaderBuilder().Key("-NumADChannels", n);
}

TEST(FileReaderQRDOpen, RecordSizeAndChannelCountAreValidated) {
  KorTest::TempDir dir;
  const std::string four = Records(3, 4, Spaced);
  struct Case {
    const char* name;
    KorTest::HeaderBuilder header;
    std::string data;
    int expectedCount;  // -1: refused
    const wchar_t* expectedError;
  } cases[] = {
      {"record size 88", Channels("4").Key("-RecordSize", "88"), four, 3, L""},
      {"no record size", Channels("4"), four, 3, L""},
      {"-NumChannels", KorTest::HeaderBuilder().Key("-NumChannels", "4"), four, 3, L""},
      {"empty data", Channels("4"), "", 0, L""},
      {"record size 80", Channels("4").Key("-RecordSize", "80"), four, -1,
       L"FileReaderQRD::CreateRecordStorage() - Error, record size from header does not match "
       L"channel count"},
      {"partial record", Channels("4"), four + std::string(10, 'x'), -1,
       L"FileReaderQRD::CreateRecordStorage() - Error, record count from header does not match "
       L"channel count"},
      {"zero channels", Channels("0"), four, -1,
       L"FileReaderQRD::CreateRecordStorage() - Error, invalid channel count (0) in the header"},
      {"two billion channels", Channels("2000000000"), four, -1,
       L"FileReaderQRD::CreateRecordStorage() - Error, channel count (2000000000) in the header "
       L"does not fit the file"},
      {"more channels than data", Channels("100"), four, -1,
       L"FileReaderQRD::CreateRecordStorage() - Error, channel count (100) in the header does not "
       L"fit the file"},
      {"above the cap", Channels(std::to_string(Korvantis::kMaxRawChannelCount + 1)),
       std::string(4 * (Korvantis::kMaxRawChannelCount + 1) + 72, '\0'), -1,
       L"FileReaderQRD::CreateRecordStorage() - Error, channel count ("},
  };
  // Every case opens its own file and then checks either the record count or the refusal and its
  // message.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    OpenReader f(dir, c.header, c.data);
    // -5 is a sentinel, so an unwritten count cannot pass for 0 or 3.
    int count = -5;
    if (c.expectedCount >= 0) {
      ASSERT_EQ(f.reader.GetNumRecordsInFile(count), 0) << Utf8(f.reader.GetLastErrorMessage());
      EXPECT_EQ(count, c.expectedCount);
      // Each accepted case reports 4 channels, including the one keyed -NumChannels and the one
      // with no data at all.
      EXPECT_EQ(f.reader.GetSubChannelCount(), 4);
    } else {
      EXPECT_EQ(f.reader.GetNumRecordsInFile(count), -1);
      // rfind with position 0 is a prefix match. The above-the-cap case supplies only the start
      // shared by the channel-count messages.
      EXPECT_EQ(f.reader.GetLastErrorMessage().rfind(c.expectedError, 0), 0u)
          << Utf8(f.reader.GetLastErrorMessage());
      // After a refusal the reader stays uninitialized: reads fail with the not-initialized line,
      // which ends with the file's path.
      void* data = nullptr;
      int n = 0, cached = 0;
      EXPECT_EQ(f.reader.GetDataFromIndex(0, data, n, cached), -1);
      EXPECT_EQ(f.reader.GetLastErrorMessage(),
                L"FileReaderQRD::GetDataFromIndex() - Error, this class has not yet been "
                L"initialized and therefore cannot access any records.  FilePath: " +
                    f.path);
    }
    // Refused from the header alone: no walk over what the count claims (a guard against one,
    // generous for a sanitizer on a loaded machine).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
}

TEST(FileReaderQRDRecords, ConvertedRecordsCarryTheFileValues) {
  KorTest::TempDir dir;
  const int channels = 6;
  OpenReader f(dir, Channels("6"), Records(1001, channels, Spaced));
  // The byte budget before any shrinking. The memory test shows that all of it is handed back
  // through ReduceMemory and ShutDown.
  EXPECT_EQ(f.reader.GetMaxNumBytesToUse(), 0xA00000u);
  // Records come in sectors of 1000 here: index 0 starts the first sector, 999 ends it, and 1000
  // is alone in the second.
  for (int index : {0, 999, 1000}) {
    SCOPED_TRACE(index);
    void* data = nullptr;
    int numRecords = 0, cached = -1;
    ASSERT_EQ(f.reader.GetDataFromIndex(index, data, numRecords, cached), 0)
        << Utf8(f.reader.GetLastErrorMessage());
    EXPECT_EQ(cached, 0);
    // numRecords counts from the index to the end of its sector. That gives 1000 from index 0, 1
    // from 999 (the last of the first sector) and 1 from 1000 (the lone record of the second).
    EXPECT_EQ(numRecords, index == 0 ? 1000 : 1);
    const QRDRec& rec = *static_cast<const QRDRec*>(data);
    // The file's packet id of 99 does not survive the conversion.
    EXPECT_EQ(rec.PacketId, 1u);
    EXPECT_EQ(rec.PacketSize, 16u);
    EXPECT_EQ(rec.TimeStamp, Spaced(index));
    EXPECT_EQ(rec.ExtraWords[9], static_cast<uint32_t>(index));
    EXPECT_EQ(std::vector<int32_t>(rec.Samples, rec.Samples + channels),
              SamplesOf(index, channels));
    // The record's check word is passed on, not cleared.
    EXPECT_NE(rec.CheckWord, 0u);
  }
  uint64_t first = 0, last = 0;
  ASSERT_EQ(f.reader.GetFirstTS(first), 0);
  ASSERT_EQ(f.reader.GetLastTS(last), 0);
  EXPECT_EQ(first, Spaced(0));
  // The last timestamp is that of record 1000, the lone record of the last sector.
  EXPECT_EQ(last, Spaced(1000));

  void* data = nullptr;
  int n = 0, cached = 0;
  // 1001 equals the record count, so it is the first index out of range.
  EXPECT_EQ(f.reader.GetDataFromIndex(1001, data, n, cached), -1);
  EXPECT_EQ(f.reader.GetLastErrorMessage(),
            L"FileReaderQRD::GetDataFromIndex() - Error, invalid value for record index.  Record "
            L"Index: 1001, File Record Count: 1001, FilePath: " +
                f.path);
}

TEST(FileReaderQRDRecords, SubChannelsAreRangeCheckedOnly) {
  KorTest::TempDir dir;
  OpenReader f(dir, Channels("4"), Records(2, 4, Spaced));
  // Both ends of the range 0..3 are accepted for adding and removing. Nothing beyond the range
  // check is exercised.
  for (int ch : {0, 3}) {
    EXPECT_EQ(f.reader.AddSubChannel(ch), 0);
    EXPECT_EQ(f.reader.RemoveSubChannel(ch), 0);
  }
  EXPECT_EQ(f.reader.AddSubChannel(4), -1);
  EXPECT_EQ(f.reader.GetLastErrorMessage(),
            L"FileReaderQRD::AddSubChannel() - Error, invalid parameter, the sub channel index (4) "
            L"value is out of range (0..3) for file " +
                f.path);
  // Negative indices are refused as well.
  EXPECT_EQ(f.reader.RemoveSubChannel(-1), -1);
}

TEST(FileReaderQRDDamage, DamagedSectorFailsOthersStayRightAlsoAfterShrinking) {
  KorTest::TempDir dir;
  // Record 1234 has a broken check word. With sectors of 1000, it lies in the second sector,
  // 1000..1999, while records 0..999 and 2000..2499 are intact.
  OpenReader f(dir, Channels("4"), Records(2500, 4, Spaced, 1234));
  auto expectRecord = [&](int index) {
    SCOPED_TRACE(index);
    void* data = nullptr;
    int n = 0, cached = 0;
    ASSERT_EQ(f.reader.GetDataFromIndex(index, data, n, cached), 0)
        << Utf8(f.reader.GetLastErrorMessage());
    const QRDRec& rec = *static_cast<const QRDRec*>(data);
    EXPECT_EQ(rec.TimeStamp, Spaced(index));
    EXPECT_EQ(std::vector<int32_t>(rec.Samples, rec.Samples + 4), SamplesOf(index, 4));
  };
  auto expectDamaged = [&](int index) {
    SCOPED_TRACE(index);
    void* data = nullptr;
    int n = 0, cached = 0;
    EXPECT_EQ(f.reader.GetDataFromIndex(index, data, n, cached), -1);
    EXPECT_EQ(f.reader.GetLastErrorMessage(),
              L"FileReaderQRD::ReadInSector() - CRC check failed. File: " + f.path);
  };
  // Sectors on either side read normally, while indices anywhere in the damaged sector fail: its
  // first (1000) and its last (1999) alike.
  expectRecord(0);
  expectDamaged(1000);
  expectRecord(2499);
  int index = 0, cached = 0;
  // Spaced(1500) = 155000 is the stamp of record 1500, in the damaged sector. The exact search
  // fails there rather than skipping past it.
  EXPECT_EQ(f.reader.GetRecIndexWithTS(Spaced(1500), index, cached), -1);  // inside the damage
  ASSERT_EQ(f.reader.GetRecIndexWithTS(Spaced(2100), index, cached), 0);
  EXPECT_EQ(index, 2100);

  int freed = 0;
  ASSERT_EQ(f.reader.GetCacheEntryCount(), 3);
  // With the reads above done, one ReduceMemory call drops exactly one cache entry here.
  ASSERT_EQ(f.reader.ReduceMemory(freed), 0);
  EXPECT_EQ(f.reader.GetCacheEntryCount(), 2);
  // Three rounds over sectors 0 and 2 and the damaged one, after the cache has shrunk. Records
  // must stay right, and the damaged sector must keep failing, whichever sectors the remaining
  // entries happen to hold.
  for (int round = 0; round < 3; ++round) {
    expectRecord(10);
    expectRecord(2010);
    expectDamaged(1999);
    expectRecord(2010);
    expectRecord(10);
  }
}

TEST(FileReaderQRDSearch, StrictBeforeAndAfterExactWith) {
  KorTest::TempDir dir;
  OpenReader f(dir, Channels("2"), Records(3, 2, Thousands));  // 1000, 2000, 3000
  // flag 1 asks for the first record strictly after t, -1 for the last strictly before, and 0 for
  // one exactly at t. For t=2000 they give 2, 0 and 1. Nothing lies before 999 or after 3000.
  struct Case {
    uint64_t t;
    int flag;
    int expected;  // -1: fails
  } cases[] = {
      {2000, 1, 2},  {2000, -1, 0}, {2000, 0, 1},  {2001, 0, -1}, {999, 1, 0},
      {999, -1, -1}, {3000, 1, -1}, {3001, -1, 2}, {1000, 0, 0},  {3000, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("t=" + std::to_string(c.t) + " flag=" + std::to_string(c.flag));
    void* data = nullptr;
    int index = -9, numRecords = 0, cached = 0;
    int rc = f.reader.GetDataFromTimestamp(c.t, c.flag, data, index, numRecords, cached);
    if (c.expected < 0) {
      EXPECT_EQ(rc, -1);
      continue;
    }
    ASSERT_EQ(rc, 0) << Utf8(f.reader.GetLastErrorMessage());
    EXPECT_EQ(index, c.expected);
    // All three records share one sector, so numRecords is what is left from the index: 3 - index.
    EXPECT_EQ(numRecords, 3 - c.expected);
    EXPECT_EQ(static_cast<const QRDRec*>(data)->TimeStamp, Thousands(c.expected));
    int viaIndex = -1;
    // The index-only searches must agree with GetDataFromTimestamp for the same flag.
    int rc2 = c.flag == 1   ? f.reader.GetRecIndexAfterTS(c.t, viaIndex, cached)
              : c.flag == 0 ? f.reader.GetRecIndexWithTS(c.t, viaIndex, cached)
                            : f.reader.GetRecIndexBeforeTS(c.t, viaIndex, cached);
    EXPECT_EQ(rc2, 0);
    EXPECT_EQ(viaIndex, c.expected);
  }
  void* data = nullptr;
  int index = 0, n = 0, cached = 0;
  // Only -1, 0 and 1 are valid flags; 2 is refused with its value in the message.
  EXPECT_EQ(f.reader.GetDataFromTimestamp(2000, 2, data, index, n, cached), -1);
  EXPECT_EQ(f.reader.GetLastErrorMessage(),
            L"FileReaderQRD::FindRecordByTS() - Error, Invalid search flags parameter: 2");
}

TEST(FileReaderQRDSearch, AfterTheLastRecordOfASectorGivesTheNextSectorsFirst) {
  KorTest::TempDir dir;
  OpenReader f(dir, Channels("1"), Records(2001, 1, Spaced));  // sectors of 1000, 1000, 1
  for (int last : {999, 1999}) {
    SCOPED_TRACE(last);
    int index = 0, cached = 0;
    // Spaced(999)+50 = 104950 falls between record 999 (104900), the last of the first sector, and
    // record 1000 (105000), the first of the second. The answer has to come from the next sector.
    ASSERT_EQ(f.reader.GetRecIndexAfterTS(Spaced(last) + 50, index, cached), 0)
        << Utf8(f.reader.GetLastErrorMessage());
    EXPECT_EQ(index, last + 1);
    // The strict-before search from the next sector's first stamp goes back to the previous
    // sector's last record.
    ASSERT_EQ(f.reader.GetRecIndexBeforeTS(Spaced(last + 1), index, cached), 0);
    EXPECT_EQ(index, last);
  }
  // Caps what GetSectorProbeCount reports after all four searches at 6.
  EXPECT_LE(f.reader.GetSectorProbeCount(), 6u);
}

// Runs of equal timestamps that fill or cross sectors: the neighbouring sector's record is
// a candidate like any other, and the walk goes on while it does not qualify. The answers
// must not depend on which sectors earlier searches happened to read.
uint64_t AllAt100(int) { return 100; }
// The run of 9990 covers record 999, the last of the first sector, and all of the second sector,
// 1000..1999.
uint64_t RunAcrossTheFirstBoundary(int i) {  // 0, 10 .. 9980, then 9990 x 1001, then 20000 ..
  if (i < 999) return 10 * static_cast<uint64_t>(i);
  if (i < 2000) return 9990;
  return 20000 + 10 * static_cast<uint64_t>(i - 2000);
}

TEST(FileReaderQRDSearch, EqualTimesAcrossSectorsKeepTheSearchesStrict) {
  // In "all at 100", nothing lies strictly before or after 100. An exact search gives 0, and
  // before 101 gives 1000, the lone record of the second sector. In the run, exact 9990 gives 999,
  // its first record, which sits in the earlier sector. Strictly after 9990 gives 2000, past the
  // whole second sector, and strictly before 9991 gives 1999, the run's last record.
  struct Case {
    const char* name;
    int count;
    uint64_t (*timeOf)(int);
    uint64_t t;
    int flag;
    int expected;  // -1: fails
  } cases[] = {
      {"all at 100", 1001, AllAt100, 100, 1, -1},
      {"all at 100", 1001, AllAt100, 100, -1, -1},
      {"all at 100", 1001, AllAt100, 100, 0, 0},
      {"all at 100", 1001, AllAt100, 99, 1, 0},
      {"all at 100", 1001, AllAt100, 101, -1, 1000},
      {"run at 9990", 3000, RunAcrossTheFirstBoundary, 9990, -1, 998},
      {"run at 9990", 3000, RunAcrossTheFirstBoundary, 9990, 1, 2000},
      {"run at 9990", 3000, RunAcrossTheFirstBoundary, 9990, 0, 999},
      {"run at 9990", 3000, RunAcrossTheFirstBoundary, 9991, -1, 1999},
      {"run at 9990", 3000, RunAcrossTheFirstBoundary, 9989, 1, 999},
  };
  KorTest::TempDir dir;
  // Distinct file names, so both shared readers keep their own files in the same directory.
  OpenReader all(dir, Channels("1"), Records(1001, 1, AllAt100), "all.qrd");
  OpenReader run(dir, Channels("1"), Records(3000, 1, RunAcrossTheFirstBoundary), "run.qrd");
  // Twice over one reader per file, forwards and backwards (so that each search meets the
  // sectors the others read), and once on a fresh reader per search.
  for (int pass = 0; pass < 3; ++pass) {
    for (int k = 0; k < static_cast<int>(std::size(cases)); ++k) {
      // Pass 1 walks the cases in reverse order.
      const Case& c = cases[pass == 1 ? std::size(cases) - 1 - k : k];
      SCOPED_TRACE(std::string(c.name) + " t=" + std::to_string(c.t) +
                   " flag=" + std::to_string(c.flag) + " pass " + std::to_string(pass));
      // Declared inside the loop, so the previous fresh reader is destroyed before fresh.qrd is
      // written again.
      std::optional<OpenReader> fresh;
      if (pass == 2) fresh.emplace(dir, Channels("1"), Records(c.count, 1, c.timeOf), "fresh.qrd");
      FileReaderQRD& reader =
          pass == 2 ? fresh->reader : (c.count == 1001 ? all.reader : run.reader);
      int index = -9, cached = 0;
      int rc = c.flag == 1   ? reader.GetRecIndexAfterTS(c.t, index, cached)
               : c.flag == 0 ? reader.GetRecIndexWithTS(c.t, index, cached)
                             : reader.GetRecIndexBeforeTS(c.t, index, cached);
      if (c.expected < 0) {
        // On an unexpected success, the found index is printed.
        EXPECT_EQ(rc, -1) << "found " << index;
      } else {
        EXPECT_EQ(rc, 0) << Utf8(reader.GetLastErrorMessage());
        EXPECT_EQ(index, c.expected);
      }
    }
  }
}

TEST(FileReaderQRDMemory, FreedBytesAreTheAllocatedBytesAndNeverWrap) {
  KorTest::TempDir dir;
  // N = 1: 1000 records and their samples take 84000 bytes, so 10 MiB holds 124 entries.
  OpenReader f(dir, Channels("1"), Records(124000, 1, Spaced));
  int count = 0;
  ASSERT_EQ(f.reader.GetNumRecordsInFile(count), 0);
  // 10485760 / 84000 is about 124.8, so the budget holds 124 entries, and they exist before any
  // record is read.
  ASSERT_EQ(f.reader.GetCacheEntryCount(), 124);
  int64_t totalFreed = 0;
  // Shrinks until one entry is left. The bound of 200 rounds ends the loop even if an entry is
  // never dropped.
  for (int round = 0; round < 200 && f.reader.GetCacheEntryCount() > 1; ++round) {
    int entriesBefore = f.reader.GetCacheEntryCount();
    int freed = -1;
    ASSERT_EQ(f.reader.ReduceMemory(freed), 0);
    // Each call reports exactly the entries it dropped times 84000 bytes each.
    EXPECT_EQ(freed, (entriesBefore - f.reader.GetCacheEntryCount()) * 84000);
    totalFreed += freed;
  }
  EXPECT_EQ(totalFreed, 123 * 84000);
  // The budget shrinks by exactly the bytes freed.
  EXPECT_EQ(f.reader.GetMaxNumBytesToUse(), 0xA00000u - 123u * 84000u);
  int freed = 0;
  ASSERT_EQ(f.reader.ShutDown(freed), 0);
  // 10485760 - 123 * 84000 = 153760. ShutDown returns the last entry's 84000 plus the 69760 that
  // no entry took.
  EXPECT_EQ(totalFreed + freed, 0xA00000);  // all that was charged at open comes back

  void* data = nullptr;
  int n = 0, cached = 0;
  // After ShutDown, reads fail with their own line, not the not-initialized one.
  EXPECT_EQ(f.reader.GetDataFromIndex(0, data, n, cached), -1);
  EXPECT_EQ(f.reader.GetLastErrorMessage(),
            L"FileReaderQRD::GetDataFromIndex() - Error, file reader object has been shut down "
            L"and therefore cannot access any records.  FilePath: " +
                f.path);
  uint64_t ts = 0;
  EXPECT_EQ(f.reader.GetFirstTS(ts), -1);
}

}  // namespace
