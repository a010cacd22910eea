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

/// "SE1, Events": the names, in order.
std::wstring List(const std::set<std::wstring>& names) {
  std::wstring list;
  for (const std::wstring& name : names) list += (list.empty() ? L"" : L", ") + name;
  return list;
}

}  // namespace

void StreamGapWatch::SortRestarts(const StreamGapTally::Totals& totals,
                                  std::set<std::wstring>& started,
                                  std::set<std::wstring>& followed) const {
  for (const StreamGapTally::Streams* streams : {&totals.fellBehind, &totals.connectionLost}) {
    for (const auto& [name, stream] : *streams) {
      if (stream.restarts == 0) continue;
      const bool named = std::all_of(stream.clocks.begin(), stream.clocks.end(), [&](uint64_t c) {
        return c != 0 &&
               std::find(mNamedClocks.begin(), mNamedClocks.end(), c) != mNamedClocks.end();
      });
      (named ? followed : started).insert(name);
    }
  }
  for (const std::wstring& name : started) followed.erase(name);
}

void StreamGapWatch::NoteClocks(const StreamGapTally::Totals& totals) {
  for (const StreamGapTally::Streams* streams : {&totals.fellBehind, &totals.connectionLost}) {
    for (const auto& entry : *streams) {
      for (uint64_t clock : entry.second.clocks) {
        if (clock == 0 ||
            std::find(mNamedClocks.begin(), mNamedClocks.end(), clock) != mNamedClocks.end()) {
          continue;
        }
        mNamedClocks.push_back(clock);
        if (mNamedClocks.size() > kMaxNamedClocks) mNamedClocks.erase(mNamedClocks.begin());
      }
    }
  }
}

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
  // A restart reaches each stream apart: the streams that come onto a clock already named
  // (its mark told) are not said to start again.
  std::set<std::wstring> started;
  std::set<std::wstring> followed;
  SortRestarts(totals, started, followed);
  NoteClocks(totals);
  if (!started.empty()) {
    mLog.Log(LogLevel::WARNING,
             L"StreamGapWatch::Check() - Warning, the streams " + List(started) +
                 L" started again on a new clock (the server started again, or its times went "
                 L"back): how many of their records were missed is not known. The live plots "
                 L"count from the new clock on.");
  }
  if (!followed.empty()) {
    mLog.Log(LogLevel::WARNING,
             L"StreamGapWatch::Check() - Warning, the streams " + List(followed) +
                 L" came onto the same new clock as the streams named before (one start of the "
                 L"server): how many of their records were missed is not known. The live plots "
                 L"count from the new clock on.");
  }
}
