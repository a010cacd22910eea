// QCC containers through KorFileIO: written with the library's writer, read back with its
// reader, every field, payload and checksum, searched at and around sector boundaries, and
// the budget and refusals on the way.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "api/KorFileIO.h"
#include "records/KorDataTypes.h"
#include "records/QccFormat.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "text/KorText.h"

namespace {

using namespace Korvantis;
using namespace KorDataTypes;

std::string Narrow(const std::wstring& text) { return Text::WideToUtf8(text); }

// 1234 blocks at 32 kHz with 10 ms blocks: block i starts at 10000 i; every seventh one is
// shorter than the maximum (so it has no table entry and the reader walks over it), the
// others span exactly 10 ms. Payload sizes vary, not all a multiple of 4.
struct Recording {
  static constexpr int kBlocks = 1234;
  Recording() {
    payloads.resize(kBlocks);
    blocks.resize(kBlocks);
    for (int i = 0; i < kBlocks; ++i) {
      std::string& p = payloads[static_cast<std::size_t>(i)];
      p.resize(static_cast<std::size_t>(1000 + (i * 37) % 300));
      for (std::size_t j = 0; j < p.size(); ++j) p[j] = static_cast<char>((i * 131 + j * 7) & 0xFF);
      QCCRec& b = blocks[static_cast<std::size_t>(i)];
      b.StartTimeStamp = Start(i);
      b.EndTimeStamp = End(i);
      b.NumSamples = 320;
      b.Length = static_cast<uint32_t>(298 + p.size());
      for (int k = 0; k < 268; ++k) b.Carried26[k] = static_cast<uint8_t>(i + k);
      b.Payload = reinterpret_cast<uint8_t*>(p.data());
    }
  }
  static uint64_t Start(int i) { return 10000u * static_cast<uint64_t>(i); }
  static bool Maximal(int i) { return i % 7 != 3; }
  static uint64_t End(int i) { return Start(i) + (Maximal(i) ? 9969 : 5000); }
  std::vector<std::string> payloads;
  std::vector<QCCRec> blocks;
};

QCCHeaderRec RecordingHeader() {
  QCCHeaderRec h;
  h.SamplingFrequency = 32000.0;
  h.MaxBlockDurationMs = 10;
  h.BlockCapacity = 2000;
  for (int i = 0; i < 512; ++i) h.Carried1093[i] = static_cast<uint8_t>(255 - i % 256);
  return h;
}

TEST(KorFileIOQcc, WrittenAndReadBackThroughTheInterface) {
  KorTest::TempDir dir;
  const std::wstring path = dir.wfile("session.qcc");
  Recording rec;
  KorFileIO io;
  int out = -1;
  ASSERT_EQ(io.OpenKorOutputFile(path.c_str(), QCC, out, 0), 0) << Narrow(io.GetLastErrorMessage());
  QCCHeaderRec header = RecordingHeader();
  ASSERT_EQ(io.SetHeader(out, &header), 0) << Narrow(io.GetLastErrorMessage());
  EXPECT_EQ(header.HeaderSize, 1915u + 24 * 2000);
  // In calls of different sizes; an empty one reaches the writer, which refuses it.
  int written = 0;
  for (int n : {1, 0, 499, 500, 234}) {
    if (n == 0) {
      EXPECT_EQ(io.WriteDataToFile(out, rec.blocks.data() + written, 0), -1);
      EXPECT_EQ(io.GetLastErrorMessage(),
                L"FileWriterQCC::WriteDataToFile() - Number of blocks "
                L"to write must be greater than zero.");
      continue;
    }
    ASSERT_EQ(io.WriteDataToFile(out, rec.blocks.data() + written, n), 0)
        << Narrow(io.GetLastErrorMessage());
    written += n;
  }
  ASSERT_EQ(written, Recording::kBlocks);
  ASSERT_EQ(io.CloseKorOutputFile(out), 0) << Narrow(io.GetLastErrorMessage());
  EXPECT_EQ(io.GetNumOutputFilesOpen(), 0);

  int in = -1;
  ASSERT_EQ(io.OpenKorInputFile(path.c_str(), in), 0) << Narrow(io.GetLastErrorMessage());
  EXPECT_GT(io.GetNumBytesInUse(), 0u);
  KorDataType type = Invalid;
  ASSERT_EQ(io.GetFiletype(in, type), 0);
  EXPECT_EQ(type, QCC);
  int count = 0;
  ASSERT_EQ(io.GetNumRecordsInFile(in, count), 0) << Narrow(io.GetLastErrorMessage());
  ASSERT_EQ(count, Recording::kBlocks);

  QCCHeaderRec* back = nullptr;
  ASSERT_EQ(io.GetHeader(in, back), 0) << Narrow(io.GetLastErrorMessage());
  EXPECT_EQ(back->SamplingFrequency, 32000.0);
  EXPECT_EQ(back->MaxBlockDurationMs, 10);
  EXPECT_EQ(back->BlockCapacity, 2000);
  const int maximal = Recording::kBlocks - (Recording::kBlocks + 3) / 7;
  EXPECT_EQ(back->BlockCount, maximal);
  EXPECT_EQ(std::memcmp(back->Carried1093, header.Carried1093, 512), 0);
  ASSERT_EQ(back->Blocks.size(), 2000u);
  EXPECT_EQ(back->Blocks[3].BlockNumber, 4u);  // block 3 is a short one
  EXPECT_EQ(back->Blocks[3].StartTimeStamp, Recording::Start(4));
  EXPECT_NE(back->HeaderChecksum, 0u);

  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    void* data = nullptr;
    int n = 0;
    ASSERT_EQ(io.GetDataFromIndex(in, i, data, n), 0) << Narrow(io.GetLastErrorMessage());
    ASSERT_GE(n, 1);
    const QCCRec& got = *static_cast<const QCCRec*>(data);
    const QCCRec& sent = rec.blocks[static_cast<std::size_t>(i)];
    // The 294 fixed bytes, the payload and the checksum the writer stored in the caller's
    // record, which is also the checksum of the block as read.
    ASSERT_EQ(std::memcmp(&got, &sent, 294), 0);
    ASSERT_EQ(std::memcmp(got.Payload, sent.Payload, sent.Length - 298), 0);
    EXPECT_EQ(uint32_t{got.Checksum}, uint32_t{sent.Checksum});
    EXPECT_EQ(QccFormat::BlockChecksum(got), uint32_t{got.Checksum});
  }

  uint64_t first = 1, last = 0;
  ASSERT_EQ(io.GetFirstTS(in, first), 0);
  ASSERT_EQ(io.GetLastTS(in, last), 0);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, Recording::End(Recording::kBlocks - 1));

  // Around each sector boundary (blocks 500 and 1000 start sectors: 500 payloads stay below
  // the sector limit of 500 x 4 x 320 bytes) and at the ends.
  for (int b : {0, 500, 1000}) {
    void* data = nullptr;
    int n = 0;
    ASSERT_EQ(io.GetDataFromIndex(in, b, data, n), 0);
    EXPECT_EQ(n, b < 1000 ? 500 : Recording::kBlocks - 1000);
  }
  for (int b : {1, 499, 500, 501, 999, 1000, 1001, Recording::kBlocks - 1}) {
    SCOPED_TRACE(b);
    const uint64_t start = Recording::Start(b);
    int index = -1;
    ASSERT_EQ(io.GetRecordIndexAfterTS(in, start - 1, index), 0)
        << Narrow(io.GetLastErrorMessage());
    EXPECT_EQ(index, b);
    ASSERT_EQ(io.GetRecordIndexAfterTS(in, start - 5000, index), 0);  // inside block b - 1
    EXPECT_EQ(index, b);
    ASSERT_EQ(io.GetRecordIndexBeforeTS(in, start, index), 0);
    EXPECT_EQ(index, b - 1);
    ASSERT_EQ(io.GetRecordIndexBeforeTS(in, start + 1, index), 0);
    EXPECT_EQ(index, b);
    ASSERT_EQ(io.GetRecordIndexFromTS(in, start, index), 0);
    EXPECT_EQ(index, b);
    ASSERT_EQ(io.GetRecordIndexFromTS(in, Recording::End(b), index), 0);
    EXPECT_EQ(index, b);
    void* data = nullptr;
    int n = 0, found = -1;
    ASSERT_EQ(io.GetDataFromTimestamp(in, start - 1, 1, data, n, found), 0);
    EXPECT_EQ(found, b);
    EXPECT_EQ(uint64_t{static_cast<const QCCRec*>(data)->StartTimeStamp}, start);
  }
  int index = -1;
  EXPECT_EQ(io.GetRecordIndexFromTS(in, Recording::End(3) + 1, index), -1);  // a gap
  EXPECT_EQ(io.GetRecordIndexAfterTS(in, last + 1, index), -1);
  EXPECT_NE(io.GetLastErrorMessage().find(L"timestamp was out of the file range"),
            std::wstring::npos);

  ASSERT_EQ(io.CloseKorInputFile(in), 0) << Narrow(io.GetLastErrorMessage());
  EXPECT_EQ(io.GetNumBytesInUse(), 0u);
}

TEST(KorFileIOQcc, AHeaderTakenFromAFileStartsANewOneWithAnEmptyTable) {
  KorTest::TempDir dir;
  Recording rec;
  KorFileIO io;
  // The source: three blocks of the maximal duration, all in its table.
  int out = -1;
  ASSERT_EQ(io.OpenKorOutputFile(dir.wfile("source.qcc").c_str(), QCC, out, 0), 0);
  QCCHeaderRec header = RecordingHeader();
  ASSERT_EQ(io.SetHeader(out, &header), 0);
  ASSERT_EQ(io.WriteDataToFile(out, rec.blocks.data(), 3), 0);
  ASSERT_EQ(io.CloseKorOutputFile(out), 0);

  int source = -1;
  ASSERT_EQ(io.OpenKorInputFile(dir.wfile("source.qcc").c_str(), source), 0);
  QCCHeaderRec* settings = nullptr;
  ASSERT_EQ(io.GetHeader(source, settings), 0);
  ASSERT_EQ(settings->BlockCount, 3);
  // The new file, from the source's header as it comes back: one block, then closed.
  ASSERT_EQ(io.OpenKorOutputFile(dir.wfile("copy.qcc").c_str(), QCC, out, 0), 0);
  ASSERT_EQ(io.SetHeader(out, settings), 0) << Narrow(io.GetLastErrorMessage());
  ASSERT_EQ(io.WriteDataToFile(out, rec.blocks.data() + 5, 1), 0);
  ASSERT_EQ(io.CloseKorOutputFile(out), 0) << Narrow(io.GetLastErrorMessage());

  // A close that succeeded leaves a file that reads back with the block written, its table
  // naming that block only; the source reads as before.
  int copy = -1;
  ASSERT_EQ(io.OpenKorInputFile(dir.wfile("copy.qcc").c_str(), copy), 0);
  int count = -1;
  ASSERT_EQ(io.GetNumRecordsInFile(copy, count), 0) << Narrow(io.GetLastErrorMessage());
  EXPECT_EQ(count, 1);
  void* data = nullptr;
  int n = 0;
  ASSERT_EQ(io.GetDataFromIndex(copy, 0, data, n), 0) << Narrow(io.GetLastErrorMessage());
  EXPECT_EQ(uint64_t{static_cast<const QCCRec*>(data)->StartTimeStamp}, Recording::Start(5));
  QCCHeaderRec* back = nullptr;
  ASSERT_EQ(io.GetHeader(copy, back), 0);
  EXPECT_EQ(back->BlockCount, 1);
  EXPECT_EQ(back->Blocks[0].BlockNumber, 0u);
  EXPECT_EQ(back->Blocks[0].FileOffset, 1915u + 24 * 2000);
  EXPECT_EQ(back->Blocks[1].FileOffset, 0u);
  ASSERT_EQ(io.GetNumRecordsInFile(source, count), 0) << Narrow(io.GetLastErrorMessage());
  EXPECT_EQ(count, 3);
  EXPECT_EQ(io.CloseAllInputFiles(), 0);
}

TEST(KorFileIOQcc, RefusalsOfTheReaderAndWriterReachTheCaller) {
  KorTest::TempDir dir;
  KorFileIO io;
  // The interface takes data.QCC for a container; the reader wants the extension exact.
  KorTest::WriteBytes(dir.file("data.QCC"), "");
  int id = 5;
  EXPECT_EQ(io.OpenKorInputFile(dir.wfile("data.QCC").c_str(), id), -1);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(io.GetLastErrorMessage(), L"FileReaderQCC::OpenKorFile() - Error, " +
                                          dir.wfile("data.QCC") +
                                          L" does not have a valid file extension.");
  EXPECT_EQ(io.GetNumInputFilesOpen(), 0);
  EXPECT_EQ(io.GetNumBytesInUse(), 0u);

  // A file that is too short opens (nothing is read at open) and fails at the first read.
  KorTest::WriteBytes(dir.file("empty.qcc"), "");
  ASSERT_EQ(io.OpenKorInputFile(dir.wfile("empty.qcc").c_str(), id), 0);
  int count = 7;
  EXPECT_EQ(io.GetNumRecordsInFile(id, count), -1);
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"FileReaderQCC::InitFileHeader() - The file does not contain a valid header.  "
            L"FilePath: " +
                dir.wfile("empty.qcc"));
  ASSERT_EQ(io.CloseKorInputFile(id), 0);

  // The writer never overwrites; an output without a header fails at close.
  int out = -1;
  EXPECT_EQ(io.OpenKorOutputFile(dir.wfile("empty.qcc").c_str(), QCC, out, 0), -1);
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"FileWriterQCC::OpenKorFile() - Error, cannot append to existing file.  FilePath: " +
                dir.wfile("empty.qcc"));
  ASSERT_EQ(io.OpenKorOutputFile(dir.wfile("new.qcc").c_str(), QCC, out, 0), 0);
  EXPECT_EQ(io.CloseKorOutputFile(out), -1);
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"FileWriterQCC::CloseKorFile() - File header missing or corrupt.  FilePath: " +
                dir.wfile("new.qcc"));
  EXPECT_EQ(io.GetNumOutputFilesOpen(), 0);
}

}  // namespace
