#pragma once
// The program's process-wide objects, held in one object that main() builds (and that a test
// can build on its own): no hidden globals. Members are built in this order and destroyed in
// the reverse order; the objects of later parts of the program take their places as marked.
//
// The UI services are not among them: main() builds them (tests pass a recording fake) before
// the context, so they outlive everything that may ask for a box. Whoever owns streaming
// threads stops and joins them before the context goes away.

#include "StrevaClient.h"
#include "api/KorFileIO.h"
#include "log/LogFile.h"
#include "platform/ServerObjectLists.h"
#include "plots/PlotServices.h"
#include "render/KColor.h"
#include "render/PlotOpenGl.h"
#include "shell/StrevaStreamingClient.h"
#include "shell/ViewState.h"

class UiServices;

class TessavueContext {
 public:
  explicit TessavueContext(UiServices& ui);
  TessavueContext(const TessavueContext&) = delete;
  TessavueContext& operator=(const TessavueContext&) = delete;

  UiServices& ui;
  // 1. the constant texts of the source files are compile-time constants.
  // 2. the plot container.
  Korvantis::KorFileIO fileIO;  // 3. the data-file interface object.
  // 4. the canvas.
  LogFile log;  // 5.
  // 6. the configuration-script processor, 7. the command interpreter.
  PlotOpenGl plotOpenGl;  // 8.
  KColor colorTable;      // 9.
  KorStreva::StrevaClient strevaClient;    // 10. the streaming client,
  StrevaStreamingClient streamingClient;  //     and the plots' view of it.
  ServerObjectLists serverObjects;  // 11. ServerObjectNames, then ServerObjectTypes.
  // 12. the application object: main() builds it after the context.

  /// What the plot container hands every plot it creates.
  PlotServices GetPlotServices();

  /// Plain record, all zero until ResetViewState at window set-up.
  ViewState viewState;
};
