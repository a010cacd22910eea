#pragma once
// A plot container whose every kind is a RecordingPlot of that kind number (so it can be
// deleted without a "not supported" error), with a canvas over the world's recording
// primitives and a 799 x 599 unscrolled view, as after a resize to 815 x 615. Frame() draws
// one frame, after which the border tests know the borders.

#include <memory>
#include <string>
#include <vector>

#include "ViewOf.h"
#include "container/PlotContainer.h"
#include "shell/Canvas.h"
#include "support/plots/PlotTestWorld.h"

namespace KorTest {

struct ProbeGrid {
  ProbeGrid() {
    PlotRegistry registry;
    for (int type = 0; type < kNumPlotTypes; ++type) {
      registry.Register(type,
                        [this, type](const PlotServices& services) -> std::unique_ptr<DisplayPlot> {
                          auto plot = std::make_unique<RecordingPlot>(services, type);
                          made.push_back(plot.get());
                          return plot;
                        });
    }
    container = std::make_unique<PlotContainer>(world.Services(), std::move(registry));
    canvas = std::make_unique<Canvas>(*container, world.gl, world.streams, view);
  }

  void Frame() {
    world.gl.Clear();
    canvas->Draw();
  }

  /// The name of the plot at (row, column), empty when none.
  std::wstring NameAt(int row, int column) const {
    std::wstring name;
    container->GetPlotName(row, column, name);
    return name;
  }

  PlotTestWorld world;
  ViewState view = ViewOf(799, 599);
  std::unique_ptr<PlotContainer> container;
  std::unique_ptr<Canvas> canvas;
  /// Every plot the container made, in order (a deleted one's pointer dangles).
  std::vector<RecordingPlot*> made;
};

}  // namespace KorTest
