#pragma once
// The program's StreamingClient: the streaming client library's object behind the interface
// the plots call. It counts stream users per object itself, so each call is handed on as it
// comes. Threads and locks: those of StrevaClient (any thread but its receive thread).

#include <string>
#include <vector>

#include "StrevaClient.h"
#include "platform/StreamingClient.h"

class StrevaStreamingClient : public StreamingClient {
 public:
  /// `client` (not owned) must outlive this object.
  explicit StrevaStreamingClient(KorStreva::StrevaClient& client) : mClient(client) {}

  bool OpenStream(const std::wstring& objectName) override {
    return mClient.OpenStream(objectName);
  }
  bool CloseStream(const std::wstring& objectName) override {
    return mClient.CloseStream(objectName);
  }
  bool SendCommand(const std::wstring& command, std::wstring& reply) override {
    return mClient.SendCommand(command, reply);
  }

  bool ConnectToServer(const std::wstring& server) override {
    return mClient.ConnectToServer(server, true);
  }
  std::wstring GetLastConnectError() override { return mClient.GetLastConnectError(); }
  bool DisconnectFromServer() override { return mClient.DisconnectFromServer(); }
  bool AreWeConnected() override { return mClient.AreWeConnected(); }
  bool GetDASObjectsAndTypes(std::vector<std::wstring>& names,
                             std::vector<std::wstring>& types) override {
    return mClient.GetDASObjectsAndTypes(names, types);
  }
  bool SetApplicationName(const std::wstring& name) override {
    return mClient.SetApplicationName(name);
  }
  std::wstring GetServerIPAddress() override { return mClient.GetServerIPAddress(); }
  std::wstring GetServerApplicationName() override { return mClient.GetServerApplicationName(); }
  std::wstring GetServerPCName() override { return mClient.GetServerPCName(); }

 private:
  KorStreva::StrevaClient& mClient;
};
