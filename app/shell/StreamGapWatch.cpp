#include "shell/StreamGapWatch.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "container/StreamGapTally.h"
#include "log/LogFile.h"
#include "log/LogLevel.h"

namespace {

double Seconds(uint64_t microseconds) { return static_cast<double>(microseconds) / 1e6; }

/// "up to 4.20 s of a stream (SE1 4.20 s in 12 stretch(es), 1280821 record(s); Events ...)".
std::wstring Describe(const StreamGapTally::Streams& streams) {
  uint64_t longest = 0;
  std::wstring each;
  for (const auto& [name, stream] : streams) {
    longest = std::max(longest, stream.microseconds);
    if (!each.empty()) each += L"; ";
    each += fmt::format(L"{} {:.2f} s in {} stretch(es)", name, Seconds(stream.microseconds),
                        stream.gaps);
    if (stream.droppedRecords > 0) each += fmt::format(L", {} record(s)", stream.droppedRecords);
  }
  return fmt::format(L"up to {:.2f} s of a stream ({})", Seconds(longest), each);
}

}  // namespace

StreamGapWatch::StreamGapWatch(StreamGapTally& tally, LogFile& log) : mTally(tally), mLog(log) {}

void StreamGapWatch::Check(std::chrono::steady_clock::time_point now) {
  if (mReported && now - mLastReport < kInterval) return;
  const StreamGapTally::Totals totals = mTally.Take();
  if (totals.Empty()) return;
  mLastReport = now;
  mReported = true;
  if (!totals.fellBehind.empty()) {
    mLog.Log(LogLevel::WARNING,
             L"StreamGapWatch::Check() - Warning, the program fell behind the server: records "
             L"of " +
                 Describe(totals.fellBehind) +
                 L" were dropped. The live plots leave out, and count, the windows they did not "
                 L"receive whole.");
  }
  if (!totals.connectionLost.empty()) {
    mLog.Log(LogLevel::WARNING,
             L"StreamGapWatch::Check() - Warning, records of " + Describe(totals.connectionLost) +
                 L" were missed while the connection to the server was lost. The live plots "
                 L"leave out, and count, the windows they did not receive whole.");
  }
}
