#pragma once
// The plot kind numbers: seven live kinds and their File variants (each live kind + 7). The
// numbers are stored in configuration scripts and shown to the property dialogs.

enum PlotType : int {
  Peth = 0,
  Isi = 1,
  Xcr = 2,
  Raster = 3,
  Fft = 4,
  CscAverage = 5,
  CscOverlay = 6,
  PethFile = 7,
  IsiFile = 8,
  XcrFile = 9,
  RasterFile = 10,
  FftFile = 11,
  CscAverageFile = 12,
  CscOverlayFile = 13,
};

inline constexpr int kNumPlotTypes = 14;

/// Kinds with a trigger source: all but the inter-spike-interval kinds.
constexpr bool HasTriggerPlotType(int type) { return type != Isi && type != IsiFile; }
/// Kinds with a second data source: the cross-correlation kinds.
constexpr bool HasDataSource2PlotType(int type) { return type == Xcr || type == XcrFile; }
/// Kinds that compute from data files.
constexpr bool IsFilePlotType(int type) { return type >= PethFile && type <= CscOverlayFile; }
/// Kinds that compute from spike data files (data source 1 must be a spike file).
constexpr bool IsSpikeFilePlotType(int type) { return type >= PethFile && type <= RasterFile; }
/// Kinds that compute from continuously sampled channel files (data source 1 must be CSC).
constexpr bool IsCscFilePlotType(int type) { return type >= FftFile && type <= CscOverlayFile; }
