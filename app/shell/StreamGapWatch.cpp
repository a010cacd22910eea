/*
 * Turns the gap totals that the plot container gathered into WARNING log lines. Check limits them
 * to one batch per kInterval. Describe builds the per-stream summary and the wording for a new
 * clock.
 */
#include "shell/StreamGapWatch.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "container/StreamGapTally.h"
#include "log/LogFile.h"
#include "log/LogLevel.h"

namespace {

// Microseconds to seconds: 4,200,000 gives 4.2, which is printed as 4.20.
double Seconds(uint64_t microseconds) { return static_cast<double>(microseconds) / 1e6; }

/// "up to 4.20 s of a stream (SE1 4.20 s in 12 stretch(es), 1280821 record(s); Events ...)",
/// of the streams that lost stretches of time; empty when none did.
std::wstring Describe(const StreamGapTally::Streams& streams) {
  uint64_t longest = 0;
  std::wstring each;
  for (const auto& [name, stream] : streams) {
    // Streams with no lost stretch neither appear nor count toward the longest.
    if (stream.gaps == 0) continue;
    longest = std::max(longest, stream.microseconds);
    if (!each.empty()) each += L"; ";
    each += fmt::format(L"{} {:.2f} s in {} stretch(es)", name, Seconds(stream.microseconds),
                        stream.gaps);
    if (stream.droppedRecords > 0) each += fmt::format(L", {} record(s)", stream.droppedRecords);
  }
  if (each.empty()) return {};
  // For example, SE1 with 4,200,000 µs in 12 stretches and Events with 1,500,000 µs in 3 give "up
  // to 4.20 s of a stream (SE1 4.20 s in 12 stretch(es); Events 1.50 s in 3 stretch(es))".
  return fmt::format(L"up to {:.2f} s of a stream ({})", Seconds(longest), each);
}

/// What one new clock was, as the log line says it.
std::wstring Describe(const NewClock& clock) {
  return fmt::format(
      L"the server's clock began again (run {}: it started again, or its clock "
      L"went back)",
      clock.run);
}

}  // namespace

StreamGapWatch::StreamGapWatch(StreamGapTally& tally, LogFile& log) : mTally(tally), mLog(log) {}

void StreamGapWatch::Check(std::chrono::steady_clock::time_point now) {
  // The first call always goes on. Within kInterval of the last line nothing is taken, so the
  // tally keeps summing and the next report covers the whole span.
  if (mReported && now - mLastReport < kInterval) return;
  const StreamGapTally::Totals totals = mTally.Take();
  // An empty take does not restart the interval, so the next miss is reported at once.
  if (totals.Empty()) return;
  mLastReport = now;
  mReported = true;
  const wchar_t* const kLeftOut =
      L" The live plots leave out, and count, the windows they did not receive whole.";
  if (const std::wstring lost = Describe(totals.fellBehind); !lost.empty()) {
    mLog.Log(LogLevel::WARNING,
             L"StreamGapWatch::Check() - Warning, the program fell behind the server: records "
             L"of " +
                 lost + L" were dropped." + kLeftOut);
  }
  if (const std::wstring lost = Describe(totals.connectionLost); !lost.empty()) {
    mLog.Log(LogLevel::WARNING, L"StreamGapWatch::Check() - Warning, records of " + lost +
                                    L" were missed while the connection to the server was lost." +
                                    kLeftOut);
  }
  for (const NewClock& clock : totals.newClocks) {
    mLog.Log(LogLevel::WARNING,
             L"StreamGapWatch::Check() - Warning, " + Describe(clock) +
                 L": every live stream starts on a new clock, and how many records were missed "
                 L"is not known. The live plots count from the new clock on.");
  }
  // New clocks beyond those the tally kept are only counted, in one line.
  if (totals.newClocksNotKept > 0) {
    mLog.Log(LogLevel::WARNING,
             fmt::format(L"StreamGapWatch::Check() - Warning, the live streams started on a new "
                         L"clock {} time(s) more.",
                         totals.newClocksNotKept));
  }
}
