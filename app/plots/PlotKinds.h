#pragma once
// The table of plot kinds: for each kind number (PlotType) the keyword of the command
// language ("-AddPlot ... Peth ..."), the word generated plot names start with, and the
// display title the kind's plots carry. Keywords are matched without regard to case (A-Z only).

#include <array>
#include <string_view>

#include "plots/PlotType.h"
#include "text/KorText.h"

struct PlotKindInfo {
  int type;
  const wchar_t* keyword;
  const wchar_t* nameWord;
  const wchar_t* title;
};

inline constexpr std::array<PlotKindInfo, kNumPlotTypes> kPlotKinds{{
    {Peth, L"Peth", L"Peth", L"Peri Event Time Histogram (PETH) - Real Time"},
    {Isi, L"Isi", L"Isi", L"Inter Spike Interval (ISI) Histogram - Real Time"},
    {Xcr, L"Xcr", L"Xcr", L"Cross Correlation (XCR) Histogram - Real Time"},
    {Raster, L"Raster", L"Raster", L"Raster Display - Real Time"},
    {Fft, L"Fft", L"Fft", L"FFT Display - Real Time"},
    {CscAverage, L"CscAverage", L"CscAve", L"Csc Average Display - Real Time"},
    {CscOverlay, L"CscOverlay", L"CscOverlay", L"Csc Overlay Display - Real Time"},
    {PethFile, L"PethFile", L"PethFile", L"Peri Event Time Histogram (PETH) - File"},
    {IsiFile, L"IsiFile", L"IsiFile", L"Inter Spike Interval (ISI) Histogram - File"},
    {XcrFile, L"XcrFile", L"XcrFile", L"Cross Correlation (XCR) Histogram - File"},
    {RasterFile, L"RasterFile", L"RasterFile", L"Raster Display - File"},
    {FftFile, L"FftFile", L"FftFile", L"FFT Display - File"},
    {CscAverageFile, L"CscAverageFile", L"CscAveFile", L"Csc Average Display - File"},
    {CscOverlayFile, L"CscOverlayFile", L"CscOverlayFile", L"Csc Overlay Display - File"},
}};

/// The kind whose keyword equals `keyword` without regard to case, or -1.
inline int FindPlotTypeByKeyword(std::wstring_view keyword) {
  for (const PlotKindInfo& kind : kPlotKinds) {
    if (Korvantis::Text::EqualsNoCase(kind.keyword, keyword)) return kind.type;
  }
  return -1;
}

/// The table entry of kind `type`, which must be 0..13.
constexpr const PlotKindInfo& GetPlotKind(int type) {
  return kPlotKinds[static_cast<std::size_t>(type)];
}
