// A recording exported to a Persyst pair and imported again, through KorFileIO only: the
// layout with comments added later, the interleaved samples, and the interface's rules for
// the two kinds (layout record index 0 only, wrong-kind writes refused, budget share).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/KorFileIO.h"
#include "persyst/PersystRecords.h"
#include "PersystTestSupport.h"
#include "support/TempDir.h"

using namespace Korvantis;
using namespace KorDataTypes;
using namespace PersystTest;

namespace {

constexpr int kChannels = 4;
// 1500 frames times 4 channels times 2 bytes is 12,000 bytes.
constexpr int kFrames = 1500;  // 12,000 bytes: 12 records of 1000 bytes

// Gives each channel of each frame a value that changes along both frames and channels, including
// negatives. Frame 0, channel 3 gives -9000, and frame 1499, channel 0 gives 14990; both fit in
// int16_t.
int16_t SampleAt(int frame, int channel) {
  return static_cast<int16_t>(frame * 10 - channel * 3000);
}

// Everything goes through KorFileIO handles. The layout is written first, then the samples in two
// calls, then a comment appended later. Writes of the wrong kind are refused. Both files are read
// back, and the memory budget is checked open and closed.
TEST(PersystThroughKorFileIO, ExportAndImport) {
  KorTest::TempDir dir;
  const std::wstring layPath = dir.wfile("export.lay");
  const std::wstring datPath = dir.wfile("export.dat");
  KorFileIO io;

  LayoutFixture f;
  SetField(f.rec.FileName, "export.dat");
  f.rec.SamplingRate = 1000;
  f.rec.Calibration = 0.25;
  f.rec.WaveformCount = kChannels;
  for (int c = 0; c < kChannels; ++c) f.AddChannel("Ch" + std::to_string(c + 1), c);
  f.AddTime(0, 0);
  SetField(f.rec.TestDate, "03/04/2024");
  SetField(f.rec.TestTime, "10:11:12");
  f.AddComment(0.5, 0, "start");

  int lay = -1, dat = -1;
  // lay and dat receive handles from OpenKorOutputFile, and every later call names the file by
  // them.
  ASSERT_EQ(io.OpenKorOutputFile(layPath.c_str(), PersystLayout, lay, 0), 0)
      << Narrow(io.GetLastErrorMessage());
  ASSERT_EQ(io.OpenKorOutputFile(datPath.c_str(), PersystData, dat, 0), 0)
      << Narrow(io.GetLastErrorMessage());
  ASSERT_EQ(io.WriteDataToFile(lay, f.Linked()), 0) << Narrow(io.GetLastErrorMessage());

  std::vector<int16_t> frames(static_cast<std::size_t>(kFrames) * kChannels);
  for (int i = 0; i < kFrames; ++i) {
    for (int c = 0; c < kChannels; ++c) {
      frames[static_cast<std::size_t>(i) * kChannels + c] = SampleAt(i, c);
    }
  }
  // Two calls of two buffers each.
  const uint32_t quarter = static_cast<uint32_t>(frames.size() * 2 / 4);
  auto* bytes = reinterpret_cast<uint8_t*>(frames.data());
  for (int half = 0; half < 2; ++half) {
    // Half 0 writes bytes 0 to 2999 and 3000 to 5999. Half 1 writes from 6000 and 9000, so the
    // four buffers cover the samples in order.
    PersystDatRec buffers[2] = {{bytes + (2 * half) * quarter, quarter},
                                {bytes + (2 * half + 1) * quarter, quarter}};
    ASSERT_EQ(io.WriteDataToFile(dat, buffers, 2), 0) << Narrow(io.GetLastErrorMessage());
  }
  PersystComment late;
  late.Onset = 1.499;
  late.Duration = 0.001;
  SetField(late.Text, "end");
  // The comment is added after the data, and the layout then holds two comments.
  ASSERT_EQ(io.AddCommentsToFile(lay, &late, 1), 0) << Narrow(io.GetLastErrorMessage());
  // Each kind takes only its own writes.
  EXPECT_EQ(io.AddCommentsToFile(dat, &late, 1), -1);
  EXPECT_EQ(io.WriteDataToFile(dat, f.Linked()), -1);
  PersystDatRec stray{bytes, 2};
  EXPECT_EQ(io.WriteDataToFile(lay, &stray, 1), -1);
  ASSERT_EQ(io.CloseKorOutputFile(lay), 0);
  ASSERT_EQ(io.CloseKorOutputFile(dat), 0);

  ASSERT_EQ(io.OpenKorInputFile(layPath.c_str(), lay), 0) << Narrow(io.GetLastErrorMessage());
  ASSERT_EQ(io.OpenKorInputFile(datPath.c_str(), dat), 0) << Narrow(io.GetLastErrorMessage());
  // The data handle's share is the 12,000 bytes written, and the layout reader accounts for 9414.
  EXPECT_EQ(io.GetNumBytesInUse(), 9414u + 12000u);

  PersystLayRec* layout = nullptr;
  ASSERT_EQ(io.GetDataPersystLayRecord(lay, layout), 0) << Narrow(io.GetLastErrorMessage());
  EXPECT_EQ(FieldString(layout->FileName), "export.dat");
  EXPECT_EQ(Val(layout->SamplingRate), 1000);
  EXPECT_EQ(Val(layout->Calibration), 0.25);
  EXPECT_EQ(Val(layout->WaveformCount), kChannels);
  ASSERT_EQ(Val(layout->NumChannels), static_cast<uint32_t>(kChannels));
  EXPECT_EQ(std::string(layout->ChannelMap[3].Name, 3), "Ch4");
  ASSERT_EQ(Val(layout->NumComments), 2u);
  EXPECT_EQ(FieldString(layout->Comments[1].Text), "end");
  EXPECT_DOUBLE_EQ(Val(layout->Comments[1].Onset), 1.499);
  EXPECT_EQ(FieldString(layout->TestTime), "10:11:12");

  void* data = nullptr;
  int numRecords = 0;
  // For a layout handle, index 0 returns the same record pointer as GetDataPersystLayRecord. Index
  // 1 is refused, and the count is 1.
  ASSERT_EQ(io.GetDataFromIndex(lay, 0, data, numRecords), 0);
  EXPECT_EQ(data, layout);
  EXPECT_EQ(io.GetDataFromIndex(lay, 1, data, numRecords), -1);
  int count = 0;
  ASSERT_EQ(io.GetNumRecordsInFile(lay, count), 0);
  EXPECT_EQ(count, 1);
  // The layout accessor is refused on a data handle.
  EXPECT_EQ(io.GetDataPersystLayRecord(dat, layout), -1);

  // The samples, record by record: channel c of frame i at byte 2 * (4 i + c).
  ASSERT_EQ(io.GetNumRecordsInFile(dat, count), 0);
  ASSERT_EQ(count, 12);
  std::vector<uint8_t> read;
  for (int r = 0; r < count; ++r) {
    ASSERT_EQ(io.GetDataFromIndex(dat, r, data, numRecords), 0) << Narrow(io.GetLastErrorMessage());
    // numRecords counts the records from index r to the end: 12 at r = 0 and 1 at r = 11.
    EXPECT_EQ(numRecords, count - r);
    const auto* rec = static_cast<const PersystDatRec*>(data);
    const auto* p = static_cast<const uint8_t*>(rec->Data);
    read.insert(read.end(), p, p + rec->NumBytes);
  }
  ASSERT_EQ(read.size(), frames.size() * 2);
  // The bytes reassembled from all records equal the frames written, so the samples come back in
  // the same interleaved order and byte order.
  EXPECT_EQ(std::memcmp(read.data(), frames.data(), read.size()), 0);

  ASSERT_EQ(io.CloseKorInputFile(lay), 0);
  ASSERT_EQ(io.CloseKorInputFile(dat), 0);
  // With both inputs closed, none of the budget stays in use.
  EXPECT_EQ(io.GetNumBytesInUse(), 0u);
}

}  // namespace
