// The loopback acquisition server: command line, command answers, and the records it
// streams, received through StrevaClient3 from the server running as a child process.

#include <signal.h>

#include <chrono>
#include <cstring>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "AcquisitionServer.h"
#include "ServerOptions.h"
#include "StrevaClient.h"
#include "support/StrevaTestSupport.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using namespace KorDataTypes;
using LoopbackServer::Options;
using StrevaTest::Collector;
using StrevaTest::ServerProcess;
using StrevaTest::WaitFor;

// Builds argv from the by-value copy `args`, so its `data()` pointers stay valid through the call;
// "server" is put first to stand for the program name, and the help flag is dropped.
std::optional<Options> Parse(std::vector<std::string> args, std::string& error) {
  args.insert(args.begin(), "server");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  bool help = false;
  return LoopbackServer::ParseOptions(static_cast<int>(argv.size()), argv.data(), help, error);
}

TEST(LoopbackServerOptions, ParsesObjectsAndRejectsBadValues) {
  std::string error;
  auto options = Parse({"--object", "Trig:event", "--object=CSC9:csc", "--csc-frequency", "2000",
                        "--ad-range", "-100:100", "--seed=7", "--speed", "0"},
                       error);
  ASSERT_TRUE(options) << error;
  ASSERT_EQ(options->objects.size(), 2u);
  EXPECT_EQ(options->objects[0].name, "Trig");
  EXPECT_EQ(options->objects[0].type, Event);
  EXPECT_EQ(options->objects[1].type, CSC);
  EXPECT_EQ(options->cscFrequency, 2000u);
  EXPECT_EQ(options->adMinimum, -100);
  EXPECT_EQ(options->seed, 7u);
  EXPECT_EQ(options->replaySpeed, 0.0);
  EXPECT_EQ(options->bindAddress, "127.0.0.1") << "loopback unless asked otherwise";

  // With no arguments the parser must still fill in objects; counting them per type in a map lets
  // the test check that five distinct kinds are present without depending on their names or order.
  auto defaults = Parse({}, error);
  ASSERT_TRUE(defaults);
  std::map<KorDataType, int> kinds;
  for (const auto& o : defaults->objects) ++kinds[o.type];
  EXPECT_EQ(kinds.size(), 5u) << "every streamed kind is offered by default";

  // Each row must fail on its own; the loop below needs both no options and a non-empty error text
  // for every row.
  const std::vector<std::vector<std::string>> bad = {
      {"--object", "X:video"},
      {"--object", "two words:tt"},
      {"--object", "X"},
      {"--object", "A:tt", "--object", "A:se"},
      {"--replay", "R:/tmp/x.qvt"},
      {"--port", "70000"},
      {"--port"},
      {"--csc-frequency", "0"},
      {"--spike-rate", "-1"},
      {"--ad-range", "5:1"},
      {"--cells", "40"},
      {"--speed", "nan"},
      {"--batch-interval", "0"},
      {"--frobnicate"},
  };
  for (const auto& args : bad) {
    // Traces the flag and its value when there is one, e.g. "--port 70000", or just "--port" for
    // the row missing its value.
    SCOPED_TRACE(::testing::Message() << args[0] << (args.size() > 1 ? " " + args[1] : ""));
    // Cleared so that an error left by an earlier row cannot satisfy this row's check.
    error.clear();
    EXPECT_FALSE(Parse(args, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(LoopbackServerCommands, AnswersGetADRangeAndRefusesTheRest) {
  Options options;
  options.objects = {{"CSC1", CSC, {}}, {"TT1", Tetrode, {}}};
  options.adMinimum = -500;
  options.adMaximum = 700;
  LoopbackServer::AcquisitionServer server(options);
  // A null `reply` means the command is refused.
  struct Case {
    const char* line;
    std::optional<std::string> reply;
  };
  // The command word matches in any case ("-GETADRANGE"), and quotes and extra spaces around the
  // name are accepted, but "csc1" does not match CSC1.
  const Case cases[] = {
      {"-GetADRange CSC1", "CSC1 -500 700"},
      {"-GETADRANGE \"TT1\"", "TT1 -500 700"},
      {"  -GetADRange   TT1  ", "TT1 -500 700"},
      {"-GetADRange csc1", std::nullopt},  // object names count case
      {"-GetADRange", std::nullopt},
      {"-GetADRange CSC1 TT1", std::nullopt},
      {"-GetADRange \"CSC1", std::nullopt},
      {"-StartAcquisition", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string error;
    EXPECT_EQ(server.AnswerCommand(c.line, error), c.reply);
    // An answer leaves `error` empty and each refusal fills it, so emptiness must match whether a
    // reply was expected.
    EXPECT_EQ(error.empty(), c.reply.has_value());
  }
}

// RunServerToEnd gives the exit status and the output: 0 for --help, and 2 for a value that cannot
// be parsed.
TEST(LoopbackServerProgram, HelpAndBadCommandLines) {
  std::string output;
  EXPECT_EQ(StrevaTest::RunServerToEnd({"--help"}, output), 0);
  EXPECT_NE(output.find("Usage:"), std::string::npos);
  EXPECT_NE(output.find("--replay NAME:PATH"), std::string::npos);
  for (const char* replay :
       {"share one replay clock", "joins at the current replay time", "starts it from the start",
        "unpaced, the earliest time", "shifts every file by the same span",
        "the replay's clock goes back"}) {
    EXPECT_NE(output.find(replay), std::string::npos)
        << "--help says what the replay does: " << replay;
  }
  EXPECT_EQ(StrevaTest::RunServerToEnd({"--cells", "zero"}, output), 2);
  EXPECT_NE(output.find("invalid value"), std::string::npos) << output;
}

// Each signal gets its own folder and server process, which must exit with status 0 within 30 s.
TEST(LoopbackServerProgram, StopsCleanlyOnSigintAndSigterm) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    KorTest::TempDir dir;
    ServerProcess server(dir.path(), {"--quiet"});
    ASSERT_TRUE(server.Started());
    server.Signal(signal);
    EXPECT_EQ(server.WaitExit(30s), 0);
  }
}

// `first` keeps the port until the end of the test, so the second server must exit with status 1
// and print "cannot listen".
TEST(LoopbackServerProgram, RefusesAPortInUse) {
  KorTest::TempDir dir;
  ServerProcess first(dir.path(), {"--quiet"});
  ASSERT_TRUE(first.Started());
  std::string output;
  EXPECT_EQ(StrevaTest::RunServerToEnd({"--port", std::to_string(first.CommandPort())}, output), 1);
  EXPECT_NE(output.find("cannot listen"), std::string::npos) << output;
}

// Every kind of synthetic object, through the client: layouts filled in the way a rig
// fills them, at about the configured rates.
TEST(LoopbackServerStreams, SyntheticRecordsOfEveryKind) {
  KorTest::TempDir dir;
  // The server's clock starts after this: no record may be stamped later than what has passed.
  const auto launched = std::chrono::steady_clock::now();
  ServerProcess server(
      dir.path(), {"--object", "SE1:se", "--object", "ST1:st", "--object", "TT1:tt", "--object",
                   "CSC1:csc", "--object", "Ev:event", "--spike-rate", "100", "--cells", "3",
                   "--event-rate", "100", "--csc-frequency", "32000", "--quiet"});
  ASSERT_TRUE(server.Started());
  Collector collector;
  KorStreva::StrevaClient client;
  collector.Attach(client);
  ASSERT_TRUE(client.ConnectToServer(server.Address()));
  for (const wchar_t* name : {L"SE1", L"ST1", L"TT1", L"CSC1", L"Ev"}) client.OpenStream(name);
  // Waits up to 60 s for 40 CSC records; the other kinds arrive alongside them.
  ASSERT_TRUE(WaitFor([&] { return collector.RecordCount(CSC) >= 40; }, 60s));
  client.DisconnectFromServer();
  const auto passedUs = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - launched)
                            .count();
  std::vector<CRRec> csc;
  std::map<KorDataType, std::vector<std::string>> spikes;
  std::vector<EventRec> events;
  for (const auto& batch : collector.Batches()) {
    // A batch holds `count` records of one type, all the same size, so the record size is the byte
    // count divided by `count`; spike records are kept as raw bytes because only fixed offsets are
    // read from them.
    const std::size_t size = batch.bytes.size() / batch.count;
    for (int i = 0; i < batch.count; ++i) {
      const char* at = batch.bytes.data() + i * size;
      if (batch.type == CSC) {
        CRRec r;
        std::memcpy(&r, at, sizeof r);
        csc.push_back(r);
      } else if (batch.type == Event) {
        EventRec r;
        std::memcpy(&r, at, sizeof r);
        events.push_back(r);
      } else {
        spikes[batch.type].emplace_back(at, size);
      }
    }
  }
  for (std::size_t i = 0; i < csc.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "CSC record " << i);
    EXPECT_EQ(csc[i].NumValidSamples, 512u);
    EXPECT_EQ(csc[i].SamplingFrequency, 32000u);
    if (i > 0) {
      // 512 samples at 32000 Hz last 16 ms, so consecutive timestamps differ by 16000 us.
      EXPECT_EQ(csc[i].TimeStamp - csc[i - 1].TimeStamp, 16000u) << "512 samples at 32 kHz";
    }
  }
  // At the configured rate, never ahead of it: a record is sent once its last sample is past.
  ASSERT_FALSE(csc.empty());
  // A record's span ends 16000 us after its timestamp, and that end must not lie beyond the time
  // elapsed since launch.
  EXPECT_LE(static_cast<long long>(csc.back().TimeStamp + 16000), passedUs);
  for (KorDataType type : {SingleElectrode, Stereotrode, Tetrode}) {
    SCOPED_TRACE(::testing::Message() << "spike type " << int(type));
    ASSERT_FALSE(spikes[type].empty());
    uint64_t last = 0;
    std::set<uint32_t> cells;
    for (const std::string& bytes : spikes[type]) {
      uint64_t ts;
      uint32_t cell;
      int16_t trough;
      // Reads the 64-bit timestamp at offset 0, the cell number at 12, and the 16-bit value at 48
      // + 8 * 2 = 64, which the message below calls the trough at sample 8.
      std::memcpy(&ts, bytes.data(), 8);
      std::memcpy(&cell, bytes.data() + 12, 4);
      std::memcpy(&trough, bytes.data() + 48 + 8 * 2, 2);
      // Timestamps within one type may repeat but must not go back.
      EXPECT_GE(ts, last);
      last = ts;
      cells.insert(cell);
      EXPECT_LT(trough, -500) << "a waveform with its trough at sample 8";
    }
    // With --cells 3, every cell number lies between 1 and 3.
    EXPECT_GE(*cells.begin(), 1u);
    EXPECT_LE(*cells.rbegin(), 3u);
  }
  ASSERT_FALSE(events.empty());
  for (const EventRec& e : events) {
    // Each TTL value must be a single bit: 1, 2, 4 or 8.
    EXPECT_TRUE(e.TtlValue == 1 || e.TtlValue == 2 || e.TtlValue == 4 || e.TtlValue == 8);
    // Checks for a NUL inside the array first, so building the std::string below cannot read past
    // it.
    EXPECT_NE(std::memchr(e.EventString, 0, sizeof e.EventString), nullptr);
    EXPECT_EQ(std::string(e.EventString).rfind("Synthetic TTL", 0), 0u) << e.EventString;
  }
}

TEST(LoopbackServerStreams, LoopedReplayKeepsTimestampsRising) {
  KorTest::TempDir dir;
  // Three records 16000 us apart, starting at 5000 and otherwise zeroed.
  std::vector<CRRec> records(3);
  for (int i = 0; i < 3; ++i) {
    std::memset(&records[i], 0, sizeof(CRRec));
    records[i].TimeStamp = 5000 + 16000ULL * i;
    records[i].NumValidSamples = 512;
  }
  StrevaTest::WriteRecordFile(dir.file("r.qcs"), StrevaTest::Bytes(records));
  ServerProcess server(dir.path(), {"--replay", "R:" + dir.file("r.qcs").string(), "--loop",
                                    "--speed", "20", "--quiet"});
  ASSERT_TRUE(server.Started());
  Collector collector;
  KorStreva::StrevaClient client;
  collector.Attach(client);
  ASSERT_TRUE(client.ConnectToServer(server.Address()));
  client.OpenStream(L"R");
  // At least 7 records means the three-record file has started its third pass, so two loop seams
  // are covered.
  ASSERT_TRUE(WaitFor([&] { return collector.RecordCount(CSC) >= 7; }, 60s));
  client.DisconnectFromServer();
  const std::string bytes = collector.BytesOf(L"R");
  uint64_t last = 0;
  // Steps through whole CRRec records only, so a partial record at the end is not read; each
  // timestamp must be strictly greater than the previous one, including across passes.
  for (std::size_t at = 0; at + sizeof(CRRec) <= bytes.size(); at += sizeof(CRRec)) {
    uint64_t ts;
    std::memcpy(&ts, bytes.data() + at, 8);
    EXPECT_GT(ts, last) << "record " << at / sizeof(CRRec);
    last = ts;
  }
  // The first pass must match the file byte for byte, unshifted.
  EXPECT_EQ(bytes.substr(0, 3 * sizeof(CRRec)), StrevaTest::Bytes(records))
      << "first pass as stored";
}

}  // namespace
