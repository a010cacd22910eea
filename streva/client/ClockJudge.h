#pragma once
// The one rule for record times of one server's streams within one run: which records are a
// little out of order (taken as they are), which one is a stray timestamp (left out), and when
// the server's clock went back (a new clock, told once for every stream, like a restart).
//
// The server's streams share one clock. The judge keeps its top (the latest record time taken
// on the current clock, over every stream) and, for each stream, the latest time it took:
// - a record no more than kOutOfOrderUs before its stream's latest is taken: a little out of
//   order is no new clock (a sender's slices and batches may interleave by a few ms);
// - a record more than kOutOfOrderUs before its stream's latest time: the clock went back. The
//   other streams are then still on the old clock until they show the new one: a record of
//   theirs that goes back too, or one later than the old clock's top by more than
//   kOutOfOrderUs, joins the new clock; one in between is of the old clock and left out (a
//   stream fresh on this clock, with nothing taken yet, joins with its first record);
// - a record more than kOutOfOrderUs after the top of every stream is ahead of the clock: if
//   the record after it in its stream comes straight back (more than kOutOfOrderUs before it),
//   it was a stray timestamp and is left out; otherwise it is taken. When it is the last of its
//   batch it is held until its stream's next record, another stream's record near it (taken,
//   or held too), or kHoldLimit tells (see Plan::holdLast).
//
// The judge knows nothing of batches' bytes, runs or openings: BatchQueue asks it about each
// batch's record times in arrival order, and acts on its plan. A server that started again
// (another run) begins a fresh clock (Restart) without the judge's word.
//
// Threads: none of its own; BatchQueue calls it under its mutex.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace KorStreva::Detail {

class ClockJudge {
 public:
  /// Microseconds a record may lie before its stream's latest without meaning that the clock
  /// went back, and after every stream's latest without being taken for a stray.
  static constexpr std::uint64_t kOutOfOrderUs = 1'000'000;
  /// How long a record ahead of the clock waits for what tells whether it is a stray, before
  /// it is taken (a pause of every stream, then one record alone).
  static constexpr std::chrono::milliseconds kHoldLimit{500};

  /// What the judge knows of one stream; a default-constructed one is fresh (nothing taken).
  struct StreamTimes {
    bool taken = false;  ///< a record of it was taken on the clock `clock`
    std::uint64_t latest = 0;
    std::uint64_t clock = 0;  ///< the clock it is on (see Clock())
    /// A record ahead of the clock, held: its time.
    std::optional<std::uint64_t> held;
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
    /// Records left out, ascending, none before newClockAt.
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
    mOldTop = 0;
  }

  /// Times of a stream that starts afresh (opened, closed): on the current clock, nothing taken.
  StreamTimes FreshOnThisClock() const { return StreamTimes{false, 0, mClock, std::nullopt}; }

  /// Judges the `count` record times `timeAt(0)` .. `timeAt(count - 1)` of one batch of
  /// `stream`, in order, updating what it knows. On a new clock (Plan::newClockAt) every other
  /// stream is still on the old clock, and the caller lets go of the records they hold (their
  /// `held` is to be cleared with them).
  template <typename TimeAt>
  Plan Judge(StreamTimes& stream, std::uint32_t count, TimeAt&& timeAt);

  /// Whether the record held by `stream` lies near enough to the clock's top to be taken (other
  /// streams reached its time). The caller then takes it (Take).
  bool HeldReached(const StreamTimes& stream) const {
    return stream.held && mHasTop && *stream.held <= mTop + kOutOfOrderUs;
  }
  /// Whether `a` and `b` hold records near each other: two streams show the clock moved there.
  static bool HeldNear(const StreamTimes& a, const StreamTimes& b) {
    if (!a.held || !b.held) return false;
    const std::uint64_t d = *a.held > *b.held ? *a.held - *b.held : *b.held - *a.held;
    return d <= kOutOfOrderUs;
  }
  /// The held record of `stream` is taken (HeldReached, HeldNear, or held past kHoldLimit).
  void TakeHeld(StreamTimes& stream) {
    if (!stream.held) return;
    Take(stream, *stream.held);
    stream.held.reset();
  }

 private:
  void Take(StreamTimes& stream, std::uint64_t t) {
    stream.taken = true;
    stream.latest = stream.latest > t ? stream.latest : t;
    if (!mHasTop || t > mTop) mTop = t;
    mHasTop = true;
  }

  std::uint64_t mClock = 1;
  bool mHasTop = false;
  std::uint64_t mTop = 0;     ///< the latest time taken on the current clock
  std::uint64_t mOldTop = 0;  ///< the top of the clock before, when the clock went back
};

template <typename TimeAt>
ClockJudge::Plan ClockJudge::Judge(StreamTimes& stream, std::uint32_t count, TimeAt&& timeAt) {
  Plan plan;
  constexpr std::uint64_t J = kOutOfOrderUs;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t t = timeAt(i);
    if (stream.held) {
      // The record after the held one tells what it was.
      const std::uint64_t held = *stream.held;
      stream.held.reset();
      if (t + J < held) {
        plan.held = Plan::Held::Stray;
      } else {
        plan.held = Plan::Held::Taken;
        Take(stream, held);
      }
    }
    if (stream.clock != mClock) {
      // Still on the clock before the times went back.
      const bool wentBackToo = stream.taken && t + J < stream.latest;
      if (!stream.taken || wentBackToo || t > mOldTop + J) {
        stream = FreshOnThisClock();
      } else {
        plan.leftOut.push_back(i);
        ++plan.oldClock;
        continue;
      }
    }
    if (stream.taken && t + J < stream.latest) {
      // The clock went back: a new clock from this record on, every other stream behind.
      plan.newClockAt = i;
      plan.wentBackFrom = stream.latest;
      plan.leftOut.clear();
      plan.strays = 0;
      plan.oldClock = 0;
      mOldTop = mTop > stream.latest ? mTop : stream.latest;
      ++mClock;
      mHasTop = false;
      stream = FreshOnThisClock();
      Take(stream, t);
      continue;
    }
    if (mHasTop && t > mTop + J) {
      // Ahead of every stream: a stray unless what comes after it stays near it.
      if (i + 1 == count) {
        stream.held = t;
        plan.holdLast = true;
        break;
      }
      if (timeAt(i + 1) + J < t) {
        plan.leftOut.push_back(i);
        ++plan.strays;
        continue;
      }
    }
    Take(stream, t);
  }
  return plan;
}

}  // namespace KorStreva::Detail
