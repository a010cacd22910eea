#pragma once
// What the programs of the outside checks of the File plots share (peth_file_check,
// csc_file_check): the program's objects with fakes (PlotFakes), a plot container on them, and
// the export of one plot's numbers through the text export.
//
//   KorTest::FilePlotCheck check;
//   int failed = check.container.AddPlot(L"Check", PethFile, 1, 1);
//   ...
//   return check.Export(L"Check", outPath, false) | failed ? 1 : 0;

#include <cstdio>
#include <string>

#include "container/PlotContainer.h"
#include "support/plots/PlotFakes.h"
#include "text/KorText.h"

namespace KorTest {

struct FilePlotCheck : PlotFakes {
  PlotContainer container{Services()};

  /// Writes plot `name`'s numbers to `path` (horizontally or one a line); every box the run
  /// showed but the export's success goes to stderr. 0, or 1 when anything failed.
  int Export(const std::wstring& name, const std::wstring& path, bool horizontal) {
    ui.QueueFileAnswer(path);
    ui.QueueYesNoAnswer(horizontal);
    int failed = container.WriteDataFile(name) != 0 ? 1 : 0;
    for (const std::wstring& text : ui.MessageTexts()) {
      if (text == L"Text File Writing Complete") continue;
      std::fprintf(stderr, "%s\n", Korvantis::Text::WideToUtf8(text).c_str());
      failed = 1;
    }
    return failed;
  }
};

}  // namespace KorTest
