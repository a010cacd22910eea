#pragma once
// For the demo without a display (make run under Xvfb): when $TESSAVUE_SNAPSHOT names a
// file, the window saves a picture of itself there (PNG) once $TESSAVUE_SNAPSHOT_DELAY
// milliseconds have passed (default 4000), says so on standard error and is closed by the
// caller's close for a window nobody watches (no box may wait for an answer then). Without the
// variable nothing happens.
//
// UI thread.

#include <functional>

class QWidget;

inline constexpr int kDefaultSnapshotDelayMs = 4000;

/// Arms the snapshot for `window` (not owned; it must outlive the event loop) when the
/// environment asks for one: once the picture is saved (or could not be), `close()` runs.
/// True when armed.
bool ScheduleSnapshotFromEnvironment(QWidget& window, std::function<void()> close);
