#pragma once
// Where the records of synthetic objects come from: CSC blocks, Poisson spike trains with
// waveforms, events. Times are microseconds of the server's clock, which starts at 0 when the
// server starts. (Replayed objects are read from their files by ReplayTimeline.)

#include <cstdint>
#include <memory>
#include <string>

#include "ServerOptions.h"

namespace LoopbackServer {

class RecordSource {
 public:
  virtual ~RecordSource() = default;
  /// A first client opened the stream at `nowUs`: records from then on. False, with `error`
  /// set, when the records cannot be produced.
  virtual bool Start(std::uint64_t nowUs, std::string& error) = 0;
  /// Appends to `out` the records due by `nowUs`, at most `maxRecords`, and returns how
  /// many. A record is due once all of its samples lie in the past.
  virtual std::uint32_t Produce(std::uint64_t nowUs, std::uint32_t maxRecords,
                                std::string& out) = 0;
};

/// The source of one synthetic object (null for a type that has none); `index` separates the
/// random streams of objects.
std::unique_ptr<RecordSource> MakeSource(const ObjectSpec& def, const Options& options,
                                         std::uint64_t index);

}  // namespace LoopbackServer
