// The disk forms of subject records and the scan that lists them: golden bytes of encoded
// records, and a table of hand-made files the scan lists, stops short of or refuses.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "session/SubjectBlockCipher.h"
#include "session/SubjectFormat.h"
#include "text/KorText.h"
#include "SessionFixtures.h"

using namespace Korvantis;
using namespace KorDataTypes;
using namespace SessionFixtures;

namespace {

// The 33 bytes are 23 fixed bytes plus the ten text bytes. The checksum takes the last four, which
// the decode test reads at size - 4, so it covers 33 - 4 = 29.
TEST(SubjectFormat, ACommentWithATenByteTextTakes33BytesAndItsChecksumCoversTheFirst29) {
  SubjectCommentRec record;
  // A non-zero fill makes any carried field written at the wrong offset show up in the byte
  // comparison.
  std::memset(record.Carried7, 0x11, sizeof record.Carried7);
  char text[] = "ten bytes!";
  record.TextLength = 10;
  record.Text = text;
  record.Head.Marker = 0;  // the library writes the marker whatever the caller left there
  std::vector<uint8_t> out;
  SubjectFormat::AppendComment(record, out);
  EXPECT_EQ(out, Comment("ten bytes!"));
  ASSERT_EQ(out.size(), 33u);
  // AppendComment writes the checksum back into the caller's record as well as into the bytes, so
  // the record's Head can be checked here.
  EXPECT_EQ(uint32_t{record.Head.Checksum}, Xor(out.data(), 29));
  EXPECT_EQ(uint16_t{record.Head.Marker}, kSubjectRecordMarker);
}

// A session is 8023 bytes in all. As with comments, the checksum takes the last four bytes, so it
// covers 8019.
TEST(SubjectFormat, ASessionTakes8023Bytes) {
  SubjectSessionRec record;
  std::memset(record.SessionData, 0x5C, sizeof record.SessionData);
  std::memset(record.Carried8007, 0x22, sizeof record.Carried8007);
  std::vector<uint8_t> out;
  SubjectFormat::AppendSession(record, out);
  EXPECT_EQ(out, Session(0x5C));
  EXPECT_EQ(uint32_t{record.Head.Checksum}, Xor(out.data(), 8019));
}

TEST(SubjectFormat, DecodingGivesTheRecordBackWithAZeroAfterTheText) {
  const Bytes disk = Comment("hello");
  SubjectCommentRec record;
  // The buffer holds five letters plus one byte and starts full of 'x'. EXPECT_STREQ below then
  // shows that DecodeComment writes the terminating zero itself.
  char text[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  ASSERT_TRUE(SubjectFormat::DecodeComment(disk.data(), disk.size(), record, text));
  EXPECT_EQ(uint64_t{record.TextLength}, 5u);
  EXPECT_STREQ(record.Text, "hello");
  EXPECT_EQ(uint32_t{record.Head.Checksum}, GetLE(disk, disk.size() - 4, 4));
  // One byte more than the record's size is refused, so the size passed in must match the record
  // exactly.
  EXPECT_FALSE(SubjectFormat::DecodeComment(disk.data(), disk.size() + 1, record, text));
  SubjectSessionRec session;
  // A comment's bytes are not taken as a session.
  EXPECT_FALSE(SubjectFormat::DecodeSession(disk.data(), session));
}

struct ScanCase {
  const char* name;
  Bytes records;  // after the header
  // Expected counts of listed records, checked only when error is empty.
  std::size_t comments, sessions;
  int64_t unlistedTail;  // bytes not listed at the end
  std::wstring error;    // empty: the scan succeeds
};

class SubjectScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(SubjectScan, ListsWhatTheFileHoldsAndTrustsNoLength) {
  const ScanCase& c = GetParam();
  // The file is a zero-filled header of kSubjectHeader bytes followed by the case's records. The
  // callback serves it from memory: it gives a short count at the end and 0 past it, and counts
  // its calls.
  Bytes file(kSubjectHeader, 0);
  Append(file, c.records);
  int reads = 0;
  SubjectFormat::ReadFunction read = [&](uint64_t offset, void* buffer, std::size_t n,
                                         int&) -> int64_t {
    ++reads;
    if (offset >= file.size()) return 0;
    const std::size_t got = std::min<std::size_t>(n, file.size() - offset);
    std::memcpy(buffer, file.data() + offset, got);
    return static_cast<int64_t>(got);
  };
  const auto result = SubjectFormat::ScanRecords(read, kSubjectHeader, file.size(), 1, L"s.qsub");
  EXPECT_EQ(result.error, c.error);
  if (!c.error.empty()) {
    // On any error the scan returns no records at all, not even those before the bad one.
    EXPECT_TRUE(result.comments.empty() && result.sessions.empty());
    return;
  }
  EXPECT_EQ(result.comments.size(), c.comments);
  EXPECT_EQ(result.sessions.size(), c.sessions);
  // scannedTo is where listing stopped. Bytes after it that do not make a whole record are left
  // unlisted rather than reported as an error.
  EXPECT_EQ(static_cast<int64_t>(file.size() - result.scannedTo), c.unlistedTail);
  // For a file under 64 KiB this allows at most two reads, however many records it holds.
  EXPECT_LE(reads, static_cast<int>(file.size() / 65536) + 2);  // pieces, not records
}

// Concatenates record bytes in the order given.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) Append(all, p);
  return all;
}

// Keeps the first keep bytes, making a record that is cut short.
Bytes Cut(Bytes b, std::size_t keep) {
  b.resize(keep);
  return b;
}

// Lengths are checked against the file's size. 'a length one past the end' claims 4 text bytes
// where 3 follow, and 1ull << 62 is 4611686018427387904, the number the error repeats; either one
// refuses the whole scan. A cut final record is not an error: 8000 of the session's 8023 bytes
// stay, all unlisted.
INSTANTIATE_TEST_SUITE_P(
    HandMadeFiles, SubjectScan,
    ::testing::Values(
        ScanCase{"empty", {}, 0, 0, 0, L""},
        ScanCase{"mixed", Join({Comment("a"), Session(1), Comment(""), Comment("bcd")}), 3, 1, 0,
                 L""},
        ScanCase{"last session cut short", Join({Comment("a"), Cut(Session(2), 8000)}), 1, 0, 8000,
                 L""},
        ScanCase{"last comment cut inside its length", Join({Session(3), Cut(Comment("xy"), 12)}),
                 0, 1, 12, L""},
        ScanCase{"two stray bytes at the end", Join({Comment("a"), Bytes{0xCD, 0xAB}}), 1, 0, 2,
                 L""},
        ScanCase{"a length past the end", Join({Comment("a"), Comment("abc", 1ull << 62)}), 0, 0, 0,
                 L"Error, the text length of record 2 (4611686018427387904 bytes) runs past the "
                 L"end of the file.  FilePath: s.qsub"},
        ScanCase{"a length one past the end", Join({Comment("abc", 4)}), 0, 0, 0,
                 L"Error, the text length of record 1 (4 bytes) runs past the end of the file.  "
                 L"FilePath: s.qsub"},
        ScanCase{"a bad marker", Join({Comment("a"), Bytes(30, 0)}), 0, 0, 0,
                 L"Failed to locate start of record:2  FilePath: s.qsub"},
        ScanCase{"an unknown type",
                 Join({Session(4),
                       [] {
                         Bytes b = Comment("zz");
                         // Byte 2 set to 2 gives the record a type the scan does not know, which
                         // it reports the same way as a missing record start.
                         b[2] = 2;
                         return b;
                       }()}),
                 0, 0, 0, L"Failed to locate start of record:2  FilePath: s.qsub"}),
    [](const auto& p) {
      // Parameter names may hold only letters, digits and underscores, so 'last session cut short'
      // becomes last_session_cut_short.
      std::string name = p.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(SubjectBlockCipher, TheKeyIsTheMd5OfThePasswordBytes) {
  struct Case {
    std::string password;
    const char* md5;
  };
  // The third password is three bytes with a zero in the middle. Its expected digest can match
  // only if DeriveKey hashes the whole std::string rather than a C string.
  for (const Case& c : {Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
                        Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                        Case{std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"}}) {
    const SubjectCipher::Key key = SubjectCipher::DeriveKey(c.password);
    char hex[33];
    // Each of the 16 key bytes becomes two lowercase hex digits. A size of 3 leaves snprintf room
    // for its zero, and the last zero ends hex at index 32.
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", key[i]);
    // The password's size identifies the failing case, since two of the passwords print as nothing
    // readable.
    EXPECT_STREQ(hex, c.md5) << c.password.size();
  }
}

TEST(SubjectBlockCipher, EncryptionRoundTripsAndTheCheckAreaHoldsThePhrase) {
  uint8_t block[kSubjectBlockBytes];
  // i * 7 is cut to a byte, so the pattern wraps at 256 and neighbouring bytes always differ.
  for (std::size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(i * 7);
  const auto area = SubjectCipher::CheckArea();
  // The check area goes at the start of the block. After decryption the block therefore begins
  // with kCheckPhrase and a zero, which EXPECT_STREQ relies on.
  std::memcpy(block, area.data(), area.size());
  const SubjectCipher::Key key = SubjectCipher::DeriveKey("secret");
  uint8_t encrypted[kSubjectBlockBytes], back[kSubjectBlockBytes];
  ASSERT_TRUE(SubjectCipher::EncryptBlock(key, block, encrypted));
  EXPECT_NE(std::memcmp(encrypted, block, sizeof block), 0);
  ASSERT_TRUE(SubjectCipher::DecryptBlock(key, encrypted, back));
  EXPECT_EQ(std::memcmp(back, block, sizeof block), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(back), SubjectCipher::kCheckPhrase);
  // In place works too.
  ASSERT_TRUE(SubjectCipher::DecryptBlock(key, encrypted, encrypted));
  EXPECT_EQ(std::memcmp(encrypted, block, sizeof block), 0);
  SubjectCipher::Key wiped = key;
  // Wipe leaves the key equal to a value-initialised Key.
  SubjectCipher::Wipe(wiped);
  EXPECT_EQ(wiped, SubjectCipher::Key{});
}

}  // namespace
