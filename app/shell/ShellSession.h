#pragma once
// The steps of start-up and close that need no window: naming the two log files in the
// program directory, handing the streaming client's record callbacks and its gap callback to
// the plot container, offering this computer's name as the server, running the saved setup
// ("LastTessavue.cfg") at start (one that fails is kept beside it at once) and then offering
// the server it names; and at close writing the setup, letting every plot drop its streams,
// waiting 100 ms and ending the connection. Between the two it watches the connection and
// what the streams miss for the log (ConnectionWatch, StreamGapWatch). The main window calls Start
// during its set-up and Close from its close handler; tests call them on a context of their own.
//
// UI thread only. Boxes go through the UI services and never wait.

#include <chrono>
#include <string>

#include "shell/ConnectionWatch.h"
#include "shell/StreamGapWatch.h"

class TessavueContext;

class ShellSession {
 public:
  static constexpr wchar_t kLogFileName[] = L"Tessavue Log File.txt";
  static constexpr wchar_t kClientLogFileName[] = L"Tessavue Streva Client Log File.txt";
  /// The longest computer name offered as the server.
  static constexpr std::size_t kMaxComputerName = 127;
  /// Between the plots giving up their streams and the end of the connection.
  static constexpr std::chrono::milliseconds kCloseWait{100};

  /// `context` (not owned) must outlive the session. `programDirectory` without a trailing
  /// '/'.
  ShellSession(TessavueContext& context, std::wstring programDirectory);

  /// The start-up steps in their order. The result of the saved setup's run (0 also when
  /// there is none); start-up goes on either way.
  int Start();
  /// After a script ran (at start, or opened from the menu): the connection dialog offers
  /// the server the setup names, if any, and the connection as it is now is the one asked
  /// for (Watch).
  void FollowSetup();
  /// The connection watch: Check at every timer tick, Accept after the user's own connect
  /// or disconnect.
  ConnectionWatch& Watch() { return mWatch; }
  /// What the streams missed: Check at every timer tick.
  StreamGapWatch& GapWatch() { return mGapWatch; }
  /// The close steps in their order; runs once (later calls do nothing). The setup save's
  /// result (0, or -1 after its box).
  int Close();
  bool IsClosed() const { return mClosed; }

  const std::wstring& GetProgramDirectory() const { return mProgramDirectory; }
  /// The server the connection dialog offers: after Start the one the saved setup names,
  /// else this computer's name; then the name typed last (kept also when that connection
  /// failed), or the server of a script opened later.
  std::wstring& ServerName() { return mServerName; }

 private:
  TessavueContext& mContext;
  const std::wstring mProgramDirectory;
  std::wstring mServerName;
  ConnectionWatch mWatch;
  StreamGapWatch mGapWatch;
  bool mClosed = false;
};

/// This computer's name (at most kMaxComputerName characters); empty when unknown.
std::wstring ComputerName();

/// The program directory of this process (see ProgramDirectory.h), created when missing.
/// When it cannot be created, its path all the same, after an error box through `ui`: the
/// log and the setup then report their own failures.
class UiServices;
std::wstring OpenProgramDirectory(UiServices& ui);
