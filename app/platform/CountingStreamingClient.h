#pragma once
// A StreamingClient for tests: counts the users of each object's stream as the real client
// does, keeps every call in order, and answers commands from a script. Safe to call from any
// thread.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/StreamingClient.h"

class CountingStreamingClient : public StreamingClient {
 public:
  /// Counts one more user; answers `connected` (see SetConnected).
  bool OpenStream(const std::wstring& objectName) override;
  /// Counts one user less; false, and counted as unbalanced, when the object had none.
  bool CloseStream(const std::wstring& objectName) override;
  /// Records the command and takes the next queued reply; none queued (or nothing) is a
  /// failed send.
  bool SendCommand(const std::wstring& command, std::wstring& reply) override;

  /// What OpenStream answers (default false: no server).
  void SetConnected(bool connected);
  void QueueCommandReply(std::optional<std::wstring> reply);
  /// Called on the caller's thread for every open and close ("open" or "close", the object),
  /// after it is counted and outside the double's own lock.
  void SetOnCall(std::function<void(const std::wstring& call, const std::wstring& object)> hook);

  /// Users of the object's stream now.
  int Users(const std::wstring& objectName) const;
  /// Objects with at least one user, with their counts.
  std::map<std::wstring, int> OpenStreams() const;
  /// Closes of objects that had no user.
  int UnbalancedCloses() const;
  /// Every open and close in order, as "open SE1" and "close SE1".
  std::vector<std::wstring> Calls() const;
  std::vector<std::wstring> Commands() const;
  /// Forgets the calls and commands (the counts stay).
  void ClearCalls();

 private:
  void Notify(const std::wstring& call, const std::wstring& object);

  mutable std::mutex mMutex;
  std::map<std::wstring, int> mUsers;
  int mUnbalancedCloses = 0;
  bool mConnected = false;
  std::vector<std::wstring> mCalls;
  std::vector<std::wstring> mCommands;
  std::deque<std::optional<std::wstring>> mReplies;
  std::function<void(const std::wstring&, const std::wstring&)> mOnCall;
};
