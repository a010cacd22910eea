#pragma once
// Notes in the program's log when the connection to the server ends or comes back by itself
// (the server stopped or the network broke; the server heard again), which the status strip
// alone would show only while someone looks. The main window asks at every timer tick; the
// entry's time is when the change was seen (the client counts a server as lost about two
// seconds after the last word from it).
//
// UI thread only; the client's AreWeConnected is a cached value.

class LogFile;
class StreamingClient;

class ConnectionWatch {
 public:
  /// Neither owned; both must outlive the watch. Starts as "not connected".
  ConnectionWatch(StreamingClient& streams, LogFile& log);

  /// Compares the connection with the one seen last: an end is a WARNING line naming the
  /// server, a return a NOTICE line.
  void Check();
  /// Takes the connection as it is now, without a line: after a connect or a disconnect that
  /// the user or a script asked for (they report what happened themselves).
  void Accept();

 private:
  StreamingClient& mStreams;
  LogFile& mLog;
  bool mConnected = false;
};
