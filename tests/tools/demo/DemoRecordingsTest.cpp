// The demo's recordings (make run writes them into the same folder every time): written again
// over an earlier writing, of the same or another length, each file holds what one writing
// writes, byte for byte.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "DemoRecordings.h"
#include "support/TempDir.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DemoRecordings, WrittenAgainOverAnEarlierWritingEachFileHoldsOneWriting) {
  struct Row {
    int earlierStimuli;  ///< of the writing already in the folder
    int stimuli;
  };
  for (const Row row : {Row{5, 5}, Row{9, 5}, Row{3, 5}}) {
    SCOPED_TRACE(::testing::Message() << row.earlierStimuli << " stimuli, then " << row.stimuli);
    KorTest::TempDir once;
    KorTest::TempDir again;
    ASSERT_EQ(Demo::WriteDemoRecordings(once.path().wstring(), row.stimuli), L"");
    ASSERT_EQ(Demo::WriteDemoRecordings(again.path().wstring(), row.earlierStimuli), L"");
    ASSERT_EQ(Demo::WriteDemoRecordings(again.path().wstring(), row.stimuli), L"");
    for (const wchar_t* name : {Demo::kSpikeFileName, Demo::kEventFileName, Demo::kCscFileName}) {
      const std::string written = ReadAll(once.path() / name);
      ASSERT_FALSE(written.empty());
      // The header names the time it was written: the records after it are compared.
      constexpr std::size_t kHeader = 16384;
      const std::string rewritten = ReadAll(again.path() / name);
      EXPECT_EQ(rewritten.size(), written.size()) << std::filesystem::path(name);
      EXPECT_TRUE(rewritten.size() > kHeader && written.size() > kHeader &&
                  rewritten.compare(kHeader, std::string::npos, written, kHeader) == 0)
          << std::filesystem::path(name);
    }
  }
}

}  // namespace
