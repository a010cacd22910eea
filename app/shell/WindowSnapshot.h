#pragma once
// For the demo without a display (make run under Xvfb): when $TESSAVUE_SNAPSHOT names a
// file, the window saves a picture of itself there (PNG) once $TESSAVUE_SNAPSHOT_DELAY
// milliseconds have passed (default 4000), says so on standard error and closes as the user
// would. Without the variable nothing happens.
//
// UI thread.

class QWidget;

inline constexpr int kDefaultSnapshotDelayMs = 4000;

/// Arms the snapshot for `window` (not owned; it must outlive the event loop) when the
/// environment asks for one. True when armed.
bool ScheduleSnapshotFromEnvironment(QWidget& window);
