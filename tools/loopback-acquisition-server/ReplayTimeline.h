#pragma once
// The replay of record files: every replayed object of the server on one replay clock, so
// that the objects' records go out in the order of their times across objects.
//
// Each record counts on the replay clock at its own timestamp, unless it is out of time order:
// stamped before the time the record before it counts at (a record far behind, or times a
// little out of order), or alone far ahead of its neighbours (later than the record after it,
// which is no earlier than the one before it; or, right before a step back, by more than the
// tolerance below). Such a record counts at the time of the record before it (a first record
// far ahead: at the time of the one after it): it goes out right after that one, in file
// order, with its own timestamp, and holds back none after it.
//
// The clock's steps back. A file steps back at a record stamped more than
// KorStreva::Wire::kOutOfOrderUs before the time the record before it counts at, unless it
// lies alone so far back (the record after it does not). The replay's clock goes
// back where every file (that holds records and can be read) steps back: its clock steps are
// as many as the fewest steps back of any file, and each file's first that many steps are its
// clock steps, matched in order (its further steps, and the steps of a file alone, are records
// out of order). The stretches between clock steps go out one after the other: every record of
// stretch k of every file before any of stretch k + 1, no slice holding two. A stretch's first
// record counts as a file's first does, its other records as above. When the replay starts,
// every file is read through, a chunk at a time (twice, when it steps back), for its records,
// those out of order (OutOfOrder), its steps back, and the times its stretches begin and end.
//
// The replay time. The stretches lie one after the other on the replay time, each 1000 us
// after the latest time of all files' stretch before it; the first starts at the smallest
// first time of all files. With looping, the passes follow each other in the same way, and the
// records of pass k go out with their timestamps shifted by k x the span of all the files'
// times (from the earliest time a record counts at to the latest, plus 1000 us), so that
// times rise from one pass to the next: a pass's end is no clock step. Without steps back the
// replay time of a record is the time it counts at, shifted by its pass.
//
// The replay runs while at least one of its streams is open: a stream opened while none is
// open starts it at its start (every file is measured again then). Its clock starts after a
// gathering time, so that the streams a client opens one after the other all start with it;
// a stream opened after that joins at the current replay time, in whatever stretch that lies
// (its records that count before it are not sent). When the last stream closes, the replay
// ends.
//
// Each batch round sets the replay time once, for all objects:
// - paced (speed > 0): the start + (now - the moment the replay started) x speed, but no later
//   than the unpaced time below (a round late enough for a whole batch of one object);
// - unpaced (speed 0): the earliest replay time at which one of the open objects would have
//   filled a batch (that of its batch-th next record). An object whose file has ended
//   (without looping), or that holds fewer records than a batch before its end, does not hold
//   the others back.
// So in every round all objects cover the same span of time. The round sends it in slices
// of replay time: a slice runs from the earliest record not yet sent (no further than the
// replay time) for the slice's length, and no further than the end of that record's stretch;
// the open objects with records in it send them, one batch each (at most a batch's records),
// the one whose first record there is earliest first; then the next slice. So the batches
// begin in time order across objects, and none begins more than a slice before a record
// another object has already sent, however much recording a round covers. The slice's length,
// at least `minSliceUs`:
// - paced, a tenth of the span a round on time covers (the speed times the time between
//   rounds: 500 ms at speed 50 with 10 ms between rounds, slices of 50 ms), or of the round's
//   own span when that is shorter. A round that runs late (a busy machine) covers more
//   and goes out as more slices of the same length, so the lag between objects does not
//   grow with the server's lateness (PacedSliceUs);
// - unpaced, a tenth of the round's span, which the records alone set.
// A round never covers more than the densest object's batch (the rules above), so a slice
// holds at most a tenth of that: less than a live plot's ring keeps of that object (a chunk of
// 1000 records at the least), and of every sparser one; and an unpaced replay of sparse
// recordings (a round of minutes) sends batches of more than a record or two.
//
// Times are microseconds: record times as they count, replay times, the caller's `nowUs` on
// the server's clock. One thread calls everything. Memory: a chunk of at most about 1 MB of
// records per file (two for a file out of time order or stepping back: the rounds' look-ahead
// reads its own), never the file's length, and three numbers per clock step of the replay.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/KorDataTypes.h"

namespace LoopbackServer {

class ReplayTimeline {
 public:
  /// The share of a round's span a slice covers, at least the shortest slice.
  static constexpr std::uint64_t kSlicesPerRound = 10;

  /// `speed` 0: unpaced. `gatherUs`: the gathering time; `minSliceUs`: the replay time of the
  /// shortest slice (at least 1); `roundUs`: the server time between two rounds (of a paced
  /// replay); microseconds.
  ReplayTimeline(double speed, bool loop, std::uint64_t gatherUs, std::uint64_t minSliceUs,
                 std::uint64_t roundUs)
      : mSpeed(speed),
        mLoop(loop),
        mGatherUs(gatherUs),
        mMinSliceUs(std::max<std::uint64_t>(minSliceUs, 1)),
        mPacedSliceUs(PacedSliceUs(speed, roundUs, mMinSliceUs)) {}

  /// The longest slice of a paced replay (replay time, microseconds): a tenth of what a round
  /// on time covers, at least `minSliceUs`. No batch of one object begins more than this
  /// before a record another one has already sent, however late the rounds run.
  static std::uint64_t PacedSliceUs(double speed, std::uint64_t roundUs, std::uint64_t minSliceUs);

  /// Adds the file of one replayed object (a spike, CSC or event record file); returns its
  /// member number, 0 for the first one added.
  std::size_t Add(const std::string& path, KorDataTypes::KorDataType type);

  /// The stream of `member` opened at `nowUs`. Starts the replay when no stream of it is
  /// open. False, with `error` set, when its file could not be read when the replay started;
  /// the member stays closed.
  bool Open(std::size_t member, std::uint64_t nowUs, std::string& error);
  /// The stream of `member` closed; when it was the last one, the replay ends.
  void Close(std::size_t member);

  /// Sets the replay time of the batch round at `nowUs`, for batches of at most `maxRecords`
  /// records (none is due while the replay gathers its streams). Called once a round, then
  /// BeginSlice until it returns false.
  void BeginRound(std::uint64_t nowUs, std::uint32_t maxRecords);
  /// Begins the round's next slice and sets `members` to the members that send in it: first
  /// those with a read failure to report, then those with records in the slice, in the order
  /// of their first record there (of two at the same time, the one added first). False, with
  /// `members` empty, when none is left in the round. Produce is to be called for each of
  /// them, in that order, before the next slice.
  bool BeginSlice(std::vector<std::size_t>& members);
  /// The current slice is the first after a clock step: its records are the first of a
  /// stretch whose times went back (never a pass's first, nor the replay's first).
  bool SliceStepsBack() const { return mSliceStepsBack; }
  /// Of a slice that steps back: the time the stretch begins at (the earliest time a record
  /// of it counts at, shifted by its pass), microseconds.
  std::uint64_t SliceStretchStartUs() const { return mSliceStretchStartUs; }
  /// Appends to `out` the records of `member` in the current slice, their timestamps shifted
  /// by their pass, and returns how many (at most the round's batch). When a record cannot be
  /// read, sets `error`, and the member ends.
  std::uint32_t Produce(std::size_t member, std::string& out, std::string& error);
  /// The open `member` has sent the last record of its file (never with looping, unless its
  /// file holds no record or cannot be read).
  bool Ended(std::size_t member) const { return mMembers[member].ended; }
  /// The records of `member`'s file, and how many of them are out of time order (they count
  /// at another time than their own), as measured when the replay started.
  std::uint64_t Records(std::size_t member) const { return mMembers[member].count; }
  std::uint64_t OutOfOrder(std::size_t member) const { return mMembers[member].outOfOrder; }
  /// The clock steps of one pass of the replay (where every file steps back), as measured
  /// when the replay started.
  std::uint64_t ClockSteps() const { return mClockSteps; }

 private:
  /// A record walked over: its timestamp and the time it counts at (unshifted).
  struct Before {
    std::uint64_t ts = 0;
    std::uint64_t countsUs = 0;
  };
  /// A place in a member's records, walked in file order: record `index` of pass `pass` comes
  /// next (the file's count: its end, or with looping the next pass's first), after `before`
  /// (none at a pass's first record), in the pass's stretch `stretch` (the clock steps before
  /// it, of that pass).
  struct Cursor {
    std::uint64_t pass = 0;
    std::uint64_t index = 0;
    std::uint64_t stretch = 0;
    std::optional<Before> before;
  };
  /// Records from index `first` on, as in the file.
  struct Chunk {
    std::string bytes;
    std::uint64_t first = 0;
  };
  struct Member {
    std::string path;
    std::size_t recordSize = 0;
    std::size_t timestampOffset = 0;
    std::ifstream file;
    std::string error;             ///< why the file cannot be replayed; empty when it can
    std::uint64_t count = 0;       ///< whole records in the file
    std::uint64_t steps = 0;       ///< times the file steps back (as first measured)
    std::uint64_t firstUs = 0;     ///< the time its first record counts at
    std::uint64_t lastUs = 0;      ///< the time its last record counts at (of its last stretch)
    std::uint64_t outOfOrder = 0;  ///< records that count at another time than their own
    bool open = false;
    bool ended = false;
    Cursor next;  ///< the next record to send
    Chunk chunk;
    /// Of a file out of time order or stepping back: how far the rounds' look-ahead has walked
    /// (ReachAt), and the chunk it reads through.
    Cursor ahead;
    Chunk aheadChunk;
  };
  /// One stretch of a pass, of all files: the earliest and the latest time a record of it
  /// counts at, and what is added to those times to give their replay time (in pass 0).
  struct Stretch {
    std::uint64_t firstUs = 0;
    std::uint64_t lastUs = 0;
    std::uint64_t shiftUs = 0;
  };
  /// A member with a record due in the current round: the replay time of its next record,
  /// and of that record's stretch: its clock (the clock steps since the replay's start: pass x
  /// clock steps + stretch), the time it begins at (shifted by its pass) and the replay time
  /// it ends at.
  struct Due {
    std::uint64_t timeUs = 0;
    std::size_t member = 0;
    std::uint64_t clock = 0;
    std::uint64_t stretchStartUs = 0;
    std::uint64_t stretchEndUs = 0;
  };

  void Start(std::uint64_t nowUs);
  /// Walks the whole file, a chunk at a time, for its records, its steps back and the times
  /// its records count at, with the replay's clock steps as they stand; `fold`: the times of
  /// each stretch are folded into mStretches. False with m.error set when it cannot be read.
  bool Measure(Member& m, bool fold);
  void JoinAt(Member& m, std::uint64_t timeUs);
  /// Works out the time the record at `cursor` counts at (unshifted), reading it through
  /// `chunk` (read anew when it does not hold it), and moves the cursor past it, into the
  /// record's stretch; `record`, when given, is set to the record's bytes in the chunk. The
  /// cursor is before a record or, with looping, at the file's end. False with m.error set
  /// when a read fails.
  bool Step(Member& m, Chunk& chunk, Cursor& cursor, std::uint64_t& countsUs,
            const char** record = nullptr);
  /// The replay time of the record just walked over by `after`, which counts at `countsUs`.
  std::uint64_t ReplayUs(const Cursor& after, std::uint64_t countsUs) const;
  /// The replay time the stretch of the record just walked over by `after` ends at.
  std::uint64_t StretchEndUs(const Cursor& after) const;
  /// The member's records count at their timestamps, and the replay has no clock step: its
  /// records' replay times are their timestamps shifted by their pass.
  bool InTimeOrder(const Member& m) const { return m.outOfOrder == 0 && mClockSteps == 0; }
  /// The replay time of the member's next record, and where the cursor stands after it;
  /// false when its file has ended (without looping) or a read fails.
  bool NextAt(Member& m, std::uint64_t& timeUs, Cursor& after);
  /// The replay time of the record `ahead` records after the member's next one; false when
  /// its file ends before it (without looping) or a read fails.
  bool ReachAt(Member& m, std::uint64_t ahead, std::uint64_t& timeUs);
  /// Record `index` of the file, from `chunk` (read anew from `index` on when it does not hold
  /// it); null with m.error set when it cannot be read.
  const char* RecordAt(Member& m, Chunk& chunk, std::uint64_t index);
  /// The timestamp of record `index`, from `chunk` when it holds it, else read alone.
  bool TimeAt(Member& m, const Chunk& chunk, std::uint64_t index, std::uint64_t& timeUs);

  double mSpeed;
  bool mLoop;
  std::uint64_t mGatherUs;
  std::uint64_t mMinSliceUs;
  std::uint64_t mPacedSliceUs;  ///< of a round on time (paced)
  std::uint64_t mSliceUs = 1;   ///< this round's
  std::vector<Member> mMembers;
  std::size_t mOpenCount = 0;
  /// The clock steps of a pass; while the files are first measured, no bound.
  std::uint64_t mClockSteps = 0;
  std::vector<Stretch> mStretches;    ///< of a pass: mClockSteps + 1
  std::uint64_t mStartUs = 0;         ///< the replay time of the start: the first stretch's first
  std::uint64_t mPassUs = 1000;       ///< the replay time a pass spans
  std::uint64_t mPassShiftUs = 1000;  ///< the shift of the record times of one pass
  std::uint64_t mStartedAtUs = 0;     ///< server time at which the replay's clock starts
  /// Records before this replay time were due in an earlier round (where a late stream joins).
  std::uint64_t mCoveredUs = 0;
  std::uint64_t mReplayUs = 0;  ///< this round's replay time: records at or before it are due
  bool mRoundDue = false;       ///< mReplayUs holds a time of this replay
  std::uint32_t mMaxRecords = 0;
  bool mSliceDue = false;         ///< records up to mSliceEndUs are sent in this slice
  std::uint64_t mSliceEndUs = 0;  ///< the current slice's last replay time (inclusive)
  std::uint64_t mClock = 0;       ///< the clock of the latest slice (see Due)
  bool mSliceStepsBack = false;
  std::uint64_t mSliceStretchStartUs = 0;
  std::vector<Due> mDue;  ///< BeginSlice's
};

}  // namespace LoopbackServer
