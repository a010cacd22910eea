// The fixture builders place bytes by hand; the library's record structs map them. Both
// must agree on every field, or one of them is wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "records/FileTypes.h"
#include "records/KorDataTypes.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"

namespace {

using namespace KorDataTypes;
using namespace KorTest;

// Checks that the fixture's byte string has the struct's size and then maps it onto the struct
// with memcpy.
template <typename Rec>
Rec AsRecord(const std::string& bytes) {
  EXPECT_EQ(bytes.size(), sizeof(Rec));
  Rec rec;
  std::memcpy(&rec, bytes.data(), sizeof(Rec));
  return rec;
}

TEST(RecordFixtures, FixedSizeRecordsMatchTheRecordLayouts) {
  const int16_t wave[3] = {-5, 6, -7};
  auto se = AsRecord<SERec>(SERecord(0x0102030405060708ull, 42, wave));
  EXPECT_EQ(se.TimeStamp, 0x0102030405060708ull);
  EXPECT_EQ(se.CellNumber, 42u);
  EXPECT_EQ(se.Waveform[0], -5);
  EXPECT_EQ(se.Waveform[2], -7);
  // Only three waveform samples were given; the fourth and later ones must be zero.
  EXPECT_EQ(se.Waveform[3], 0);
  EXPECT_NE(se.Carried8, 0u);
  auto st = AsRecord<STRec>(STRecord(7, 3));
  EXPECT_EQ(st.CellNumber, 3u);
  auto tt = AsRecord<TTRec>(TTRecord(8, 4));
  EXPECT_EQ(tt.TimeStamp, 8u);
  EXPECT_EQ(tt.CellNumber, 4u);

  const int16_t samples[2] = {-32768, 32767};
  auto cr = AsRecord<CRRec>(CRRecord(99, 32000, 0, samples));
  EXPECT_EQ(cr.TimeStamp, 99u);
  EXPECT_EQ(cr.SamplingFrequency, 32000u);
  // The valid-sample count is written as given (0), separately from the two samples supplied.
  EXPECT_EQ(cr.NumValidSamples, 0u);
  EXPECT_EQ(cr.Samples[0], -32768);
  EXPECT_EQ(cr.Samples[1], 32767);
  EXPECT_EQ(cr.Samples[511], 0);

  auto ev = AsRecord<EventRec>(EventRecord(0xAABBCCDDEEFF0011ull, 0x8001, "TTL Input"));
  // The braces copy each field into a temporary of the stated type before it is compared.
  EXPECT_EQ(uint64_t{ev.TimeStamp}, 0xAABBCCDDEEFF0011ull);
  EXPECT_EQ(uint16_t{ev.TtlValue}, 0x8001);
  EXPECT_STREQ(ev.EventString, "TTL Input");
  auto full = EventRecord(1, 0, std::string(128, 'z'));
  // 128 characters fill the event string, and because the string ends the record, its last byte is
  // 'z' with no terminator.
  EXPECT_EQ(full.back(), 'z');  // no terminator left

  auto video = AsRecord<VideoRec>(VideoRecord(0x1122334455667788ull));
  EXPECT_EQ(uint64_t{video.TimeStamp}, 0x1122334455667788ull);
  EXPECT_EQ(AsRecord<TimestampRec>(TimestampRecord(5)).TimeStamp, 5u);
  auto dpe = AsRecord<DataProcessingErrorRec>(DataProcessingErrorRecord(10, 20));
  EXPECT_EQ(uint64_t{dpe.StartTimeStamp}, 10u);
  EXPECT_EQ(uint64_t{dpe.EndTimeStamp}, 20u);

  // For each extension, the record size and timestamp offset that the library reports must match
  // the fixture's record length and the place where it wrote the timestamp.
  for (const char* ext : {".qse", ".qst", ".qtt", ".qcs", ".qev", ".qvt", ".qts", ".qde"}) {
    SCOPED_TRACE(ext);
    Korvantis::KorDataType type;
    int size = 0, offset = 0;
    ASSERT_EQ(Korvantis::GetAttributesFromFileExtension(std::wstring(ext, ext + std::strlen(ext)),
                                                        type, size, offset),
              0);
    std::string rec = RecordForExtension(ext, 0x0BADC0DE);
    EXPECT_EQ(rec.size(), static_cast<std::size_t>(size));
    EXPECT_EQ(GetU64(rec, offset), 0x0BADC0DEu);
  }
}

// The fixture's raw record must have the same word layout as the library encoder's: id 1, size 14,
// extra[9] at byte 64 (word 16) and the second sample at byte 72 (word 18).
TEST(RecordFixtures, RawRecordFraming) {
  RawRecordSpec fields;
  fields.timestamp = 0x0000000123456789ull;
  fields.samples = {1, -2, 3, -4};
  fields.status = 7;
  fields.parallelInput = 9;
  fields.extra[9] = 0xFEEDu;
  std::string rec = RawRecord(fields);
  ASSERT_EQ(rec.size(), RawRecordSize(4));
  EXPECT_EQ(rec.size(), 88u);
  EXPECT_EQ(GetU32(rec, 0), 0x800u);
  EXPECT_EQ(GetU32(rec, 4), 1u);
  EXPECT_EQ(GetU32(rec, 8), 14u);
  EXPECT_EQ(GetU32(rec, 12), 0x1u);
  EXPECT_EQ(GetU32(rec, 16), 0x23456789u);
  EXPECT_EQ(GetU32(rec, 20), 7u);
  EXPECT_EQ(GetU32(rec, 24), 9u);
  EXPECT_EQ(GetU32(rec, 64), 0xFEEDu);
  EXPECT_EQ(static_cast<int32_t>(GetU32(rec, 72)), -2);
  EXPECT_EQ(Korvantis::ComputeWordXor(rec.data(), static_cast<uint32_t>(rec.size())), 0u);

  // breakCheckWord makes the XOR nonzero, while a changed start word still gives zero because the
  // check word is recomputed over it.
  fields.breakCheckWord = true;
  std::string broken = RawRecord(fields);
  EXPECT_NE(Korvantis::ComputeWordXor(broken.data(), static_cast<uint32_t>(broken.size())), 0u);
  fields.breakCheckWord = false;
  fields.startWord = 0x801;
  std::string badStart = RawRecord(fields);
  EXPECT_EQ(GetU32(badStart, 0), 0x801u);
  EXPECT_EQ(Korvantis::ComputeWordXor(badStart.data(), static_cast<uint32_t>(badStart.size())), 0u);
}

TEST(RecordFixtures, HeaderBlockAndFiles) {
  // Text() is the magic line followed by each line, all ended by CR LF; Bytes() pads the text with
  // zeros to the 16384-byte block.
  HeaderBuilder header = HeaderBuilder().Key("-RecordSize", "112").Line("# note");
  EXPECT_EQ(header.Text(), "######## Korvantis Data File Header\r\n-RecordSize 112\r\n# note\r\n");
  std::string block = header.Bytes();
  ASSERT_EQ(block.size(), 16384u);
  EXPECT_EQ(block.find_first_not_of('\0', header.Text().size()), std::string::npos);
  // NoZeroByte leaves the block without any zero byte, NoMagic drops the first line, and
  // BlockSize(10) cuts the block to 10 bytes.
  EXPECT_EQ(HeaderBuilder().NoZeroByte().Bytes().find('\0'), std::string::npos);
  EXPECT_EQ(HeaderBuilder().NoMagic().Key("-A", "1").Text(), "-A 1\r\n");
  EXPECT_EQ(HeaderBuilder().BlockSize(10).Bytes(), "######## K");

  TempDir dir;
  // The file size is the 16384-byte header plus one 112-byte SE record plus the two raw bytes
  // "xy".
  auto path = RecordFileBuilder(header).Add(SERecord(1)).Add("xy").Write(dir.file("a.qse"));
  EXPECT_EQ(std::filesystem::file_size(path), 16384u + 112u + 2u);
  {
    RecordFileStream stream(dir.file("b.qse"), header.Bytes());
    for (int i = 0; i < 3; ++i) stream.Append(SERecord(i));
    stream.Close();
  }
  std::ifstream in(dir.file("b.qse"), std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The streamed file must be the header block followed by the three records in the order they
  // were appended.
  EXPECT_EQ(content, block + SERecord(0) + SERecord(1) + SERecord(2));
}

}  // namespace
