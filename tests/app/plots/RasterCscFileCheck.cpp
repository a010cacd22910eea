// The program side of the outside check of the File raster and the File continuous-channel
// average (check_raster_csc_file.py): builds the File plot through the plot container by
// name, points it at the given files, calculates it and exports it through the text export:
// a raster's rows one per line (offsets separated by blanks), an average's means one per line.
//
// Usage: raster_csc_file_check RasterFile <data.qse> <triggers.qev> <out.txt> <pre> <post>
//                              <artifact> [cell ...]
//        raster_csc_file_check CscAverageFile <data.qcs> <triggers.qev> <out.txt> <pre> <post>
//                              <bins>
// Exit status 0 on success; 1 with the errors on stderr.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "container/PlotContainer.h"
#include "support/plots/PlotFakes.h"
#include "text/KorText.h"

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr, "usage: %s kind data triggers out pre post artifact|bins [cells]\n",
                 argv[0]);
    return 2;
  }
  auto wide = [](const char* text) { return Korvantis::Text::Utf8ToWide(text); };
  auto number = [](const char* text) { return std::strtoll(text, nullptr, 10); };
  const int type = FindPlotTypeByKeyword(wide(argv[1]));
  if (type != RasterFile && type != CscAverageFile) {
    std::fprintf(stderr, "unknown kind %s\n", argv[1]);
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
  } else {
    failed |= container.SetNumBins(name, static_cast<int>(number(argv[7])));
  }
  failed |= container.CalculateData(name);
  fakes.ui.QueueFileAnswer(wide(argv[4]));
  fakes.ui.QueueYesNoAnswer(type == RasterFile);  // a raster's row per line, a mean per line
  failed |= container.WriteDataFile(name);
  for (const std::wstring& text : fakes.ui.MessageTexts()) {
    if (text == L"Text File Writing Complete") continue;
    std::fprintf(stderr, "%s\n", Korvantis::Text::WideToUtf8(text).c_str());
    failed = 1;
  }
  return failed != 0 ? 1 : 0;
}
