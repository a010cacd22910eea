#pragma once
// What the plot kinds drawn by a WaveformDisplay share (the continuous-channel averages and
// overlays, and the amplitude spectra): the widget, titled with the kind's title; the trigger
// window [T - pre, T + post] with its two setters (no artifact time); the vertical zoom, which
// the display-properties state holds (its mZoomMin and mZoomMax), where the kind has one; the
// display-properties dialog; and the step that brings a live CSC source's amplitude range in
// (a File kind's frequency and range come from its FileSources).
//
// Threads and locks: as DisplayPlot.

#include <cstdint>
#include <string>

#include "plots/CscSampleWalk.h"
#include "plots/CscSources.h"
#include "plots/DisplayPlot.h"
#include "render/WaveformDisplay.h"

class WaveformPlot : public DisplayPlot {
 public:
  /// What the vertical zoom is to a kind.
  enum class ZoomUse {
    None,       ///< no zoom setting (the spectra scale to their largest value)
    Setting,    ///< a setting (SetVerticalZoom), which the dialog shows but does not apply
    FromDialog  ///< a setting that the dialog's OK also applies
  };
  /// What a kind tells the shared part.
  struct Kind {
    const wchar_t* className;  ///< names the class in the setters' texts
    ColorRef foreground;       ///< the widget's and the dialog's first foreground colour
    int64_t pre;               ///< the first window, microseconds
    int64_t post;
    ZoomUse zoom;
    /// Whether pre and post may both be 0 (not where the window is divided into bins).
    EmptyWindow emptyWindow = EmptyWindow::Allowed;
  };

  WaveformPlot(const PlotServices& services, int plotType, bool isLive, const Kind& kind);

  /// 0..60000000 each, both 0 only where the kind allows it; an unchanged time is 0 at once,
  /// another clears the data.
  int SetPreTriggerTime(int64_t time) override;
  int GetPreTriggerTime(int64_t& time) override;
  int SetPostTriggerTime(int64_t time) override;
  int GetPostTriggerTime(int64_t& time) override;
  /// The zoom as given (no check: the widget draws a range of 0 or less as 1); 0. Not
  /// supported by a kind without a zoom.
  int SetVerticalZoom(int low, int high) override;
  int GetVerticalZoom(int& low, int& high) override;
  /// On OK the widget takes the dialog's colours and flags, the panel its Show Statistics and,
  /// for ZoomUse::FromDialog, the plot its zoom; 0, also on Cancel.
  int ShowDisplayProperties() override;

  /// The widget, for tests and the benchmarks; read under the plot's lock.
  const WaveformDisplay& Display() const { return mDisplay; }

 protected:
  /// After the window changed, with mLock held (not at construction).
  virtual void OnWindowChangedLocked() {}

  /// The zoom, stored and handed to the widget. Caller holds mLock.
  void SetVerticalZoomLocked(int low, int high);

  /// A live kind's zoom from the server: the amplitude range of acquisition object `object`
  /// (QueryServerZoom) becomes the zoom; when the server gives none, the zoom is kept and the
  /// reason logged at WARNING (a setup script must not stop at its data source for it).
  void TakeServerZoom(const std::wstring& object);

  const wchar_t* const mClassName;
  const ZoomUse mZoomUse;
  const EmptyWindow mEmptyWindow;
  TriggerWindow mWindow;
  WaveformDisplay mDisplay;
};
