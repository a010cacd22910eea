#include "shell/TessavueMain.h"

#include <QApplication>

#include "shell/CloseOnSignal.h"
#include "shell/MainWindow.h"
#include "shell/ProgramIcon.h"
#include "shell/QtUiServices.h"
#include "shell/ShellSession.h"
#include "shell/SurfaceFormat.h"
#include "shell/TessavueApp.h"
#include "shell/TessavueContext.h"
#include "shell/WindowSnapshot.h"

int RunTessavue(int argc, char** argv, const TessavueRunHooks& hooks) {
  SetTessavueSurfaceFormat();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessavue"));
  QApplication::setWindowIcon(ProgramIcon());

  QtUiServices ui;
  if (hooks.onBoxShown) ui.SetOnBoxShown(hooks.onBoxShown);
  int result = 1;
  {
    TessavueContext context(ui);
    ui.SetLog(&context.log);
    TessavueApp app(context, &ui);
    if (app.InitInstance()) {
      MainWindow& window = *app.GetMainWindow();
      // The loop does not end by itself while a box is open, and a box that comes with the
      // close (a save that failed) would keep it running without a window.
      window.SetOnClosed([&ui] {
        ui.HoldBoxesForTheEnd();
        QCoreApplication::exit(0);
      });
      // Nobody may be there to answer a box (a termination signal, a picture made without a
      // display): the window closes as the user closes it, the boxes waiting go to the log
      // and those of the close close by themselves. Once the close has begun (the user's), it
      // is not run again, and what still runs after it (a box) ends now.
      const auto closeUnattended = [&ui, &window] {
        const ShellSession* session = window.Session();
        if (session != nullptr && !session->IsClosed()) {
          ui.ShowBoxesUnattended();
          window.close();
        } else {
          ui.DropWaitingBoxes();
          QCoreApplication::exit(0);
        }
      };
      CallOnTerminationSignals(window, closeUnattended, hooks.unservedSignalLimit);
      ScheduleSnapshotFromEnvironment(window, closeUnattended);
      if (hooks.onStarted) hooks.onStarted(window);
      result = QApplication::exec();
    }
    // Boxes asked for while the window closed (a setup that could not be saved) are shown
    // now that the loop that would have shown them has ended.
    ui.ShowWaitingBoxes();
    ui.SetLog(nullptr);
    // Nothing is left to save: from here on a signal ends the program at once, also when a
    // destructor does not return.
    RestoreTerminationSignals();
  }
  return result;
}
