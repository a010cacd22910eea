#include "ReplayTimeline.h"

#include <algorithm>
#include <cstring>
#include <limits>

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
    each.chunk.clear();
  }
}

void ReplayTimeline::Start(std::uint64_t nowUs) {
  std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t last = 0;
  for (Member& m : mMembers) {
    Measure(m);
    if (!m.error.empty() || m.count == 0) continue;
    first = std::min(first, m.firstUs);
    // A file whose last record is earlier than its first is out of order: its first counts.
    last = std::max({last, m.firstUs, m.lastUs});
  }
  mStartUs = first <= last ? first : 0;
  mSpanUs = first <= last ? SaturatingAdd(last - first, kPassGapUs) : kPassGapUs;
  mStartedAtUs = SaturatingAdd(nowUs, mGatherUs);
  mCoveredUs = mStartUs;
  mRoundDue = false;
}

void ReplayTimeline::Measure(Member& m) {
  m.file.close();
  m.file.clear();
  m.chunk.clear();
  m.count = 0;
  m.error.clear();
  m.file.open(m.path, std::ios::binary);
  char magic[sizeof kMagic - 1] = {};
  if (!m.file.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) {
    m.error = fmt::format("replay file \"{}\" cannot be read or has no record-file header", m.path);
    return;
  }
  m.file.seekg(0, std::ios::end);
  const std::streamoff size = m.file.tellg();
  if (size < static_cast<std::streamoff>(kHeaderBytes)) {
    m.error = fmt::format("replay file \"{}\" is shorter than its header", m.path);
    return;
  }
  // A partial record at the end is left out.
  m.count = (static_cast<std::uint64_t>(size) - kHeaderBytes) / m.recordSize;
  if (m.count > 0 && (!TimeAt(m, 0, m.firstUs) || !TimeAt(m, m.count - 1, m.lastUs))) {
    m.count = 0;
  }
}

void ReplayTimeline::JoinAt(Member& m, std::uint64_t timeUs) {
  m.pass = 0;
  m.next = 0;
  m.ended = m.count == 0;
  if (m.ended || timeUs <= mStartUs) return;
  // Pass k covers [start + k x span, start + (k + 1) x span): the first record at or after
  // `timeUs` is in the pass of `timeUs`, or is the first record of the pass after it.
  m.pass = (timeUs - mStartUs) / mSpanUs;
  if (m.pass > 0 && !mLoop) {
    m.next = m.count;
    m.ended = true;
    return;
  }
  const std::uint64_t shift = m.pass * mSpanUs;
  std::uint64_t low = 0, high = m.count;
  while (low < high) {
    const std::uint64_t middle = low + (high - low) / 2;
    std::uint64_t ts = 0;
    if (!TimeAt(m, middle, ts)) return;  // Open reports it
    if (ts + shift < timeUs) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  m.next = low;
  if (m.next < m.count) return;
  if (mLoop) {
    ++m.pass;
    m.next = 0;
  } else {
    m.ended = true;
  }
}

void ReplayTimeline::BeginRound(std::uint64_t nowUs, std::uint32_t maxRecords) {
  mMaxRecords = maxRecords;
  mRoundDue = false;
  mSliceDue = false;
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
    if (TimeAhead(m, maxRecords - 1, at)) {
      full = true;
      fullAt = std::min(fullAt, at);
    } else if (m.error.empty()) {
      endAt = std::max(endAt, m.lastUs);  // without looping: the file's last record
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
  const std::uint64_t stretch = mReplayUs >= mCoveredUs ? mReplayUs - mCoveredUs + 1 : 0;
  mSliceUs = std::max(stretch / kSlicesPerRound, mMinSliceUs);
  // A late paced round covers more, in more slices of the length a round on time has.
  if (mSpeed > 0) mSliceUs = std::min(mSliceUs, mPacedSliceUs);
  mCoveredUs = std::max(mCoveredUs, SaturatingAdd(mReplayUs, 1));
}

bool ReplayTimeline::BeginSlice(std::vector<std::size_t>& members) {
  members.clear();
  mSliceDue = false;
  if (!mRoundDue) return false;
  mDue.clear();
  for (std::size_t i = 0; i < mMembers.size(); ++i) {
    Member& m = mMembers[i];
    if (!m.open || m.ended) continue;
    std::uint64_t next = 0;
    if (m.error.empty() && TimeAhead(m, 0, next)) {
      if (next <= mReplayUs) mDue.emplace_back(next, i);
    } else if (!m.error.empty()) {
      members.push_back(i);  // Produce reports it and ends the member
    }
  }
  if (!mDue.empty()) {
    std::sort(mDue.begin(), mDue.end());
    mSliceDue = true;
    mSliceEndUs = std::min(mReplayUs, SaturatingAdd(mDue.front().first, mSliceUs - 1));
    for (const auto& [next, member] : mDue) {
      if (next <= mSliceEndUs) members.push_back(member);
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
    if (m.next == m.count) {
      if (!mLoop) break;
      ++m.pass;
      m.next = 0;
    }
    const char* record = RecordAt(m, m.next);
    if (record == nullptr) {
      error = m.error;
      m.ended = true;
      return produced;
    }
    std::uint64_t ts = 0;
    std::memcpy(&ts, record + m.timestampOffset, sizeof ts);
    const std::uint64_t shifted = ts + m.pass * mSpanUs;
    if (shifted > mSliceEndUs) break;
    const std::size_t at = out.size();
    out.append(record, m.recordSize);
    std::memcpy(out.data() + at + m.timestampOffset, &shifted, sizeof shifted);
    ++m.next;
    ++produced;
  }
  if (!mLoop && m.next == m.count) m.ended = true;
  return produced;
}

bool ReplayTimeline::TimeAhead(Member& m, std::uint64_t ahead, std::uint64_t& timeUs) {
  const std::uint64_t index = m.next + ahead;
  if (!mLoop && index >= m.count) return false;
  std::uint64_t ts = 0;
  if (!TimeAt(m, index % m.count, ts)) return false;
  timeUs = ts + (m.pass + index / m.count) * mSpanUs;
  return true;
}

const char* ReplayTimeline::RecordAt(Member& m, std::uint64_t index) {
  const std::uint64_t held = m.chunk.size() / m.recordSize;
  if (index < m.chunkFirst || index >= m.chunkFirst + held) {
    const std::uint64_t count = std::min<std::uint64_t>(
        std::max<std::size_t>(kChunkBytes / m.recordSize, 1), m.count - index);
    m.chunk.resize(count * m.recordSize);
    m.chunkFirst = index;
    m.file.clear();
    if (!m.file.seekg(static_cast<std::streamoff>(kHeaderBytes + index * m.recordSize)) ||
        !m.file.read(m.chunk.data(), static_cast<std::streamsize>(m.chunk.size()))) {
      m.chunk.clear();
      m.error = fmt::format("replay file \"{}\": record {} cannot be read", m.path, index);
      return nullptr;
    }
  }
  return m.chunk.data() + (index - m.chunkFirst) * m.recordSize;
}

bool ReplayTimeline::TimeAt(Member& m, std::uint64_t index, std::uint64_t& timeUs) {
  const std::uint64_t held = m.chunk.size() / m.recordSize;
  if (index >= m.chunkFirst && index < m.chunkFirst + held) {
    std::memcpy(&timeUs, m.chunk.data() + (index - m.chunkFirst) * m.recordSize + m.timestampOffset,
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
