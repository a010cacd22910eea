// The canvas draws on this thread while the streaming client's receive thread hands live
// batches through the container's callbacks to a plot: the frame and the batches meet only at
// the plot's lock. Built and run under ThreadSanitizer by make test-tsan.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "StrevaClient.h"
#include "container/PlotContainer.h"
#include "shell/Canvas.h"
#include "shell/StrevaStreamingClient.h"
#include "support/StrevaTestSupport.h"
#include "support/plots/PlotTestWorld.h"
#include "ViewOf.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(ShellThreads, FramesWhileBatchesArrive) {
  KorTest::PlotTestWorld world;
  StrevaTest::ServerProcess server(
      world.dir.path(), {"--object", "SE1:se", "--object", "Events:event", "--event-rate", "50",
                         "--spike-rate", "300", "--quiet"});
  ASSERT_TRUE(server.Started());

  KorStreva::StrevaClient client;
  StrevaStreamingClient streams(client);
  PlotContainer container(
      PlotServices{world.log, world.fileIO, streams, world.ui, world.gl, world.serverObjects});
  // As the shell's start-up registers them.
  client.SetCallbackFunctionSE(&PlotContainer::StrevaCallbackSE, &container);
  client.SetCallbackFunctionEV(&PlotContainer::StrevaCallbackEV, &container);
  ViewState view = KorTest::ViewOf(799, 599);
  Canvas canvas(container, world.gl, streams, view);

  ASSERT_TRUE(streams.ConnectToServer(server.Address()));
  std::vector<std::wstring> names;
  std::vector<std::wstring> types;
  ASSERT_TRUE(streams.GetDASObjectsAndTypes(names, types));
  world.serverObjects.Replace(names, types);
  ASSERT_EQ(container.AddPlot(L"Live", Peth, 1, 1), 0);
  ASSERT_EQ(container.SetPreTriggerTime(L"Live", 10000), 0);
  ASSERT_EQ(container.SetPostTriggerTime(L"Live", 10000), 0);
  ASSERT_EQ(container.SetDataSource1(L"Live", L"SE1"), 0);
  ASSERT_EQ(container.SetTriggerSource(L"Live", L"Events"), 0);

  // Frames every 5 ms (the shell's timer ticks every 100 ms) until the histogram shows bars
  // (a filled rectangle of the plot's green).
  bool bars = false;
  const auto end = Clock::now() + std::chrono::seconds(60);  // a guard against a hang
  int frames = 0;
  while (!bars && Clock::now() < end) {
    world.gl.Clear();
    canvas.Draw();
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (const DrawCall& call : world.gl.CallsOf(DrawCall::Kind::FilledRect)) {
      bars = bars || (call.color == 0x00FF00 && call.ys[2] > call.ys[0]);
    }
  }
  EXPECT_TRUE(bars) << frames << " frames";

  // As the shell closes: the plots drop their streams, then the connection ends.
  container.DisconnectDataSources();
  EXPECT_TRUE(streams.DisconnectFromServer());
  canvas.Draw();
  EXPECT_TRUE(world.ErrorMessages().empty());
}

}  // namespace
