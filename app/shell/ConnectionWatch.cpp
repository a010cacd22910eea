/*
 * Turns changes in the client's cached connection flag into log lines: Check logs only when the
 * flag differs from the last one seen, and Accept records the current flag without a line.
 */
#include "shell/ConnectionWatch.h"

#include <string>

#include "log/LogFile.h"
#include "log/LogLevel.h"
#include "platform/StreamingClient.h"

ConnectionWatch::ConnectionWatch(StreamingClient& streams, LogFile& log)
    : mStreams(streams), mLog(log) {}

void ConnectionWatch::Check() {
  const bool connected = mStreams.AreWeConnected();
  // No line when nothing changed, including a first check while still disconnected, since the
  // watch starts as not connected.
  if (connected == mConnected) return;
  mConnected = connected;
  const std::wstring server = mStreams.GetServerIPAddress();
  if (connected) {
    mLog.Log(LogLevel::NOTICE,
             L"ConnectionWatch::Check() - The server " + server + L" is heard again.");
  } else {
    mLog.Log(LogLevel::WARNING, L"ConnectionWatch::Check() - The connection to the server " +
                                    server + L" was lost: nothing is heard from it any more.");
  }
}

void ConnectionWatch::Accept() { mConnected = mStreams.AreWeConnected(); }
