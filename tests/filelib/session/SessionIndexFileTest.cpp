// SessionIndexFile on real files: opening rules, the count from the file size, header and
// record checksums as written, reading through the cache, appending and replacing records
// while the reading side runs, first and last timestamps, and both directions through
// KorFileIO with the bytes it accounts for.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/KorFileIO.h"
#include "session/SessionIndexFile.h"
#include "support/TempDir.h"
#include "text/KorText.h"
#include "SessionFixtures.h"

using namespace Korvantis;
using namespace KorDataTypes;
using namespace SessionFixtures;

namespace {

// Converts a wide error message to UTF-8 so gtest can print it beside a failed expectation.
std::string Narrow(const std::wstring& text) { return Text::WideToUtf8(text); }

/// Records i = first .. first + n - 1: timestamps 1000 + 10 i and 1005 + 10 i, data bytes i.
std::vector<SessionIndexRec> MakeRecords(int first, int n) {
  // Returns records first .. first + n - 1. For example, MakeRecords(100, 250) runs from record
  // 100 (timestamps 2000 and 2005, every data byte 100) to record 349. The data byte goes through
  // a uint8_t cast, so it wraps: record 300 carries 44.
  std::vector<SessionIndexRec> records(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    SessionIndexRec& r = records[k];
    // Zeroing the whole record first leaves every field the loop does not set at zero, the
    // checksum among them, so the bytes written are the same on every run.
    std::memset(&r, 0, sizeof r);
    const int i = first + k;
    std::memset(r.SessionData, static_cast<uint8_t>(i), sizeof r.SessionData);
    // The cast comes before the multiplication, so the arithmetic is done in 64 bits. For i = 7
    // the timestamps are 1070 and 1075.
    r.StartTimeStamp = 1000 + 10 * static_cast<uint64_t>(i);
    r.LastTimeStamp = 1005 + 10 * static_cast<uint64_t>(i);
  }
  return records;
}

// Each test gets a fresh TempDir `dir`, so a file name used in one test never meets a file left by
// another.
class SessionIndexFileTest : public ::testing::Test {
 protected:
  /// A file written through a writer-only object: header, n records, closed.
  std::wstring Written(const std::string& name, int n) {
    // Writer-only file. SetHeader must come before WriteDataToFile, which refuses to write without
    // a header, and CloseKorFile fills in the header checksum. EXPECT is used rather than ASSERT
    // because ASSERT cannot return from a function that returns a value.
    const std::wstring path = dir.wfile(name);
    SessionIndexFile file;
    EXPECT_EQ(file.OpenKorFile(path, SessionIndex, true), 0);
    SessionIndexHeaderRec header;
    EXPECT_EQ(file.SetHeader(&header), 0);
    auto records = MakeRecords(0, n);
    EXPECT_EQ(file.WriteDataToFile(records.data(), static_cast<unsigned>(n)), 0);
    EXPECT_EQ(file.CloseKorFile(), 0);
    return path;
  }
  KorTest::TempDir dir;
};

// Opening checks run in a fixed order. there.qsif is a real one-record file. folder.qsif is a
// directory with a valid name, so only the existence check can refuse it when it is opened for
// reading.
TEST_F(SessionIndexFileTest, OpeningChecksTypeExtensionAndExistence) {
  WriteFile(dir.file("there.qsif"), IndexFile(1));
  std::filesystem::create_directory(dir.file("folder.qsif"));
  // d ends in a slash, so the expected messages build full paths the same way the cases pass them.
  const std::wstring d = dir.path().wstring() + L"/";
  struct Case {
    const char* name;
    std::wstring path;
    KorDataType type;
    bool forWriting;
    std::wstring error;  // empty: opens
  };
  const Case cases[] = {
      {"existing for reading", d + L"there.qsif", SessionIndex, false, L""},
      {"existing for writing", d + L"there.qsif", SessionIndex, true, L""},
      {"new for writing", d + L"new.qsif", SessionIndex, true, L""},
      {"wrong type", d + L"there.qsif", Subject, false,
       L"SessionIndexFile::OpenKorFile() - Error opening file, the filetype requested for "
       L"writing was invalid."},
      {"upper-case extension", d + L"there.QSIF", SessionIndex, false,
       L"SessionIndexFile::OpenKorFile() - Error, " + d +
           L"there.QSIF does not have a valid "
           L"Korvantis file extension."},
      {"no dot at all", d + L"nodot", SessionIndex, true,
       L"SessionIndexFile::OpenKorFile() - Error, " + d +
           L"nodot does not have a valid "
           L"Korvantis file extension."},
      {"missing for reading", d + L"missing.qsif", SessionIndex, false,
       L"SessionIndexFile::OpenKorFile() - Error, cannot open input file that has not been "
       L"created.  FilePath: " +
           d + L"missing.qsif"},
      {"a directory for reading", d + L"folder.qsif", SessionIndex, false,
       L"SessionIndexFile::OpenKorFile() - Error, cannot open input file that has not been "
       L"created.  FilePath: " +
           d + L"folder.qsif"},
  };
  // A fresh object for each case keeps one case's open state from affecting the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionIndexFile file;
    const int result = file.OpenKorFile(c.path, c.type, c.forWriting);
    // On success, the two direction flags must show only the direction that was asked for.
    if (c.error.empty()) {
      EXPECT_EQ(result, 0) << Narrow(file.GetLastErrorMessage());
      EXPECT_EQ(file.IsOpenForWriting(), c.forWriting);
      EXPECT_EQ(file.IsOpenForReading(), !c.forWriting);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(file.GetLastErrorMessage(), c.error);
    }
  }
  // Opening a new path for writing creates an empty file. No header bytes exist until SetHeader is
  // called.
  EXPECT_TRUE(std::filesystem::exists(dir.file("new.qsif")));
  EXPECT_EQ(std::filesystem::file_size(dir.file("new.qsif")), 0u);
  // There are eight cases, and the existing file's bytes must come through all of them unchanged.
  EXPECT_EQ(ReadFile(dir.file("there.qsif")), IndexFile(1));  // opening changes nothing
}

TEST_F(SessionIndexFileTest, DirectionsOpenOnceForWritingAndAnyNumberOfTimesForReading) {
  WriteFile(dir.file("s.qsif"), IndexFile(2));
  SessionIndexFile file;
  ASSERT_EQ(file.OpenKorFile(dir.wfile("s.qsif"), SessionIndex, false), 0);
  // Opening for reading a second time on the same object succeeds again.
  EXPECT_EQ(file.OpenKorFile(dir.wfile("s.qsif"), SessionIndex, false), 0);
  // Opening for writing on an object that is already reading adds a writing side beside the
  // reading side.
  ASSERT_EQ(file.OpenKorFile(dir.wfile("s.qsif"), SessionIndex, true), 0);
  EXPECT_TRUE(file.IsOpenForReading() && file.IsOpenForWriting());
  // A second writing open is refused with -1, while the first writing side stays as it was.
  EXPECT_EQ(file.OpenKorFile(dir.wfile("s.qsif"), SessionIndex, true), -1);
  EXPECT_EQ(file.GetLastErrorMessage(),
            L"SessionIndexFile::OpenKorFile() - Error opening file, the file has already been "
            L"opened for writing.");
}

TEST_F(SessionIndexFileTest, AReadOnlyFileStillOpensForReading) {
  WriteFile(dir.file("r.qsif"), IndexFile(3));
  // The file gets owner read only, so a writing open must fail while reading and counting still
  // work.
  std::filesystem::permissions(dir.file("r.qsif"), std::filesystem::perms::owner_read);
  // Permissions do not bind root: under root the checks run in a child that owns the file and
  // has given up root, so the file is as read-only for it as for any user.
  auto check = [&]() -> bool {
    SessionIndexFile file;
    if (file.OpenKorFile(dir.wfile("r.qsif"), SessionIndex, false) != 0) return false;
    int count = 0;
    if (file.GetNumRecordsInFile(count) != 0 || count != 3) return false;
    // The refused writing open must leave the reading side open; the return line checks that.
    if (file.OpenKorFile(dir.wfile("r.qsif"), SessionIndex, true) != -1) return false;
    return file.IsOpenForReading() && !file.IsOpenForWriting();
  };
  // A user other than root is bound by the permission bits, so the check runs in this process.
  if (::geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  constexpr uid_t kNobody = 65534;
  // The file is handed to kNobody, the user the child becomes, so the owner_read bit is the one
  // that applies to the child.
  ASSERT_EQ(::chown(dir.file("r.qsif").c_str(), kNobody, kNobody), 0);
  // The temporary directory is made searchable and readable for other users, so the unprivileged
  // child can reach the file.
  ASSERT_EQ(::chmod(dir.file("").c_str(), 0755), 0);
  // setgid must come before setuid, because once root is given up the group can no longer be
  // changed. Exit code 2 tells a failed drop of privileges apart from a failed check (1).
  // std::_Exit ends the child without running atexit handlers or static destructors.
  EXPECT_EXIT(
      {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) std::_Exit(2);
        std::_Exit(check() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Each record is 8063 bytes after a 1098-byte header. Anything up to a bare header counts 0,
// including 0 and 500 bytes. Whole records count as such: 1098 + 3·8063 gives 3. Any leftover
// bytes are refused: 1099 is the header plus 1 byte, and 1098 + 3·8063 - 1 is 2 records plus 8062
// bytes.
TEST_F(SessionIndexFileTest, TheCountComesFromTheFileSize) {
  struct Case {
    std::size_t size;
    int count;  // -1: refused
  };
  for (Case c : {Case{0, 0}, Case{500, 0}, Case{1098, 0}, Case{1099, -1}, Case{1098 + 3 * 8063, 3},
                 Case{1098 + 3 * 8063 - 1, -1}}) {
    SCOPED_TRACE(c.size);
    // Every size is at most the full three-record file, so resize only cuts it short.
    Bytes bytes = IndexFile(3);
    bytes.resize(c.size);
    WriteFile(dir.file("n.qsif"), bytes);
    SessionIndexFile file;
    // Opening for reading succeeds whatever the size. The size is only judged when the records are
    // counted.
    ASSERT_EQ(file.OpenKorFile(dir.wfile("n.qsif"), SessionIndex, false), 0);
    // count starts at 7, so the cases that expect 0 prove that count was really written.
    int count = 7;
    EXPECT_EQ(file.GetNumRecordsInFile(count), c.count < 0 ? -1 : 0);
    if (c.count >= 0) {
      EXPECT_EQ(count, c.count);
    } else {
      EXPECT_EQ(file.GetLastErrorMessage(),
                L"SessionIndexFile::GetNumRecordsInFile() - File contains invalid data.");
    }
  }
}

TEST_F(SessionIndexFileTest, HeaderChecksumIsZeroUntilCloseAndRecordsCarryTheirOwn) {
  const std::wstring path = dir.wfile("h.qsif");
  SessionIndexFile file;
  ASSERT_EQ(file.OpenKorFile(path, SessionIndex, true), 0);
  auto records = MakeRecords(0, 3);
  // Writing records before any header is refused; the file stays empty.
  EXPECT_EQ(file.WriteDataToFile(records.data(), 3), -1);
  EXPECT_EQ(file.GetLastErrorMessage(),
            L"SessionIndexFile::WriteDataToFile() - file header not complete; cannot write "
            L"data.");
  SessionIndexHeaderRec header;
  // The carried bytes get values other than the default, to show they land unchanged at bytes 37
  // and 70 + 1023. The checksum of 1234 shows that SetHeader zeroes the caller's checksum.
  header.Carried37 = 9;
  header.Carried70[1023] = 0x5A;
  header.Checksum = 1234;
  ASSERT_EQ(file.SetHeader(&header), 0);
  EXPECT_EQ(header.Checksum, 0u);
  ASSERT_EQ(file.WriteDataToFile(records.data(), 3), 0);

  // Before close the file holds the header and three records. The header checksum at byte 1094 is
  // still zero.
  Bytes before = ReadFile(path);
  ASSERT_EQ(before.size(), kIndexHeader + 3 * kIndexRecord);
  EXPECT_EQ(GetLE(before, 1094, 4), 0u);
  Bytes expected = IndexHeader(false);
  expected[37] = 9;
  expected[70 + 1023] = 0x5A;
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), before.begin()));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::size_t at = kIndexHeader + i * kIndexRecord;
    // The last 4 bytes of each 8063-byte record (8059 + 4) hold the XOR of its first 8059 bytes.
    // The start timestamp sits at offset 8035.
    EXPECT_EQ(GetLE(before, at + 8059, 4), Xor(before, at, 8059));
    EXPECT_EQ(uint32_t{records[i].Checksum}, Xor(before, at, 8059));  // also in the caller's record
    EXPECT_EQ(GetLE(before, at + 8035, 8), 1000u + 10 * i);
  }

  // Closing writes the XOR of the first 1094 bytes into bytes 1094..1097, the end of the 1098-byte
  // header.
  ASSERT_EQ(file.CloseKorFile(), 0);
  Bytes after = ReadFile(path);
  EXPECT_EQ(GetLE(after, 1094, 4), Xor(after, 0, 1094));
  SessionIndexHeaderRec* held = nullptr;
  // After close, the header the object holds carries the same checksum, the carried byte and the
  // session-index type tag.
  ASSERT_EQ(file.GetHeader(held), 0);
  EXPECT_EQ(held->Checksum, Xor(after, 0, 1094));
  EXPECT_EQ(held->Carried37, 9);
  EXPECT_STREQ(held->TypeTag, "program/vnd.korvantis-session-index");
}

TEST_F(SessionIndexFileTest, CloseRefusesAFileWithoutAWholeHeader) {
  SessionIndexFile file;
  ASSERT_EQ(file.OpenKorFile(dir.wfile("e.qsif"), SessionIndex, true), 0);
  // Close fails when no header was written, but it still drops the writing side. A second close
  // then has nothing to do and returns 0.
  EXPECT_EQ(file.CloseKorFile(), -1);
  EXPECT_EQ(file.GetLastErrorMessage(),
            L"SessionIndexFile::CloseKorFile() - File does not contain a complete header; CRC "
            L"could not be generated.  FilePath: " +
                dir.wfile("e.qsif"));
  EXPECT_FALSE(file.IsOpenForWriting());
  EXPECT_EQ(file.CloseKorFile(), 0);  // nothing left to close
}

TEST_F(SessionIndexFileTest, RecordsReadBackFromTheirSectors) {
  // Thirty records fit one sector. All three reads below are served by a single sector read.
  WriteFile(dir.file("r.qsif"), IndexFile(30));
  SessionIndexFile file;
  ASSERT_EQ(file.OpenKorFile(dir.wfile("r.qsif"), SessionIndex, false), 0);
  for (int i : {0, 17, 29}) {
    SCOPED_TRACE(i);
    void* data = nullptr;
    int numRecords = 0, newlyCached = 0;
    ASSERT_EQ(file.GetDataFromIndex(i, data, numRecords, newlyCached), 0);
    const auto* record = static_cast<const SessionIndexRec*>(data);
    EXPECT_EQ(uint64_t{record->StartTimeStamp}, 1000u + 10 * i);
    EXPECT_EQ(record->SessionData[100], i);
    // numRecords counts from the requested index to the last record held: index 17 gives 30 - 17 =
    // 13.
    EXPECT_EQ(numRecords, 30 - i);
  }
  void* data = nullptr;
  int numRecords = 0, newlyCached = 0;
  // Index 30 equals the count, one past the last record. It is refused, and data is reset to
  // nullptr.
  EXPECT_EQ(file.GetDataFromIndex(30, data, numRecords, newlyCached), -1);
  EXPECT_EQ(file.GetLastErrorMessage(),
            L"SessionIndexFile::GetDataFromIndex() - Error, invalid value for record index.  "
            L"Record Index: 30, File Record Count: 30, FilePath: " +
                dir.wfile("r.qsif"));
  EXPECT_EQ(data, nullptr);
  // The refused request reads nothing, so the sector read count stays at 1.
  EXPECT_EQ(file.Cache().SectorReadCount(), 1u);
}

TEST_F(SessionIndexFileTest, Record4998OfAFullSectorHasTwoToGo) {
  // 5000 records of zeros but for the header and the one looked at: a sparse file.
  const Bytes head = IndexHeader();
  // 5000 records of 8063 bytes make 40,315,000 bytes. A sparse file keeps the test from writing
  // them all.
  const std::size_t size = kIndexHeader + 5000 * kIndexRecord;
  WriteSparse(dir.file("big.qsif"), size, kIndexHeader + 4998 * kIndexRecord,
              IndexRecord(77, 88, 3));
  {
    // Opening with in|out does not truncate, so the header goes over the first bytes and the
    // sparse record stays in place.
    std::fstream out(dir.file("big.qsif"), std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(head.data()), kIndexHeader);
  }
  SessionIndexFile file;
  ASSERT_EQ(file.OpenKorFile(dir.wfile("big.qsif"), SessionIndex, false), 0);
  void* data = nullptr;
  int numRecords = 0, newlyCached = 0;
  // One read caches all 5000 records, which here form one sector: newlyCached is 5000·8063. The 2
  // records left are 4998 and 4999.
  ASSERT_EQ(file.GetDataFromIndex(4998, data, numRecords, newlyCached), 0);
  EXPECT_EQ(numRecords, 2);
  EXPECT_EQ(uint64_t{static_cast<const SessionIndexRec*>(data)->StartTimeStamp}, 77u);
  EXPECT_EQ(newlyCached, static_cast<int>(5000 * kIndexRecord));
}

TEST_F(SessionIndexFileTest, AppendingWhileReadingAddsSectorsAndTheRecordsReadBack) {
  // Written closes its writer, so the file holds a full header and 100 records before this object
  // opens both sides.
  const std::wstring path = Written("a.qsif", 100);
  SessionIndexFile file;
  ASSERT_EQ(file.OpenKorFile(path, SessionIndex, false), 0);
  ASSERT_EQ(file.OpenKorFile(path, SessionIndex, true), 0);
  void* data = nullptr;
  int numRecords = 0, newlyCached = 0;
  // Reading record 50 loads the sector, and its size of 100 records is fixed by then.
  ASSERT_EQ(file.GetDataFromIndex(50, data, numRecords, newlyCached), 0);
  ASSERT_EQ(file.Cache().RecordsPerSector(), 100);

  auto more = MakeRecords(100, 250);
  // 250 more records bring the total to 350, held as sectors of 100, 100, 100 and 50.
  ASSERT_EQ(file.WriteDataToFile(more.data(), 250), 0);
  const SessionIndexCache& cache = file.Cache();
  ASSERT_EQ(cache.SectorCount(), 4);
  const int sizes[] = {100, 100, 100, 50};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(cache.SectorLastRecord(s) - cache.SectorFirstRecord(s) + 1, sizes[s]) << s;
  }
  // The indices straddle every sector edge, and 300 and 349 lie in the partial last sector. The
  // data byte is compared as uint8_t(i) because of the wrap in MakeRecords.
  for (int i : {0, 99, 100, 199, 200, 299, 300, 349}) {
    SCOPED_TRACE(i);
    ASSERT_EQ(file.GetDataFromIndex(i, data, numRecords, newlyCached), 0);
    EXPECT_EQ(uint64_t{static_cast<const SessionIndexRec*>(data)->StartTimeStamp}, 1000u + 10 * i);
    EXPECT_EQ(static_cast<const SessionIndexRec*>(data)->SessionData[0], uint8_t(i));
  }
  int count = 0;
  // The same object now counts all 350 records without being reopened.
  ASSERT_EQ(file.GetNumRecordsInFile(count), 0);
  EXPECT_EQ(count, 350);
}

TEST_F(SessionIndexFileTest, ReplacingARecordSucceedsOnBothKindsOfObject) {
  const std::wstring path = Written("p.qsif", 40);
  // The single record is copied out of the temporary vector. Its start timestamp is 1000 + 10·500
  // = 6000.
  SessionIndexRec replacement = MakeRecords(500, 1)[0];

  {  // Writing side only: nothing is cached, so nothing to clear, and that is success.
    SessionIndexFile writer;
    ASSERT_EQ(writer.OpenKorFile(path, SessionIndex, true), 0);
    // A writing-only object has no cache, so replacing record 7 only rewrites the file and still
    // returns 0.
    EXPECT_EQ(writer.ReplaceSessionIndexRec(&replacement, 7), 0)
        << Narrow(writer.GetLastErrorMessage());
    // Index 40 equals the record count and is out of bounds.
    EXPECT_EQ(writer.ReplaceSessionIndexRec(&replacement, 40), -1);
    EXPECT_EQ(writer.GetLastErrorMessage(),
              L"SessionIndexFile::ReplaceSessionIndexRec() - Record Index out of bounds: 40.  "
              L"Actual Record Count: 40.  FilePath: " +
                  path);
  }
  Bytes bytes = ReadFile(path);
  const std::size_t at = kIndexHeader + 7 * kIndexRecord;
  // On disk record 7 now starts at 6000, and its checksum was recomputed over the new bytes.
  EXPECT_EQ(GetLE(bytes, at + 8035, 8), 1000u + 10 * 500);
  EXPECT_EQ(GetLE(bytes, at + 8059, 4), Xor(bytes, at, 8059));

  // Both sides: the cached copy is dropped and the next read sees the new record.
  SessionIndexFile both;
  ASSERT_EQ(both.OpenKorFile(path, SessionIndex, false), 0);
  ASSERT_EQ(both.OpenKorFile(path, SessionIndex, true), 0);
  void* data = nullptr;
  int numRecords = 0, newlyCached = 0;
  // Reading record 8 caches its sector. Replacing record 8 drops that copy, so the next read loads
  // the sector again: 2 sector reads, start 7000.
  ASSERT_EQ(both.GetDataFromIndex(8, data, numRecords, newlyCached), 0);
  SessionIndexRec other = MakeRecords(600, 1)[0];
  ASSERT_EQ(both.ReplaceSessionIndexRec(&other, 8), 0);
  ASSERT_EQ(both.GetDataFromIndex(8, data, numRecords, newlyCached), 0);
  EXPECT_EQ(uint64_t{static_cast<const SessionIndexRec*>(data)->StartTimeStamp}, 1000u + 10 * 600);
  EXPECT_EQ(both.Cache().SectorReadCount(), 2u);
}

TEST_F(SessionIndexFileTest, FirstAndLastTimestampsAreTheExtremesAndFollowChanges) {
  // A header with no records: both queries fail and set ts to UINT64_MAX.
  WriteFile(dir.file("t.qsif"), IndexHeader());
  SessionIndexFile file;
  ASSERT_EQ(file.OpenKorFile(dir.wfile("t.qsif"), SessionIndex, true), 0);
  uint64_t ts = 0;
  EXPECT_EQ(file.GetFirstTS(ts), -1);
  EXPECT_EQ(ts, UINT64_MAX);
  EXPECT_EQ(file.GetLastErrorMessage(),
            L"SessionIndexFile::GetFirstTS() - Error, there are no records found in the file.  "
            L"FilePath: " +
                dir.wfile("t.qsif"));
  EXPECT_EQ(file.GetLastTS(ts), -1);
  EXPECT_EQ(ts, UINT64_MAX);

  // Out of order on purpose: the extremes are not the first and the last records.
  auto records = MakeRecords(0, 4);
  // Record 2's start of 10 and record 1's end of 99999 are the extremes, though neither record is
  // first or last.
  records[2].StartTimeStamp = 10;
  records[1].LastTimeStamp = 99999;
  ASSERT_EQ(file.WriteDataToFile(records.data(), 4), 0);
  ASSERT_EQ(file.GetFirstTS(ts), 0);
  EXPECT_EQ(ts, 10u);
  ASSERT_EQ(file.GetLastTS(ts), 0);
  EXPECT_EQ(ts, 99999u);
  // The first query scans once and the second is answered from the same scan.
  EXPECT_EQ(file.TimestampScanCount(), 1u);  // one pass serves both

  auto later = MakeRecords(0, 1);
  later[0].StartTimeStamp = 5;
  later[0].LastTimeStamp = 123456;
  // Appending a record that starts at 5 and ends at 123456 moves both extremes.
  ASSERT_EQ(file.WriteDataToFile(later.data(), 1), 0);
  ASSERT_EQ(file.GetFirstTS(ts), 0);
  EXPECT_EQ(ts, 5u);
  ASSERT_EQ(file.GetLastTS(ts), 0);
  EXPECT_EQ(ts, 123456u);

  SessionIndexRec tamer = MakeRecords(0, 1)[0];
  // Record 4 gets record 0's values, 1000 and 1005, so both extremes fall back to 10 and 99999.
  // They are recomputed, not only widened.
  ASSERT_EQ(file.ReplaceSessionIndexRec(&tamer, 4), 0);  // takes back 5 and 123456
  ASSERT_EQ(file.GetFirstTS(ts), 0);
  EXPECT_EQ(ts, 10u);
  ASSERT_EQ(file.GetLastTS(ts), 0);
  EXPECT_EQ(ts, 99999u);

  // Another writer of the same file is noticed too.
  SessionIndexFile other;
  // A second object writes to the same file. The first object's next GetLastTS sees the new end of
  // 777777.
  ASSERT_EQ(other.OpenKorFile(dir.wfile("t.qsif"), SessionIndex, true), 0);
  SessionIndexRec latest = MakeRecords(0, 1)[0];
  latest.LastTimeStamp = 777777;
  ASSERT_EQ(other.WriteDataToFile(&latest, 1), 0);
  ASSERT_EQ(file.GetLastTS(ts), 0);
  EXPECT_EQ(ts, 777777u);
}

TEST_F(SessionIndexFileTest, TheReadingSideAccountsForWhatItAllocates) {
  struct Case {
    int records;
    uint32_t afterFirstRead;
  };
  // Records are 8063 bytes each: 10 records cache 80,630 bytes and 100 cache 806,300. An empty
  // file caches nothing.
  for (Case c : {Case{0, 0}, Case{10, 10 * 8063}, Case{100, 100 * 8063}}) {
    SCOPED_TRACE(c.records);
    WriteFile(dir.file("m.qsif"), IndexFile(c.records));
    SessionIndexFile file;
    ASSERT_EQ(file.OpenKorFile(dir.wfile("m.qsif"), SessionIndex, false), 0);
    // Opening reads nothing into the cache, so nothing is counted yet.
    EXPECT_EQ(file.GetMaxNumBytesToUse(), 0u);
    if (c.records > 0) {
      void* data = nullptr;
      int numRecords = 0, newlyCached = 0;
      // Reading the last record caches every record up to it in one go.
      ASSERT_EQ(file.GetDataFromIndex(c.records - 1, data, numRecords, newlyCached), 0);
      EXPECT_EQ(static_cast<uint32_t>(newlyCached), c.afterFirstRead);
    }
    EXPECT_EQ(file.GetMaxNumBytesToUse(), c.afterFirstRead);
    int bytesFreed = -1;
    // ShutDown frees exactly what was counted and closes the reading side.
    ASSERT_EQ(file.ShutDown(bytesFreed), 0);
    EXPECT_EQ(static_cast<uint32_t>(bytesFreed), c.afterFirstRead);
    EXPECT_FALSE(file.IsOpenForReading());
  }
}

TEST_F(SessionIndexFileTest, AFileOfAnotherKindIsRefusedAndAHeaderOfAnotherKindNotWritten) {
  Bytes foreign = IndexFile(3);
  // The 30 bytes copied are the 29-character subject tag and one zero, written over the start of
  // the session-index tag.
  std::memcpy(foreign.data(), "program/vnd.korvantis-subject\0", 30);
  WriteFile(dir.file("f.qsif"), foreign);
  const std::wstring path = dir.wfile("f.qsif");
  const std::wstring notOurs =
      L"() - Error, the file's type tag is not \"program/vnd.korvantis-session-index\"; it is "
      L"not a .qsif file.  FilePath: " +
      path;
  SessionIndexFile file;
  // Both opens succeed. The type tag is only checked when the header, the count, the records or a
  // write is asked for, and each refusal names its method.
  ASSERT_EQ(file.OpenKorFile(path, SessionIndex, false), 0);
  ASSERT_EQ(file.OpenKorFile(path, SessionIndex, true), 0);
  SessionIndexHeaderRec* header = nullptr;
  EXPECT_EQ(file.GetHeader(header), -1);
  EXPECT_EQ(file.GetLastErrorMessage(), L"SessionIndexFile::GetHeader" + notOurs);
  int count = 7;
  EXPECT_EQ(file.GetNumRecordsInFile(count), -1);
  EXPECT_EQ(file.GetLastErrorMessage(), L"SessionIndexFile::GetNumRecordsInFile" + notOurs);
  void* data = nullptr;
  int numRecords = 0, cached = 0;
  EXPECT_EQ(file.GetDataFromIndex(0, data, numRecords, cached), -1);
  auto records = MakeRecords(0, 1);
  EXPECT_EQ(file.WriteDataToFile(records.data(), 1), -1);
  EXPECT_EQ(file.GetLastErrorMessage(), L"SessionIndexFile::WriteDataToFile" + notOurs);
  // None of the refused calls changed the file.
  EXPECT_EQ(ReadFile(dir.file("f.qsif")), foreign);

  // A header of another kind is not written; the session index's own header makes the file
  // one of its kind again.
  SessionIndexHeaderRec other;
  // Changing one letter of the default tag is enough for SetHeader to refuse the header.
  other.TypeTag[8] = 'V';
  EXPECT_EQ(file.SetHeader(&other), -1);
  EXPECT_EQ(file.GetLastErrorMessage(),
            L"SessionIndexFile::SetHeader() - Error, the header's "
            L"type tag is not \"program/vnd.korvantis-session-index\".");
  EXPECT_EQ(ReadFile(dir.file("f.qsif")), foreign);
  SessionIndexHeaderRec own;
  // The session-index's own header is written over the foreign one. The three records behind it
  // can then be counted again.
  ASSERT_EQ(file.SetHeader(&own), 0);
  ASSERT_EQ(file.GetNumRecordsInFile(count), 0) << Narrow(file.GetLastErrorMessage());
  EXPECT_EQ(count, 3);
}

// ---- Through KorFileIO ------------------------------------------------------------------

TEST_F(SessionIndexFileTest, AZeroCountReachesTheFileThroughKorFileIO) {
  // The file already holds a header and two records.
  WriteFile(dir.file("z.qsif"), IndexFile(2));
  KorFileIO io;
  int in = -1;
  ASSERT_EQ(io.OpenKorInputFile(dir.wfile("z.qsif").c_str(), in), 0);
  auto records = MakeRecords(0, 1);
  // The identifier is open for reading only. The write is refused before its count of 0 matters.
  EXPECT_EQ(io.WriteDataToFile(in, records.data(), 0), -1);  // open for reading only
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"SessionIndexFile::WriteDataToFile() - Error, the file must be open.");
  int out = -1;
  ASSERT_EQ(io.OpenKorOutputFile(dir.wfile("z.qsif").c_str(), SessionIndex, out, 0), 0);
  // On a writing identifier a count of 0 reaches the file and returns 0.
  EXPECT_EQ(io.WriteDataToFile(out, records.data(), 0), 0) << Narrow(io.GetLastErrorMessage());
  EXPECT_EQ(io.CloseAllOutputFiles(), 0);
  EXPECT_EQ(io.CloseAllInputFiles(), 0);
}

// The output open comes first. The input open of the same path then returns the same identifier,
// so one object serves both sides.
TEST_F(SessionIndexFileTest, BothDirectionsThroughKorFileIOShareOneIdentifier) {
  const std::wstring path = dir.wfile("io.qsif");
  KorFileIO io;
  int out = -1, in = -1;
  ASSERT_EQ(io.OpenKorOutputFile(path.c_str(), SessionIndex, out, 0), 0)
      << Narrow(io.GetLastErrorMessage());
  SessionIndexHeaderRec header;
  ASSERT_EQ(io.SetHeader(out, &header), 0);
  auto records = MakeRecords(0, 25);
  ASSERT_EQ(io.WriteDataToFile(out, records.data(), 25), 0);
  ASSERT_EQ(io.OpenKorInputFile(path.c_str(), in), 0) << Narrow(io.GetLastErrorMessage());
  EXPECT_EQ(in, out);

  int count = 0;
  ASSERT_EQ(io.GetNumRecordsInFile(in, count), 0);
  EXPECT_EQ(count, 25);
  void* data = nullptr;
  int numRecords = 0;
  ASSERT_EQ(io.GetDataFromIndex(in, 24, data, numRecords), 0);
  EXPECT_EQ(uint64_t{static_cast<const SessionIndexRec*>(data)->StartTimeStamp}, 1000u + 240);
  // Reading record 24 cached all 25 records: 25·8063 = 201,575 bytes.
  EXPECT_EQ(io.GetNumBytesInUse(), 25u * 8063);

  // Appended while the reading side runs, and replaced in place.
  auto more = MakeRecords(25, 5);
  // Records 25..29 are appended. Record 0 is then replaced by one starting at 1000 + 10·900 =
  // 10000.
  ASSERT_EQ(io.WriteDataToFile(out, more.data(), 5), 0);
  SessionIndexRec replacement = MakeRecords(900, 1)[0];
  ASSERT_EQ(io.ReplaceSessionIndexRec(out, &replacement, 0), 0) << Narrow(io.GetLastErrorMessage());
  ASSERT_EQ(io.GetDataFromIndex(in, 29, data, numRecords), 0);
  EXPECT_EQ(uint64_t{static_cast<const SessionIndexRec*>(data)->StartTimeStamp}, 1000u + 290);
  ASSERT_EQ(io.GetDataFromIndex(in, 0, data, numRecords), 0);
  EXPECT_EQ(uint64_t{static_cast<const SessionIndexRec*>(data)->StartTimeStamp}, 1000u + 9000);
  uint64_t first = 0, last = 0;
  // With record 0 now at 10000, the earliest start is record 1's 1010. The latest end is the
  // replacement's 1005 + 9000.
  ASSERT_EQ(io.GetFirstTS(in, first), 0);
  ASSERT_EQ(io.GetLastTS(in, last), 0);
  EXPECT_EQ(first, 1010u);
  EXPECT_EQ(last, 1000u + 9005);

  SessionIndexHeaderRec* held = nullptr;
  // Closing the output side leaves the input side on the same identifier. GetHeader then shows the
  // checksum that the close wrote.
  ASSERT_EQ(io.CloseKorOutputFile(out), 0);
  ASSERT_EQ(io.GetHeader(in, held), 0);  // the reading side keeps the identifier
  const Bytes bytes = ReadFile(path);
  EXPECT_EQ(held->Checksum, Xor(bytes, 0, 1094));
  // Closing the input side frees every cached byte and leaves no file open. The file holds the
  // header and 30 records.
  ASSERT_EQ(io.CloseKorInputFile(in), 0);
  EXPECT_EQ(io.GetNumBytesInUse(), 0u);
  EXPECT_EQ(io.GetNumInputFilesOpen(), 0);
  EXPECT_EQ(io.GetNumOutputFilesOpen(), 0);
  EXPECT_EQ(bytes.size(), kIndexHeader + 30 * kIndexRecord);
}

}  // namespace
