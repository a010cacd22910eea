/*
 * Turns the server's command line into an Options value, and supplies the help text and the
 * default object set. ParseOptions first scans every argument for a help request and, if it finds
 * one, returns default options at once. Otherwise it walks the arguments in order, taking each
 * value either after '=' or from the next argument. It checks each value against its range and
 * stops at the first bad one, with the message in `error`. Objects from --object and --replay are
 * checked for a valid wire name and for duplicates, and DefaultObjects fills the list only when
 * none was given.
 */
#include "ServerOptions.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "protocol/StrevaWire.h"
#include "records/FileTypes.h"
#include "text/KorText.h"

namespace LoopbackServer {

using namespace KorDataTypes;

// The placeholders are filled in order: program name, gather time, batch size, slice time, then
// the wire's out-of-order threshold divided by 1000 (integer division) to print it in
// milliseconds.
std::string UsageText(const std::string& programName) {
  return fmt::format(R"(Usage: {} [options]

A loopback acquisition server for StrevaClient3: it offers acquisition objects, answers
their object list and commands such as "-GetADRange <object>", and streams their records,
synthetic or replayed from record files. It stops cleanly on SIGINT or SIGTERM.

Network:
  --bind ADDRESS          address to listen on (default 127.0.0.1: this computer only)
  --port N                command port (default 26090; 0 picks a free port)
  --stream-port N         stream port (default 0: a free port, told to clients)
  --port-file PATH        once listening, write "<command port> <stream port>" there

Objects (repeatable; without any, SE1 ST1 TT1..TT4 CSC1..CSC4 and Events are offered):
  --object NAME:KIND      a synthetic object; KIND is se, st, tt, csc or event
  --replay NAME:PATH      an object that replays a record file (.qse .qst .qtt .qcs .qev);
                          see Replay below

Records:
  --csc-frequency HZ      samples per second of CSC objects (default 32000: 62.5 records/s)
  --spike-rate HZ         mean spikes per second of each cell (Poisson; default 50)
  --cells N               cells per spike object (default 2)
  --event-rate HZ         mean events per second of event objects (default 1)
  --batch-interval MS     time between two batch rounds (default 10)
  --seed N                random seed (default 1)
  --ad-range MIN:MAX      amplitude range that -GetADRange reports (default -32768:32767)

Replay (synthetic objects keep their own times: the server's clock, from its start):
  --speed X               1 real time (default), 10 ten times faster, 0 unpaced
  --loop                  play the files again and again (else each object ends at its
                          file's end)
  The replayed objects share one replay clock, so their records go out in the order of
  their times across objects. It starts at the smallest first timestamp of all replay
  files when a replay stream opens while none is open; the streams opened within {} ms
  after that one start with it, and a stream opened later joins at the current replay time
  (its records before it are not sent). When the last replay stream closes, the replay
  ends, and the next open starts it from the start again.
  Each batch round sets one replay time for every object: paced, the start plus the time
  since the replay started times the speed; unpaced, the earliest time at which one of the
  open objects would have filled a batch of {} records (an object whose file has ended
  does not count). A paced round that runs that late stops there too, and the rounds after
  catch up. So every object covers the same stretch of time each round. A round sends it
  in slices of record time, at least {} ms: paced, a tenth of what a round on time covers
  (the speed times the batch interval: 50 ms at speed 50), so that a late round goes out
  as more slices, not longer ones; unpaced, a tenth of the round. Each object sends its
  records of a slice in one batch, the one with the earliest record first, then the next
  slice. So no batch begins more than a slice before a record another object has already
  sent, at any speed and however late the rounds run.
  A record out of time order (stamped before the time a record earlier in its file went
  out at, or alone far ahead of its neighbours: later than the record after it) goes out
  right after the record before it, in file order and with its own timestamp, and holds
  back neither the records after it nor the other objects; when its stream opens, the
  server says how many records of the file are out of order.
  A file steps back at a record stamped more than {} ms before the time the record before
  it went out at, unless it is alone there (the record after it is not that far back too).
  Where every replay file steps back, the replay's clock goes back: every record before the
  step, of every file, goes out before any after it (in batches of their own), and the
  server chooses a new run, told in its greeting and stamped in every batch from the first
  after the step on. The files' further steps, and the steps of a file alone, are records
  out of order. (Each replay file is read through as the replay starts, twice when it steps
  back.)
  With --loop, each pass shifts every file by the same span: from the earliest time a record
  of any file went out at to the latest, plus 1 ms; timestamps keep rising from one pass to
  the next (no new run) and the objects stay in step.

Server texts:
  --app-name TEXT         application name (default "Loopback Acquisition Server")
  --pc-name TEXT          computer name (default this computer's host name)

  --quiet                 no progress lines on standard error
  --help                  this text
)",
                     programName, kReplayGatherMs, kMaxBatchRecords, kReplaySliceMs,
                     KorStreva::Wire::kOutOfOrderUs / 1000);
}

// Returns eleven objects, in the order SE1, ST1, TT1..TT4, CSC1..CSC4, Events, all synthetic
// because replayPath is left empty.
std::vector<ObjectSpec> DefaultObjects() {
  std::vector<ObjectSpec> objects{{"SE1", SingleElectrode, {}}, {"ST1", Stereotrode, {}}};
  for (int i = 1; i <= 4; ++i) objects.push_back({fmt::format("TT{}", i), Tetrode, {}});
  for (int i = 1; i <= 4; ++i) objects.push_back({fmt::format("CSC{}", i), CSC, {}});
  objects.push_back({"Events", Event, {}});
  return objects;
}

namespace {

// Succeeds only when the whole text is consumed, so "12x", "", " 12" and "+12" all fail. A value
// out of the range of T makes from_chars report an error, which also gives nullopt. For unsigned T
// a leading '-' is rejected, so "--port -1" is a bad value.
template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The match is exact and case-sensitive, so "SE" or "Tetrode" is an unknown kind.
std::optional<KorDataType> KindFromText(std::string_view kind) {
  if (kind == "se") return SingleElectrode;
  if (kind == "st") return Stereotrode;
  if (kind == "tt") return Tetrode;
  if (kind == "csc") return CSC;
  if (kind == "event") return Event;
  return std::nullopt;
}

}  // namespace

// Help is looked for before any parsing, so "--bogus --help" still prints help. In that case the
// returned options are all defaults, with `objects` still empty. Only the whole arguments "--help"
// and "-h" count, so "--help=x" falls through to the unknown-option error.
std::optional<Options> ParseOptions(int argc, char** argv, bool& helpWanted, std::string& error) {
  Options options;
  helpWanted = false;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      helpWanted = true;
      return options;
    }
  }
  // Sets `error` and gives nullopt, so each failing branch is a single return.
  auto fail = [&](std::string message) -> std::optional<Options> {
    error = std::move(message);
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    std::string value;
    bool hasValue = false;
    // Only arguments starting with "--" are split, and only at the first '='. So "--app-name=a=b"
    // gives the value "a=b", and "--bind=" gives an explicit empty value that --bind then rejects.
    if (auto eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = option.substr(eq + 1);
      option = option.substr(0, eq);
      hasValue = true;
    }
    // An inline value wins. Otherwise the next argument is consumed whatever it looks like, and i
    // is advanced so the loop skips it. So "--port --quiet" takes "--quiet" as the port and fails
    // as a bad value rather than a missing one.
    auto take = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    auto needValue = [&] { return fail(fmt::format("option {} needs a value", option)); };
    auto badValue = [&] {
      return fail(fmt::format("option {}: invalid value \"{}\"", option, value));
    };

    // Flag options never look at `value`, so "--loop=no" still turns looping on.
    if (option == "--loop") {
      options.loopReplay = true;
    } else if (option == "--quiet") {
      options.quiet = true;
    } else if (option == "--bind") {
      if (!take()) return needValue();
      if (value.empty()) return badValue();
      options.bindAddress = value;
    } else if (option == "--port" || option == "--stream-port") {
      if (!take()) return needValue();
      auto port = ParseNumber<unsigned>(value);
      // 0 is accepted and means a free port; anything above 65535 would not fit the 16-bit field.
      if (!port || *port > 65535) return badValue();
      (option == "--port" ? options.commandPort : options.streamPort) =
          static_cast<std::uint16_t>(*port);
    } else if (option == "--port-file") {
      if (!take()) return needValue();
      options.portFile = value;
    } else if (option == "--object" || option == "--replay") {
      if (!take()) return needValue();
      // --object splits at the last colon, so a name may hold colons: "a:b:se" gives the name
      // "a:b" and the kind "se". --replay splits at the first colon, so the path keeps its own:
      // "R1:/data/x:y.qse" gives the path "/data/x:y.qse".
      const auto colon = option == "--object" ? value.rfind(':') : value.find(':');
      if (colon == std::string::npos) return badValue();
      ObjectSpec def;
      def.name = value.substr(0, colon);
      const std::string rest = value.substr(colon + 1);
      // The name is checked before the kind or file, so a bad name is reported even when the rest
      // is also wrong.
      if (!KorStreva::Wire::IsValidObjectName(def.name)) {
        return fail(
            fmt::format("option {}: \"{}\" is not a valid object name (no blanks, "
                        "quotes or control characters)",
                        option, def.name));
      }
      if (option == "--object") {
        auto kind = KindFromText(rest);
        if (!kind) return fail(fmt::format("option --object: unknown kind \"{}\"", rest));
        def.type = *kind;
      } else {
        def.replayPath = rest;
        KorDataType type{};
        int recordSize = 0, timestampOffset = 0;
        // The record type comes from the file name's extension only, with the path converted to
        // wide text for that call. The file is neither opened nor checked for existence here.
        Korvantis::GetAttributesFromFileExtension(Korvantis::Text::Utf8ToWide(rest), type,
                                                  recordSize, timestampOffset);
        // A type whose stream record size is zero cannot be streamed, and such a file is rejected
        // with the message below.
        if (KorStreva::Wire::StreamRecordSize(type) == 0) {
          return fail(
              fmt::format("option --replay: \"{}\" is not a spike, CSC or event "
                          "record file",
                          rest));
        }
        def.type = type;
      }
      // Names are compared exactly, across both --object and --replay entries, so "TT1" twice
      // fails but "tt1" and "TT1" are two objects.
      for (const ObjectSpec& other : options.objects) {
        if (other.name == def.name) return fail(fmt::format("object \"{}\" given twice", def.name));
      }
      options.objects.push_back(std::move(def));
    } else if (option == "--csc-frequency") {
      if (!take()) return needValue();
      auto hz = ParseNumber<std::uint32_t>(value);
      // Accepts 1 to 1000000 samples per second; 0 is rejected.
      if (!hz || *hz == 0 || *hz > 1000000) return badValue();
      options.cscFrequency = *hz;
    } else if (option == "--spike-rate" || option == "--event-rate") {
      if (!take()) return needValue();
      auto hz = ParseNumber<double>(value);
      // from_chars accepts "inf" and "nan" for doubles, hence the isfinite test. The accepted
      // range is 0 to 100000, and 0 is allowed.
      if (!hz || !std::isfinite(*hz) || *hz < 0 || *hz > 100000) return badValue();
      (option == "--spike-rate" ? options.spikeRate : options.eventRate) = *hz;
    } else if (option == "--cells") {
      if (!take()) return needValue();
      auto cells = ParseNumber<int>(value);
      // Accepts 1 to 31 cells per spike object.
      if (!cells || *cells < 1 || *cells > 31) return badValue();
      options.cellsPerObject = *cells;
    } else if (option == "--speed") {
      if (!take()) return needValue();
      auto speed = ParseNumber<double>(value);
      // There is no upper bound, and 0 (unpaced) is allowed; "inf" is rejected by isfinite.
      if (!speed || !std::isfinite(*speed) || *speed < 0) return badValue();
      options.replaySpeed = *speed;
    } else if (option == "--batch-interval") {
      if (!take()) return needValue();
      auto ms = ParseNumber<int>(value);
      // Accepts 1 to 10000 milliseconds.
      if (!ms || *ms < 1 || *ms > 10000) return badValue();
      options.batchIntervalMs = *ms;
    } else if (option == "--seed") {
      if (!take()) return needValue();
      auto seed = ParseNumber<std::uint64_t>(value);
      // Any 64-bit unsigned value is accepted, 0 included.
      if (!seed) return badValue();
      options.seed = *seed;
    } else if (option == "--ad-range") {
      if (!take()) return needValue();
      // The search starts at index 1, so the minimum part is never empty and a leading '-' stays
      // with it. For "-100:100" the colon is at 4, giving -100 and 100, and ":5" is rejected.
      const auto colon = value.find(':', 1);
      if (colon == std::string::npos) return badValue();
      auto lo = ParseNumber<int>(std::string_view(value).substr(0, colon));
      auto hi = ParseNumber<int>(std::string_view(value).substr(colon + 1));
      // MIN equal to MAX, as in "0:0", is allowed; only MIN greater than MAX fails.
      if (!lo || !hi || *lo > *hi) return badValue();
      options.adMinimum = *lo;
      options.adMaximum = *hi;
    } else if (option == "--app-name" || option == "--pc-name") {
      if (!take()) return needValue();
      // The text must be at most 255 bytes of UTF-8 and must convert through the wire's FromUtf8.
      // An empty text passes, and for --pc-name that means the host name.
      if (value.size() > 255 || !KorStreva::Wire::FromUtf8(value)) return badValue();
      (option == "--app-name" ? options.applicationName : options.computerName) = value;
    } else {
      // The message quotes the argument as given, any "=value" included, not the split option
      // name.
      return fail(fmt::format("unknown option \"{}\"", args[i]));
    }
  }
  // Any object option replaces the whole default set; the defaults are used only when none was
  // given.
  if (options.objects.empty()) options.objects = DefaultObjects();
  return options;
}

}  // namespace LoopbackServer
