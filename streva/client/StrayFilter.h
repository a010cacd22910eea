#pragma once
// The one judgement of record times the client makes: which record is a stray timestamp.
//
// A new clock is the server's to tell (another run, BatchQueue); record times never tell one.
// A record behind its stream's latest is a record out of order, taken as it comes. The filter
// keeps the top (the latest time taken of any stream since the clock began) and judges a record
// stamped more than Wire::kOutOfOrderUs after it, ahead of every stream, by what follows it:
// - the next record of its batch more than kOutOfOrderUs before it (its stream comes straight
//   back): a stray, left out; any other next record: taken;
// - the last of its batch: held (Plan::holdLast) until its stream's next record tells the same
//   way (CameBack), or another stream tells that the clock moved there: it takes a record near
//   it (Reached), or holds one near it (Near); then it is taken. Past kHoldLimit it is left out
//   as a stray if the other streams ran on meanwhile without reaching it (a stream runs on with
//   a record later than its own latest: one out of order, or of a stream that stepped back
//   alone, does not), and taken if none did (every stream paused).
// While no stream has a time (the start of a connection or of a run) every record is ahead of
// the clock, so a stray as the first record is left out too, and never the top the others are
// judged by: a first record is judged by the one after it, or held when it is the last of its
// batch (another stream's records near it take it at once).
//
// The filter knows nothing of batches' bytes, streams or runs: BatchQueue judges each batch
// through it in arrival order, keeps each stream's latest, holds the records and asks about
// them.
//
// Threads: none of its own; BatchQueue calls it under its mutex.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/StrevaWire.h"

namespace KorStreva::Detail {

class StrayFilter {
 public:
  /// How long a held record waits for what tells whether it is a stray.
  static constexpr std::chrono::milliseconds kHoldLimit{500};

  /// A stream's latest record time taken since the clock began; empty: none yet.
  using Latest = std::optional<std::uint64_t>;

  /// What becomes of one batch's records (Judge).
  struct Plan {
    std::vector<std::uint32_t> strays;  ///< left out, ascending
    /// The last record lies ahead of every stream with nothing after it yet: to be held (it is
    /// not among `strays`, and has not raised the top).
    bool holdLast = false;
  };

  /// No stream has a time: a new connection, or another run of the server.
  void Restart() { mTop.reset(); }

  /// Judges the `count` record times `timeAt(0)` .. `timeAt(count - 1)` of one batch of the
  /// stream whose latest is `latest`, in order; every record taken raises the top and the
  /// latest.
  template <typename TimeAt>
  Plan Judge(Latest& latest, std::uint32_t count, TimeAt&& timeAt) {
    Plan plan;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t t = timeAt(i);
      if (mTop && !After(t, *mTop)) {
        Take(latest, t);
      } else if (i + 1 == count) {
        plan.holdLast = true;
      } else if (Before(timeAt(i + 1), t)) {
        plan.strays.push_back(i);
      } else {
        Take(latest, t);
      }
    }
    return plan;
  }

  /// The latest time taken of any stream since the clock began; none while no stream has one.
  std::optional<std::uint64_t> Top() const { return mTop; }

  /// Whether a record held at `held` proves a stray, its stream's next record being `next`.
  static bool CameBack(std::uint64_t held, std::uint64_t next) { return Before(next, held); }
  /// Whether a record held at `held` lies near enough to the top to be taken.
  bool Reached(std::uint64_t held) const { return mTop && !After(held, *mTop); }
  /// Whether records held at `a` and `b` (by two streams) lie near each other.
  static bool Near(std::uint64_t a, std::uint64_t b) { return !After(a, b) && !After(b, a); }
  /// A held record at `t` of the stream whose latest is `latest` is taken: it raises the top
  /// and the latest, but counts not in RanOn (it told no other stream's record anything).
  void TakeHeld(Latest& latest, std::uint64_t t) {
    Raise(t);
    if (!latest || t > *latest) latest = t;
  }
  /// How many records taken so far ran their stream on (later than its latest): a held record
  /// whose wait left it unchanged waited while every stream paused.
  std::uint64_t RanOn() const { return mRanOn; }

 private:
  /// Whether `a` lies more than kOutOfOrderUs before `b`, and after it (without overflow).
  static bool Before(std::uint64_t a, std::uint64_t b) {
    return b > a && b - a > Wire::kOutOfOrderUs;
  }
  static bool After(std::uint64_t a, std::uint64_t b) {
    return a > b && a - b > Wire::kOutOfOrderUs;
  }
  void Raise(std::uint64_t t) {
    if (!mTop || t > *mTop) mTop = t;
  }
  void Take(Latest& latest, std::uint64_t t) {
    Raise(t);
    if (latest && t <= *latest) return;  // out of order: its stream does not run on
    latest = t;
    ++mRanOn;
  }

  std::optional<std::uint64_t> mTop;  ///< none while no stream has a time
  std::uint64_t mRanOn = 0;
};

}  // namespace KorStreva::Detail
