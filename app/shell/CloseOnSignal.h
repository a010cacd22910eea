#pragma once
// SIGINT and SIGTERM (Ctrl+C in the terminal, a session ending, the demo's runner) reach the
// UI thread: the handler only writes one byte to a pipe, and the UI thread reads it, also
// inside the event loop of an open dialog or box, and calls the program's answer
// (RunTessavue: close the window the way the user does, or end at once once it has closed).
//
// The program ends when asked also while the UI thread does not come back to an event loop (a
// long load, a stuck call): a signal that no event loop has taken within the limit ends the
// process by that signal (its default action), without the close and so without saving; and
// a second termination signal ends it at once, whatever the first one still waits for. Both
// are decided off the UI thread (in the handler, with async-signal-safe calls only, and on a
// thread of this file's own that waits for the loop to take the signal).
//
// UI thread; once per process.

#include <chrono>
#include <functional>

class QObject;

/// How long a termination signal waits for an event loop to take it before it ends the
/// process without the close. A loop that runs takes it at once; this is for a UI thread held
/// elsewhere, and leaves a long load on it time to end and the close to run.
inline constexpr std::chrono::milliseconds kUnservedSignalLimit{10000};

/// From now on both signals call `onSignal` on the UI thread, at most once (the first one;
/// a second one ends the process), and a signal no event loop takes within `unservedLimit`
/// ends the process. `owner` (not owned) keeps the pipe's reader and must outlive the event
/// loops it is to work in; once the reader is destroyed the signals have their default action
/// again. False when the pipes could not be made (the signals then keep their default
/// action, which ends the process).
bool CallOnTerminationSignals(QObject& owner, std::function<void()> onSignal,
                              std::chrono::milliseconds unservedLimit = kUnservedSignalLimit);

/// The signals have their default action again (they end the process at once): for the end of
/// the program, once nothing is left for the close to do. A signal taken before, that no loop
/// has served, still ends the process once its limit has passed. Any thread.
void RestoreTerminationSignals();
