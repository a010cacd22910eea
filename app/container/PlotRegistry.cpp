/*
 * Keeps one factory per plot kind number (0..kNumPlotTypes-1) and builds plots through them;
 * DefaultPlotRegistry fills six kinds, so every other number reports no factory.
 */
#include "container/PlotRegistry.h"

#include <utility>

#include "plots/DisplayPlotIsi.h"
#include "plots/DisplayPlotIsiFile.h"
#include "plots/DisplayPlotPeth.h"
#include "plots/DisplayPlotPethFile.h"
#include "plots/DisplayPlotXcr.h"
#include "plots/DisplayPlotXcrFile.h"

void PlotRegistry::Register(int type, Factory factory) {
  // An out-of-range kind is dropped without a word; a second call for the same kind replaces its
  // factory.
  if (type < 0 || type >= kNumPlotTypes) return;
  mFactories[static_cast<std::size_t>(type)] = std::move(factory);
}

bool PlotRegistry::Has(int type) const {
  // A kind never registered holds an empty std::function, which tests false.
  return type >= 0 && type < kNumPlotTypes && mFactories[static_cast<std::size_t>(type)];
}

std::unique_ptr<DisplayPlot> PlotRegistry::Create(int type, const PlotServices& services) const {
  // Null also when the factory itself makes none.
  if (!Has(type)) return nullptr;
  return mFactories[static_cast<std::size_t>(type)](services);
}

PlotRegistry DefaultPlotRegistry() {
  // One line per plot kind.
  PlotRegistry registry;
  registry.Register<DisplayPlotPeth>(Peth);
  registry.Register<DisplayPlotPethFile>(PethFile);
  registry.Register<DisplayPlotIsi>(Isi);
  registry.Register<DisplayPlotIsiFile>(IsiFile);
  registry.Register<DisplayPlotXcr>(Xcr);
  registry.Register<DisplayPlotXcrFile>(XcrFile);
  return registry;
}
