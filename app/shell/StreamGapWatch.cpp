#include "shell/StreamGapWatch.h"

#include <algorithm>
#include <set>
#include <string>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "container/StreamGapTally.h"
#include "log/LogFile.h"
#include "log/LogLevel.h"

namespace {

double Seconds(uint64_t microseconds) { return static_cast<double>(microseconds) / 1e6; }

/// "up to 4.20 s of a stream (SE1 4.20 s in 12 stretch(es), 1280821 record(s); Events ...)",
/// of the streams that lost stretches of time; empty when none did.
std::wstring Describe(const StreamGapTally::Streams& streams) {
  uint64_t longest = 0;
  std::wstring each;
  for (const auto& [name, stream] : streams) {
    if (stream.gaps == 0) continue;
    longest = std::max(longest, stream.microseconds);
    if (!each.empty()) each += L"; ";
    each += fmt::format(L"{} {:.2f} s in {} stretch(es)", name, Seconds(stream.microseconds),
                        stream.gaps);
    if (stream.droppedRecords > 0) each += fmt::format(L", {} record(s)", stream.droppedRecords);
  }
  if (each.empty()) return {};
  return fmt::format(L"up to {:.2f} s of a stream ({})", Seconds(longest), each);
}

/// "SE1, Events": the streams that started again on a new clock; empty when none did.
std::wstring Restarted(const StreamGapTally::Totals& totals) {
  std::set<std::wstring> names;
  for (const StreamGapTally::Streams* streams : {&totals.fellBehind, &totals.connectionLost}) {
    for (const auto& [name, stream] : *streams) {
      if (stream.restarts > 0) names.insert(name);
    }
  }
  std::wstring list;
  for (const std::wstring& name : names) list += (list.empty() ? L"" : L", ") + name;
  return list;
}

}  // namespace

StreamGapWatch::StreamGapWatch(StreamGapTally& tally, LogFile& log) : mTally(tally), mLog(log) {}

void StreamGapWatch::Check(std::chrono::steady_clock::time_point now) {
  if (mReported && now - mLastReport < kInterval) return;
  const StreamGapTally::Totals totals = mTally.Take();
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
  if (const std::wstring restarted = Restarted(totals); !restarted.empty()) {
    mLog.Log(LogLevel::WARNING,
             L"StreamGapWatch::Check() - Warning, the streams " + restarted +
                 L" started again on a new clock (the server started again, or its times went "
                 L"back): how many of their records were missed is not known. The live plots "
                 L"count from the new clock on.");
  }
}
