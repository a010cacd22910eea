/*
 * Wires the context's members together at construction and ends the connection first at
 * destruction.
 */
#include "shell/TessavueContext.h"

// Members are built in declaration order, not this list's. configFileProcessor receives
// commandProcessor, which is built after it and used only once a script runs.
TessavueContext::TessavueContext(UiServices& uiServices)
    : ui(uiServices),
      log(&uiServices),
      plotOpenGl(&uiServices),
      streamingClient(strevaClient),
      plotContainer(GetPlotServices()),
      canvas(plotContainer, plotOpenGl, streamingClient, viewState),
      configFileProcessor(log, ui, commandProcessor, plotContainer, streamingClient, setupServer),
      commandProcessor(log, ui, plotContainer, streamingClient, serverObjects, configFileProcessor,
                       setupServer) {}

TessavueContext::~TessavueContext() { strevaClient.DisconnectFromServer(); }

// Every member named here is declared before plotContainer, whose initializer calls this.
PlotServices TessavueContext::GetPlotServices() {
  return PlotServices{log, fileIO, streamingClient, ui, plotOpenGl, serverObjects};
}
