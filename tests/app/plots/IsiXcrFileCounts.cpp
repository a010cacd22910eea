// Runs a File inter-spike-interval or cross-correlation plot on the given files and prints
// its counts, one bin a line, for check_isi_xcr_counts.py to compare with numpy's.
//
//   isi_xcr_file_counts isi <data> <numBins> <maxInterval> <log 0|1> <cells>
//   isi_xcr_file_counts xcr <data1> <data2> <triggers> <numBins> <binTime> <pre> <post>
//                           <artifact> <cells1> <cells2>
//
// <cells>: "all" or numbers separated by commas (a number given twice counts twice). Exit 0
// with the counts; 1 with the plot's errors on stderr; 2 for bad arguments.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "plots/DisplayPlotIsiFile.h"
#include "plots/DisplayPlotXcrFile.h"
#include "support/plots/PlotTestWorld.h"
#include "text/KorText.h"

namespace {

std::vector<int> ParseCells(const std::string& text) {
  std::vector<int> cells;
  if (text == "all") return cells;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    cells.push_back(std::stoi(text.substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return cells;
}

std::wstring Path(const char* path) { return Korvantis::Text::Latin1ToWide(path); }

int Finish(KorTest::PlotTestWorld& world, HistogramPlot& plot, int result) {
  for (const std::wstring& error : world.ErrorMessages()) {
    std::fprintf(stderr, "%s\n", Korvantis::Text::WideToLatin1Lossy(error).c_str());
  }
  if (result != 0 || !world.ErrorMessages().empty()) return 1;
  for (int count : plot.CopyCounts()) std::printf("%d\n", count);
  return 0;
}

int Run(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  KorTest::PlotTestWorld world;
  if (kind == "isi" && argc == 7) {
    DisplayPlotIsiFile isi(world.Services());
    int result = isi.SetDataSource1(Path(argv[2]));
    result |= isi.SetNumBins(std::atoi(argv[3]));
    result |= isi.SetPostTriggerTime(std::atoll(argv[4]));
    result |= isi.SetLogBinning(std::atoi(argv[5]) != 0);
    result |= isi.SetDataSource1CellNumbers(ParseCells(argv[6]));
    if (result == 0) result = isi.CalculateFileData();
    return Finish(world, isi, result);
  }
  if (kind == "xcr" && argc == 12) {
    DisplayPlotXcrFile xcr(world.Services());
    int result = xcr.SetDataSource1(Path(argv[2]));
    result |= xcr.SetDataSource2(Path(argv[3]));
    result |= xcr.SetTriggerSource(Path(argv[4]));
    result |= xcr.SetNumBins(std::atoi(argv[5]));
    result |= xcr.SetBinTime(std::atoll(argv[6]));
    result |= xcr.SetPreTriggerTime(std::atoll(argv[7]));
    result |= xcr.SetPostTriggerTime(std::atoll(argv[8]));
    result |= xcr.SetArtifactTime(std::atoll(argv[9]));
    result |= xcr.SetDataSource1CellNumbers(ParseCells(argv[10]));
    result |= xcr.SetDataSource2CellNumbers(ParseCells(argv[11]));
    if (result == 0) result = xcr.CalculateFileData();
    return Finish(world, xcr, result);
  }
  std::fprintf(stderr, "usage: see the comment at the top of IsiXcrFileCounts.cpp\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "isi_xcr_file_counts: %s\n", e.what());
    return 1;
  }
}
