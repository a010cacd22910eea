#pragma once
// The program's process-wide objects, held in one object that main() builds (and that a test
// can build on its own): no hidden globals. Members are built in this order and destroyed in
// the reverse order; the objects of later parts of the program take their places as marked.
//
// The plot container comes after every object its plots use (the log, the data-file
// interface, the drawing primitives, the streaming client, the server object lists), so that
// a plot deleted with it can still close its files and give its streams back; the canvas,
// which draws the container's plots, comes after it.
//
// The UI services are not among them: main() builds them (tests pass a recording fake) before
// the context, so they outlive everything that may ask for a box. Whoever owns streaming
// threads stops and joins them before the context goes away.

#include "StrevaClient.h"
#include "api/KorFileIO.h"
#include "commands/CommandProcessor.h"
#include "commands/ConfigFileProcessor.h"
#include "commands/SetupServer.h"
#include "container/PlotContainer.h"
#include "log/LogFile.h"
#include "platform/ServerObjectLists.h"
#include "plots/PlotServices.h"
#include "render/KColor.h"
#include "render/PlotOpenGl.h"
#include "shell/Canvas.h"
#include "shell/StrevaStreamingClient.h"
#include "shell/ViewState.h"

class UiServices;

class TessavueContext {
 public:
  explicit TessavueContext(UiServices& ui);
  /// Ends the streaming client's connection first (its receive thread is joined), so that no
  /// batch reaches the plot container while the members go.
  ~TessavueContext();
  TessavueContext(const TessavueContext&) = delete;
  TessavueContext& operator=(const TessavueContext&) = delete;

  UiServices& ui;
  // 1. the constant texts of the source files are compile-time constants.
  Korvantis::KorFileIO fileIO;            // 3. the data-file interface object.
  LogFile log;                            // 5.
  PlotOpenGl plotOpenGl;                  // 8.
  KColor colorTable;                      // 9.
  KorStreva::StrevaClient strevaClient;   // 10. the streaming client,
  StrevaStreamingClient streamingClient;  //     and the plots' view of it.
  ServerObjectLists serverObjects;        // 11. ServerObjectNames, then ServerObjectTypes.
  PlotContainer plotContainer;            // 2. the plot container, built from GetPlotServices().
  /// Plain record, all zero until ResetViewState at window set-up.
  ViewState viewState;
  Canvas canvas;  // 4. after the container it draws; with the drawing primitives above.
  /// The server the setup connects to: named by scripts and the connect command, written
  /// with the setup.
  SetupServer setupServer;
  /// 6. Runs scripts through the command interpreter (built next; used only once a script
  /// runs) and writes the setup. The shell's calls: RunStartupScript at start,
  /// SaveSetupAtClose at close, OpenScriptFromDialog and SaveSetupFromDialog for the menu.
  ConfigFileProcessor configFileProcessor;
  CommandProcessor commandProcessor;  // 7. the command interpreter.
  // 12. the application object: main() builds it after the context.

  /// What the plot container hands every plot it creates.
  PlotServices GetPlotServices();
};
