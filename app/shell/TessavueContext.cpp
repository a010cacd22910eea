#include "shell/TessavueContext.h"

TessavueContext::TessavueContext(UiServices& uiServices)
    : ui(uiServices),
      log(&uiServices),
      plotOpenGl(&uiServices),
      streamingClient(strevaClient),
      plotContainer(GetPlotServices()) {}

TessavueContext::~TessavueContext() { strevaClient.DisconnectFromServer(); }

PlotServices TessavueContext::GetPlotServices() {
  return PlotServices{log, fileIO, streamingClient, ui, plotOpenGl, serverObjects};
}
