// Start-up: the surface format, the application, the UI services, the process-wide objects in
// their order (TessavueContext), then the application object, which creates and shows the
// main window; the event loop runs until the window closes. Everything is destroyed in the
// reverse order at return. The command line is not used.

#include <QApplication>

#include "shell/CloseOnSignal.h"
#include "shell/MainWindow.h"
#include "shell/ProgramIcon.h"
#include "shell/QtUiServices.h"
#include "shell/SurfaceFormat.h"
#include "shell/TessavueApp.h"
#include "shell/TessavueContext.h"
#include "shell/WindowSnapshot.h"

int main(int argc, char** argv) {
  SetTessavueSurfaceFormat();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessavue"));
  QApplication::setWindowIcon(ProgramIcon());

  QtUiServices ui;
  int result = 1;
  {
    TessavueContext context(ui);
    TessavueApp app(context, &ui);
    if (app.InitInstance()) {
      CloseOnTerminationSignals(*app.GetMainWindow());
      ScheduleSnapshotFromEnvironment(*app.GetMainWindow());
      result = QApplication::exec();
    }
    // Boxes asked for while the window closed (a setup that could not be saved) are shown
    // now that the loop that would have shown them has ended.
    ui.ShowWaitingBoxes();
  }
  return result;
}
