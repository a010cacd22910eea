// The program side of the outside check of the File overlay and spectrum (check_csc_files.py):
// builds a File plot of the named kind through the plot container by name, points it at the
// given CSC and event files, calculates it and exports its numbers through the text export,
// written horizontally (an overlay's trace a line, a spectrum's 256 sums on one), after the
// 16384-byte header.
//
// Usage: csc_file_check <CscOverlayFile|FftFile> <data.qcs> <triggers.qev> <out.txt> <pre> <post>
// Exit status 0 on success; 1 with the logged errors on stderr.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "plots/PlotKinds.h"
#include "support/plots/FilePlotCheck.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s kind data triggers out pre post\n", argv[0]);
    return 2;
  }
  auto wide = [](const char* text) { return Korvantis::Text::Utf8ToWide(text); };
  auto number = [](const char* text) { return std::strtoll(text, nullptr, 10); };
  const int type = FindPlotTypeByKeyword(wide(argv[1]));
  if (type != CscOverlayFile && type != FftFile) {
    std::fprintf(stderr, "not a File overlay or spectrum: %s\n", argv[1]);
    return 2;
  }

  KorTest::FilePlotCheck check;
  PlotContainer& container = check.container;
  const std::wstring name = L"Check";
  int failed = 0;
  failed |= container.AddPlot(name, type, 1, 1);
  failed |= container.SetDataSource1(name, wide(argv[2]));
  failed |= container.SetTriggerSource(name, wide(argv[3]));
  // The post-trigger time first: a pre-trigger time of 0 is refused while post is 0 too.
  failed |= container.SetPostTriggerTime(name, number(argv[6]));
  failed |= container.SetPreTriggerTime(name, number(argv[5]));
  failed |= container.CalculateData(name);
  failed |= check.Export(name, wide(argv[4]), true);
  return failed != 0 ? 1 : 0;
}
