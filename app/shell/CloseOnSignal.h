#pragma once
// Ends the program on SIGINT and SIGTERM (Ctrl+C in the terminal, a session ending, the
// demo's runner) the way the user does: by closing the window, so the setup is written and
// the connection ended. The handler only writes one byte to a pipe; the UI thread reads it
// and closes the window.
//
// UI thread; once per process.

class QWidget;

/// From now on both signals close `window` (not owned; it must outlive the event loop).
/// False when the pipe could not be made (the signals then keep their default action).
bool CloseOnTerminationSignals(QWidget& window);
