// The memory budget: its limits, the reduction passes at open, after reads and on a new
// budget, and the accounting of the bytes in use.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "FakeFileObjects.h"
#include "api/KorFileIO.h"
#include "text/KorText.h"

using namespace Korvantis;
using namespace KorDataTypes;
using KorTest::FakeWorld;

namespace {

constexpr uint32_t kMiB = 1024 * 1024;

class KorFileIOBudget : public ::testing::Test {
 protected:
  FakeWorld world;
  KorFileIO io{world.Routes()};

  int Open(const std::wstring& path) {
    int id = -1;
    EXPECT_EQ(io.OpenKorInputFile(path.c_str(), id), 0)
        << Text::WideToUtf8(io.GetLastErrorMessage());
    return id;
  }
  int Count(const std::string& call) {
    return static_cast<int>(std::count(world.journal.begin(), world.journal.end(), call));
  }
};

}  // namespace

TEST_F(KorFileIOBudget, SetMaxNumBytesToUseLimits) {
  EXPECT_EQ(io.SetMaxNumBytesToUse(52428799), -1);
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"KorFileIO::SetMaxNumBytesToUse() - Error, invalid parameter, parameter is out of "
            L"range.  MinBytesToUse: 52428800, maxNumBytesToUse requested: %d52428799");
  EXPECT_EQ(io.GetMaxNumBytesToUse(), 524288000u);
  EXPECT_EQ(io.SetMaxNumBytesToUse(52428800), 0);
  EXPECT_EQ(io.GetMaxNumBytesToUse(), 52428800u);
}

TEST_F(KorFileIOBudget, OpenOverBudgetReducesTheOthersOrIsRefused) {
  ASSERT_EQ(io.SetMaxNumBytesToUse(50 * kMiB), 0);
  world.record.maxBytes = 2 * kMiB;
  world.record.reduceStep = kMiB;
  world.record.reduceFloor = kMiB;
  for (int i = 0; i < 10; ++i) Open(L"/d/r" + std::to_wstring(i) + L".qse");
  world.session.maxBytes = 29 * kMiB;
  Open(L"/d/s.qsif");  // no budget check for session-index files
  EXPECT_EQ(io.GetNumBytesInUse(), 49 * kMiB);

  // 51 MiB: one pass over the ten others frees 1 MiB each.
  world.journal.clear();
  Open(L"/d/r10.qse");
  EXPECT_EQ(Count("record.ReduceMemory"), 10);
  EXPECT_EQ(io.GetNumBytesInUse(), 41 * kMiB);

  // The first ten are down to their floor and the eleventh frees 1 MiB: a file that still
  // does not fit is refused and closed.
  world.record.maxBytes = 12 * kMiB;
  world.journal.clear();
  int id = 99;
  EXPECT_EQ(io.OpenKorInputFile(L"/d/big.qse", id), -1);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"KorFileIO::OpenKorInputFile() - Memory limit reached; could not open requested "
            L"file: /d/big.qse");
  EXPECT_EQ(Count("record.ShutDown"), 1);
  EXPECT_EQ(io.GetNumInputFilesOpen(), 12);
  EXPECT_EQ(io.GetNumBytesInUse(), 40 * kMiB);
  EXPECT_EQ(world.alive, 12);

  EXPECT_EQ(io.CloseAllInputFiles(), 0);
  EXPECT_EQ(io.GetNumBytesInUse(), 0u);
  EXPECT_EQ(world.alive, 0);
}

TEST_F(KorFileIOBudget, PersystOpenReducesRecordReadersOnly) {
  ASSERT_EQ(io.SetMaxNumBytesToUse(50 * kMiB), 0);
  world.record.maxBytes = 20 * kMiB;
  world.record.reduceStep = kMiB;
  world.qcc.maxBytes = 20 * kMiB;
  world.qcc.reduceStep = kMiB;
  Open(L"/d/a.qse");
  Open(L"/d/a.qcc");
  world.dat.maxBytes = 11 * kMiB;
  world.journal.clear();
  Open(L"/d/a.dat");
  EXPECT_EQ(Count("record.ReduceMemory"), 1);
  EXPECT_EQ(Count("qcc.ReduceMemory"), 0);
  EXPECT_EQ(io.GetNumBytesInUse(), 50 * kMiB);
}

TEST_F(KorFileIOBudget, SetMaxNumBytesToUseEndsWhenNothingMoreCanBeFreed) {
  world.record.maxBytes = 8 * kMiB;
  world.record.reduceStep = kMiB;
  world.record.reduceFloor = 2 * kMiB;
  Open(L"/d/a.qse");
  Open(L"/d/b.qse");
  world.subject.maxBytes = 60 * kMiB;  // never reduced
  Open(L"/d/s.qsub");
  EXPECT_EQ(io.GetNumBytesInUse(), 76 * kMiB);
  EXPECT_EQ(io.SetMaxNumBytesToUse(50 * kMiB), 0);
  EXPECT_EQ(io.GetMaxNumBytesToUse(), 50 * kMiB);
  EXPECT_EQ(io.GetNumBytesInUse(), 64 * kMiB);  // both readers at their floor

  world.record.reduceResult = -4;  // a failing pass ends the loop with its code and text
  EXPECT_EQ(io.SetMaxNumBytesToUse(52428800), -4);
  EXPECT_EQ(io.GetLastErrorMessage(), L"Fake::ReduceMemory() - failed");
  EXPECT_EQ(io.CloseAllInputFiles(), 0);
  EXPECT_EQ(io.GetNumBytesInUse(), 0u);
}

// Over the budget, a read that caches nothing new runs no pass (no thrashing); one that does
// reduces every reader but the one just read, so the record it handed out stays in place.
TEST_F(KorFileIOBudget, ReadsOverBudgetNeverReduceTheReaderJustRead) {
  ASSERT_EQ(io.SetMaxNumBytesToUse(50 * kMiB), 0);
  world.record.maxBytes = 2 * kMiB;
  world.record.reduceStep = kMiB;
  const int record = Open(L"/d/a.qse");
  Open(L"/d/b.qse");
  world.qcc.maxBytes = kMiB;
  world.qcc.reduceStep = kMiB;
  const int qcc = Open(L"/d/a.qcc");
  world.session.maxBytes = 48 * kMiB;
  Open(L"/d/s.qsif");
  ASSERT_GT(io.GetNumBytesInUse(), io.GetMaxNumBytesToUse());

  void* data = nullptr;
  int numRecords = 0;
  world.journal.clear();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(io.GetDataFromIndex(record, 1, data, numRecords), 0);
  EXPECT_EQ(Count("record.ReduceMemory") + Count("qcc.ReduceMemory"), 0);

  world.qcc.bytesNewlyCached = 4096;
  world.journal.clear();
  ASSERT_EQ(io.GetDataFromIndex(qcc, 2, data, numRecords), 0);
  EXPECT_EQ(Count("record.ReduceMemory"), 2);
  EXPECT_EQ(Count("qcc.ReduceMemory"), 0);
  EXPECT_EQ(*static_cast<uint64_t*>(data), 30u);
  EXPECT_EQ(numRecords, 2);

  EXPECT_EQ(io.CloseAllInputFiles(), 0);
  EXPECT_EQ(io.GetNumBytesInUse(), 0u);
}

// 1100 session-index files of 4 MiB pass 4 GiB: the count does not wrap, so a file that
// would not fit is still refused.
TEST_F(KorFileIOBudget, BytesInUseAreCountedIn64Bits) {
  world.session.maxBytes = 4 * kMiB;
  for (int i = 0; i < 1100; ++i) Open(L"/d/s" + std::to_wstring(i) + L".qsif");
  EXPECT_EQ(io.GetNumBytesInUse(), 0xFFFFFFFFu);
  int id = -1;
  EXPECT_EQ(io.OpenKorInputFile(L"/d/a.qse", id), -1);
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"KorFileIO::OpenKorInputFile() - Memory limit reached; could not open requested "
            L"file: /d/a.qse");
  EXPECT_EQ(io.CloseAllInputFiles(), 0);
  EXPECT_EQ(io.GetNumBytesInUse(), 0u);
  EXPECT_EQ(io.GetNumInputFilesOpen(), 0);
}
