#pragma once
// The one rule for record times of one server's streams within one run: which records are a
// little out of order (taken as they are), which one is a stray timestamp (left out), and when
// the server's clock went back (a new clock, told once for every stream, like a restart).
//
// The server's streams share one clock. The judge keeps its top (the latest record time taken
// on the current clock, over every stream) and, for each stream, the latest time it took:
// - a record no more than kOutOfOrderUs before its stream's latest is taken: a little out of
//   order is no new clock (a sender's slices and batches may interleave by a few ms);
// - a record more than kOutOfOrderUs before its stream's latest time: the clock went back,
//   unless its stream had jumped ahead alone and comes straight back (its last jump, a record
//   taken more than kOutOfOrderUs ahead of every stream, lies within kOutOfOrderUs of its
//   latest, no other stream reached it, and the record is not more than kOutOfOrderUs before
//   where the stream jumped from: then it is taken). The other streams are then still on the
//   old clock until they show the new one: a record of theirs that goes back too, one later
//   than the top of their own clock by more than kOutOfOrderUs, or one nearer the new clock's
//   top than the old one (than their latest, for a record before it; than the old clock's top,
//   for a stream quiet on the old clock or whose latest lay more than kOutOfOrderUs before
//   that) leaves its clock for the clock after it whose top lies nearest (the new one, or one
//   between when the clock went back twice); any other is of its clock and left out, its time
//   the stream's latest there (a stream whose clock lies too far back to be remembered joins
//   with its first record);
// - a record more than kOutOfOrderUs after the top of every stream is ahead of the clock: if
//   the record after it in its stream comes straight back (more than kOutOfOrderUs before it),
//   it was a stray timestamp and is left out; otherwise it is taken. When it is the last of its
//   batch it is held until its stream's next record or another stream's record near it (taken,
//   or held too) tells, or kHoldLimit passes: then it is taken if no other stream took a
//   record of its batches meanwhile (every stream paused), and left out as a stray if they ran
//   on without reaching it (see Plan::holdLast).
//
// The judge knows nothing of batches' bytes, runs or openings: BatchQueue asks it about each
// batch's record times in arrival order, and acts on its plan. A server that started again
// (another run) begins a fresh clock (Restart) without the judge's word.
//
// Threads: none of its own; BatchQueue calls it under its mutex.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "protocol/StrevaWire.h"

namespace KorStreva::Detail {

class ClockJudge {
 public:
  /// Microseconds a record may lie before its stream's latest without meaning that the clock
  /// went back, and after every stream's latest without being taken for a stray.
  static constexpr std::uint64_t kOutOfOrderUs = Wire::kOutOfOrderUs;
  /// How long a record ahead of the clock waits for what tells whether it is a stray, before
  /// it is taken (a pause of every stream, then one record alone).
  static constexpr std::chrono::milliseconds kHoldLimit{500};

  /// What the judge knows of one stream; a default-constructed one is fresh (nothing taken).
  struct StreamTimes {
    bool taken = false;  ///< a record of it was taken on the clock `clock`
    std::uint64_t latest = 0;
    std::uint64_t clock = 0;  ///< the clock it is on (see Clock())
    /// A record ahead of the clock, held: its time, and how many records of batches the judge
    /// had taken when it was held.
    std::optional<std::uint64_t> held;
    std::uint64_t takenWhenHeld = 0;
    /// Its last record taken more than kOutOfOrderUs ahead of every stream (`to`), and its
    /// latest before (the clock's top, if it had none).
    struct Jump {
      std::uint64_t from = 0;
      std::uint64_t to = 0;
    };
    std::optional<Jump> jump;
  };

  /// What to do with one batch of a stream (Judge).
  struct Plan {
    /// What became of the stream's held record: taken (it goes before this batch) or a stray.
    enum class Held { None, Taken, Stray };
    Held held = Held::None;
    /// The clock went back at this record: everything received before it is of the old clock.
    std::optional<std::uint32_t> newClockAt;
    /// The stream's latest time before the record at newClockAt.
    std::uint64_t wentBackFrom = 0;
    /// Records left out, ascending (before newClockAt too).
    std::vector<std::uint32_t> leftOut;
    std::uint32_t strays = 0;    ///< of them: stray timestamps
    std::uint32_t oldClock = 0;  ///< of them: records of the old clock
    /// The batch's last record lies ahead of the clock with nothing after it yet: it is held
    /// (not in leftOut). The stream's next Judge, HeldTaken or kHoldLimit tells what it was.
    bool holdLast = false;
  };

  /// The current clock; a stream whose `clock` differs has not joined it.
  std::uint64_t Clock() const { return mClock; }

  /// A fresh clock (a new connection, or a server that started again): the caller sets every
  /// stream's times to FreshOnThisClock().
  void Restart() {
    ++mClock;
    mHasTop = false;
    mTop = 0;
    mTops.clear();
  }

  /// Times of a stream that starts afresh (opened, closed): on the current clock, nothing taken.
  StreamTimes FreshOnThisClock() const {
    StreamTimes fresh;
    fresh.clock = mClock;
    return fresh;
  }

  /// The latest time of the other streams on the clock, when one took a record on it.
  struct Others {
    bool any = false;
    std::uint64_t latest = 0;
  };

  /// Judges the `count` record times `timeAt(0)` .. `timeAt(count - 1)` of one batch of
  /// `stream`, in order, updating what it knows; `others`: of the other streams. On a new clock
  /// (Plan::newClockAt) every other stream is still on the old clock, and the caller lets go
  /// of the records they hold (their `held` is to be cleared with them).
  template <typename TimeAt>
  Plan Judge(StreamTimes& stream, std::uint32_t count, TimeAt&& timeAt, Others others);

  /// Whether the record held by `stream` lies near enough to the clock's top to be taken (other
  /// streams reached its time). The caller then takes it (Take).
  bool HeldReached(const StreamTimes& stream) const {
    return stream.held && mHasTop && !After(*stream.held, mTop);
  }
  /// Whether `a` and `b` hold records near each other: two streams show the clock moved there.
  static bool HeldNear(const StreamTimes& a, const StreamTimes& b) {
    return a.held && b.held && !After(*a.held, *b.held) && !After(*b.held, *a.held);
  }
  /// The held record of `stream` is taken (HeldReached, HeldNear).
  void TakeHeld(StreamTimes& stream) {
    if (!stream.held) return;
    Take(stream, *stream.held);
    stream.held.reset();
  }
  /// The held record of `stream` waited kHoldLimit with nothing of its stream after it: taken
  /// (true) if no other stream took a record of its batches meanwhile (held records taken
  /// count not: they moved no stream on), else let go as a stray (false).
  bool HeldTimedOut(StreamTimes& stream) {
    if (!stream.held) return false;
    const bool alone = mJudged == stream.takenWhenHeld;
    if (alone) Take(stream, *stream.held);
    stream.held.reset();
    return alone;
  }

  /// Whether `a` lies more than kOutOfOrderUs before `b`, and after it (without overflow).
  static bool Before(std::uint64_t a, std::uint64_t b) { return b > a && b - a > kOutOfOrderUs; }
  static bool After(std::uint64_t a, std::uint64_t b) { return a > b && a - b > kOutOfOrderUs; }

 private:
  void Take(StreamTimes& stream, std::uint64_t t) {
    if (mHasTop && After(t, mTop))
      stream.jump = StreamTimes::Jump{stream.taken ? stream.latest : mTop, t};
    stream.taken = true;
    stream.latest = stream.latest > t ? stream.latest : t;
    if (!mHasTop || t > mTop) mTop = t;
    mHasTop = true;
  }
  /// A record of `stream`'s batch is taken.
  void TakeJudged(StreamTimes& stream, std::uint64_t t) {
    Take(stream, t);
    ++mJudged;
  }
  /// Whether the record `t`, more than kOutOfOrderUs before its stream's latest, is its stream
  /// coming straight back from a jump of its own (see the class comment).
  static bool ComesBack(const StreamTimes& stream, std::uint64_t t, Others others) {
    const auto& jump = stream.jump;
    return jump && !Before(t, jump->from) && !After(stream.latest, jump->to) &&
           (!others.any || Before(others.latest, jump->to));
  }
  /// For `stream`, still on a clock before the times went back, whether its record `t` shows
  /// the current clock (then it starts afresh on it); else the record is of an earlier clock,
  /// which the stream is on from now (see the class comment).
  bool JoinsThisClock(StreamTimes& stream, std::uint64_t t) {
    const std::optional<std::uint64_t> ownTop = TopOf(stream.clock);
    if (!ownTop) {
      stream = FreshOnThisClock();  // its clock lies too far back to be remembered
      return true;
    }
    const bool wentBackToo = stream.taken && Before(t, stream.latest);
    // A stream behind its clock's top cannot always show the step by going back (quiet, or
    // lagging by less than the step): it leaves with a record nearer the new clock's top than
    // the old one.
    const bool behind = !stream.taken || Before(stream.latest, *ownTop);
    const bool nearerNew =
        mHasTop &&
        ((behind && Distance(t, mTop) < Distance(t, *ownTop)) ||
         (stream.taken && t < stream.latest && Distance(t, mTop) < Distance(t, stream.latest)));
    if (wentBackToo || nearerNew || After(t, *ownTop)) {
      // Off to the clock after it whose top lies nearest (one between, when it went back twice).
      std::uint64_t nearest = mClock;
      std::uint64_t nearestDistance =
          mHasTop ? Distance(t, mTop) : std::numeric_limits<std::uint64_t>::max();
      for (const auto& [clock, top] : mTops) {
        if (clock > stream.clock && Distance(t, top) < nearestDistance) {
          nearest = clock;
          nearestDistance = Distance(t, top);
        }
      }
      if (nearest == mClock) {
        stream = FreshOnThisClock();
        return true;
      }
      stream = StreamTimes{};
      stream.clock = nearest;
    }
    stream.taken = true;
    stream.latest = stream.latest > t ? stream.latest : t;
    return false;
  }
  /// The top of the clock `clock`, if it is the current one or one of the last few.
  std::optional<std::uint64_t> TopOf(std::uint64_t clock) const {
    if (clock == mClock) return mHasTop ? std::optional(mTop) : std::nullopt;
    for (const auto& [c, top] : mTops) {
      if (c == clock) return top;
    }
    return std::nullopt;
  }
  static std::uint64_t Distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

  /// How many clocks' tops are kept after they ended.
  static constexpr std::size_t kKeptTops = 8;

  std::uint64_t mClock = 1;
  bool mHasTop = false;
  std::uint64_t mTop = 0;  ///< the latest time taken on the current clock
  /// The tops of the clocks before (their clock, top), oldest first: what a stream still on
  /// one of them is compared with.
  std::deque<std::pair<std::uint64_t, std::uint64_t>> mTops;
  std::uint64_t mJudged = 0;  ///< records of batches taken, ever
};

template <typename TimeAt>
ClockJudge::Plan ClockJudge::Judge(StreamTimes& stream, std::uint32_t count, TimeAt&& timeAt,
                                   Others others) {
  Plan plan;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t t = timeAt(i);
    if (stream.held) {
      // The record after the held one tells what it was.
      const std::uint64_t held = *stream.held;
      stream.held.reset();
      if (Before(t, held)) {
        plan.held = Plan::Held::Stray;
      } else {
        plan.held = Plan::Held::Taken;
        Take(stream, held);
      }
    }
    if (stream.clock != mClock && !JoinsThisClock(stream, t)) {
      plan.leftOut.push_back(i);
      ++plan.oldClock;
      continue;
    }
    if (stream.taken && Before(t, stream.latest)) {
      if (ComesBack(stream, t, others)) {
        // Its stream jumped ahead alone and comes back to where it was, on the same clock.
        stream.jump.reset();
        stream.latest = t;
        mTop = others.latest > t ? others.latest : t;
        TakeJudged(stream, t);
        continue;
      }
      // The clock went back: a new clock from this record on, every other stream behind.
      plan.newClockAt = i;
      plan.wentBackFrom = stream.latest;
      mTops.emplace_back(mClock, mTop > stream.latest ? mTop : stream.latest);
      if (mTops.size() > kKeptTops) mTops.pop_front();
      ++mClock;
      mHasTop = false;
      others.any = false;  // the others are on the old clock
      stream = FreshOnThisClock();
      TakeJudged(stream, t);
      continue;
    }
    if (mHasTop && After(t, mTop)) {
      // Ahead of every stream: a stray unless what comes after it stays near it.
      if (i + 1 == count) {
        stream.held = t;
        stream.takenWhenHeld = mJudged;
        plan.holdLast = true;
        break;
      }
      if (Before(timeAt(i + 1), t)) {
        plan.leftOut.push_back(i);
        ++plan.strays;
        continue;
      }
    }
    TakeJudged(stream, t);
  }
  return plan;
}

}  // namespace KorStreva::Detail
