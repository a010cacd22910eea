// The start-up and close steps without a window, on a context of the test's own; the
// connection watch over the counting streaming client.

#include <chrono>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/CountingStreamingClient.h"
#include "platform/RecordingUiServices.h"
#include "shell/ConnectionWatch.h"
#include "shell/StreamGapWatch.h"
#include "container/StreamGapTally.h"
#include "shell/ShellSession.h"
#include "shell/TessavueContext.h"
#include "support/TempDir.h"
#include "text/KorText.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class ShellSessionTest : public ::testing::Test {
 protected:
  std::wstring Home() const { return dir.path().wstring(); }
  std::filesystem::path SetupPath() const { return dir.file("LastTessavue.cfg"); }

  KorTest::TempDir dir;
  RecordingUiServices ui;
  TessavueContext context{ui};
};

TEST_F(ShellSessionTest, WithoutASavedSetupTheGridIsOneEmptyCellAndCloseWritesIt) {
  ShellSession session(context, Home());
  EXPECT_EQ(session.Start(), 0);
  EXPECT_EQ(session.ServerName(), ComputerName());
  EXPECT_FALSE(session.ServerName().empty());
  EXPECT_EQ(context.plotContainer.GetNumRows(), 1);
  EXPECT_EQ(context.plotContainer.GetNumColumns(), 1);
  EXPECT_EQ(context.plotContainer.GetNumPlots(), 0);
  EXPECT_TRUE(context.log.IsOpen());
  EXPECT_EQ(context.log.GetFilePath(), Home() + L"/Tessavue Log File.txt");

  EXPECT_EQ(session.Close(), 0);
  EXPECT_TRUE(session.IsClosed());
  const std::string saved = ReadFile(SetupPath());
  EXPECT_NE(saved.find("-SetNumRows 1\r\n"), std::string::npos);
  EXPECT_NE(saved.find("-SetColumnWidth 1 500\r\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.file("Tessavue Streva Client Log File.txt")));
  EXPECT_TRUE(ui.Messages().empty());

  // Only the first close does anything.
  std::filesystem::remove(SetupPath());
  EXPECT_EQ(session.Close(), 0);
  EXPECT_FALSE(std::filesystem::exists(SetupPath()));
}

TEST_F(ShellSessionTest, TheSavedSetupRunsAtStart) {
  WriteFile(SetupPath(), "-SetNumRows 2\r\n-SetNumColumns 3\r\n-SetColumnWidth 3 700\r\n");
  ShellSession session(context, Home());
  EXPECT_EQ(session.Start(), 0);
  EXPECT_EQ(context.plotContainer.GetNumRows(), 2);
  EXPECT_EQ(context.plotContainer.GetNumColumns(), 3);
  EXPECT_EQ(context.plotContainer.GetColumnWidth(3), 700);
  session.Close();
  EXPECT_NE(ReadFile(SetupPath()).find("-SetColumnWidth 3 700\r\n"), std::string::npos);
}

// A setup whose run fails at start (here a data file that was moved) would be replaced by the
// partial grid now showing: it is kept as ".bak" first, and the log says so.
TEST_F(ShellSessionTest, AFailedStartKeepsTheOldSetupAsBak) {
  const std::string old =
      "#Tessavue system setup file\r\n-AddPlot \"F\" PethFile 1 1\r\n"
      "-SetDataSource1 \"F\" \"" +
      dir.file("moved.qse").string() + "\"\r\n-SetNumRows 3\r\n-SetRowHeight 3 444\r\n";
  WriteFile(SetupPath(), old);
  ShellSession session(context, Home());
  EXPECT_EQ(session.Start(), -1);
  EXPECT_EQ(context.plotContainer.GetNumRows(), 1);  // the lines after the failure did not run
  EXPECT_EQ(context.plotContainer.GetNumPlots(), 1);
  session.Close();
  EXPECT_EQ(ReadFile(dir.file("LastTessavue.cfg.bak")), old);
  EXPECT_EQ(ReadFile(SetupPath()).find("-SetRowHeight 3 444"), std::string::npos);
  const std::string log = ReadFile(dir.file("Tessavue Log File.txt"));
  EXPECT_NE(log.find("LastTessavue.cfg.bak"), std::string::npos);
}

// A program directory that cannot hold files: the save fails with its box, which says why and
// where the setup went instead, and the close goes on (the connection is still ended).
TEST_F(ShellSessionTest, ASetupThatCannotBeSavedIsReportedAndTheCloseGoesOn) {
  WriteFile(dir.file("plain-file"), "x");
  const std::wstring unusable = dir.wfile("plain-file") + L"/home";
  std::filesystem::create_directory(dir.file("rescue"));
  context.configFileProcessor.SetRescueDirectory(dir.wfile("rescue"));
  ShellSession session(context, unusable);
  session.Start();
  ui.Clear();
  EXPECT_EQ(session.Close(), -1);
  ASSERT_FALSE(ui.Messages().empty());
  EXPECT_EQ(ui.Messages().back().title, L"Save Current Settings to File Failed");
  const std::wstring text = ui.Messages().back().text;
  EXPECT_EQ(text.rfind(L"Tessavue failed to save to: \r\n\r\n" + unusable +
                           L"/LastTessavue.cfg\r\n\r\nReason: Not a directory.\r\n\r\nThe setup "
                           L"of this session is saved instead as:\r\n\r\n" +
                           dir.wfile("rescue") + L"/LastTessavue_unsaved_",
                       0),
            0u)
      << Korvantis::Text::WideToUtf8(text);
  EXPECT_TRUE(session.IsClosed());
  EXPECT_FALSE(context.strevaClient.AreWeConnected());
}

// Only the changes nobody asked for reach the log: a connection that ends by itself (WARNING,
// naming the server) or comes back (NOTICE); a connect or disconnect taken with Accept says
// nothing, and nor does a tick without a change.
TEST(ConnectionWatch, LogsOnlyTheChangesThatHappenByThemselves) {
  KorTest::TempDir dir;
  RecordingUiServices ui;
  LogFile log(&ui);
  ASSERT_EQ(log.SetLogFilename(dir.wfile("log.txt")), 0);
  CountingStreamingClient streams;
  streams.SetServerIPAddress(L"127.0.0.1:26091");
  ConnectionWatch watch(streams, log);
  const auto messages = [&] {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(dir.file("log.txt")));
    for (std::string line; std::getline(in, line);) {
      if (line.find("ConnectionWatch") != std::string::npos) {
        lines.push_back(line.substr(0, 14) + line.substr(30));
      }
    }
    return lines;
  };
  const std::string lost =
      "-* WARNING *- ConnectionWatch::Check() - The connection to the server 127.0.0.1:26091 was "
      "lost: nothing is heard from it any more.\r";
  const std::string back =
      "-* NOTICE  *- ConnectionWatch::Check() - The server 127.0.0.1:26091 is heard again.\r";

  watch.Check();  // not connected, as at first: nothing
  streams.SetConnected(true);
  watch.Accept();  // the user's connect
  watch.Check();
  EXPECT_TRUE(messages().empty());
  streams.SetConnected(false);  // the server stopped
  watch.Check();
  watch.Check();
  EXPECT_EQ(messages(), std::vector<std::string>{lost});
  streams.SetConnected(true);  // heard again
  watch.Check();
  EXPECT_EQ(messages(), (std::vector<std::string>{lost, back}));
  streams.SetConnected(false);  // the user's disconnect
  watch.Accept();
  watch.Check();
  EXPECT_EQ(messages().size(), 2u);
  EXPECT_TRUE(ui.Messages().empty());
}

// The program's log line of what the streams missed (StreamGapWatch), as the shell writes it.
class StreamGapWatchTest : public ::testing::Test {
 protected:
  StreamGapWatchTest() { EXPECT_EQ(log.SetLogFilename(dir.wfile("log.txt")), 0); }
  /// The watch's lines in the log, without their level tag and time.
  std::vector<std::string> Messages() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(dir.file("log.txt")));
    for (std::string line; std::getline(in, line);) {
      if (line.find("StreamGapWatch") != std::string::npos) lines.push_back(line.substr(30));
    }
    return lines;
  }

  KorTest::TempDir dir;
  RecordingUiServices ui;
  LogFile log{&ui};
  StreamGapTally tally;
  StreamGapWatch watch{tally, log};
};

// What the streams missed reaches the log as one line per reason, at most every 10 s, with
// the time lost per stream; nothing when nothing was missed; never a box.
TEST_F(StreamGapWatchTest, SaysAtMostEvery10SecondsHowMuchTimeWasLost) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();

  watch.Check(start);
  EXPECT_TRUE(Messages().empty()) << "nothing missed";
  tally.Add({1000000, 3000000, 500, StreamGapReason::FellBehind}, L"SE1");
  tally.Add({4000000, 4250000, 20, StreamGapReason::FellBehind}, L"SE1");
  tally.Add({1000000, 3100000, 40, StreamGapReason::FellBehind}, L"Events");
  tally.Add({9000000, 9500000, 0, StreamGapReason::ConnectionLost}, L"SE1");
  watch.Check(start + std::chrono::seconds(1));
  const std::vector<std::string> first = {
      "StreamGapWatch::Check() - Warning, the program fell behind the server: records of up to "
      "2.25 s of a stream (Events 2.10 s in 1 stretch(es), 40 record(s); SE1 2.25 s in 2 "
      "stretch(es), 520 record(s)) were dropped. The live plots leave out, and count, the "
      "windows they did not receive whole.\r",
      "StreamGapWatch::Check() - Warning, records of up to 0.50 s of a stream (SE1 0.50 s in 1 "
      "stretch(es)) were missed while the connection to the server was lost. The live plots "
      "leave out, and count, the windows they did not receive whole.\r"};
  EXPECT_EQ(Messages(), first);

  tally.Add({5000000, 6000000, 9, StreamGapReason::FellBehind}, L"SE1");
  watch.Check(start + std::chrono::seconds(5));
  EXPECT_EQ(Messages().size(), 2u) << "within 10 s of the last line";
  watch.Check(start + std::chrono::seconds(11));
  ASSERT_EQ(Messages().size(), 3u);
  EXPECT_NE(Messages()[2].find("up to 1.00 s of a stream (SE1 1.00 s in 1 stretch(es), 9 "
                               "record(s))"),
            std::string::npos)
      << Messages()[2];
  EXPECT_TRUE(ui.Messages().empty());
}

// A new clock is told once by the client for every stream, and the log says each one once, on
// a line of its own, with no time lost (none is known), beside what the streams missed.
TEST_F(StreamGapWatchTest, SaysEachNewClockOnceWithoutSecondsLost) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  tally.AddNewClock({7});
  tally.Add({9000000, 9500000, 0, StreamGapReason::ConnectionLost}, L"CSC1");
  watch.Check(start);
  tally.AddNewClock({8});
  watch.Check(start + std::chrono::seconds(10));
  for (int i = 0; i < 20; ++i) tally.AddNewClock({100u + i});
  watch.Check(start + std::chrono::seconds(20));
  const std::string kUnknown =
      ": every live stream starts on a new clock, and how many records were missed is not "
      "known. The live plots count from the new clock on.\r";
  auto began = [&](int run) {
    return "StreamGapWatch::Check() - Warning, the server's clock began again (run " +
           std::to_string(run) + ": it started again, or its clock went back)" + kUnknown;
  };
  std::vector<std::string> expected = {
      "StreamGapWatch::Check() - Warning, records of up to 0.50 s of a stream (CSC1 0.50 s in 1 "
      "stretch(es)) were missed while the connection to the server was lost. The live plots "
      "leave out, and count, the windows they did not receive whole.\r",
      began(7), began(8)};
  for (int i = 0; i < 16; ++i) expected.push_back(began(100 + i));
  expected.push_back(
      "StreamGapWatch::Check() - Warning, the live streams started on a new clock 4 time(s) "
      "more.\r");
  EXPECT_EQ(Messages(), expected);
}

TEST(ComputerName, IsTheHostNameWithinItsLimit) {
  const std::wstring name = ComputerName();
  EXPECT_FALSE(name.empty());
  EXPECT_LE(name.size(), ShellSession::kMaxComputerName);
}

}  // namespace
