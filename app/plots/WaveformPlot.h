#pragma once
// What the plot kinds drawn by a WaveformDisplay share (the continuous-channel averages and
// overlays, and the spectra): the widget, titled with the kind's title, and the vertical zoom,
// which the display-properties state holds (its mZoomMin and mZoomMax; the zoom fields of the
// dialog are editable for these kinds).
//
// Threads and locks: as DisplayPlot.

#include <string>

#include "plots/CscSources.h"
#include "plots/DisplayPlot.h"
#include "render/WaveformDisplay.h"

class WaveformPlot : public DisplayPlot {
 public:
  /// The widget takes the kind's title and, with the dialog, `foreground` as its colour.
  WaveformPlot(const PlotServices& services, int plotType, bool isLive, ColorRef foreground);

  /// The zoom as given (no check: the widget draws a range of 0 or less as 1); 0.
  int SetVerticalZoom(int low, int high) override;
  int GetVerticalZoom(int& low, int& high) override;

  /// The widget, for tests and the benchmarks; read under the plot's lock.
  const WaveformDisplay& Display() const { return mDisplay; }

 protected:
  /// The zoom, stored and handed to the widget. Caller holds mLock.
  void SetVerticalZoomLocked(int low, int high);

  /// A live kind's zoom from the server: the amplitude range of acquisition object `object`
  /// (QueryServerZoom) becomes the zoom; when the server gives none, the zoom is kept and the
  /// reason logged at WARNING (a setup script must not stop at its data source for it).
  void TakeServerZoom(const std::wstring& object, const wchar_t* className);
  /// A File kind's zoom from its data file's "-ADMaxValue" (ReadFileZoom); a value that gives
  /// no range keeps the zoom and is logged at WARNING.
  void TakeFileZoom(const wchar_t* className);
  /// A File kind's data source 1: the CSC file `path` (SetFileDataSource1) and its sampling
  /// frequency, shown in the panel. A file that gives none (ReadCscSamplingFrequency) is read
  /// at kFallbackSamplingFrequency, reported as "<className>::SetDataSource1() - Error, unable
  /// to retrieve sample frequency from data source(<path>), setting sample frequency to
  /// 32767." (the file is kept: 0). "No Selection" gives frequency 0. -1 when the file is
  /// refused.
  int SetCscFileDataSource1(const std::wstring& path, const wchar_t* className, int& frequency);

  WaveformDisplay mDisplay;
};
