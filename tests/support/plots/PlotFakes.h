#pragma once
// The program's objects a plot is built from, with fakes for the UI, the streams and the
// drawing and a real data-file interface: for the programs beside the tests (the outside
// checks' programs, the benchmarks) that need no test world.
//
//   KorTest::PlotFakes fakes;
//   DisplayPlotFftFile fft(fakes.Services());

#include "api/KorFileIO.h"
#include "log/LogFile.h"
#include "platform/CountingStreamingClient.h"
#include "platform/RecordingUiServices.h"
#include "platform/ServerObjectLists.h"
#include "plots/PlotServices.h"
#include "render/DrawingPrimitives.h"
#include "render/RecordingPrimitives.h"

namespace KorTest {

struct PlotFakes {
  RecordingUiServices ui;
  LogFile log{&ui};
  Korvantis::KorFileIO fileIO;
  CountingStreamingClient streams;
  RecordingPrimitives gl;
  ServerObjectLists serverObjects;

  /// The services with `drawing` in place of the recording primitives when it is given.
  PlotServices Services(DrawingPrimitives* drawing = nullptr) {
    return PlotServices{log, fileIO, streams, ui, drawing != nullptr ? *drawing : gl, serverObjects};
  }
};

}  // namespace KorTest
