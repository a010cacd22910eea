#pragma once
// What the live and File rasters share: one row per processed trigger, holding the offsets
// (microseconds, spike time - trigger time) of the spikes of data source 1 in its window,
// labelled with the trigger time in decimal; the cell list, the window setters with their
// texts, the panel, the dialog, the export of the rows and the setup lines but the kind's own.
// Rows stack upward in the order the triggers were processed; a marker line stands at time 0.
//
// Threads and locks: as DisplayPlot; rows and labels are under mLock.

#include <cstdint>
#include <string>
#include <vector>

#include "plots/DisplayPlot.h"
#include "plots/SetupWriter.h"
#include "plots/TriggerWindow.h"
#include "render/RasterDisplay.h"

class RasterPlot : public DisplayPlot {
 public:
  static constexpr ColorRef kForegroundColor = 0xFF00FF;  ///< Magenta

  int SetDataSource1CellNumbers(std::vector<int> cells) override;
  int GetDataSource1CellNumbers(std::vector<int>& cells) override;
  /// 0..60000000 each (both 0 is accepted: the window is then the trigger time alone).
  int SetPreTriggerTime(int64_t time) override;
  int GetPreTriggerTime(int64_t& time) override;
  int SetPostTriggerTime(int64_t time) override;
  int GetPostTriggerTime(int64_t& time) override;
  /// 0..10000000.
  int SetArtifactTime(int64_t time) override;
  int GetArtifactTime(int64_t& time) override;
  /// Drops every row and label; 0.
  int ClearData() override;
  /// The panel at the right when shown, the rows in the rest; 0.
  int ReDraw() override;
  /// On OK the widget takes the dialog's colours and flags and the panel its Show
  /// Statistics (the zoom is not used); 0, also on Cancel.
  int ShowDisplayProperties() override;
  /// The rows' offsets in decimal: with Yes to "horizontally" each followed by a space and
  /// each row by CR LF; with No each followed by CR LF and each row by CR LF CR LF. The labels
  /// are not written; no rows write nothing. 0.
  int GetDataAsText(std::wstring& text) override;

  /// Copies of the rows and their labels, under mLock.
  std::vector<std::vector<int64_t>> CopyTrials() const;
  std::vector<std::wstring> CopyTrialLabels() const;
  /// The widget, for tests and the benchmarks; read under the plot's lock.
  const RasterDisplay& Display() const { return mDisplay; }

 protected:
  /// `className` names the class in the setters' texts.
  RasterPlot(const PlotServices& services, int plotType, bool isLive, const wchar_t* className);

  /// After the window changed, with mLock held.
  virtual void OnWindowChangedLocked() {}
  /// Appends the row of trigger T. Caller holds mLock.
  void AppendTrialLocked(uint64_t trigger, std::vector<int64_t> offsets);
  void DrawLocked();
  /// The window's lines after BeginSetupLocked's. Caller holds mLock.
  SetupWriter SetupLinesLocked() const;

  const wchar_t* const mClassName;
  TriggerWindow mWindow;
  /// Cells of data source 1; empty: every cell.
  std::vector<int> mCellNumbers;
  RasterDisplay mDisplay;
  std::vector<std::vector<int64_t>> mTrials;
  /// One per row: its trigger time in decimal.
  std::vector<std::wstring> mTrialLabels;

 private:
  void ApplyWindowLocked();
};
