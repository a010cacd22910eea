// The program side of the outside check of the File peri-event histogram
// (check_peth_file.py): builds a File plot through the plot container by name, points it at
// the given spike and event files, calculates it and exports its counts through the text
// export, one count per line after the 16384-byte header.
//
// Usage: peth_file_check <data.qse> <triggers.qev> <out.txt> <pre> <post> <bins> <artifact>
//                        <event string or -> [cell ...]
// Exit status 0 on success; 1 with the logged errors on stderr.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "container/PlotContainer.h"
#include "support/plots/PlotFakes.h"
#include "text/KorText.h"

int main(int argc, char** argv) {
  if (argc < 9) {
    std::fprintf(stderr, "usage: %s data triggers out pre post bins artifact eventString [cells]\n",
                 argv[0]);
    return 2;
  }
  auto wide = [](const char* text) { return Korvantis::Text::Utf8ToWide(text); };
  auto number = [](const char* text) { return std::strtoll(text, nullptr, 10); };

  KorTest::PlotFakes fakes;
  RecordingUiServices& ui = fakes.ui;
  PlotContainer container(fakes.Services());

  const std::wstring name = L"Check";
  std::vector<int> cells;
  for (int i = 9; i < argc; ++i) cells.push_back(static_cast<int>(number(argv[i])));
  const std::string eventString = argv[8];
  int failed = 0;
  failed |= container.AddPlot(name, PethFile, 1, 1);
  failed |= container.SetDataSource1(name, wide(argv[1]));
  failed |= container.SetTriggerSource(name, wide(argv[2]));
  failed |= container.SetNumBins(name, static_cast<int>(number(argv[6])));
  // The post-trigger time first: a pre-trigger time of 0 is refused while post is 0 too.
  failed |= container.SetPostTriggerTime(name, number(argv[5]));
  failed |= container.SetPreTriggerTime(name, number(argv[4]));
  failed |= container.SetArtifactTime(name, number(argv[7]));
  if (eventString != "-") {
    failed |= container.SetTriggerUseEventString(name, true);
    failed |= container.SetTriggerEventString(name, wide(eventString.c_str()));
  }
  failed |= container.SetDataSource1CellNumbers(name, cells);
  failed |= container.CalculateData(name);
  ui.QueueFileAnswer(wide(argv[3]));
  ui.QueueYesNoAnswer(false);  // one count per line
  failed |= container.WriteDataFile(name);
  for (const std::wstring& text : ui.MessageTexts()) {
    if (text == L"Text File Writing Complete") continue;
    std::fprintf(stderr, "%s\n", Korvantis::Text::WideToUtf8(text).c_str());
    failed = 1;
  }
  return failed != 0 ? 1 : 0;
}
