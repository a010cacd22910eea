#pragma once
// The operations the six histogram kinds (peri-event, inter-spike-interval and
// cross-correlation histograms, live and File) share: each counts into a HistDataBase and
// draws through a Tessagram. A kind derives from HistogramPlot and overrides what it does
// differently (the live kinds their own ClearData and ReDraw, for instance).
//
// Threads and locks: as DisplayPlot. The histogram model also takes its own lock inside
// every operation; GetNumBins reads it without the plot's lock.

#include <string>
#include <vector>

#include "models/HistDataBase.h"
#include "plots/DisplayPlot.h"
#include "render/Tessagram.h"

class HistogramPlot : public DisplayPlot {
 public:
  /// The widget's title is the kind's title; its colours and flags start as the
  /// display-properties state's.
  HistogramPlot(const PlotServices& services, int plotType, bool isLive, std::wstring displayTitle);

  /// Live: the object's stream (SetStrevaDataSource1). File: the spike file
  /// (SetFileDataSource1 into mDataFileId and mDataFileType).
  int SetDataSource1(std::wstring source) override;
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
  /// The drawing of ReDraw, for kinds that write their own panel lines first. Caller holds
  /// mLock.
  void DrawHistogramLocked();
  /// Hands the display-properties state's colours and flags to the widget. Caller holds mLock.
  /// A kind with colours of its own writes them into mDisplayProperties and calls this.
  void ApplyDisplayPropertiesLocked();

  HistDataBase mHistData;
  Tessagram mDisplay;
};
