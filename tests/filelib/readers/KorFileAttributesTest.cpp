/*
 * Checks how KorFileAttributes::InitializeKorFile reads a record file's extension and its
 * 16384-byte header block to fill in the type, record size, record count, channel count and
 * timestamp offset, and checks the exact last-error text it leaves behind. Each case first writes
 * a real file into a temporary directory from a HeaderBuilder and record fixtures, then inspects
 * the object's public fields. Some tests reuse one object across several files to show that each
 * call starts over. The lower-level steps are also called directly: OpenKorFile followed by
 * CheckForHeader, the two header key parsers, and GetRecordTimeSpan. Sparse files of several
 * gigabytes test the limit on a 32-bit record count.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "readers/KorFileAttributes.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "text/KorText.h"

namespace {

using namespace KorTest;
using Korvantis::KorFileAttributes;
using Korvantis::Text::WideToUtf8;
using namespace KorDataTypes;

// InitializeKorFile reads the channel count before it compares record sizes. This text therefore
// survives only when the record-size step leaves no newer message, as with a single "-RecordSize"
// and no channel key.
const std::wstring kNoChannelLine =
    L"KorFileAttributes::GetChannelCountFromHeader() - No meta string was found in the header "
    L"specifying the number of AD channels in the file.";
// Left when "-RecordSize" is missing or given more than once. For the non-raw types,
// InitializeKorFile then keeps the size implied by the extension and still returns 0, so this text
// follows many successful calls.
const std::wstring kRecordSizeLine =
    L"KorFileAttributes::GetRecordSizeFromHeader() - Record size can only have 1 value.";

// Joins copies of one record, so a case can hold several whole records of the same type.
std::string Repeat(const std::string& record, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += record;
  return out;
}

// Record i gets timestamp 1000 * (i + 1) and every sample equal to i. For example, RawRecords(3,
// 4) gives timestamps 1000, 2000 and 3000, with samples {0,0,0,0}, {1,1,1,1} and {2,2,2,2}.
std::string RawRecords(int count, int channels) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    RawRecordSpec fields;
    fields.timestamp = 1000u * (i + 1);
    fields.samples.assign(channels, i);
    out += RawRecord(fields);
  }
  return out;
}

// Replaces "{path}" in an expected message by the file's path.
std::wstring WithPath(std::wstring text, const std::wstring& path) {
  std::size_t at = text.find(L"{path}");
  // 6 is the length of "{path}". Only the first occurrence is replaced, and no expected message
  // holds more than one.
  if (at != std::wstring::npos) text.replace(at, 6, path);
  return text;
}

// One generated file. The name's extension selects the type. The records are appended after the
// header. count, recordSize and the header checks apply only when rc is 0, while channels and
// message are compared in every case.
struct FileCase {
  const char* name;
  HeaderBuilder header;
  std::string records;
  int rc;
  int count;
  int recordSize;
  int channels;
  std::wstring message;  // the whole last-error text afterwards; "{path}" stands for the path
};

TEST(KorFileAttributesInitializeKorFile, GeneratedFiles) {
  const std::string se = SERecord(1000);
  // Traced cases. In "twoandahalf", 2 * 112 + 56 data bytes give 2 records, so a partial trailing
  // record is dropped. The magic line is matched case-sensitively ("lowermagic" fails) but only as
  // a prefix ("magicprefix" passes). "abc" as a record size reads as 0 and so mismatches 112. Two
  // "-RecordSize" keys fall back to the extension's size. "-NumADChannels" wins over
  // "-NumChannels". For the .qcs, .qev, .qde, .qts and .qvt cases the channel count stays at 1
  // whatever the header says. A ".t" name is refused here.
  const FileCase cases[] = {
      {"short.qse", HeaderBuilder().BlockSize(16383), "", -1, 0, 0, 1,
       L"KorFileAttributes::InitializeKorFile - Error, size of file is too small to contain a "
       L"header and therefore is invalid.  FilePath: {path}"},
      {"empty.qse", HeaderBuilder(), "", 0, 0, 112, 0, kRecordSizeLine},
      {"twoandahalf.qse", HeaderBuilder(), Repeat(se, 2) + se.substr(0, 56), 0, 2, 112, 0,
       kRecordSizeLine},
      {"UPPER.QSE", HeaderBuilder().Key("-NumADChannels", "1"), Repeat(se, 3), 0, 3, 112, 1,
       kRecordSizeLine},
      {"lowermagic.qse", HeaderBuilder().FirstLine("######## korvantis Data File Header"), se, -1,
       0, 0, 1,
       L"KorFileAttributes::InitializeKorFile - Error, file header is not present and therefore "
       L"is invalid.  FilePath: {path}"},
      {"nomagic.qse", HeaderBuilder().NoMagic().Key("-RecordSize", "112"), se, -1, 0, 0, 1,
       L"KorFileAttributes::InitializeKorFile - Error, file header is not present and therefore "
       L"is invalid.  FilePath: {path}"},
      {"magicprefix.qse", HeaderBuilder().FirstLine("######## KorvantisXYZ"), se, 0, 1, 112, 0,
       kRecordSizeLine},
      {"size112.qse", HeaderBuilder().Key("-RecordSize", "112"), se, 0, 1, 112, 0, kNoChannelLine},
      {"size113.qse", HeaderBuilder().Key("-RecordSize", "113"), se, -1, 0, 0, 0,
       L"KorFileAttributes::InitializeKorFile - Error, record size from file extension does not "
       L"equal the record size found in the header.  recordSizeExt: 112, recordSizeHeader: 113"},
      {"sizeabc.qse", HeaderBuilder().Key("-RecordSize", "abc"), se, -1, 0, 0, 0,
       L"KorFileAttributes::InitializeKorFile - Error, record size from file extension does not "
       L"equal the record size found in the header.  recordSizeExt: 112, recordSizeHeader: 0"},
      {"doublesize.qse", HeaderBuilder().Key("-RecordSize", "112").Key("-RecordSize", "113"), se, 0,
       1, 112, 0, kRecordSizeLine},
      {"channels.qtt", HeaderBuilder().Key("-NumChannels", "4"), Repeat(TTRecord(5), 2), 0, 2, 304,
       4, kRecordSizeLine},
      {"adfirst.qst", HeaderBuilder().Key("-NumChannels", "3").Key("-NumADChannels", "2"),
       STRecord(5), 0, 1, 176, 2, kRecordSizeLine},
      {"notanumber.qst", HeaderBuilder().Key("-NumADChannels", "two"), STRecord(5), 0, 1, 176, 0,
       kRecordSizeLine},
      {"negative.qst", HeaderBuilder().Key("-NumADChannels", "-2"), STRecord(5), 0, 1, 176, 0,
       kRecordSizeLine},
      {"keeps.qcs", HeaderBuilder().Key("-NumADChannels", "7"), CRRecord(5), 0, 1, 1044, 1,
       kRecordSizeLine},
      {"event.qev", HeaderBuilder().Key("-RecordSize", "184"), Repeat(EventRecord(5, 1, "x"), 4), 0,
       4, 184, 1, L""},
      {"errors.qde", HeaderBuilder(), DataProcessingErrorRecord(5, 9), 0, 1, 149, 1,
       kRecordSizeLine},
      {"stamps.qts", HeaderBuilder(), Repeat(TimestampRecord(5), 9), 0, 9, 8, 1, kRecordSizeLine},
      {"video.qvt", HeaderBuilder(), VideoRecord(5), 0, 1, 1828, 1, kRecordSizeLine},
      {"mclust.t", HeaderBuilder(), "", -1, 0, 0, 1,
       L"KorFileAttributes::InitializeKorFile - Error, {path} does not have a valid Korvantis file "
       L"extension."},
      {"noextension", HeaderBuilder(), "", -1, 0, 0, 1,
       L"KorFileAttributes::InitializeKorFile - Error, {path} does not have a valid Korvantis file "
       L"extension."},
      // Raw-data files.
      {"raw.qrd", HeaderBuilder().Key("-NumADChannels", "4").Key("-RecordSize", "88"),
       RawRecords(3, 4), 0, 3, 88, 4, L""},
      {"rawnosize.qrd", HeaderBuilder().Key("-NumChannels", "4"), RawRecords(3, 4), 0, 3, 8, 4,
       kRecordSizeLine},
      {"rawnocount.qrd", HeaderBuilder().Key("-RecordSize", "88"), RawRecords(3, 4), -1, 0, 0, 1,
       L"KorFileAttributes::InitializeKorFile - Error, channel count could not be extracted from "
       L"header.  Unable to process file without this information.  Please check the file to "
       L"make sure its valid.  filename: {path}"},
      {"rawtwocounts.qrd", HeaderBuilder().Key("-NumADChannels", "4").Key("-NumADChannels", "4"),
       RawRecords(3, 4), -1, 0, 0, 1,
       L"KorFileAttributes::InitializeKorFile - Error, channel count could not be extracted from "
       L"header.  Unable to process file without this information.  Please check the file to "
       L"make sure its valid.  filename: {path}"},
      {"rawnegative.qrd", HeaderBuilder().Key("-NumADChannels", "-1"), RawRecords(3, 4), -1, 0, 0,
       1,
       L"KorFileAttributes::InitializeKorFile - Error, invalid channel count value(-1) extracted "
       L"from header.  Unable to process file without this information.  Please check the file "
       L"to make sure its valid.  filename: {path}"},
      {"rawsize0.qrd", HeaderBuilder().Key("-NumADChannels", "4").Key("-RecordSize", "0"),
       RawRecords(3, 4), -1, 0, 0, 4,
       L"KorFileAttributes::InitializeKorFile - Error, invalid record size value(0) extracted from "
       L"header; the record size of a raw-data file must be a number above 0.  FilePath: {path}"},
      {"rawsizeneg.qrd", HeaderBuilder().Key("-NumADChannels", "4").Key("-RecordSize", "-88"),
       RawRecords(3, 4), -1, 0, 0, 4,
       L"KorFileAttributes::InitializeKorFile - Error, invalid record size value(-88) extracted "
       L"from header; the record size of a raw-data file must be a number above 0.  FilePath: "
       L"{path}"},
      {"rawsizeabc.qrd", HeaderBuilder().Key("-NumADChannels", "4").Key("-RecordSize", "abc"),
       RawRecords(3, 4), -1, 0, 0, 4,
       L"KorFileAttributes::InitializeKorFile - Error, invalid record size value(0) extracted from "
       L"header; the record size of a raw-data file must be a number above 0.  FilePath: {path}"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is the 16384-byte header followed by exactly the case's record bytes, which the
    // size checks below rely on.
    std::wstring path =
        RecordFileBuilder(c.header).Add(c.records).Write(dir.file(c.name)).wstring();
    // Each case gets a fresh object, so every field starts from its default. The refusals that
    // happen before any header key is read show that the default channel count is 1.
    auto attributes = std::make_unique<KorFileAttributes>();
    EXPECT_EQ(attributes->InitializeKorFile(path), c.rc);
    // The whole final last-error text is compared. A message from an earlier step counts only if
    // no later step replaced it.
    EXPECT_EQ(attributes->GetLastErrorMessage(), WithPath(c.message, path));
    // For raw files, a failed channel lookup leaves 1. A channel count that was accepted stays at
    // 4 even when the later record-size check fails.
    EXPECT_EQ(attributes->mChannelCount, c.channels);
    if (c.rc == 0) {
      EXPECT_EQ(attributes->mRecordCount, c.count);
      EXPECT_EQ(attributes->mRecordSize, c.recordSize);
      EXPECT_TRUE(attributes->mHasHeader);
      EXPECT_EQ(attributes->mFilePath, path);
      EXPECT_EQ(attributes->mFileSize, 16384u + c.records.size());
      EXPECT_EQ(attributes->mDataSize, c.records.size());
      // Even on success, the file is closed again before InitializeKorFile returns.
      EXPECT_FALSE(attributes->mFile.is_open());
      EXPECT_EQ(attributes->HeaderText(), c.header.WideText());
    } else {
      // Every refusal resets the type to Invalid and the count to 0, whichever step refused.
      EXPECT_EQ(attributes->mType, Invalid);
      EXPECT_EQ(attributes->mRecordCount, 0);
    }
  }
}

// The type and timestamp offset depend only on the last dot of the file name. Case does not matter
// ("a.Qcs"), and a dot in a directory ("dotted.dir") is ignored.
TEST(KorFileAttributesInitializeKorFile, TypeAndTimestampOffsetFromExtension) {
  const std::pair<const char*, std::pair<KorDataType, int>> cases[] = {
      {"a.qev", {Event, 6}}, {"a.qvt", {Video, 6}}, {"a.qde", {DataProcessingErrors, 128}},
      {"a.Qcs", {CSC, 0}},   {"a.qrd", {Raw, 0}},   {"dotted.dir/b.qtt", {Tetrode, 0}},
  };
  TempDir dir;
  // The subdirectory must exist before RecordFileBuilder can write a file inside it.
  std::filesystem::create_directory(dir.file("dotted.dir"));
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    // One channel key lets the types that need a channel count succeed. With no records, the data
    // size is 0, and a file holding only a header is accepted.
    std::wstring path = RecordFileBuilder(HeaderBuilder().Key("-NumADChannels", "1"))
                            .Write(dir.file(name))
                            .wstring();
    KorFileAttributes attributes;
    ASSERT_EQ(attributes.InitializeKorFile(path), 0)
        << WideToUtf8(attributes.GetLastErrorMessage());
    EXPECT_EQ(attributes.mType, expected.first);
    EXPECT_EQ(attributes.mTimestampOffset, expected.second);
  }
}

TEST(KorFileAttributesInitializeKorFile, FilesThatCannotBeRead) {
  TempDir dir;
  KorFileAttributes attributes;
  std::wstring missing = dir.wfile("missing.qse");
  // The missing file is refused by OpenKorFile, and the message carries the system's error text
  // for a missing file.
  EXPECT_EQ(attributes.InitializeKorFile(missing), -1);
  EXPECT_EQ(attributes.GetLastErrorMessage(),
            L"KorFileAttributes::OpenKorFile() - Exception opening file.  Microsoft Error Code: "
            L"No such file or directory.  FilePath: " +
                missing);

  // A directory with a record file's name: refused, whichever step notices.
  std::filesystem::create_directory(dir.file("folder.qse"));
  EXPECT_EQ(attributes.InitializeKorFile(dir.wfile("folder.qse")), -1);
  EXPECT_FALSE(attributes.GetLastErrorMessage().empty());

  // The only dot lies in a directory name.
  std::filesystem::create_directory(dir.file("run.3"));
  std::wstring dotted = RecordFileBuilder().Write(dir.file("run.3/data")).wstring();
  // No extension is found, because only the final path component is searched for a dot.
  EXPECT_EQ(attributes.InitializeKorFile(dotted), -1);
  EXPECT_EQ(attributes.GetLastErrorMessage(),
            L"KorFileAttributes::InitializeKorFile - Error, " + dotted +
                L" does not have a valid Korvantis file extension.");

  // An empty name has no extension.
  EXPECT_EQ(attributes.InitializeKorFile(L""), -1);
  // With an empty name the message holds two spaces where the path would be.
  EXPECT_EQ(attributes.GetLastErrorMessage(),
            L"KorFileAttributes::InitializeKorFile - Error,  does not have a valid Korvantis file "
            L"extension.");

  // The object can examine another file afterwards.
  std::wstring good = RecordFileBuilder().Add(SERecord(1)).Write(dir.file("good.qse")).wstring();
  // After four refusals the same object still reads a valid file, and its record count comes from
  // this file alone.
  EXPECT_EQ(attributes.InitializeKorFile(good), 0);
  EXPECT_EQ(attributes.mRecordCount, 1);
}

TEST(KorFileAttributesInitializeKorFile, PathsBeyondLatin1) {
  TempDir dir;
  const std::string utf8Name = "\xe4\xb8\xad \xc3\xa9.QTT";  // U+4E2D, a space, U+00E9
  RecordFileBuilder().Add(TTRecord(1)).Write(dir.path() / utf8Name);
  std::wstring path = Korvantis::Text::Utf8ToWide(dir.path().string() + "/" + utf8Name);
  // Guards the test itself: without a character outside Latin-1 in the path, the test would prove
  // nothing.
  ASSERT_NE(path.find(L'\u4e2d'), std::wstring::npos);
  KorFileAttributes attributes;
  ASSERT_EQ(attributes.InitializeKorFile(path), 0) << WideToUtf8(attributes.GetLastErrorMessage());
  EXPECT_EQ(attributes.mType, Tetrode);
  EXPECT_EQ(attributes.mRecordCount, 1);
  // The wide path is stored unchanged, not re-encoded.
  EXPECT_EQ(attributes.mFilePath, path);
}

TEST(KorFileAttributesInitializeKorFile, HeaderTextIsWidenedByteByByte) {
  TempDir dir;
  // Every byte value 1..255 survives, also with a UTF-8 global locale.
  std::string all;
  // Byte 0 is skipped, and so are CR and LF, so the whole run stays on the one header line built
  // below.
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') all.push_back(static_cast<char>(b));
  HeaderBuilder header = HeaderBuilder().Key("-OriginalFileName", "\"caf\xe9 \xff.qse\"").Line(all);
  std::wstring path = RecordFileBuilder(header).Write(dir.file("latin.qse")).wstring();
  KorFileAttributes attributes;
  ASSERT_EQ(attributes.InitializeKorFile(path), 0);
  EXPECT_EQ(attributes.HeaderText(), header.WideText());
  // Bytes 0xE9 and 0xFF become U+00E9 and U+00FF. Each header byte maps to the wide character of
  // the same value, with no UTF-8 or locale decoding.
  EXPECT_NE(attributes.HeaderText().find(L"caf\u00e9 \u00ff.qse"), std::wstring_view::npos);
}

TEST(KorFileAttributesInitializeKorFile, BlockWithoutZeroByteIsCutAtItsLastCharacter) {
  TempDir dir;
  HeaderBuilder header = HeaderBuilder().Key("-SamplingFrequency", "32000").NoZeroByte();
  std::wstring path =
      RecordFileBuilder(header).Add(SERecord(7)).Write(dir.file("full.qse")).wstring();
  KorFileAttributes attributes;
  ASSERT_EQ(attributes.InitializeKorFile(path), 0);
  std::wstring_view text = attributes.HeaderText();
  // Without a zero byte, the text is the first 16383 bytes of the 16384-byte block.
  EXPECT_EQ(text.size(), 16383u);
  EXPECT_EQ(text,
            std::wstring_view(Korvantis::Text::Latin1ToWide(header.Bytes())).substr(0, 16383));
  EXPECT_EQ(attributes.mRecordCount, 1);
  // The span is still read from the "-SamplingFrequency" key, which lies inside the kept text.
  EXPECT_EQ(attributes.GetRecordTimeSpan(), 968);
}

// A missing frequency, or one that is zero or not a number, gives a fixed value per type: 31 for
// .qse and .qtt, 511 for .qcs, 1 for .qvt. Events always give 0. With two values, "32000 16000",
// the span is the same as for 32000 alone.
TEST(KorFileAttributesGetRecordTimeSpan, ByTypeAndSamplingFrequency) {
  struct SpanCase {
    const char* name;
    const char* frequency;  // nullptr: no key
    int64_t span;
  };
  const SpanCase cases[] = {
      {"a.qse", "32000", 968},   {"b.qse", nullptr, 31}, {"c.qtt", "0", 31},
      {"d.qcs", "32000", 15968}, {"e.qcs", "abc", 511},  {"f.qvt", "30", 33332},
      {"g.qvt", nullptr, 1},     {"h.qev", "32000", 0},  {"i.qst", "32000 16000", 968},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderBuilder header;
    if (c.frequency) header.Key("-SamplingFrequency", c.frequency);
    std::wstring path = RecordFileBuilder(header).Write(dir.file(c.name)).wstring();
    KorFileAttributes attributes;
    ASSERT_EQ(attributes.InitializeKorFile(path), 0);
    EXPECT_EQ(attributes.GetRecordTimeSpan(), c.span);
  }
}

TEST(KorFileAttributesCheckForHeader, ShortReadsAndRetries) {
  TempDir dir;
  char block[16384];
  bool hasHeader = true;
  KorFileAttributes attributes;

  // One object opens each file in turn with OpenKorFile, and CheckForHeader reads from the file
  // opened last.
  ASSERT_EQ(attributes.OpenKorFile(WriteBytes(dir.file("tiny.qse"), "#### x").wstring()), 0);
  for (int attempt = 0; attempt < 2; ++attempt) {  // a failed read leaves the stream usable
    // A 6-byte file is too short for the magic line, so CheckForHeader fails on its first read.
    EXPECT_EQ(attributes.CheckForHeader(hasHeader, block), -1);
    EXPECT_FALSE(hasHeader);
    EXPECT_EQ(attributes.GetLastErrorMessage(),
              L"KorFileAttributes::CheckForHeader() - Error reading majic cookie from file.");
  }

  std::string cut = HeaderBuilder().Bytes().substr(0, 100);
  ASSERT_EQ(attributes.OpenKorFile(WriteBytes(dir.file("cut.qse"), cut).wstring()), 0);
  // 100 bytes hold the magic line but not the whole header block, so the failure moves to the
  // second read.
  EXPECT_EQ(attributes.CheckForHeader(hasHeader, block), -1);
  EXPECT_EQ(attributes.GetLastErrorMessage(),
            L"KorFileAttributes::CheckForHeader() - Error reading header from file.");

  ASSERT_EQ(attributes.OpenKorFile(RecordFileBuilder().Write(dir.file("ok.qse")).wstring()), 0);
  EXPECT_EQ(attributes.CheckForHeader(hasHeader, block), 0);
  EXPECT_TRUE(hasHeader);
  // After a good read, the block begins with the 18-byte magic line.
  EXPECT_EQ(std::string(block, 18), "######## Korvantis");
}

TEST(KorFileAttributesHeaderKeys, NullTextAndChannelKeyOrder) {
  KorFileAttributes attributes;
  int value = 5;
  // On a null header pointer, each parser reports the error and zeroes the output value instead of
  // leaving the 5.
  EXPECT_EQ(attributes.GetChannelCountFromHeader(nullptr, value), -1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(attributes.GetLastErrorMessage(),
            L"KorFileAttributes::GetChannelCountFromHeader() - Error, pointer to header was equall "
            L"to NULL.");
  value = 5;
  EXPECT_EQ(attributes.GetRecordSizeFromHeader(nullptr, value), -1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(attributes.GetLastErrorMessage(),
            L"KorFileAttributes::GetRecordSizeFromHeader() - Error, pointer to header was equall "
            L"to NULL.");

  // "-NumADChannels" is looked up first, but only counts with exactly one value.
  std::wstring header =
      HeaderBuilder().Key("-NumADChannels", "1 2").Key("-NumChannels", "6").WideText();
  // The two values under "-NumADChannels" make that key fail, so the lookup falls through to
  // "-NumChannels".
  EXPECT_EQ(attributes.GetChannelCountFromHeader(header.c_str(), value), 0);
  EXPECT_EQ(value, 6);
  header = HeaderBuilder().Key("-RecordSize", " 88abc").WideText();
  // A leading space is skipped and parsing stops at the first non-digit, so " 88abc" yields 88.
  EXPECT_EQ(attributes.GetRecordSizeFromHeader(header.c_str(), value), 0);
  EXPECT_EQ(value, 88);  // as "%d" reads it
}

// Files of many gigabytes, made sparse: they take no room on disk.
bool MakeSparse(const std::filesystem::path& path, uintmax_t size, const std::string& header) {
  // The header is written first, then resize_file extends the file with a hole. A false return
  // makes the caller skip the test where resizing fails.
  WriteBytes(path, header);
  std::error_code ec;
  std::filesystem::resize_file(path, size, ec);
  return !ec;
}

TEST(KorFileAttributesInitializeKorFile, RecordCountMustFitThirtyTwoBits) {
  TempDir dir;
  // The largest count a signed 32-bit field can hold. Each .qts record takes 8 bytes, so 16384 +
  // maxCount * 8 bytes is exactly that many records.
  const uintmax_t maxCount = 2147483647u;
  const std::string plain = HeaderBuilder().Bytes();
  if (!MakeSparse(dir.file("max.qts"), 16384 + maxCount * 8, plain))
    GTEST_SKIP() << "no sparse files here";

  KorFileAttributes attributes;
  ASSERT_EQ(attributes.InitializeKorFile(dir.wfile("max.qts")), 0);
  EXPECT_EQ(attributes.mRecordCount, 2147483647);

  ASSERT_TRUE(MakeSparse(dir.file("over.qts"), 16384 + (maxCount + 1) * 8, plain));
  // One more record than the limit is refused, and the message names both counts.
  EXPECT_EQ(attributes.InitializeKorFile(dir.wfile("over.qts")), -1);
  EXPECT_EQ(attributes.GetLastErrorMessage(),
            L"KorFileAttributes::InitializeKorFile - Error, the file holds 2147483648 records, "
            L"more than the 2147483647 a file may hold.  FilePath: " +
                dir.wfile("over.qts"));

  // A raw-data file without "-RecordSize" is counted at its real stride (88 bytes for N = 4),
  // not at the placeholder size 8.
  const std::string raw = HeaderBuilder().Key("-NumADChannels", "4").Bytes();
  ASSERT_TRUE(MakeSparse(dir.file("big.qrd"), 16384 + (maxCount + 1) * 8, raw));
  ASSERT_EQ(attributes.InitializeKorFile(dir.wfile("big.qrd")), 0);
  EXPECT_EQ(attributes.mRecordSize, 8);
  // 2147483648 * 8 bytes / 88 = 195225786 (remainder 16), which fits in 32 bits even though the
  // file's size would give 2^31 records at 8 bytes each.
  EXPECT_EQ(attributes.mRecordCount, static_cast<int32_t>((maxCount + 1) * 8 / 88));
}

}  // namespace
