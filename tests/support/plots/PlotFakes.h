#pragma once
// The objects a plot needs, as plain fakes without a test framework: for benchmarks and the
// programs of outside checks (tests use PlotTestWorld, which also keeps a log file). Errors
// go to the recording UI services' messages; no log file is opened.
//
//   KorTest::PlotFakes fakes;
//   PlotContainer container(fakes.Services());

#include "api/KorFileIO.h"
#include "log/LogFile.h"
#include "platform/CountingStreamingClient.h"
#include "platform/RecordingUiServices.h"
#include "platform/ServerObjectLists.h"
#include "plots/PlotServices.h"
#include "render/RecordingPrimitives.h"

namespace KorTest {

struct PlotFakes {
  RecordingUiServices ui;
  LogFile log{&ui};
  Korvantis::KorFileIO fileIO;
  CountingStreamingClient streams;
  RecordingPrimitives gl;
  ServerObjectLists serverObjects;

  PlotServices Services() { return PlotServices{log, fileIO, streams, ui, gl, serverObjects}; }
};

}  // namespace KorTest
