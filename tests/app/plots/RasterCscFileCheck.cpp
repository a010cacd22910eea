// The program side of the outside checks of the File raster and continuous-channel plots
// (check_raster_csc_file.py, check_csc_files.py): builds the File plot through the plot
// container by name, points it at the given files, calculates it and exports it through the
// text export: a raster's rows, an overlay's traces and a spectrum's 256 sums horizontally (a
// row, trace or the sums a line, values separated by blanks), an average's means one per line.
//
// Usage: raster_csc_file_check RasterFile <data.qse> <triggers.qev> <out.txt> <pre> <post>
//                              <artifact> [cell ...]
//        raster_csc_file_check CscAverageFile <data.qcs> <triggers.qev> <out.txt> <pre> <post>
//                              <bins>
//        raster_csc_file_check CscOverlayFile|FftFile <data.qcs> <triggers.qev> <out.txt>
//                              <pre> <post>
// Exit status 0 on success; 1 with the errors on stderr.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "container/PlotContainer.h"
#include "support/plots/PlotFakes.h"
#include "text/KorText.h"

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s kind data triggers out pre post [artifact|bins] [cells]\n",
                 argv[0]);
    return 2;
  }
  auto wide = [](const char* text) { return Korvantis::Text::Utf8ToWide(text); };
  auto number = [](const char* text) { return std::strtoll(text, nullptr, 10); };
  const int type = FindPlotTypeByKeyword(wide(argv[1]));
  const bool settingNeeded = type == RasterFile || type == CscAverageFile;
  if ((!settingNeeded && type != CscOverlayFile && type != FftFile) ||
      (settingNeeded && argc < 8)) {
    std::fprintf(stderr, "unknown kind %s or no artifact time or bin count\n", argv[1]);
    return 2;
  }

  KorTest::PlotFakes fakes;
  PlotContainer container(fakes.Services());
  const std::wstring name = L"Check";
  int failed = 0;
  failed |= container.AddPlot(name, type, 1, 1);
  failed |= container.SetDataSource1(name, wide(argv[2]));
  failed |= container.SetTriggerSource(name, wide(argv[3]));
  // The post-trigger time first: a pre-trigger time of 0 is refused while post is 0 too.
  failed |= container.SetPostTriggerTime(name, number(argv[6]));
  failed |= container.SetPreTriggerTime(name, number(argv[5]));
  if (type == RasterFile) {
    failed |= container.SetArtifactTime(name, number(argv[7]));
    std::vector<int> cells;
    for (int i = 8; i < argc; ++i) cells.push_back(static_cast<int>(number(argv[i])));
    failed |= container.SetDataSource1CellNumbers(name, cells);
  } else if (type == CscAverageFile) {
    failed |= container.SetNumBins(name, static_cast<int>(number(argv[7])));
  }
  failed |= container.CalculateData(name);
  fakes.ui.QueueFileAnswer(wide(argv[4]));
  fakes.ui.QueueYesNoAnswer(type != CscAverageFile);  // a row, trace or spectrum a line
  failed |= container.WriteDataFile(name);
  for (const std::wstring& text : fakes.ui.MessageTexts()) {
    if (text == L"Text File Writing Complete") continue;
    std::fprintf(stderr, "%s\n", Korvantis::Text::WideToUtf8(text).c_str());
    failed = 1;
  }
  return failed != 0 ? 1 : 0;
}
