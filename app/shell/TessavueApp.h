#pragma once
// TessavueApp: start-up. Creates the main window, runs its set-up (which runs the saved
// setup) and shows it; owns the window until the end. The QApplication, the UI services and
// the program's context are built before it (main.cpp) and go after it.
//
// UI thread only.

#include <memory>

class MainWindow;
class QtUiServices;
class TessavueContext;

class TessavueApp {
 public:
  /// `context` (not owned) must outlive the application object; `qtUi`, when given, gets the
  /// main window as the owner of its boxes and dialogs, and the context's plot container and
  /// server objects for the plot-properties dialog.
  explicit TessavueApp(TessavueContext& context, QtUiServices* qtUi = nullptr);
  /// Deletes the main window if it still exists.
  ~TessavueApp();
  TessavueApp(const TessavueApp&) = delete;
  TessavueApp& operator=(const TessavueApp&) = delete;

  /// Creates, sets up and shows the main window: true, or false when the set-up failed (the
  /// program then ends).
  bool InitInstance();
  MainWindow* GetMainWindow() const { return mMainWindow.get(); }

 private:
  TessavueContext& mContext;
  QtUiServices* const mQtUi;
  std::unique_ptr<MainWindow> mMainWindow;
};
