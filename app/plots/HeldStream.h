#pragma once
// The stream one source of a live plot holds: the object whose stream the plot opened for
// that source, or none. A plot keeps one per source, so it opens exactly once for each
// source it takes and closes exactly once for each it gives up, whatever the object list
// holds (a name listed twice is opened once).
//
// Threads: the UI thread only (the plot's setters and reconnection); never called with a
// plot or container lock held, because the client calls may run into a batch in delivery.

#include <string>

class StreamingClient;
struct ServerObjectLists;

class HeldStream {
 public:
  /// Makes the held stream the one of `object`: when `object` is not "No Selection" and the
  /// lists hold it, its stream is held afterwards, otherwise none. A stream of the same
  /// object already held is kept without a call; any other held stream is closed first.
  /// Returns the index of the first list entry equal to `object`, or -1 when none.
  int Take(const std::wstring& object, const ServerObjectLists& lists, StreamingClient& client);
  /// Closes the held stream, if any.
  void Release(StreamingClient& client);

  bool IsHeld() const { return mHeld; }
  /// The object whose stream is held; empty when none.
  const std::wstring& Object() const { return mObject; }

 private:
  std::wstring mObject;
  bool mHeld = false;
};
