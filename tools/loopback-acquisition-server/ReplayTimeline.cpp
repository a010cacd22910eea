#include "ReplayTimeline.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "protocol/StrevaWire.h"
#include "records/FileTypes.h"

namespace LoopbackServer {

using namespace KorDataTypes;

namespace {

constexpr char kMagic[] = "######## Korvantis";
constexpr std::uint64_t kHeaderBytes = Korvantis::kHeaderSize;
constexpr std::size_t kChunkBytes = 1 << 20;
/// The gap between the end of one pass and the start of the next.
constexpr std::uint64_t kPassGapUs = 1000;

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

}  // namespace

std::uint64_t ReplayTimeline::PacedSliceUs(double speed, std::uint64_t roundUs,
                                           std::uint64_t minSliceUs) {
  const double onTime = speed * static_cast<double>(roundUs) / kSlicesPerRound;
  const auto most = static_cast<double>(std::numeric_limits<std::uint64_t>::max() / 2);
  const std::uint64_t slice =
      onTime >= most ? static_cast<std::uint64_t>(most) : static_cast<std::uint64_t>(onTime);
  return std::max(slice, std::max<std::uint64_t>(minSliceUs, 1));
}

std::size_t ReplayTimeline::Add(const std::string& path, KorDataType type) {
  Member& m = mMembers.emplace_back();
  m.path = path;
  m.recordSize = KorStreva::Wire::StreamRecordSize(type);
  m.timestampOffset = type == Event ? offsetof(EventRec, TimeStamp) : 0;
  m.error = "the replay has not started";
  return mMembers.size() - 1;
}

bool ReplayTimeline::Open(std::size_t member, std::uint64_t nowUs, std::string& error) {
  Member& m = mMembers[member];
  if (m.open) return true;
  if (mOpenCount == 0) Start(nowUs);
  if (m.error.empty()) JoinAt(m, mCoveredUs);
  if (!m.error.empty()) {
    error = m.error;
    return false;
  }
  m.open = true;
  ++mOpenCount;
  return true;
}

void ReplayTimeline::Close(std::size_t member) {
  Member& m = mMembers[member];
  if (!m.open) return;
  m.open = false;
  if (--mOpenCount > 0) return;
  for (Member& each : mMembers) {
    each.file.close();
    each.chunk.bytes.clear();
    each.aheadChunk.bytes.clear();
  }
}

void ReplayTimeline::Start(std::uint64_t nowUs) {
  // Every step back of every file first, to find the clock steps: the fewest of any file.
  mClockSteps = std::numeric_limits<std::uint64_t>::max();
  mStretches.clear();
  std::uint64_t fewest = std::numeric_limits<std::uint64_t>::max();
  for (Member& m : mMembers) {
    if (Measure(m, false) && m.count > 0) fewest = std::min(fewest, m.steps);
  }
  mClockSteps = fewest == std::numeric_limits<std::uint64_t>::max() ? 0 : fewest;
  mStretches.assign(mClockSteps + 1, Stretch{std::numeric_limits<std::uint64_t>::max(), 0, 0});
  bool any = false;
  for (Member& m : mMembers) {
    if (!m.error.empty() || m.count == 0) continue;
    any = true;
    if (m.steps == 0) {
      // (Then there is no clock step.) Its times stand as measured.
      mStretches[0].firstUs = std::min(mStretches[0].firstUs, m.firstUs);
      mStretches[0].lastUs = std::max(mStretches[0].lastUs, m.lastUs);
    } else {
      Measure(m, true);  // its steps past the clock steps are records out of order now
    }
  }
  if (!any) mStretches = {Stretch{}};
  // Each stretch follows the one before on the replay time; the passes follow each other.
  std::uint64_t earliest = mStretches[0].firstUs;
  std::uint64_t latest = 0;
  std::uint64_t endUs = 0;  // of the stretch before
  for (std::size_t k = 0; k < mStretches.size(); ++k) {
    Stretch& stretch = mStretches[k];
    if (k > 0) {
      const std::uint64_t at = SaturatingAdd(endUs, kPassGapUs);
      stretch.shiftUs = at - std::min(at, stretch.firstUs);
    }
    endUs = SaturatingAdd(stretch.lastUs, stretch.shiftUs);
    earliest = std::min(earliest, stretch.firstUs);
    latest = std::max(latest, stretch.lastUs);
  }
  mStartUs = mStretches[0].firstUs;
  mPassUs = SaturatingAdd(endUs - std::min(endUs, mStartUs), kPassGapUs);
  mPassShiftUs = SaturatingAdd(latest - std::min(latest, earliest), kPassGapUs);
  mStartedAtUs = SaturatingAdd(nowUs, mGatherUs);
  mCoveredUs = mStartUs;
  mRoundDue = false;
  mClock = 0;
  mSliceStepsBack = false;
}

bool ReplayTimeline::Measure(Member& m, bool fold) {
  m.file.close();
  m.file.clear();
  m.chunk.bytes.clear();
  m.aheadChunk.bytes.clear();
  m.count = 0;
  m.steps = 0;
  m.firstUs = m.lastUs = 0;
  m.outOfOrder = 0;
  m.error.clear();
  m.file.open(m.path, std::ios::binary);
  char magic[sizeof kMagic - 1] = {};
  if (!m.file.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) {
    m.error = fmt::format("replay file \"{}\" cannot be read or has no record-file header", m.path);
    return false;
  }
  m.file.seekg(0, std::ios::end);
  const std::streamoff size = m.file.tellg();
  if (size < static_cast<std::streamoff>(kHeaderBytes)) {
    m.error = fmt::format("replay file \"{}\" is shorter than its header", m.path);
    return false;
  }
  // A partial record at the end is left out.
  m.count = (static_cast<std::uint64_t>(size) - kHeaderBytes) / m.recordSize;
  // The whole file, a chunk at a time.
  Cursor walk;
  while (walk.index < m.count) {
    const std::uint64_t stretch = walk.stretch;
    std::uint64_t countsUs = 0;
    if (!Step(m, m.chunk, walk, countsUs)) {
      m.count = 0;
      return false;
    }
    if (walk.index == 1) m.firstUs = countsUs;
    if (countsUs != walk.before->ts) ++m.outOfOrder;
    m.lastUs = countsUs;
    if (fold) {
      Stretch& into = mStretches[walk.stretch];
      if (walk.index == 1 || walk.stretch != stretch) {
        into.firstUs = std::min(into.firstUs, countsUs);
      }
      into.lastUs = std::max(into.lastUs, countsUs);
    }
  }
  if (!fold) m.steps = walk.stretch;
  return true;
}

void ReplayTimeline::JoinAt(Member& m, std::uint64_t timeUs) {
  m.next = Cursor{};
  m.ahead = Cursor{};
  m.ended = m.count == 0;
  if (m.ended || timeUs <= mStartUs) return;
  // Pass k covers [start + k x pass, start + (k + 1) x pass): the first record whose replay
  // time is at or after `timeUs` is in the pass of `timeUs`, or is the first record of the
  // pass after it.
  m.next.pass = (timeUs - mStartUs) / mPassUs;
  if (m.next.pass > 0 && !mLoop) {
    m.next.index = m.count;
    m.ended = true;
    return;
  }
  if (InTimeOrder(m)) {
    // Its records' replay times are their timestamps, shifted by the pass.
    const std::uint64_t shift = m.next.pass * mPassUs;
    std::uint64_t low = 0, high = m.count;
    while (low < high) {
      const std::uint64_t middle = low + (high - low) / 2;
      std::uint64_t ts = 0;
      if (!TimeAt(m, m.chunk, middle, ts)) return;  // Open reports it
      if (ts + shift < timeUs) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    m.next.index = low;
    if (0 < low && low < m.count) {
      std::uint64_t before = 0;
      if (!TimeAt(m, m.chunk, low - 1, before)) return;
      m.next.before = Before{before, before};
    }
  } else {
    // Only a walk from the file's start tells the times its records count at.
    while (m.next.index < m.count) {
      Cursor walk = m.next;
      std::uint64_t countsUs = 0;
      if (!Step(m, m.chunk, walk, countsUs)) return;
      if (ReplayUs(walk, countsUs) >= timeUs) break;
      m.next = walk;
    }
  }
  if (m.next.index < m.count) return;
  if (mLoop) {
    m.next = Cursor{m.next.pass + 1, 0, 0, std::nullopt};
  } else {
    m.ended = true;
  }
}

void ReplayTimeline::BeginRound(std::uint64_t nowUs, std::uint32_t maxRecords) {
  mMaxRecords = maxRecords;
  mRoundDue = false;
  mSliceDue = false;
  mSliceStepsBack = false;
  if (mOpenCount == 0 || maxRecords == 0 || nowUs < mStartedAtUs) return;
  // Where the first open object fills a batch; when none can (every file ends before),
  // where the last of them ends.
  bool full = false, any = false;
  std::uint64_t fullAt = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t endAt = 0;
  for (Member& m : mMembers) {
    if (!m.open || m.ended) continue;
    std::uint64_t at = 0;
    // (A read that fails here ends the member in Produce, which reports it.)
    if (ReachAt(m, maxRecords - 1, at)) {
      full = true;
      fullAt = std::min(fullAt, at);
    } else if (m.error.empty()) {
      // Without looping: the file's last record, of the last stretch.
      endAt = std::max(endAt, SaturatingAdd(m.lastUs, mStretches.back().shiftUs));
    }
    any = true;
  }
  if (!any) return;
  if (mSpeed > 0) {
    // A round late enough for a whole batch stops where the batch fills, like an unpaced
    // one, so that the others do not run ahead of it; the next rounds catch up.
    const double ahead = static_cast<double>(nowUs - mStartedAtUs) * mSpeed;
    const auto room = static_cast<double>(std::numeric_limits<std::uint64_t>::max() - mStartUs);
    mReplayUs = ahead >= room ? std::numeric_limits<std::uint64_t>::max()
                              : mStartUs + static_cast<std::uint64_t>(ahead);
    mReplayUs = std::min(mReplayUs, fullAt);
  } else {
    mReplayUs = full ? fullAt : endAt;
  }
  mRoundDue = true;
  const std::uint64_t span = mReplayUs >= mCoveredUs ? mReplayUs - mCoveredUs + 1 : 0;
  mSliceUs = std::max(span / kSlicesPerRound, mMinSliceUs);
  // A late paced round covers more, in more slices of the length a round on time has.
  if (mSpeed > 0) mSliceUs = std::min(mSliceUs, mPacedSliceUs);
  mCoveredUs = std::max(mCoveredUs, SaturatingAdd(mReplayUs, 1));
}

bool ReplayTimeline::BeginSlice(std::vector<std::size_t>& members) {
  members.clear();
  mSliceDue = false;
  mSliceStepsBack = false;
  if (!mRoundDue) return false;
  mDue.clear();
  for (std::size_t i = 0; i < mMembers.size(); ++i) {
    Member& m = mMembers[i];
    if (!m.open || m.ended) continue;
    std::uint64_t next = 0;
    Cursor after;
    if (m.error.empty() && NextAt(m, next, after)) {
      if (next <= mReplayUs) {
        const Stretch& stretch = mStretches[after.stretch];
        mDue.push_back(Due{next, i, after.pass * mClockSteps + after.stretch,
                           SaturatingAdd(stretch.firstUs, after.pass * mPassShiftUs),
                           StretchEndUs(after)});
      }
    } else if (!m.error.empty()) {
      members.push_back(i);  // Produce reports it and ends the member
    }
  }
  if (!mDue.empty()) {
    std::sort(mDue.begin(), mDue.end(), [](const Due& a, const Due& b) {
      return a.timeUs != b.timeUs ? a.timeUs < b.timeUs : a.member < b.member;
    });
    const Due& front = mDue.front();
    mSliceDue = true;
    // No further than the end of the stretch of its earliest record: the next stretch's
    // records all lie after it.
    mSliceEndUs =
        std::min({mReplayUs, SaturatingAdd(front.timeUs, mSliceUs - 1), front.stretchEndUs});
    for (const Due& due : mDue) {
      if (due.timeUs <= mSliceEndUs) members.push_back(due.member);
    }
    if (front.clock > mClock) {
      mClock = front.clock;
      mSliceStepsBack = true;
      mSliceStretchStartUs = front.stretchStartUs;
    }
  }
  if (members.empty()) mRoundDue = false;
  return !members.empty();
}

std::uint32_t ReplayTimeline::Produce(std::size_t member, std::string& out, std::string& error) {
  Member& m = mMembers[member];
  if (!m.open || m.ended || !mRoundDue) return 0;
  if (!m.error.empty()) {
    error = m.error;
    m.ended = true;
    return 0;
  }
  if (!mSliceDue) return 0;
  std::uint32_t produced = 0;
  while (produced < mMaxRecords) {
    if (m.next.index == m.count && !mLoop) break;
    Cursor after = m.next;
    std::uint64_t countsUs = 0;
    const char* record = nullptr;
    if (!Step(m, m.chunk, after, countsUs, &record)) {
      error = m.error;
      m.ended = true;
      return produced;
    }
    if (ReplayUs(after, countsUs) > mSliceEndUs) break;
    // Out of time order or not, a record goes out with its own timestamp, shifted by its pass.
    std::uint64_t shifted = 0;
    std::memcpy(&shifted, record + m.timestampOffset, sizeof shifted);
    shifted += after.pass * mPassShiftUs;
    const std::size_t at = out.size();
    out.append(record, m.recordSize);
    std::memcpy(out.data() + at + m.timestampOffset, &shifted, sizeof shifted);
    m.next = after;
    ++produced;
  }
  if (!mLoop && m.next.index == m.count) m.ended = true;
  return produced;
}

bool ReplayTimeline::Step(Member& m, Chunk& chunk, Cursor& cursor, std::uint64_t& countsUs,
                          const char** record) {
  if (cursor.index == m.count) cursor = Cursor{cursor.pass + 1, 0, 0, std::nullopt};
  const char* bytes = RecordAt(m, chunk, cursor.index);
  if (bytes == nullptr) return false;
  std::uint64_t ts = 0;
  std::memcpy(&ts, bytes + m.timestampOffset, sizeof ts);
  // The record after it is read alone when the chunk ends before it (and the chunk is read
  // anew from there when the cursor gets to it), so that `bytes` stays valid.
  std::optional<std::uint64_t> after;
  if (cursor.index + 1 < m.count) {
    std::uint64_t afterTs = 0;
    if (!TimeAt(m, chunk, cursor.index + 1, afterTs)) return false;
    after = afterTs;
  }
  // Further back or ahead than the tolerance, from the time the record before counts at.
  constexpr std::uint64_t kTolerance = KorStreva::Wire::kOutOfOrderUs;
  auto farBack = [&](std::uint64_t t) {
    return cursor.before->countsUs > t && cursor.before->countsUs - t > kTolerance;
  };
  auto farAhead = [&](std::uint64_t t) {
    return t > cursor.before->countsUs && t - cursor.before->countsUs > kTolerance;
  };
  // A step back: this record and the one after it (if any) lie far back. When it is a clock
  // step, the record begins a stretch, as the first of a file.
  const bool step =
      cursor.before && cursor.stretch < mClockSteps && farBack(ts) && (!after || farBack(*after));
  if (step) ++cursor.stretch;
  const Before* before = cursor.before && !step ? &*cursor.before : nullptr;
  // Alone ahead: later than the record after it, which is no earlier than the one before;
  // or far ahead of the one before, right before a step back.
  const bool aloneAhead =
      after && *after < ts &&
      (before == nullptr || before->ts <= *after || (farAhead(ts) && farBack(*after)));
  if (before == nullptr) {
    countsUs = aloneAhead ? *after : ts;
  } else {
    countsUs = aloneAhead ? before->countsUs : std::max(before->countsUs, ts);
  }
  cursor.before = Before{ts, countsUs};
  ++cursor.index;
  if (record != nullptr) *record = bytes;
  return true;
}

std::uint64_t ReplayTimeline::ReplayUs(const Cursor& after, std::uint64_t countsUs) const {
  return SaturatingAdd(SaturatingAdd(countsUs, mStretches[after.stretch].shiftUs),
                       after.pass * mPassUs);
}

std::uint64_t ReplayTimeline::StretchEndUs(const Cursor& after) const {
  return ReplayUs(after, mStretches[after.stretch].lastUs);
}

bool ReplayTimeline::NextAt(Member& m, std::uint64_t& timeUs, Cursor& after) {
  if (m.count == 0 || (m.next.index == m.count && !mLoop)) return false;
  after = m.next;
  std::uint64_t countsUs = 0;
  if (!Step(m, m.chunk, after, countsUs)) return false;
  timeUs = ReplayUs(after, countsUs);
  return true;
}

bool ReplayTimeline::ReachAt(Member& m, std::uint64_t ahead, std::uint64_t& timeUs) {
  const std::uint64_t index = m.next.index + ahead;
  if (m.count == 0 || (!mLoop && index >= m.count)) return false;
  if (InTimeOrder(m)) {
    std::uint64_t ts = 0;
    if (!TimeAt(m, m.chunk, index % m.count, ts)) return false;
    timeUs = ts + (m.next.pass + index / m.count) * mPassUs;
    return true;
  }
  // Out of time order or stepping back: the look-ahead walks on from where it stopped, or
  // from the next record when that has caught up with it. (Places count records across
  // passes: the end of a pass is the start of the next.)
  auto place = [&](const Cursor& c) { return c.pass * m.count + c.index; };
  const std::uint64_t target = place(m.next) + ahead;
  if (place(m.ahead) <= place(m.next) || place(m.ahead) > target + 1) m.ahead = m.next;
  std::uint64_t countsUs = m.ahead.before ? m.ahead.before->countsUs : 0;  // at target + 1
  while (place(m.ahead) <= target) {
    if (!Step(m, m.aheadChunk, m.ahead, countsUs)) return false;
  }
  timeUs = ReplayUs(m.ahead, countsUs);
  return true;
}

const char* ReplayTimeline::RecordAt(Member& m, Chunk& chunk, std::uint64_t index) {
  const std::uint64_t held = chunk.bytes.size() / m.recordSize;
  if (index < chunk.first || index >= chunk.first + held) {
    const std::uint64_t count = std::min<std::uint64_t>(
        std::max<std::size_t>(kChunkBytes / m.recordSize, 1), m.count - index);
    chunk.bytes.resize(count * m.recordSize);
    chunk.first = index;
    m.file.clear();
    if (!m.file.seekg(static_cast<std::streamoff>(kHeaderBytes + index * m.recordSize)) ||
        !m.file.read(chunk.bytes.data(), static_cast<std::streamsize>(chunk.bytes.size()))) {
      chunk.bytes.clear();
      m.error = fmt::format("replay file \"{}\": record {} cannot be read", m.path, index);
      return nullptr;
    }
  }
  return chunk.bytes.data() + (index - chunk.first) * m.recordSize;
}

bool ReplayTimeline::TimeAt(Member& m, const Chunk& chunk, std::uint64_t index,
                            std::uint64_t& timeUs) {
  const std::uint64_t held = chunk.bytes.size() / m.recordSize;
  if (index >= chunk.first && index < chunk.first + held) {
    std::memcpy(&timeUs,
                chunk.bytes.data() + (index - chunk.first) * m.recordSize + m.timestampOffset,
                sizeof timeUs);
    return true;
  }
  m.file.clear();
  if (!m.file.seekg(
          static_cast<std::streamoff>(kHeaderBytes + index * m.recordSize + m.timestampOffset)) ||
      !m.file.read(reinterpret_cast<char*>(&timeUs), sizeof timeUs)) {
    m.error = fmt::format("replay file \"{}\": record {} cannot be read", m.path, index);
    return false;
  }
  return true;
}

}  // namespace LoopbackServer
