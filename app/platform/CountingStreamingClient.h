#pragma once
// A StreamingClient for tests: counts the users of each object's stream as the real client
// does, keeps every call in order, and answers commands and the connection calls from a
// script. Safe to call from any thread.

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

  /// Recorded as "connect <server>". Succeeds when SetConnectResult allows it (default
  /// false: no server); success makes the double connected to `server` (its address).
  bool ConnectToServer(const std::wstring& server) override;
  /// The failure SetConnectResult named, after a failed connect; empty after a success.
  std::wstring GetLastConnectError() override;
  /// Recorded as "disconnect"; true when it was connected.
  bool DisconnectFromServer() override;
  bool AreWeConnected() override;
  /// Recorded as "objects and types"; answers what SetServerObjects gave.
  bool GetDASObjectsAndTypes(std::vector<std::wstring>& names,
                             std::vector<std::wstring>& types) override;
  /// Recorded as "application name <name>"; true while connected.
  bool SetApplicationName(const std::wstring& name) override;
  std::wstring GetServerIPAddress() override;
  std::wstring GetServerApplicationName() override;
  std::wstring GetServerPCName() override;

  /// What OpenStream and AreWeConnected answer (default false: no server).
  void SetConnected(bool connected);
  /// Whether the next ConnectToServer calls succeed, and why they fail when they do not.
  void SetConnectResult(bool succeeds, std::wstring failure = L"no reply in time");
  /// The server's objects; `succeeds` false makes the call fail (both lists empty).
  void SetServerObjects(std::vector<std::wstring> names, std::vector<std::wstring> types,
                        bool succeeds = true);
  /// The address GetServerIPAddress gives (ConnectToServer sets it to its server).
  void SetServerIPAddress(std::wstring address);
  /// The texts GetServerApplicationName and GetServerPCName give (empty at first).
  void SetServerTexts(std::wstring applicationName, std::wstring pcName);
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
  /// Every open, close and connection call in order, as "open SE1", "close SE1",
  /// "connect host", "objects and types", "application name X" and "disconnect".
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
  bool mConnectSucceeds = false;
  std::wstring mConnectFailure = L"no reply in time";
  std::wstring mConnectError;
  bool mObjectsSucceed = true;
  std::vector<std::wstring> mObjectNames;
  std::vector<std::wstring> mObjectTypes;
  std::wstring mServerAddress;
  std::wstring mServerApplicationName;
  std::wstring mServerPCName;
  std::vector<std::wstring> mCalls;
  std::vector<std::wstring> mCommands;
  std::deque<std::optional<std::wstring>> mReplies;
  std::function<void(const std::wstring&, const std::wstring&)> mOnCall;
};
