#pragma once
// Which plot kinds the program can make, and how: one factory per kind number. The plot
// container creates every plot through a registry; DefaultPlotRegistry() lists the kinds
// built so far, one line each (PlotRegistry.cpp), and tests pass registries of their own
// probe plots. A kind without a factory is refused by the container with its own text.

#include <array>
#include <functional>
#include <memory>

#include "plots/DisplayPlot.h"
#include "plots/PlotType.h"

class PlotRegistry {
 public:
  /// Makes a plot of the factory's kind from the program's services; null when it cannot.
  using Factory = std::function<std::unique_ptr<DisplayPlot>(const PlotServices&)>;

  /// Sets (or replaces) the factory of kind `type` (0..13; other numbers are ignored).
  void Register(int type, Factory factory);
  /// Registers `Plot`, constructed from the services alone, for kind `type`.
  template <typename Plot>
  void Register(int type) {
    Register(type, [](const PlotServices& services) -> std::unique_ptr<DisplayPlot> {
      return std::make_unique<Plot>(services);
    });
  }

  /// Whether kind `type` has a factory.
  bool Has(int type) const;
  /// A new plot of kind `type`; null when the kind has no factory or its factory made none.
  std::unique_ptr<DisplayPlot> Create(int type, const PlotServices& services) const;

 private:
  std::array<Factory, kNumPlotTypes> mFactories;
};

/// Every plot kind the program has so far.
PlotRegistry DefaultPlotRegistry();
