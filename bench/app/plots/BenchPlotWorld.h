#pragma once
// What a plot needs in a benchmark, from the test fakes (benchmark builds leave the test
// support libraries out): recording UI services, a log with no file, a real data-file
// interface, a counting streaming client, drawing primitives (recording ones unless others
// are given) and server object lists, with a temporary folder for the benchmark's files.
//
//   BenchPlotWorld world;
//   DisplayPlotPethFile peth(world.Services());

#include "api/KorFileIO.h"
#include "log/LogFile.h"
#include "platform/CountingStreamingClient.h"
#include "platform/RecordingUiServices.h"
#include "platform/ServerObjectLists.h"
#include "plots/PlotServices.h"
#include "render/RecordingPrimitives.h"
#include "support/TempDir.h"

struct BenchPlotWorld {
  /// `drawing` (not owned, may be null: the recording primitives) must outlive the world.
  explicit BenchPlotWorld(DrawingPrimitives* drawing = nullptr)
      : gl(drawing != nullptr ? *drawing : recorder) {}

  PlotServices Services() { return PlotServices{log, fileIO, streams, ui, gl, serverObjects}; }

  KorTest::TempDir dir;
  RecordingUiServices ui;
  LogFile log{&ui};
  Korvantis::KorFileIO fileIO;
  CountingStreamingClient streams;
  RecordingPrimitives recorder;
  DrawingPrimitives& gl;
  ServerObjectLists serverObjects;
};
