#pragma once
// What the display-properties dialog edits for one plot: its three colours, its three
// display flags and its vertical zoom. Each plot holds one, writes it at construction (and
// when a setter changes a value it shows), hands it to UiServices::ShowDisplayProperties and,
// when that returns true, applies it.

#include "platform/ColorRef.h"

struct DisplayProperties {
  ColorRef mBackgroundColor = 0x000002;  ///< pane background
  ColorRef mForegroundColor = 0xEEEEEE;  ///< bars, traces and title; every plot sets its own
  ColorRef mAxisColor = 0x808080;        ///< axes, ticks and labels
  int mShowTitle = 1;                    ///< flags: 0 or 1
  int mShowAxisLabels = 1;
  int mShowStatistics = 1;
  /// Vertical zoom range in sample values; the dialog only accepts mZoomMin < mZoomMax.
  /// The continuous-channel plots set -32767 and 32767.
  int mZoomMin = -2048;
  int mZoomMax = 2048;
  /// The zoom fields can be edited (the continuous-channel plots); when false they are shown
  /// disabled and the zoom is returned as it came.
  bool mZoomEnabled = false;

  bool operator==(const DisplayProperties&) const = default;
};
