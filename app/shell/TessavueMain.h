#pragma once
// The program from start to end, as main() runs it: the surface format, the application, the
// UI services, the process-wide objects in their order (TessavueContext), then the application
// object, which creates and shows the main window; the event loop runs until the window has
// closed. Everything is destroyed in the reverse order at return. The command line is not
// used.
//
// The program always ends when asked. Once the window's close steps have run (the user closed
// it, or a termination signal did), the event loop ends, also when a box is open; the boxes
// still waiting (a setup that could not be saved) are shown after it, and the program ends as
// their last one is answered. A termination signal (CloseOnSignal.h) closes the window the same
// way while it is shown, with nobody there to answer: the boxes waiting then go to the log
// instead and those of the close close by themselves after QtUiServices::kUnattendedBoxMs; so
// does the close after a picture made without a display ($TESSAVUE_SNAPSHOT, WindowSnapshot.h),
// whatever boxes the start left waiting. Once the window's close has begun, a signal ends the
// program at once, whatever box is open, and runs no second close; so does a second signal, in any
// state, and any signal once the boxes of the end are done (the objects are being destroyed).
// A signal that no event loop takes (the UI thread held in a long load or a stuck call) ends
// the program without the close, and so without saving, after kUnservedSignalLimit.
//
// UI thread (the process's main thread); once per process.

#include <chrono>
#include <functional>

#include "shell/CloseOnSignal.h"

class MainWindow;
class QMessageBox;

/// What a test sees of a run (both may be empty).
struct TessavueRunHooks {
  /// Each box, just before it is shown (QtUiServices::SetOnBoxShown).
  std::function<void(QMessageBox&)> onBoxShown;
  /// The shown window, once the signals are taken and before the event loop runs.
  std::function<void(MainWindow&)> onStarted;
  /// How long a termination signal waits for an event loop before it ends the program
  /// without the close (CloseOnSignal.h).
  std::chrono::milliseconds unservedSignalLimit = kUnservedSignalLimit;
};

/// Runs the program; its exit status (0 after a close, 1 when the window could not be set up).
int RunTessavue(int argc, char** argv, const TessavueRunHooks& hooks = {});
