#pragma once
// What every plot is given at construction: the program's log, data-file interface,
// streaming client, UI services, drawing primitives and server object lists. The plot
// container hands each plot the bundle it got from the program's context; tests build one
// from their own fakes. Plain references (none owned): every object must outlive the plots.

#include "api/KorFileIO.h"

class DrawingPrimitives;
class LogFile;
class StreamingClient;
class UiServices;
struct ServerObjectLists;

struct PlotServices {
  LogFile& log;
  Korvantis::KorFileIO& fileIO;
  StreamingClient& streams;
  UiServices& ui;
  DrawingPrimitives& gl;
  /// Read on the UI thread only, when a live source is set or the plots reconnect.
  const ServerObjectLists& serverObjects;
};
