#pragma once
// The program's StreamingClient: the streaming client library's object behind the interface
// the plots call. It counts stream users per object itself, so each call is handed on as it
// comes. Threads and locks: those of StrevaClient (any thread but its receive thread).

#include <string>

#include "StrevaClient.h"
#include "platform/StreamingClient.h"

class StrevaStreamingClient : public StreamingClient {
 public:
  /// `client` (not owned) must outlive this object.
  explicit StrevaStreamingClient(KorStreva::StrevaClient& client) : mClient(client) {}

  bool OpenStream(const std::wstring& objectName) override { return mClient.OpenStream(objectName); }
  bool CloseStream(const std::wstring& objectName) override {
    return mClient.CloseStream(objectName);
  }
  bool SendCommand(const std::wstring& command, std::wstring& reply) override {
    return mClient.SendCommand(command, reply);
  }

 private:
  KorStreva::StrevaClient& mClient;
};
