// SubjectFile on real files: the password-protected subject block, the header checks,
// comments and sessions written and read back through their sectors, damaged files refused,
// and both directions through KorFileIO with the bytes it accounts for.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api/KorFileIO.h"
#include "session/SubjectFile.h"
#include "support/TempDir.h"
#include "text/KorText.h"
#include "SessionFixtures.h"

using namespace Korvantis;
using namespace KorDataTypes;
using namespace SessionFixtures;

namespace {

// Converts a wide error message to UTF-8 so gtest can print it beside a failed expectation.
std::string Narrow(const std::wstring& text) { return Text::WideToUtf8(text); }

// Each field is zeroed to kSubjectFieldBytes before the text is copied. The copy writes no
// terminator, so a text shorter than the field ends at the zeros.
void SetTexts(SubjectHeaderRec& header, const std::string (&texts)[4]) {
  for (int f = 0; f < 4; ++f) {
    std::memset(header.SubjectFields[f], 0, kSubjectFieldBytes);
    std::memcpy(header.SubjectFields[f], texts[f].data(), texts[f].size());
  }
}

// True when every byte of all four subject fields is zero, which is how texts look when they could
// not be decrypted.
bool AllZero(const SubjectHeaderRec& header) {
  for (const auto& field : header.SubjectFields) {
    for (char c : field) {
      if (c != 0) return false;
    }
  }
  return true;
}

/// Comments whose texts are "comment <i>", kept alive with the records.
struct CommentBatch {
  // Each record's Text points into texts[i]. The batch must therefore outlive every write and read
  // of these records, and neither vector may be resized. Carried7[0] holds the comment's number.
  explicit CommentBatch(int n, int first = 0) : texts(n), records(n) {
    for (int i = 0; i < n; ++i) {
      texts[i] = "comment " + std::to_string(first + i);
      records[i].TextLength = texts[i].size();
      records[i].Text = texts[i].data();
      records[i].Carried7[0] = static_cast<uint8_t>(first + i);
    }
  }
  // Returns the first record's Head, the SubjectRec that WriteDataToFile takes. The other comments
  // follow it in the vector.
  SubjectRec* data() { return &records[0].Head; }
  std::vector<std::string> texts;
  std::vector<SubjectCommentRec> records;
};

// All 8000 data bytes of session i are i + 1, so session 0 holds ones and none is all zeros.
std::vector<SubjectSessionRec> Sessions(int n) {
  std::vector<SubjectSessionRec> sessions(n);
  for (int i = 0; i < n; ++i) {
    std::memset(sessions[i].SessionData, static_cast<uint8_t>(i + 1), 8000);
  }
  return sessions;
}

class SubjectFileTest : public ::testing::Test {
 protected:
  /// A new file with a plain header, open for writing through `file`.
  void StartFile(SubjectFile& file, const std::string& name) {
    // ASSERT in a void helper returns only from the helper. A caller goes on after a failure here
    // unless it checks for one.
    ASSERT_EQ(file.OpenKorFile(dir.wfile(name), Subject, true), 0);
    SubjectHeaderRec header;
    ASSERT_EQ(file.SetHeader(&header), 0) << Narrow(file.GetLastErrorMessage());
  }
  KorTest::TempDir dir;
  // Field 1 is empty on purpose; SetHeader stores it as "Not Specified".
  const std::string texts[4] = {"Subject R-17", "", "left", "weighs 310 g"};
};

TEST_F(SubjectFileTest, AnEncryptedBlockOpensUnderItsPasswordOnly) {
  const std::wstring path = dir.wfile("enc.qsub");
  {
    SubjectFile writer;
    ASSERT_EQ(writer.OpenKorFile(path, Subject, true), 0);
    std::string password = "open sesame";
    ASSERT_TRUE(writer.SetPassword(password));  // nothing to check in a new file
    SubjectHeaderRec header;
    // Encryption type 1 needs the password set first, as done above.
    header.EncryptionType = 1;
    header.GenderCode = 2;
    SetTexts(header, texts);
    ASSERT_EQ(writer.SetHeader(&header), 0) << Narrow(writer.GetLastErrorMessage());
    EXPECT_STREQ(header.SubjectFields[1], "Not Specified");  // also in the caller's header
    ASSERT_EQ(writer.CloseKorFile(), 0);
  }
  const Bytes bytes = ReadFile(dir.file("enc.qsub"));
  // The file is exactly the header. The bytes from 1073 to 3248 must not contain the plain text.
  // The encryption byte is at 1072, the gender code at 3253, and the XOR of the first 3271 bytes
  // at 3271.
  ASSERT_EQ(bytes.size(), kSubjectHeader);
  const std::string stored(bytes.begin() + 1073, bytes.begin() + 3249);
  EXPECT_EQ(stored.find("Subject R-17"), std::string::npos);
  EXPECT_EQ(bytes[1072], 1);
  EXPECT_EQ(bytes[3253], 2);
  EXPECT_EQ(GetLE(bytes, 3271, 4), Xor(bytes, 0, 3271));

  {  // No password: everything but the texts.
    SubjectFile reader;
    // Without a password GetHeader still succeeds. The numeric fields come back, and the texts
    // come back as zeros.
    ASSERT_EQ(reader.OpenKorFile(path, Subject, false), 0);
    SubjectHeaderRec* header = nullptr;
    ASSERT_EQ(reader.GetHeader(header), 0);
    EXPECT_EQ(header->EncryptionType, 1);
    EXPECT_EQ(header->GenderCode, 2);
    EXPECT_TRUE(AllZero(*header));
  }
  {  // The right password: the texts.
    SubjectFile reader;
    ASSERT_EQ(reader.OpenKorFile(path, Subject, false), 0);
    std::string password = "open sesame";
    ASSERT_TRUE(reader.SetPassword(password)) << Narrow(reader.GetLastErrorMessage());
    SubjectHeaderRec* header = nullptr;
    ASSERT_EQ(reader.GetHeader(header), 0);
    EXPECT_STREQ(header->SubjectFields[0], "Subject R-17");
    EXPECT_STREQ(header->SubjectFields[1], "Not Specified");
    EXPECT_STREQ(header->SubjectFields[2], "left");
    EXPECT_STREQ(header->SubjectFields[3], "weighs 310 g");
  }
  {  // A wrong one: refused and forgotten, so nothing is decrypted or encrypted with it.
    SubjectFile both;
    ASSERT_EQ(both.OpenKorFile(path, Subject, false), 0);
    ASSERT_EQ(both.OpenKorFile(path, Subject, true), 0);
    std::string password = "open sesame!";
    // The wrong password is refused and the error comes from GetHeader. It is not kept, so the
    // header stays undecrypted and cannot be written back.
    EXPECT_FALSE(both.SetPassword(password));
    EXPECT_EQ(
        both.GetLastErrorMessage(),
        L"SubjectFile::GetHeader() - Password was not correct. Try Again.  FilePath: " + path);
    SubjectHeaderRec* header = nullptr;
    ASSERT_EQ(both.GetHeader(header), 0);
    EXPECT_TRUE(AllZero(*header));
    SubjectHeaderRec rewrite = *header;
    EXPECT_EQ(both.SetHeader(&rewrite), -1);
    EXPECT_EQ(both.GetLastErrorMessage(),
              L"SubjectFile::SetHeader() - File Password not set; cannot encrypt subject "
              L"information.");
  }
  // None of the three readers changed the file.
  EXPECT_EQ(ReadFile(dir.file("enc.qsub")), bytes);
}

TEST_F(SubjectFileTest, APlainHeaderIsStoredFieldByField) {
  SubjectFile file;
  ASSERT_EQ(file.OpenKorFile(dir.wfile("plain.qsub"), Subject, true), 0);
  SubjectHeaderRec header;
  const std::string full[4] = {"a", "b", "c", "d"};
  SetTexts(header, full);
  header.GenderCode = 3;
  header.HandednessCode = 1;
  header.Checksum = 99;
  ASSERT_EQ(file.SetHeader(&header), 0);
  // SetHeader writes the header with a zero checksum and zeroes the caller's copy.
  EXPECT_EQ(header.Checksum, 0u);
  Bytes expected = SubjectHeader(full, 3, 1);
  // expected's checksum bytes are zeroed to match the file before close. After close the file
  // matches the full header.
  PutLE(expected, 3271, 0, 4);
  EXPECT_EQ(ReadFile(dir.file("plain.qsub")), expected);
  ASSERT_EQ(file.CloseKorFile(), 0);
  EXPECT_EQ(ReadFile(dir.file("plain.qsub")), SubjectHeader(full, 3, 1));
}

TEST_F(SubjectFileTest, SetHeaderChecksItsFieldsInOrder) {
  struct Case {
    const char* name;
    uint8_t encryption, gender, handedness;
    bool password;
    std::wstring error;  // empty: accepted
  };
  // The order shows in the cases. Encryption type 2 is refused while gender and handedness are 9,
  // so encryption is checked first. Gender 4 is refused while handedness is 9, so gender comes
  // before handedness. A value of 3 is accepted for both codes.
  const Case cases[] = {
      {"encrypted without password", 1, 0, 0, false,
       L"SubjectFile::SetHeader() - File Password not set; cannot encrypt subject information."},
      {"encryption type 2", 2, 9, 9, true,
       L"SubjectFile::SetHeader() - The encryption type was "
       L"not valid."},
      {"gender 4", 0, 4, 9, false, L"SubjectFile::SetHeader() - The gender code was not valid."},
      {"handedness 4", 0, 3, 4, false,
       L"SubjectFile::SetHeader() - The handedness code was not valid."},
      {"gender and handedness 3", 0, 3, 3, false, L""},
      {"encrypted with password", 1, 0, 0, true, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SubjectFile file;
    ASSERT_EQ(file.OpenKorFile(dir.wfile("v.qsub"), Subject, true), 0);
    std::string password = "pw";
    if (c.password) {
      ASSERT_TRUE(file.SetPassword(password));
    }
    SubjectHeaderRec header;
    header.EncryptionType = c.encryption;
    header.GenderCode = c.gender;
    header.HandednessCode = c.handedness;
    EXPECT_EQ(file.SetHeader(&header), c.error.empty() ? 0 : -1);
    if (!c.error.empty()) {
      EXPECT_EQ(file.GetLastErrorMessage(), c.error);
    }
    // Removing the file lets the next case start from a new file.
    std::filesystem::remove(dir.file("v.qsub"));
  }
  SubjectFile reader;
  WriteFile(dir.file("r.qsub"), SubjectHeader(texts));
  ASSERT_EQ(reader.OpenKorFile(dir.wfile("r.qsub"), Subject, false), 0);
  SubjectHeaderRec header;
  // An object open only for reading refuses SetHeader.
  EXPECT_EQ(reader.SetHeader(&header), -1);
  EXPECT_EQ(reader.GetLastErrorMessage(),
            L"SubjectFile::SetHeader() - Error, the file must be open.");
}

TEST_F(SubjectFileTest, CommentsAndSessionsReadBackThroughSectorsOfTheirKind) {
  const std::wstring path = dir.wfile("rec.qsub");
  {
    SubjectFile writer;
    StartFile(writer, "rec.qsub");
    // 7586 comments and 26 sessions are written. Each kind gets its own two sectors, as the table
    // and the sector counts below show.
    CommentBatch comments(7586);
    ASSERT_EQ(writer.WriteDataToFile(comments.data(), 7586), 0);
    // Writing fills in each record's checksum in the caller's records too.
    EXPECT_NE(uint32_t{comments.records[5].Head.Checksum}, 0u);
    auto sessions = Sessions(26);
    ASSERT_EQ(writer.WriteDataToFile(&sessions[0].Head, 26), 0);
    ASSERT_EQ(writer.CloseKorFile(), 0);
  }
  SubjectFile reader;
  ASSERT_EQ(reader.OpenKorFile(path, Subject, false), 0);
  int count = 0;
  ASSERT_EQ(reader.GetNumRecordsInFile(count), 0);
  EXPECT_EQ(count, 7586 + 26);
  ASSERT_EQ(reader.GetNumRecordsInFile(count, 1), 0);
  EXPECT_EQ(count, 26);
  struct Case {
    unsigned char type;
    int index, numRecords;
  };
  // Index 0 of the comments has 7585 records to go, so the first comment sector holds 0..7584 and
  // 7585 is alone in the second. The sessions split the same way: 0..24, then 25 alone.
  for (Case c : {Case{0, 0, 7585}, Case{0, 7584, 1}, Case{0, 7585, 1}, Case{1, 0, 25},
                 Case{1, 24, 1}, Case{1, 25, 1}}) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.index));
    void* data = nullptr;
    int numRecords = 0, newlyCached = 0;
    ASSERT_EQ(reader.GetDataFromIndex(c.index, data, numRecords, newlyCached, c.type), 0)
        << Narrow(reader.GetLastErrorMessage());
    EXPECT_EQ(numRecords, c.numRecords);
    if (c.type == 0) {
      const auto* comment = static_cast<const SubjectCommentRec*>(data);
      EXPECT_STREQ(comment->Text, ("comment " + std::to_string(c.index)).c_str());
      EXPECT_EQ(comment->Carried7[0], static_cast<uint8_t>(c.index));
    } else {
      const auto* session = static_cast<const SubjectSessionRec*>(data);
      EXPECT_EQ(session->SessionData[7999], static_cast<uint8_t>(c.index + 1));
      EXPECT_EQ(session->Head.RecordType, 1);
    }
  }
  EXPECT_EQ(reader.CommentCache().SectorCount(), 2);
  EXPECT_EQ(reader.SessionCache().SectorCount(), 2);
}

TEST_F(SubjectFileTest, ALoadedSectorIsServedWithoutReadingAgain) {
  SubjectFile file;
  StartFile(file, "c.qsub");
  CommentBatch comments(50);
  ASSERT_EQ(file.WriteDataToFile(comments.data(), 50), 0);
  // The object that wrote the records now opens its reading side. The first read loads the one
  // sector that holds all 50 comments.
  ASSERT_EQ(file.OpenKorFile(dir.wfile("c.qsub"), Subject, false), 0);
  void* first = nullptr;
  int numRecords = 0, newlyCached = 0;
  ASSERT_EQ(file.GetDataFromIndex(0, first, numRecords, newlyCached, 0), 0);
  for (int i = 1; i < 50; ++i) {
    void* data = nullptr;
    ASSERT_EQ(file.GetDataFromIndex(i, data, numRecords, newlyCached, 0), 0);
    // Every later read is served from that sector and caches nothing new.
    EXPECT_EQ(newlyCached, 0);
  }
  EXPECT_EQ(file.CommentCache().SectorReadCount(), 1u);
  // The first record is still where it was, text and all.
  EXPECT_STREQ(static_cast<const SubjectCommentRec*>(first)->Text, "comment 0");
}

TEST_F(SubjectFileTest, RecordsWrittenThroughTheObjectAreListedWithoutAScan) {
  // Three comments already in the file, then more written through a new object.
  Bytes existing = SubjectHeader(texts);
  // Three comments are already on disk before any object opens the file.
  for (const char* t : {"one", "two", "three"}) Append(existing, Comment(t));
  WriteFile(dir.file("w.qsub"), existing);
  SubjectFile file;
  ASSERT_EQ(file.OpenKorFile(dir.wfile("w.qsub"), Subject, true), 0);
  CommentBatch more(2, 3);
  ASSERT_EQ(file.WriteDataToFile(more.data(), 2), 0);
  ASSERT_EQ(file.OpenKorFile(dir.wfile("w.qsub"), Subject, false), 0);
  int count = 0;
  // One scan counts the three records on disk together with the two written through the object, 5
  // in all.
  ASSERT_EQ(file.GetNumRecordsInFile(count, 0), 0);
  EXPECT_EQ(count, 5);  // the three already there are not lost from view
  EXPECT_EQ(file.ScanCount(), 1u);

  // Now the list is complete: what follows is listed as it is written.
  auto sessions = Sessions(3);
  // Records written after that scan are added to the list as they are written, so reading them
  // back needs no second scan.
  ASSERT_EQ(file.WriteDataToFile(&sessions[0].Head, 3), 0);
  CommentBatch last(1, 5);
  ASSERT_EQ(file.WriteDataToFile(last.data(), 1), 0);
  void* data = nullptr;
  int numRecords = 0, newlyCached = 0;
  ASSERT_EQ(file.GetDataFromIndex(5, data, numRecords, newlyCached, 0), 0);
  EXPECT_STREQ(static_cast<const SubjectCommentRec*>(data)->Text, "comment 5");
  ASSERT_EQ(file.GetDataFromIndex(0, data, numRecords, newlyCached, 0), 0);
  EXPECT_STREQ(static_cast<const SubjectCommentRec*>(data)->Text, "one");
  ASSERT_EQ(file.GetDataFromIndex(2, data, numRecords, newlyCached, 1), 0);
  // Session 2's data bytes are 2 + 1 = 3.
  EXPECT_EQ(static_cast<const SubjectSessionRec*>(data)->SessionData[0], 3);
  EXPECT_EQ(file.ScanCount(), 1u);
}

TEST_F(SubjectFileTest, WriteDataToFileRefusesMixedOrIncompleteArraysAndWritesNothing) {
  SubjectFile file;
  StartFile(file, "x.qsub");
  CommentBatch comments(3);
  comments.records[0].Head.Marker = 0x1234;  // the library writes the marker itself
  struct Case {
    const char* name;
    std::function<void(CommentBatch&)> spoil;
    std::wstring error;
  };
  const std::wstring path = dir.wfile("x.qsub");
  // In each case one record is spoilt: a session in a comment array, a record type of 7, or a text
  // pointer dropped while its length of 9 ("comment 2") stays.
  const Case cases[] = {
      {"second record a session", [](CommentBatch& b) { b.records[1].Head.RecordType = 1; },
       L"SubjectFile::WriteDataToFile() - Error, record 1 has type 1, but the first record "
       L"makes this an array of comments (0); nothing was written.  FilePath: " +
           path},
      {"first record of type 7", [](CommentBatch& b) { b.records[0].Head.RecordType = 7; },
       L"SubjectFile::WriteDataToFile() - Exception casting to valid record type.  FilePath: " +
           path},
      {"a text length without text", [](CommentBatch& b) { b.records[2].Text = nullptr; },
       L"SubjectFile::WriteDataToFile() - Error, comment 2 has a text length of 9 but no text; "
       L"nothing was written.  FilePath: " +
           path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils a fresh batch, so one case's spoiling never carries into the next.
    CommentBatch spoilt(3);
    c.spoil(spoilt);
    EXPECT_EQ(file.WriteDataToFile(spoilt.data(), 3), -1);
    EXPECT_EQ(file.GetLastErrorMessage(), c.error);
    // Every refusal leaves the file at exactly its header: nothing was written.
    EXPECT_EQ(std::filesystem::file_size(dir.file("x.qsub")), kSubjectHeader);
  }
  ASSERT_EQ(file.WriteDataToFile(comments.data(), 3), 0);
  // The write replaced the caller's 0x1234 with kSubjectRecordMarker. The file's first record
  // starts with the two bytes that the GetLE check compares with 0xABCD.
  EXPECT_EQ(uint16_t{comments.records[0].Head.Marker}, kSubjectRecordMarker);
  const Bytes bytes = ReadFile(dir.file("x.qsub"));
  EXPECT_EQ(GetLE(bytes, kSubjectHeader, 2), 0xABCDu);
}

TEST_F(SubjectFileTest, IndexAndTypeAreCheckedAgainstTheKind) {
  Bytes file = SubjectHeader(texts);
  Append(file, Comment("only"));
  // The file holds one comment and no sessions.
  WriteFile(dir.file("k.qsub"), file);
  SubjectFile reader;
  ASSERT_EQ(reader.OpenKorFile(dir.wfile("k.qsub"), Subject, false), 0);
  const std::wstring path = dir.wfile("k.qsub");
  struct Case {
    int index;
    unsigned char type;
    std::wstring error;
  };
  // Type 1 has no sector at all. Index 1 equals the comment count, and -1 is below it. Type 2 is
  // not a record type.
  const Case cases[] = {
      {0, 1,
       L"SubjectFile::GetDataFromIndex() - Could not locate sector for Record Index: 0  "
       L"FilePath: " +
           path},
      {1, 0,
       L"SubjectFile::GetDataFromIndex() - Invalid value for Record Index: 1  FilePath: " + path},
      {-1, 0,
       L"SubjectFile::GetDataFromIndex() - Invalid value for Record Index: -1  FilePath: " + path},
      {0, 2,
       L"SubjectFile::GetDataFromIndex() - Record Type value is not valid: 2  FilePath: " + path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // The outputs are preset to values other than the results, so the checks prove that each
    // failure resets data and numRecords.
    void* data = reinterpret_cast<void*>(1);
    int numRecords = 5, newlyCached = 5;
    EXPECT_EQ(reader.GetDataFromIndex(c.index, data, numRecords, newlyCached, c.type), -1);
    EXPECT_EQ(reader.GetLastErrorMessage(), c.error);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(numRecords, 0);
  }
  int count = 0;
  // A record type of 5 is refused by the count as well.
  EXPECT_EQ(reader.GetNumRecordsInFile(count, 5), -1);
  EXPECT_EQ(reader.GetLastErrorMessage(),
            L"SubjectFile::GetNumRecordsInFile() - Invalid Record Type: 5  FilePath: " + path);
}

TEST_F(SubjectFileTest, ADamagedFileIsRefusedAtOnceAndACutLastRecordIsLeftOut) {
  Bytes corrupt = SubjectHeader(texts);
  Append(corrupt, Comment("fine"));
  // The second comment claims a text length of 18446744073709551600 bytes, far past the end of the
  // file.
  Append(corrupt, Comment("evil", 0xFFFFFFFFFFFFFFF0ull));
  WriteFile(dir.file("bad.qsub"), corrupt);
  SubjectFile reader;
  ASSERT_EQ(reader.OpenKorFile(dir.wfile("bad.qsub"), Subject, false), 0);
  const auto start = std::chrono::steady_clock::now();
  int count = 0;
  // The scan refuses the file as soon as it meets that length, and nothing is cached.
  EXPECT_EQ(reader.GetNumRecordsInFile(count), -1);
  // A guard against a walk over the length the record claims, generous for a sanitizer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(reader.GetLastErrorMessage(),
            L"SubjectFile::InitFileReader() - Error, the text length of record 2 "
            L"(18446744073709551600 bytes) runs past the end of the file.  FilePath: " +
                dir.wfile("bad.qsub"));
  EXPECT_EQ(reader.GetMaxNumBytesToUse(), 0u);

  Bytes cut = SubjectHeader(texts);
  Append(cut, Comment("kept"));
  // A whole session follows the comment, and then the first 4000 bytes of another. The cut record
  // is left out, and the count of 2 comes back without error.
  Append(cut, Session(9));
  Bytes half = Session(8);
  half.resize(4000);
  Append(cut, half);
  WriteFile(dir.file("cut.qsub"), cut);
  SubjectFile other;
  ASSERT_EQ(other.OpenKorFile(dir.wfile("cut.qsub"), Subject, false), 0);
  ASSERT_EQ(other.GetNumRecordsInFile(count), 0);
  EXPECT_EQ(count, 2);
}

TEST_F(SubjectFileTest, TheReadingSideAccountsForWhatItAllocates) {
  // A file of just a header: opening it caches nothing.
  WriteFile(dir.file("m.qsub"), SubjectHeader(texts));
  SubjectFile file;
  ASSERT_EQ(file.OpenKorFile(dir.wfile("m.qsub"), Subject, false), 0);
  EXPECT_EQ(file.GetMaxNumBytesToUse(), 0u);  // a file of just a header: nothing cached
  ASSERT_EQ(file.OpenKorFile(dir.wfile("m.qsub"), Subject, true), 0);
  CommentBatch comments(10);
  // The ten comments are written through the writing side added to the same object.
  ASSERT_EQ(file.WriteDataToFile(comments.data(), 10), 0);
  void* data = nullptr;
  int numRecords = 0, newlyCached = 0;
  ASSERT_EQ(file.GetDataFromIndex(9, data, numRecords, newlyCached, 0), 0);
  // Ten records and their texts ("comment 0" .. "comment 9", each with its zero).
  EXPECT_EQ(newlyCached, static_cast<int>(10 * sizeof(SubjectCommentRec) + 10 * 10));
  // The reading side counts exactly what it cached.
  EXPECT_EQ(file.GetMaxNumBytesToUse(), static_cast<uint32_t>(newlyCached));
  int bytesFreed = 0;
  ASSERT_EQ(file.ShutDown(bytesFreed), 0);
  // ShutDown frees that same amount.
  EXPECT_EQ(bytesFreed, newlyCached);
}

TEST_F(SubjectFileTest, AFileOfAnotherKindIsRefusedAndAHeaderOfAnotherKindNotWritten) {
  Bytes foreign = SubjectHeader(texts);
  Append(foreign, Comment("kept"));
  // The header's first 30 bytes become another tag padded with zeros, so the subject tag is fully
  // overwritten.
  std::memcpy(foreign.data(), "program/vnd.korvantis-qcc\0\0\0\0", 30);
  WriteFile(dir.file("f.qsub"), foreign);
  const std::wstring path = dir.wfile("f.qsub");
  const std::wstring notOurs =
      L"() - Error, the file's type tag is not \"program/vnd.korvantis-subject\"; it is not a "
      L".qsub file.  FilePath: " +
      path;
  SubjectFile file;
  ASSERT_EQ(file.OpenKorFile(path, Subject, false), 0);
  ASSERT_EQ(file.OpenKorFile(path, Subject, true), 0);
  SubjectHeaderRec* header = nullptr;
  EXPECT_EQ(file.GetHeader(header), -1);
  EXPECT_EQ(file.GetLastErrorMessage(), L"SubjectFile::GetHeader" + notOurs);
  int count = 7;
  EXPECT_EQ(file.GetNumRecordsInFile(count), -1);
  // The count's refusal is reported by InitFileReader, and nothing is cached.
  EXPECT_EQ(file.GetLastErrorMessage(), L"SubjectFile::InitFileReader" + notOurs);
  EXPECT_EQ(file.GetMaxNumBytesToUse(), 0u);
  CommentBatch comments(1);
  EXPECT_EQ(file.WriteDataToFile(comments.data(), 1), -1);
  EXPECT_EQ(file.GetLastErrorMessage(), L"SubjectFile::WriteDataToFile" + notOurs);
  // None of the refused calls changed the file.
  EXPECT_EQ(ReadFile(dir.file("f.qsub")), foreign);

  SubjectHeaderRec other;
  // Changing the first letter of the default tag is enough for SetHeader to refuse the header.
  other.TypeTag[0] = 'P';
  EXPECT_EQ(file.SetHeader(&other), -1);
  EXPECT_EQ(file.GetLastErrorMessage(),
            L"SubjectFile::SetHeader() - Error, the header's type "
            L"tag is not \"program/vnd.korvantis-subject\".");
  EXPECT_EQ(ReadFile(dir.file("f.qsub")), foreign);
  SubjectHeaderRec own;
  // The subject's own header is written over the foreign one, and the one comment behind it counts
  // again.
  ASSERT_EQ(file.SetHeader(&own), 0);
  ASSERT_EQ(file.GetNumRecordsInFile(count), 0) << Narrow(file.GetLastErrorMessage());
  EXPECT_EQ(count, 1);
}

// ---- Through KorFileIO ------------------------------------------------------------------

TEST_F(SubjectFileTest, AZeroCountReachesTheFileThroughKorFileIO) {
  // The file holds only a header.
  WriteFile(dir.file("z.qsub"), SubjectHeader(texts));
  KorFileIO io;
  int in = -1;
  ASSERT_EQ(io.OpenKorInputFile(dir.wfile("z.qsub").c_str(), in), 0);
  CommentBatch comments(1);
  // The identifier is open for reading only. The write is refused before its count of 0 matters,
  // with a message that asks for writing.
  EXPECT_EQ(io.WriteDataToFile(in, comments.data(), 0), -1);  // open for reading only
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"SubjectFile::WriteDataToFile() - Error, the file must be open for writing.");
  EXPECT_EQ(io.CloseAllInputFiles(), 0);
}

TEST_F(SubjectFileTest, BothDirectionsAndThePasswordThroughKorFileIO) {
  const std::wstring path = dir.wfile("io.qsub");
  KorFileIO io;
  int out = -1, in = -1;
  ASSERT_EQ(io.OpenKorOutputFile(path.c_str(), Subject, out, 0), 0)
      << Narrow(io.GetLastErrorMessage());
  std::string password = "k3y";
  // The password is set through the identifier before the encrypted header is written.
  ASSERT_EQ(io.SetPassword(out, password), 0);
  SubjectHeaderRec header;
  header.EncryptionType = 1;
  SetTexts(header, texts);
  ASSERT_EQ(io.SetHeader(out, &header), 0) << Narrow(io.GetLastErrorMessage());
  CommentBatch comments(4);
  ASSERT_EQ(io.WriteDataToFile(out, comments.data(), 4), 0);
  auto sessions = Sessions(2);
  ASSERT_EQ(io.WriteDataToFile(out, &sessions[0].Head, 2), 0);
  // The input open of the same path returns the output's identifier. The reading side therefore
  // already has the password.
  ASSERT_EQ(io.OpenKorInputFile(path.c_str(), in), 0) << Narrow(io.GetLastErrorMessage());
  EXPECT_EQ(in, out);

  int count = 0;
  // GetNumRecordsInFile counts both kinds, 4 + 2, and GetSubjectNumRecordsInFile with type 1
  // counts only the sessions.
  ASSERT_EQ(io.GetNumRecordsInFile(in, count), 0);
  EXPECT_EQ(count, 6);
  ASSERT_EQ(io.GetSubjectNumRecordsInFile(in, count, 1), 0);
  EXPECT_EQ(count, 2);
  void* data = nullptr;
  int numRecords = 0;
  ASSERT_EQ(io.GetSubjectDataFromIndex(in, 3, data, numRecords, 0), 0);
  EXPECT_STREQ(static_cast<const SubjectCommentRec*>(data)->Text, "comment 3");
  const unsigned int inUse = io.GetNumBytesInUse();
  EXPECT_GT(inUse, 0u);
  SubjectHeaderRec* held = nullptr;
  // The header comes back decrypted because the shared object holds the password.
  ASSERT_EQ(io.GetHeader(in, held), 0);
  EXPECT_STREQ(held->SubjectFields[0], "Subject R-17");
  ASSERT_EQ(io.CloseKorOutputFile(out), 0);
  ASSERT_EQ(io.CloseKorInputFile(in), 0);
  // With both sides closed, nothing cached is left in use.
  EXPECT_EQ(io.GetNumBytesInUse(), 0u);

  // A fresh open starts without a password, so the texts stay zero until the right one is set.
  ASSERT_EQ(io.OpenKorInputFile(path.c_str(), in), 0);
  std::string wrong = "key";
  EXPECT_EQ(io.SetPassword(in, wrong), -1);
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"SubjectFile::GetHeader() - Password was not correct. Try Again.  FilePath: " + path);
  ASSERT_EQ(io.GetHeader(in, held), 0);
  EXPECT_TRUE(AllZero(*held));
  // After the right password, a second GetHeader returns the decrypted texts.
  ASSERT_EQ(io.SetPassword(in, password), 0);
  ASSERT_EQ(io.GetHeader(in, held), 0);
  EXPECT_STREQ(held->SubjectFields[3], "weighs 310 g");
  ASSERT_EQ(io.CloseKorInputFile(in), 0);
}

}  // namespace
