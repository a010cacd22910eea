/*
 * Implements the test double: every override takes the one mutex, records what it was asked, and
 * changes or reads the user counts, the connection state and the scripted answers that the Set and
 * Queue methods fill in. OpenStream and CloseStream count inside the lock, then leave it before
 * Notify runs the hook. A hook can therefore call back into the double without deadlocking on the
 * non-recursive mutex. The query methods return copies made under the lock, so a test reads a
 * consistent snapshot while other threads keep calling.
 */
#include "platform/CountingStreamingClient.h"

#include <utility>

bool CountingStreamingClient::OpenStream(const std::wstring& objectName) {
  bool connected;
  {
    std::lock_guard lock(mMutex);
    ++mUsers[objectName];
    mCalls.push_back(L"open " + objectName);
    // The answer is read in the same locked step as the count, so it matches the state at the
    // moment of counting.
    connected = mConnected;
  }
  // Called after the lock is released, so the hook may call Users or OpenStream itself.
  Notify(L"open", objectName);
  return connected;
}

bool CountingStreamingClient::CloseStream(const std::wstring& objectName) {
  bool had;
  {
    std::lock_guard lock(mMutex);
    mCalls.push_back(L"close " + objectName);
    auto it = mUsers.find(objectName);
    had = it != mUsers.end();
    // An unknown object counts as unbalanced and leaves the map unchanged; for example, two opens
    // of SE1 then three closes give true, true, false and one unbalanced close.
    if (!had) {
      ++mUnbalancedCloses;
    } else if (--it->second == 0) {
      mUsers.erase(it);
    }
  }
  Notify(L"close", objectName);
  return had;
}

bool CountingStreamingClient::SendCommand(const std::wstring& command, std::wstring& reply) {
  // Cleared before any check, so every failed send leaves the reply empty.
  reply.clear();
  std::lock_guard lock(mMutex);
  mCommands.push_back(command);
  if (mReplies.empty()) return false;
  // A queued empty reply is used up and fails exactly one send; queuing "ok", nothing, "x" makes
  // three sends answer true, false, true, and a fourth fails because the queue is empty.
  std::optional<std::wstring> answer = std::move(mReplies.front());
  mReplies.pop_front();
  if (!answer) return false;
  reply = std::move(*answer);
  return true;
}

bool CountingStreamingClient::ConnectToServer(const std::wstring& server) {
  std::lock_guard lock(mMutex);
  mCalls.push_back(L"connect " + server);
  // A failed connect also drops an existing connection and keeps the previous address; a success
  // clears the stored error.
  mConnected = mConnectSucceeds;
  if (mConnected) mServerAddress = server;
  mConnectError = mConnected ? std::wstring() : mConnectFailure;
  return mConnected;
}

std::wstring CountingStreamingClient::GetLastConnectError() {
  std::lock_guard lock(mMutex);
  return mConnectError;
}

bool CountingStreamingClient::DisconnectFromServer() {
  std::lock_guard lock(mMutex);
  mCalls.push_back(L"disconnect");
  // Gives the previous state, so two disconnects in a row answer true and then false.
  const bool was = mConnected;
  mConnected = false;
  return was;
}

bool CountingStreamingClient::AreWeConnected() {
  std::lock_guard lock(mMutex);
  return mConnected;
}

bool CountingStreamingClient::GetDASObjectsAndTypes(std::vector<std::wstring>& names,
                                                    std::vector<std::wstring>& types) {
  // Both lists are cleared before the lock is taken, so every failure leaves them empty.
  names.clear();
  types.clear();
  std::lock_guard lock(mMutex);
  mCalls.push_back(L"objects and types");
  // Fails whenever the double is not connected, even when SetServerObjects allowed success.
  if (!mConnected || !mObjectsSucceed) return false;
  names = mObjectNames;
  types = mObjectTypes;
  return true;
}

bool CountingStreamingClient::SetApplicationName(const std::wstring& name) {
  std::lock_guard lock(mMutex);
  // The call is recorded even while disconnected, and only the return value tells the two cases
  // apart.
  mCalls.push_back(L"application name " + name);
  return mConnected;
}

std::wstring CountingStreamingClient::GetServerIPAddress() {
  std::lock_guard lock(mMutex);
  return mServerAddress;
}

std::wstring CountingStreamingClient::GetServerApplicationName() {
  std::lock_guard lock(mMutex);
  return mServerApplicationName;
}

std::wstring CountingStreamingClient::GetServerPCName() {
  std::lock_guard lock(mMutex);
  return mServerPCName;
}

void CountingStreamingClient::SetServerTexts(std::wstring applicationName, std::wstring pcName) {
  std::lock_guard lock(mMutex);
  mServerApplicationName = std::move(applicationName);
  mServerPCName = std::move(pcName);
}

void CountingStreamingClient::SetConnected(bool connected) {
  std::lock_guard lock(mMutex);
  mConnected = connected;
}

void CountingStreamingClient::SetConnectResult(bool succeeds, std::wstring failure) {
  std::lock_guard lock(mMutex);
  mConnectSucceeds = succeeds;
  mConnectFailure = std::move(failure);
}

void CountingStreamingClient::SetServerObjects(std::vector<std::wstring> names,
                                               std::vector<std::wstring> types, bool succeeds) {
  std::lock_guard lock(mMutex);
  mObjectNames = std::move(names);
  mObjectTypes = std::move(types);
  mObjectsSucceed = succeeds;
}

void CountingStreamingClient::SetServerIPAddress(std::wstring address) {
  std::lock_guard lock(mMutex);
  mServerAddress = std::move(address);
}

void CountingStreamingClient::QueueCommandReply(std::optional<std::wstring> reply) {
  std::lock_guard lock(mMutex);
  mReplies.push_back(std::move(reply));
}

void CountingStreamingClient::SetOnCall(
    std::function<void(const std::wstring& call, const std::wstring& object)> hook) {
  std::lock_guard lock(mMutex);
  mOnCall = std::move(hook);
}

void CountingStreamingClient::Notify(const std::wstring& call, const std::wstring& object) {
  std::function<void(const std::wstring&, const std::wstring&)> hook;
  {
    std::lock_guard lock(mMutex);
    // The hook is copied under the lock, so a concurrent SetOnCall cannot change or destroy the
    // function while it runs.
    hook = mOnCall;
  }
  if (hook) hook(call, object);
}

int CountingStreamingClient::Users(const std::wstring& objectName) const {
  std::lock_guard lock(mMutex);
  auto it = mUsers.find(objectName);
  return it == mUsers.end() ? 0 : it->second;
}

std::map<std::wstring, int> CountingStreamingClient::OpenStreams() const {
  std::lock_guard lock(mMutex);
  return mUsers;
}

int CountingStreamingClient::UnbalancedCloses() const {
  std::lock_guard lock(mMutex);
  return mUnbalancedCloses;
}

std::vector<std::wstring> CountingStreamingClient::Calls() const {
  std::lock_guard lock(mMutex);
  return mCalls;
}

std::vector<std::wstring> CountingStreamingClient::Commands() const {
  std::lock_guard lock(mMutex);
  return mCommands;
}

// User counts, unbalanced closes, queued replies and connection settings all stay as they are.
void CountingStreamingClient::ClearCalls() {
  std::lock_guard lock(mMutex);
  mCalls.clear();
  mCommands.clear();
}
