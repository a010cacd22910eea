#pragma once
// The streams a live plot holds for its sources: data source 1, the trigger source and (for
// the cross-correlation histogram) data source 2, one HeldStream each, so a plot opens exactly
// once for each source it takes and closes exactly once for each it gives up. The part also
// reads the server's object lists: the type of the object a source names. The names and the
// panel lines are the plot's; the part only holds the streams.
//
// Threads: the UI thread only (the plot's setters, reconnection and deletion). Never called
// with a plot or container lock held: a client call may run into a batch in delivery, which
// holds the plot's lock.

#include <string>

#include "plots/HeldStream.h"

class StreamingClient;
struct ServerObjectLists;

class LiveSources {
 public:
  /// `client` and `lists` must outlive the part.
  LiveSources(StreamingClient& client, const ServerObjectLists& lists)
      : mClient(client), mLists(lists) {}
  /// Gives every stream still held back.
  ~LiveSources();
  LiveSources(const LiveSources&) = delete;
  LiveSources& operator=(const LiveSources&) = delete;

  /// Holds the stream of `object` for data source 1 (HeldStream::Take): none for "No
  /// Selection" or an object the lists do not name.
  void TakeDataSource1(const std::wstring& object);
  void TakeDataSource2(const std::wstring& object);
  /// As TakeDataSource1, for the trigger source; returns the listed object's type, or "No
  /// Selection" when the lists do not name it.
  std::wstring TakeTriggerSource(const std::wstring& object);
  /// Gives every held stream back (a disconnection); the next Take* of the same objects
  /// opens them again.
  void ReleaseAll();
  /// Whether the lists name `object` (never for "No Selection").
  bool IsListed(const std::wstring& object) const;

  /// The client, for a question about an object (its amplitude range).
  StreamingClient& Client() const { return mClient; }

 private:
  StreamingClient& mClient;
  const ServerObjectLists& mLists;
  HeldStream mDataSource1;
  HeldStream mDataSource2;
  HeldStream mTriggerSource;
};
