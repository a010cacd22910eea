#pragma once
// Command line of the loopback acquisition server.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/KorDataTypes.h"

namespace LoopbackServer {

/// Records in one batch of an object at most.
inline constexpr std::uint32_t kMaxBatchRecords = 4096;
/// How long a replay waits for further streams after the one that started it (a client
/// opens its streams one after the other), milliseconds.
inline constexpr int kReplayGatherMs = 100;
/// The record time of the shortest slice of a replay round (a slice is a tenth of its round),
/// milliseconds: the most by which a batch of one replayed object may begin before a record
/// another one has already sent is the slice's time.
inline constexpr int kReplaySliceMs = 50;

/// One acquisition object the server offers.
struct ObjectSpec {
  std::string name;                  ///< UTF-8, a valid wire object name
  KorDataTypes::KorDataType type{};  ///< SingleElectrode, Stereotrode, Tetrode, CSC or Event
  std::string replayPath;            ///< empty: synthetic records
};

struct Options {
  std::string bindAddress = "127.0.0.1";
  std::uint16_t commandPort = 26090;   ///< 0: any free port
  std::uint16_t streamPort = 0;        ///< 0: any free port
  std::string portFile;                ///< written once bound: "<command port> <stream port>\n"
  std::vector<ObjectSpec> objects;     ///< empty after parsing: the default set
  std::uint32_t cscFrequency = 32000;  ///< samples per second of synthetic CSC objects
  double spikeRate = 50.0;             ///< mean spikes per second of each synthetic cell
  int cellsPerObject = 2;
  double eventRate = 1.0;    ///< mean events per second of synthetic event objects
  double replaySpeed = 1.0;  ///< 1 real time, 10 ten times faster, 0 no pacing
  bool loopReplay = false;
  int batchIntervalMs = 10;
  std::uint64_t seed = 1;
  std::string applicationName = "Loopback Acquisition Server";
  std::string computerName;  ///< empty: this computer's host name
  int adMinimum = -32768;
  int adMaximum = 32767;
  bool quiet = false;
};

/// The text `--help` prints.
std::string UsageText(const std::string& programName);

/// Parses argv. Returns nothing with `error` set for a bad command line; `helpWanted` is set
/// when --help was given (the rest is then not checked).
std::optional<Options> ParseOptions(int argc, char** argv, bool& helpWanted, std::string& error);

/// The set offered when no object is named.
std::vector<ObjectSpec> DefaultObjects();

}  // namespace LoopbackServer
