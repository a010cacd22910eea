#pragma once
// SIGINT and SIGTERM (Ctrl+C in the terminal, a session ending, the demo's runner) reach the
// UI thread: the handler only writes one byte to a pipe, and the UI thread reads it, also
// inside the event loop of an open dialog or box, and calls the program's answer
// (RunTessavue: close the window the way the user does, or end at once once it has closed).
//
// UI thread; once per process.

#include <functional>

class QObject;

/// From now on both signals call `onSignal` on the UI thread; `owner` (not owned) keeps the
/// pipe's reader and must outlive the event loops it is to work in. False when the pipe could
/// not be made (the signals then keep their default action, which ends the process).
bool CallOnTerminationSignals(QObject& owner, std::function<void()> onSignal);
