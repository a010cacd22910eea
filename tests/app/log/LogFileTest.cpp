/*
 * Tests for the log writer. Each test drives a LogFile built with a fixed clock and a
 * RecordingUiServices, then compares the file's raw bytes and the recorded message boxes with
 * exact expectations. SetLogFilename chooses and opens the file, Log appends tagged lines, and
 * CloseLogFile appends the closing lines. The fixture gives every test its own temporary
 * directory, and At and PathAt name the same file in wide and narrow form. The last two tests call
 * Log from other threads: one checks the order of the file write and the box, the other checks
 * that renaming while logging loses no entry.
 */
#include "log/LogFile.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log/LogPath.h"
#include "platform/RecordingUiServices.h"
#include "support/TempDir.h"
#include "text/KorText.h"

namespace {

using Korvantis::Text::WideToUtf8;
namespace fs = std::filesystem;

// Every time in the expected text comes from this value. The header prints its fields unpadded,
// while each entry pads them, so the last field 7 becomes .007.
LocalTime FixedTime() { return LocalTime{2024, 3, 4, 9, 5, 3, 7}; }

// Reads in binary mode so the \r\n line ends are compared as written. A file that does not exist
// reads as an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The two spaces after the colon and the unpadded time fields are part of the byte-for-byte match.
std::string Header(const std::string& path) {
  return "Korvantis Base Log File Opened - File Name:  " + path +
         "\r\nTime Opened: (m/d/y)  3/4/2024 at time 9:5:3.7\r\n";
}

// CloseLogFile appends these lines, and so do a rename and a failed open when they close the file
// that was open before.
constexpr char kClosingLines[] = "Log File Closed - End of File\r\n\r\n";

// Members are built in declaration order, so dir and ui exist before log takes the address of ui.
class LogFileTest : public ::testing::Test {
 protected:
  KorTest::TempDir dir;
  RecordingUiServices ui;
  LogFile log{&ui, FixedTime};

  // At gives the wide path handed to SetLogFilename; PathAt gives the narrow form that appears in
  // the header text.
  std::wstring At(const std::string& name) const { return dir.wfile(name); }
  std::string PathAt(const std::string& name) const { return dir.file(name).string(); }
};

// Every tag is padded to 14 characters so the time always starts at the same column. Levels the
// table has no tag for, 7 and -1 here, get UNKNOWN.
TEST(LogLevelTag, EveryTagIsFourteenCharacters) {
  const std::vector<std::pair<int, std::wstring>> cases = {
      {0, L"-*  FATAL  *- "}, {1, L"-*  ERROR  *- "}, {2, L"-* WARNING *- "},
      {3, L"-* NOTICE  *- "}, {4, L"-*  DATA   *- "}, {5, L"-*  DEBUG  *- "},
      {7, L"-* UNKNOWN *- "}, {-1, L"-* UNKNOWN *- "}};
  for (const auto& [level, tag] : cases) {
    SCOPED_TRACE(level);
    EXPECT_EQ(LogFile::GetLevelText(level), tag);
    EXPECT_EQ(tag.size(), 14u);
  }
}

TEST(SplitLogPath, SeparatorsAndExtensions) {
  struct Case {
    std::wstring path, directory, name;
    bool absolute;
  };
  const std::vector<Case> cases = {
      {L"/logs/run.log", L"/logs/", L"run", true},
      {L"run.log", L"", L"run", false},
      {L"\\logs\\run.log", L"/logs/", L"run", false},
      {L"/a\\b/c.d.e", L"/a/b/", L"c.d", true},
      {L"/logs/", L"/logs/", L"", true},
      {L"D:\\logs\\run.log", L"D:/logs/", L"run", false},
      {L"noext", L"", L"noext", false},
      {L"/x/.hidden", L"/x/", L"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    LogPathParts parts = SplitLogPath(c.path);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.name, c.name);
    EXPECT_EQ(parts.absolute, c.absolute);
  }
}

// Each case names the log one or more times; the last name must open the expected file.
TEST_F(LogFileTest, PathRulesGiveTheOpenedPath) {
  // The process id keeps the files this test writes under /tmp apart from those of other runs.
  const std::string tmpName = "kortest-log-" + std::to_string(getpid());
  fs::create_directories(dir.file("logs"));
  fs::create_directories(dir.file("other"));
  struct Case {
    std::string label;
    std::vector<std::wstring> names;
    std::wstring expected;
  };
  const std::wstring tmpW = Korvantis::Text::Utf8ToWide(tmpName);
  // Every extension is replaced by .txt. A path that is not absolute keeps only its name and goes
  // to /tmp. A trailing separator with no name yet gives FalcoraLogFile, or keeps the name set by
  // an earlier call, as the last case shows.
  const std::vector<Case> cases = {
      {"absolute path, extension replaced", {At("logs/run.log")}, At("logs/run.txt")},
      {"extension only from the last dot", {At("logs/a.tar.gz")}, At("logs/a.tar.txt")},
      {"no extension", {At("logs/plain")}, At("logs/plain.txt")},
      {"backslashes separate too", {At("logs") + L"\\bs.log"}, At("logs/bs.txt")},
      {"bare name goes to /tmp", {tmpW + L".log"}, L"/tmp/" + tmpW + L".txt"},
      {"relative path goes to /tmp", {L"sub/" + tmpW + L".cfg"}, L"/tmp/" + tmpW + L".txt"},
      {"drive-like path is relative", {L"D:\\logs\\" + tmpW + L".log"}, L"/tmp/" + tmpW + L".txt"},
      {"trailing separator, no name yet", {At("logs/")}, At("logs/FalcoraLogFile.txt")},
      {"trailing separator keeps the name",
       {At("logs/keep.log"), At("other/")},
       At("other/keep.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets a fresh LogFile because the last case depends on the name an earlier call
    // left behind.
    LogFile fresh(&ui, FixedTime);
    for (const std::wstring& name : c.names) EXPECT_EQ(fresh.SetLogFilename(name), 0);
    EXPECT_EQ(fresh.GetFilePath(), c.expected);
    EXPECT_TRUE(fresh.IsOpen());
    EXPECT_TRUE(fs::exists(Korvantis::Text::PathToNative(c.expected)));
    fresh.CloseLogFile();
    // Files under /tmp outlive the temporary directory, so each case removes the file it opened.
    fs::remove(Korvantis::Text::PathToNative(c.expected));
  }
  EXPECT_TRUE(ui.Messages().empty());
}

// The DEBUG entry never reaches the file. The é is written as the single byte 0xE9 and the euro
// sign as '?', so the text is not UTF-8.
TEST_F(LogFileTest, HeaderAndEntriesByteForByte) {
  ASSERT_EQ(log.SetLogFilename(At("run.log")), 0);
  EXPECT_EQ(log.Log(LogLevel::WARNING, L"warned"), 0);
  EXPECT_EQ(log.Log(LogLevel::DEBUG, L"never written"), 0);
  EXPECT_EQ(log.Log(7, L"odd level"), 0);
  EXPECT_EQ(log.Log(LogLevel::NOTICE, L"caf\u00e9 \u20ac"), 0);
  EXPECT_EQ(log.Log(LogLevel::ERROR, L"it broke"), 0);
  // The timestamp includes the leading space that separates the tag from the time in each line.
  EXPECT_EQ(log.GetTimeStamp(), L" 09:05:03.007");

  const std::string expected = Header(PathAt("run.txt")) +
                               "-* WARNING *-  09:05:03.007 - warned\r\n"
                               "-* UNKNOWN *-  09:05:03.007 - odd level\r\n"
                               "-* NOTICE  *-  09:05:03.007 - caf\xE9 ?\r\n"
                               "-*  ERROR  *-  09:05:03.007 - it broke\r\n";
  EXPECT_EQ(ReadBytes(dir.file("run.txt")), expected);
  // Only the ERROR entry shows a box, with the bare message and the framework title.
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].text, L"it broke");
  EXPECT_EQ(ui.Messages()[0].title, L"Tessavue");

  EXPECT_EQ(log.CloseLogFile(), 0);
  EXPECT_EQ(ReadBytes(dir.file("run.txt")), expected + kClosingLines);
}

// Naming first.txt after first.log reaches the same file, so the file stays open and gets no
// second header. A different name first appends the closing lines to the old file and then opens
// the new one.
TEST_F(LogFileTest, SamePathWritesNoSecondHeaderAndRenameClosesTheOldFile) {
  ASSERT_EQ(log.SetLogFilename(At("first.log")), 0);
  log.Log(LogLevel::NOTICE, L"one");
  ASSERT_EQ(log.SetLogFilename(At("first.txt")), 0);  // the same file once ".txt" replaces ".log"
  log.Log(LogLevel::NOTICE, L"two");
  const std::string firstBody = Header(PathAt("first.txt")) +
                                "-* NOTICE  *-  09:05:03.007 - one\r\n"
                                "-* NOTICE  *-  09:05:03.007 - two\r\n";
  EXPECT_EQ(ReadBytes(dir.file("first.txt")), firstBody);

  ASSERT_EQ(log.SetLogFilename(At("second.log")), 0);
  log.Log(LogLevel::NOTICE, L"three");
  EXPECT_EQ(ReadBytes(dir.file("first.txt")), firstBody + kClosingLines);
  EXPECT_EQ(ReadBytes(dir.file("second.txt")),
            Header(PathAt("second.txt")) + "-* NOTICE  *-  09:05:03.007 - three\r\n");
  EXPECT_TRUE(ui.Messages().empty());
}

// OpenLogFile after CloseLogFile opens the same path again and truncates it, so only the new
// header is left.
TEST_F(LogFileTest, ReopeningAClosedPathTruncatesIt) {
  ASSERT_EQ(log.SetLogFilename(At("again.log")), 0);
  log.Log(LogLevel::NOTICE, L"old run");
  ASSERT_EQ(log.CloseLogFile(), 0);
  ASSERT_EQ(log.OpenLogFile(), 0);
  EXPECT_EQ(ReadBytes(dir.file("again.txt")), Header(PathAt("again.txt")));
}

TEST_F(LogFileTest, FailuresAndTheirBoxes) {
  // Nothing open: entries return -1, an ERROR still shows its box, closing complains.
  EXPECT_EQ(log.Log(LogLevel::NOTICE, L"nowhere"), -1);
  EXPECT_EQ(log.Log(LogLevel::ERROR, L"lost error"), -1);
  EXPECT_EQ(log.CloseLogFile(), -1);

  ASSERT_EQ(log.SetLogFilename(At("ok.log")), 0);
  // An empty name is an ERROR entry in the file still open; nothing else changes.
  EXPECT_EQ(log.SetLogFilename(L""), -1);
  EXPECT_EQ(log.GetFilePath(), At("ok.txt"));
  EXPECT_TRUE(log.IsOpen());

  // A file that cannot be opened: the old log is closed (with its closing line), the log
  // stays closed, and the failed path is the current one.
  const std::wstring bad = At("missing-dir/x.log");
  // The directory missing-dir was never created, so opening x.txt inside it fails.
  EXPECT_EQ(log.SetLogFilename(bad), -1);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(log.GetFilePath(), At("missing-dir/x.txt"));
  EXPECT_EQ(log.Log(LogLevel::NOTICE, L"after failure"), -1);

  EXPECT_EQ(ReadBytes(dir.file("ok.txt")),
            Header(PathAt("ok.txt")) +
                "-*  ERROR  *-  09:05:03.007 - LogFile::SetLogFilename() - Error, invalid "
                "parameter, filename string is empty.\r\n" +
                kClosingLines);
  // The boxes appear in the order they were raised. The NOTICE logged with no file open raised
  // none.
  const std::vector<std::wstring> expectedBoxes = {
      L"lost error",
      L"Unable to close Log File.  There is currently not a log file open.",
      L"LogFile::SetLogFilename() - Error, invalid parameter, filename string is empty.",
      L"Error openning filename: " + At("missing-dir/x.txt") +
          L", file may be invalid, please check the filename ",
  };
  EXPECT_EQ(ui.MessageTexts(), expectedBoxes);
}

// The box of an ERROR entry is asked for after the line is on disk and the log lock is free:
// at that moment another thread can log, and the line is already in the file.
TEST_F(LogFileTest, ErrorFromWorkerIsWrittenBeforeTheBoxAndOutsideTheLock) {
  ASSERT_EQ(log.SetLogFilename(At("worker.log")), 0);
  std::atomic<bool> lineWasInFile{false};
  std::atomic<bool> lockWasFree{false};
  // The callback runs while the box is shown. It first checks that the line is already in the
  // file, then starts another Log on a new thread and waits up to 5 s for it. If Log still held
  // its lock at this point, that call could not finish and lockWasFree would stay false.
  ui.SetOnMessage([&](const RecordingUiServices::Message&) {
    lineWasInFile = ReadBytes(dir.file("worker.txt")).find("worker failed") != std::string::npos;
    auto other =
        std::async(std::launch::async, [&] { return log.Log(LogLevel::NOTICE, L"meanwhile"); });
    lockWasFree = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  });
  auto worker =
      std::async(std::launch::async, [&] { return log.Log(LogLevel::ERROR, L"worker failed"); });
  // The 10 s limit keeps a deadlock from hanging the whole suite.
  ASSERT_EQ(worker.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(worker.get(), 0);
  EXPECT_TRUE(lineWasInFile);
  EXPECT_TRUE(lockWasFree);
  ASSERT_EQ(ui.Messages().size(), 1u);
  // The box was raised on the worker thread, not on the thread running the test.
  EXPECT_NE(ui.Messages()[0].thread, std::this_thread::get_id());
}

// Renaming while other threads log: every entry lands whole in one of the two files.
// (Built with -fsanitize=thread this is the race check of the log lock.)
TEST_F(LogFileTest, ConcurrentRenameAndLogging) {
  ASSERT_EQ(log.SetLogFilename(At("a.log")), 0);
  constexpr int kThreads = 4;
  constexpr int kLinesPerThread = 300;
  std::atomic<int> written{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLinesPerThread; ++i) {
        if (log.Log(LogLevel::DATA,
                    L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(i)) == 0) {
          ++written;
        }
      }
    });
  }
  constexpr int kRenames = 40;
  // The main thread renames 40 times while four threads log 300 entries each, so 1200 DATA entries
  // must end up spread over a.txt and r1.txt to r40.txt.
  for (int i = 1; i <= kRenames; ++i) log.SetLogFilename(At("r" + std::to_string(i) + ".log"));
  for (std::thread& th : threads) th.join();
  log.CloseLogFile();

  // Every name is used once, so no file is truncated: each entry that returned 0 is in one.
  int entries = 0;
  std::vector<std::string> names = {"a.txt"};
  for (int i = 1; i <= kRenames; ++i) names.push_back("r" + std::to_string(i) + ".txt");
  for (const std::string& name : names) {
    std::istringstream lines(ReadBytes(dir.file(name)));
    std::string line;
    while (std::getline(lines, line)) {
      // getline strips only the \n, so every whole line still ends in \r. A line that two writers
      // split or interleaved would fail here or change the count.
      ASSERT_FALSE(line.empty()) << name;
      ASSERT_EQ(line.back(), '\r') << line;
      if (line.rfind("-*  DATA   *-  09:05:03.007 - thread ", 0) == 0) ++entries;
    }
  }
  EXPECT_EQ(entries, written.load());
  // No Log call may fail during the renames: a file is open for every entry.
  EXPECT_EQ(written.load(), kThreads * kLinesPerThread);
  EXPECT_TRUE(ui.Messages().empty());
}

}  // namespace
