#pragma once
// The operations the six histogram kinds (peri-event, inter-spike-interval and
// cross-correlation histograms, live and File) share: each counts into a HistDataBase, draws
// through a Tessagram and selects cells of data source 1. A kind derives from HistogramPlot
// and overrides what it does differently (the live kinds their own ClearData and ReDraw, for
// instance).
//
// Threads and locks: as DisplayPlot. The histogram model also takes its own lock inside
// every operation, but that lock is held for one value (or one batch) only: whoever reads the
// counts takes mLock, which a live kind holds for a whole trigger. GetNumBins reads the bin
// count without the plot's lock.

#include <cstdint>
#include <string>
#include <vector>

#include "models/HistDataBase.h"
#include "plots/DisplayPlot.h"
#include "plots/SetupWriter.h"
#include "render/Tessagram.h"

class HistogramPlot : public DisplayPlot {
 public:
  /// The widget's title is the kind's title; its colours and flags start as the
  /// display-properties state's.
  HistogramPlot(const PlotServices& services, int plotType, bool isLive, std::wstring displayTitle);

  /// Live: the object's stream (SetStrevaDataSource1). File: the spike file
  /// (FileSources::SetDataSource1).
  int SetDataSource1(std::wstring source) override;
  /// Cells of data source 1 (UpdateCellNumbers); an empty list selects every cell.
  int SetDataSource1CellNumbers(std::vector<int> cells) override;
  int GetDataSource1CellNumbers(std::vector<int>& cells) override;
  /// The histogram's bin count; 0.
  int GetNumBins(int& numBins) override;
  /// Empties the histogram (under mLock); 0.
  int ClearData() override;
  /// The File kinds' drawing: the properties panel at the right when shown, the histogram
  /// in the rest of the pane, counts from 0 to the model's y maximum; 0.
  int ReDraw() override;
  /// The display-properties dialog; on OK the widget takes its colours, title and axis-label
  /// flags and the panel its Show Statistics (the zoom is not used). 0, also on Cancel.
  int ShowDisplayProperties() override;
  /// One count per bin, in decimal, each followed by a space (the user answers Yes to
  /// "horizontally") or by CR LF (No); nothing when the histogram has no counts. 0.
  int GetDataAsText(std::wstring& text) override;

  /// A copy of the counts, one per bin (empty when the histogram has none), under mLock.
  std::vector<int> CopyCounts() const;

 protected:
  /// The drawing of ReDraw, for kinds that write their own panel lines first; the count axis
  /// runs from `yMin` to the model's y maximum. Caller holds mLock.
  void DrawHistogramLocked(int64_t yMin = 0);
  /// The bin-count setter of a kind, its texts naming `className`: unchanged, 0 at once;
  /// outside 1..3000, refused; otherwise the model, the widget and the panel take the count
  /// and OnNumBinsChangedLocked runs (under mLock), then the data are cleared.
  int ApplyNumBins(const wchar_t* className, int numBins);
  /// After the bin count changed, with mLock held.
  virtual void OnNumBinsChangedLocked() {}
  /// The first settings of every histogram kind: its foreground colour (widget and dialog),
  /// "All Cells", milliseconds and counts on the axes, and `numBins` bins, applied directly
  /// (the setters would find them unchanged). Caller holds mLock.
  void SetUpLocked(ColorRef foregroundColor, int numBins);
  /// Hands the display-properties state's colours and flags to the widget. Caller holds mLock.
  /// A kind with colours of its own writes them into mDisplayProperties and calls this.
  void ApplyDisplayPropertiesLocked();

  HistDataBase mHistData;
  Tessagram mDisplay;
  /// Cells of data source 1; empty: every cell.
  std::vector<int> mCellNumbers;
};
